// Reads pixels of the private X server's screen straight from its XWD file (32 bits per pixel):
// what a person would see, also when no driver can ask the page any more.
import { closeSync, openSync, readSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

export class Framebuffer {
  private fd: number;
  private header = { size: 0, width: 0, height: 0, bytesPerLine: 0 };
  constructor(path: string) {
    this.fd = openSync(path, 'r');
    const h = Buffer.alloc(100);
    readSync(this.fd, h, 0, 100, 0);
    const ncolors = h.readUInt32BE(76);
    this.header = {
      size: h.readUInt32BE(0) + ncolors * 12,
      width: h.readUInt32BE(16),
      height: h.readUInt32BE(20),
      bytesPerLine: h.readUInt32BE(48),
    };
  }
  /** True when any sampled pixel of the area has this colour (pure white by default). */
  hasColour(
    x0: number,
    y0: number,
    w: number,
    h: number,
    rgb: [number, number, number] = [255, 255, 255],
    step = 16,
  ): boolean {
    const row = Buffer.alloc(w * 4);
    for (let y = y0; y < y0 + h; y += step) {
      readSync(this.fd, row, 0, row.length, this.header.size + y * this.header.bytesPerLine + x0 * 4);
      // Pixels are stored blue, green, red.
      for (let x = 0; x < w; x += step)
        if (row[x * 4 + 2] === rgb[0] && row[x * 4 + 1] === rgb[1] && row[x * 4] === rgb[2]) return true;
    }
    return false;
  }
  hasWhite(x0: number, y0: number, w: number, h: number, step = 16): boolean {
    return this.hasColour(x0, y0, w, h, [255, 255, 255], step);
  }
  /** The area as a PNG image (8-bit RGB), clipped to the screen. */
  png(x0: number, y0: number, w: number, h: number): Buffer {
    const width = Math.max(1, Math.min(w, this.header.width - x0));
    const height = Math.max(1, Math.min(h, this.header.height - y0));
    const raw = Buffer.alloc((width * 3 + 1) * height);
    const row = Buffer.alloc(width * 4);
    for (let y = 0; y < height; y++) {
      readSync(this.fd, row, 0, row.length, this.header.size + (y0 + y) * this.header.bytesPerLine + x0 * 4);
      const out = y * (width * 3 + 1);
      raw[out] = 0; // no filter
      for (let x = 0; x < width; x++) {
        raw[out + 1 + x * 3] = row[x * 4 + 2];
        raw[out + 2 + x * 3] = row[x * 4 + 1];
        raw[out + 3 + x * 3] = row[x * 4];
      }
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, no filter method, no interlace
    return Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header),
      chunk('IDAT', deflateSync(raw)),
      chunk('IEND', Buffer.alloc(0)),
    ]);
  }
  close() {
    closeSync(this.fd);
  }
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

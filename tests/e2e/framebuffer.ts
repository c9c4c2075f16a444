// Reads pixels of the private X server's screen straight from its XWD file (32 bits per pixel):
// what a person would see, also when no driver can ask the page any more.
import { closeSync, openSync, readSync } from 'node:fs';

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
  close() {
    closeSync(this.fd);
  }
}

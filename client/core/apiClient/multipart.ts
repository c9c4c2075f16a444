// multipart/form-data encoding for the native transport, which takes the body as bytes.
// Follows the browsers' form encoder: CRLF line breaks in text fields, escaped names, one
// random boundary per form.

const CRLF = '\r\n';
const encoder = new TextEncoder();

const escapeName = (value: string) =>
  value.replace(/[\r\n"]/g, (c) => (c === '\r' ? '%0D' : c === '\n' ? '%0A' : '%22'));
const normaliseLines = (value: string) => value.replace(/\r\n|\r|\n/g, CRLF);

function makeBoundary(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return '----ZenloraFormBoundary' + Array.from(bytes, (b) => (b % 36).toString(36)).join('');
}

const isBlob = (value: unknown): value is Blob => typeof Blob !== 'undefined' && value instanceof Blob;

export function blobBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === 'function') return blob.arrayBuffer().then((b) => new Uint8Array(b));
  // Older engines have no Blob.arrayBuffer.
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read'));
    reader.readAsArrayBuffer(blob);
  });
}

export async function encodeMultipart(form: FormData): Promise<{ body: Uint8Array; contentType: string }> {
  const boundary = makeBoundary();
  const parts: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    let head = `--${boundary}${CRLF}Content-Disposition: form-data; name="${escapeName(normaliseLines(name))}"`;
    if (isBlob(value)) {
      const filename = typeof value.name === 'string' ? value.name : 'blob';
      head += `; filename="${escapeName(filename)}"${CRLF}Content-Type: ${value.type || 'application/octet-stream'}`;
      parts.push(encoder.encode(head + CRLF + CRLF), await blobBytes(value), encoder.encode(CRLF));
    } else {
      parts.push(encoder.encode(head + CRLF + CRLF + normaliseLines(String(value)) + CRLF));
    }
  }
  parts.push(encoder.encode(`--${boundary}--${CRLF}`));

  let length = 0;
  for (const part of parts) length += part.length;
  const body = new Uint8Array(length);
  let offset = 0;
  for (const part of parts) {
    body.set(part, offset);
    offset += part.length;
  }
  return { body, contentType: `multipart/form-data; boundary=${boundary}` };
}

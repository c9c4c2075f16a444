// File uploads: one file part named `file`, checked by name and content, kept on disk under a name
// the server makes, and served back at the address the answer gives.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, login, startSandbox, type RunningSandbox } from './harness';

let sb: RunningSandbox;
let dir = '';
let token = '';

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'zenlora-uploads-'));
  sb = await startSandbox(['--seed', 'demo'], join(dir, 'school.db'));
  token = (await login(sb.base, DEMO.teacher)).token;
});
afterAll(async () => {
  await sb?.stop();
  rmSync(dir, { recursive: true, force: true });
});

const bytes = (...parts: (string | number[])[]) =>
  Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p, 'latin1') : Buffer.from(p))));
const PNG = bytes([0x89], 'PNG\r\n\x1a\n', 'rest of a picture');
const JPEG = bytes([0xff, 0xd8, 0xff, 0xe0], 'JFIF');
const WEBP = bytes('RIFF', [0, 0, 0, 0], 'WEBPVP8 ');
const GIF = bytes('GIF89a', [1, 0, 1, 0]);
const PDF = bytes('%PDF-1.7\n%%EOF');
const OLE = bytes([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1], 'compound');
const zipWith = (folder: string) => bytes('PK\x03\x04', 'stuff[Content_Types].xml', folder, 'document.xml');
const EXE = bytes('MZ\x90\x00', 'This program cannot be run in DOS mode');

async function upload(files: { name: string; data: Buffer; field?: string }[], auth = token, key?: string) {
  const form = new FormData();
  for (const f of files) form.append(f.field ?? 'file', new Blob([new Uint8Array(f.data)]), f.name);
  const headers: Record<string, string> = {};
  if (auth) headers.Authorization = `Bearer ${auth}`;
  if (key) headers['Idempotency-Key'] = key;
  const res = await fetch(`${sb.base}/upload/single`, { method: 'POST', body: form, headers });
  return { status: res.status, body: await res.json() };
}

describe('POST /upload/single', () => {
  it('keeps the file under a name of its own and serves it back at fileUrl', async () => {
    const r = await upload([{ name: '../../../etc/Crest Logo.PNG', data: PNG }]);
    expect(r.status).toBe(200);
    const url: string = r.body.fileUrl;
    expect(r.body.data).toMatchObject({ url, fileUrl: url, mimeType: 'image/png', size: PNG.length });
    expect(r.body.data.originalName).toBe('Crest Logo.PNG');
    const stored = url.split('/').at(-1)!;
    expect(stored).toMatch(/^[0-9a-f]{24}\.png$/);
    expect(url).toBe(`${sb.base}/uploads/${stored}`);
    // On disk in the data folder, named by the server, nothing written where the sent name points.
    expect(readdirSync(join(dir, 'uploads'))).toContain(stored);
    expect(readFileSync(join(dir, 'uploads', stored)).equals(PNG)).toBe(true);
    expect(existsSync(join(dir, 'etc'))).toBe(false);

    const back = await fetch(url); // no token: pictures are shown by <img>
    expect(back.status).toBe(200);
    expect(back.headers.get('content-type')).toBe('image/png');
    expect(back.headers.get('x-content-type-options')).toBe('nosniff');
    expect(back.headers.get('content-disposition')).toBeNull();
    expect(Buffer.from(await back.arrayBuffer()).equals(PNG)).toBe(true);
  });

  it.each([
    ['photo.jpeg', JPEG, 'image/jpeg'],
    ['photo.webp', WEBP, 'image/webp'],
    ['anim.gif', GIF, 'image/gif'],
    ['circular.pdf', PDF, 'application/pdf'],
    ['old.doc', OLE, 'application/msword'],
    ['old.xls', OLE, 'application/vnd.ms-excel'],
    ['letter.docx', zipWith('word/'), 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
    ['fees.xlsx', zipWith('xl/'), 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
    ['talk.pptx', zipWith('ppt/'), 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
  ])('takes %s', async (name, data, mime) => {
    const r = await upload([{ name, data }]);
    expect(r.status).toBe(200);
    expect(r.body.data.mimeType).toBe(mime);
  });

  it.each([
    ['a program', 'setup.exe', EXE, 415],
    ['a program named as a picture', 'logo.png', EXE, 415],
    ['a PDF named as a picture', 'logo.png', PDF, 415],
    ['text named as a PDF', 'notes.pdf', bytes('just some text'), 415],
    ['a ZIP that is no Word file', 'letter.docx', zipWith('xl/'), 415],
    ['a picture without extension', 'logo', PNG, 415],
    ['an SVG', 'logo.svg', bytes('<svg xmlns="http://www.w3.org/2000/svg"><script/></svg>'), 415],
    ['an empty file', 'logo.png', Buffer.alloc(0), 400],
    ['a file over 10 MB', 'big.pdf', Buffer.concat([PDF, Buffer.alloc(10 * 1024 * 1024)]), 413],
  ])('refuses %s', async (_what, name, data, status) => {
    const before = readdirSync(join(dir, 'uploads')).length;
    const r = await upload([{ name, data }]);
    expect(r.status).toBe(status);
    expect(r.body.message).toEqual(expect.any(String));
    expect(readdirSync(join(dir, 'uploads')).length).toBe(before);
  });

  it('refuses forms without exactly one part named file, JSON bodies and callers without a token', async () => {
    expect((await upload([{ name: 'a.png', data: PNG, field: 'image' }])).status).toBe(400);
    expect(
      (
        await upload([
          { name: 'a.png', data: PNG },
          { name: 'b.png', data: PNG },
        ])
      ).status,
    ).toBe(400);
    expect((await upload([{ name: 'a.png', data: PNG }], '')).status).toBe(401);
    const json = await fetch(`${sb.base}/upload/single`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ file: 'x' }),
    });
    expect(json.status).toBe(400);
    // Other routes still take JSON only.
    const elsewhere = new FormData();
    elsewhere.append('file', new Blob([new Uint8Array(PNG)]), 'a.png');
    const other = await fetch(`${sb.base}/staff/upload-profile`, {
      method: 'PUT',
      body: elsewhere,
      headers: { Authorization: `Bearer ${token}` },
    });
    expect(other.status).toBe(415);
  });

  it('answers a repeated Idempotency-Key with the first upload, storing one file', async () => {
    const key = `up-${Date.now()}`;
    const first = await upload([{ name: 'a.png', data: PNG }], token, key);
    const count = readdirSync(join(dir, 'uploads')).length;
    const again = await upload([{ name: 'a.png', data: PNG }], token, key);
    expect(again.body.fileUrl).toBe(first.body.fileUrl);
    expect((await upload([{ name: 'b.png', data: PNG }], token, key)).status).toBe(422);
    expect(readdirSync(join(dir, 'uploads')).length).toBe(count);
  });
});

describe('GET /uploads/{name}', () => {
  it('serves documents as downloads and nothing it did not store', async () => {
    const pdf = (await upload([{ name: 'circular.pdf', data: PDF }])).body.fileUrl as string;
    const back = await fetch(pdf);
    expect(back.headers.get('content-type')).toBe('application/pdf');
    expect(back.headers.get('content-disposition')).toMatch(/^attachment/);
    const stored = pdf.split('/').at(-1)!;
    for (const name of [
      stored.replace('.pdf', '.png'),
      '000000000000000000000000.png',
      '..%2F..%2Fschool.db',
      'school.db',
      `${stored}.part`,
    ]) {
      const r = await fetch(`${sb.base}/uploads/${name}`);
      expect([401, 404]).toContain(r.status);
    }
  });
});

// Sending a file to the school server (POST /upload/single, one part named `file`). The caller
// says what it takes (kinds and largest size); a file that breaks that is refused here, with a
// message naming the file, before a byte is sent. Uploads go straight over the API client, not
// through the write queue: a file is not kept on this computer to be sent later.
import { apiClient } from '../../core/apiClient';

export const UPLOAD_PATH = '/upload/single';
/** Long enough for 10 MB over a slow school connection. */
export const UPLOAD_TIMEOUT_MS = 120_000;

/** One kind of file: its name, the extensions it goes by, and how its first bytes read. */
export interface FileKind {
  label: string;
  extensions: readonly string[];
  /** Whether the first bytes of a file are this kind's. */
  signature: (head: Uint8Array) => boolean;
}

const startsWith = (head: Uint8Array, ...bytes: number[]) => bytes.every((b, i) => head[i] === b);
const ascii = (head: Uint8Array, at: number, text: string) =>
  [...text].every((ch, i) => head[at + i] === ch.charCodeAt(0));
const zip = (head: Uint8Array) => startsWith(head, 0x50, 0x4b, 0x03, 0x04);
const compound = (head: Uint8Array) => startsWith(head, 0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1);

export const FILE_KINDS = {
  png: { label: 'PNG', extensions: ['png'], signature: (h) => startsWith(h, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a) },
  jpeg: {
    label: 'JPEG',
    extensions: ['jpg', 'jpeg', 'jpe', 'jfif'],
    signature: (h) => startsWith(h, 0xff, 0xd8, 0xff),
  },
  webp: { label: 'WebP', extensions: ['webp'], signature: (h) => ascii(h, 0, 'RIFF') && ascii(h, 8, 'WEBP') },
  gif: { label: 'GIF', extensions: ['gif'], signature: (h) => ascii(h, 0, 'GIF87a') || ascii(h, 0, 'GIF89a') },
  pdf: { label: 'PDF', extensions: ['pdf'], signature: (h) => ascii(h, 0, '%PDF-') },
  word: { label: 'Word', extensions: ['doc', 'docx'], signature: (h) => zip(h) || compound(h) },
  excel: { label: 'Excel', extensions: ['xls', 'xlsx'], signature: (h) => zip(h) || compound(h) },
  powerpoint: { label: 'PowerPoint', extensions: ['ppt', 'pptx'], signature: (h) => zip(h) || compound(h) },
} satisfies Record<string, FileKind>;

export const PICTURE_KINDS: readonly FileKind[] = [FILE_KINDS.png, FILE_KINDS.jpeg, FILE_KINDS.webp];

/** What a caller takes. */
export interface UploadPolicy {
  kinds: readonly FileKind[];
  maxBytes: number;
}

export const MB = 1024 * 1024;

/** The `accept` of a file input for a policy: ".png,.jpg,...". */
export const acceptOf = (policy: UploadPolicy) =>
  policy.kinds.flatMap((k) => k.extensions.map((e) => `.${e}`)).join(',');

const listed = (labels: string[]) =>
  labels.length <= 1 ? (labels[0] ?? '') : `${labels.slice(0, -1).join(', ')} or ${labels[labels.length - 1]}`;

const sizeText = (bytes: number) => {
  const mb = bytes / MB;
  return mb >= 1 ? `${Number.isInteger(mb) ? mb : mb.toFixed(1)} MB` : `${Math.max(1, Math.round(bytes / 1024))} KB`;
};

/** The file's kind by its name's extension, among the policy's; undefined when it has none of them. */
export function kindByName(name: string, policy: UploadPolicy): FileKind | undefined {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return undefined;
  const ext = name.slice(dot + 1).toLowerCase();
  return policy.kinds.find((k) => k.extensions.includes(ext));
}

async function headOf(file: Blob): Promise<Uint8Array> {
  const part = file.slice(0, 16);
  if (typeof part.arrayBuffer === 'function') return new Uint8Array(await part.arrayBuffer());
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsArrayBuffer(part);
  });
}

/**
 * Why the file may not be sent under this policy, or null when it may: its type by name, its size,
 * and whether its first bytes are what its name says.
 */
export async function uploadRefusal(file: File, policy: UploadPolicy): Promise<string | null> {
  const allowed = listed(policy.kinds.map((k) => k.label));
  const kind = kindByName(file.name, policy);
  if (!kind) return `"${file.name}" cannot be uploaded: only ${allowed} files are allowed.`;
  if (file.size === 0) return `"${file.name}" is empty.`;
  if (file.size > policy.maxBytes)
    return `"${file.name}" is ${sizeText(file.size)}; files of at most ${sizeText(policy.maxBytes)} can be uploaded.`;
  let head: Uint8Array;
  try {
    head = await headOf(file);
  } catch {
    return `"${file.name}" could not be read.`;
  }
  if (!kind.signature(head)) return `"${file.name}" is not a ${kind.label} file.`;
  return null;
}

/** A file refused before sending; its message says why. */
export class UploadRefusedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'UploadRefusedError';
  }
}

/** The stored file's address in an upload answer: `fileUrl`, else `data.url`, else `data.fileUrl`. */
export function uploadedUrl(body: unknown): string | undefined {
  const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : undefined);
  if (typeof body !== 'object' || body === null) return undefined;
  const b = body as { fileUrl?: unknown; data?: { url?: unknown; fileUrl?: unknown } | null };
  const data = typeof b.data === 'object' && b.data !== null ? b.data : {};
  return text(b.fileUrl) ?? text(data.url) ?? text(data.fileUrl);
}

export interface UploadOptions {
  /** The message when the server answers without an address (each screen words its own). */
  noUrlText?: string;
  signal?: AbortSignal;
}

/**
 * Checks the file against the policy and sends it; answers the stored file's address. Refusals
 * before sending are `UploadRefusedError`s; a failed request rejects as the API client's error.
 */
export async function uploadFile(file: File, policy: UploadPolicy, options: UploadOptions = {}): Promise<string> {
  const refusal = await uploadRefusal(file, policy);
  if (refusal) throw new UploadRefusedError(refusal);
  const form = new FormData();
  form.append('file', file, file.name);
  const answer = await apiClient.request({
    method: 'POST',
    url: UPLOAD_PATH,
    data: form,
    timeout: UPLOAD_TIMEOUT_MS,
    signal: options.signal,
  });
  const url = uploadedUrl(answer.data);
  if (!url) throw new Error(options.noUrlText ?? 'The server did not give the address of the uploaded file.');
  return url;
}

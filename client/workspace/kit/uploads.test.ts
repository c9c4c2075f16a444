import { afterEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../../core/apiClient';
import {
  acceptOf,
  FILE_KINDS,
  MB,
  PICTURE_KINDS,
  uploadedUrl,
  uploadFile,
  UploadRefusedError,
  uploadRefusal,
  type UploadPolicy,
} from './uploads';

const PNG_HEAD = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const JPEG_HEAD = [0xff, 0xd8, 0xff, 0xe0];
const WEBP_HEAD = [...'RIFF']
  .map((c) => c.charCodeAt(0))
  .concat(
    [0, 0, 0, 0],
    [...'WEBP'].map((c) => c.charCodeAt(0)),
  );

// A file of `size` bytes starting with `head`, without allocating the whole size for big ones.
function fileOf(name: string, head: number[] | string, size?: number): File {
  const start = typeof head === 'string' ? new TextEncoder().encode(head) : new Uint8Array(head);
  const parts: BlobPart[] = [start];
  if (size !== undefined && size > start.length) parts.push(new Uint8Array(size - start.length));
  return new File(parts, name);
}

const pictures: UploadPolicy = { kinds: PICTURE_KINDS, maxBytes: 5 * MB };

afterEach(() => vi.restoreAllMocks());

describe('upload checks before sending', () => {
  it.each([
    ['a PNG', fileOf('crest.PNG', PNG_HEAD), null],
    ['a JPEG', fileOf('me.jpeg', JPEG_HEAD), null],
    ['a WebP', fileOf('me.webp', WEBP_HEAD), null],
    ['exactly 5 MB', fileOf('big.png', PNG_HEAD, 5 * MB), null],
    [
      'a program',
      fileOf('setup.exe', 'MZ'),
      '"setup.exe" cannot be uploaded: only PNG, JPEG or WebP files are allowed.',
    ],
    [
      'a GIF, not taken here',
      fileOf('a.gif', 'GIF89a'),
      '"a.gif" cannot be uploaded: only PNG, JPEG or WebP files are allowed.',
    ],
    [
      'no extension',
      fileOf('crest', PNG_HEAD),
      '"crest" cannot be uploaded: only PNG, JPEG or WebP files are allowed.',
    ],
    ['20 MB', fileOf('huge.png', PNG_HEAD, 20 * MB), '"huge.png" is 20 MB; files of at most 5 MB can be uploaded.'],
    [
      'one byte over',
      fileOf('big.jpg', JPEG_HEAD, 5 * MB + 1),
      '"big.jpg" is 5.0 MB; files of at most 5 MB can be uploaded.',
    ],
    ['empty', new File([], 'x.png'), '"x.png" is empty.'],
    ['a program named as a picture', fileOf('logo.png', 'MZ\x90\x00'), '"logo.png" is not a PNG file.'],
    ['a PNG named as a JPEG', fileOf('logo.jpg', PNG_HEAD), '"logo.jpg" is not a JPEG file.'],
  ])('%s', async (_what, file, refusal) => {
    expect(await uploadRefusal(file, pictures)).toBe(refusal);
  });

  it('names every kind of a wider policy and gives the file chooser its extensions', async () => {
    const notices: UploadPolicy = { kinds: Object.values(FILE_KINDS), maxBytes: 10 * MB };
    expect(await uploadRefusal(fileOf('run.sh', '#!'), notices)).toBe(
      '"run.sh" cannot be uploaded: only PNG, JPEG, WebP, GIF, PDF, Word, Excel or PowerPoint files are allowed.',
    );
    expect(await uploadRefusal(fileOf('minutes.docx', 'PK\x03\x04'), notices)).toBeNull();
    expect(acceptOf(pictures)).toBe('.png,.jpg,.jpeg,.jpe,.jfif,.webp');
  });
});

describe('uploadedUrl', () => {
  it.each([
    [{ fileUrl: 'http://s/a.png', data: { url: 'http://s/b.png' } }, 'http://s/a.png'],
    [{ data: { url: 'http://s/b.png', fileUrl: 'http://s/c.png' } }, 'http://s/b.png'],
    [{ data: { fileUrl: 'http://s/c.png' } }, 'http://s/c.png'],
    [{ fileUrl: '  ', data: { url: '' } }, undefined],
    [{ data: null }, undefined],
    ['text', undefined],
    [null, undefined],
  ])('%j', (body, url) => {
    expect(uploadedUrl(body)).toBe(url);
  });
});

describe('uploadFile', () => {
  it('sends one part named file over the API client and answers the address', async () => {
    const request = vi
      .spyOn(apiClient, 'request')
      .mockResolvedValue({ data: { data: { url: 'http://s/up/1.png' } } } as never);
    const file = fileOf('crest.png', PNG_HEAD);
    await expect(uploadFile(file, pictures)).resolves.toBe('http://s/up/1.png');
    const sent = request.mock.calls[0][0];
    expect(sent).toMatchObject({ method: 'POST', url: '/upload/single' });
    const form = sent.data as FormData;
    expect([...form.keys()]).toEqual(['file']);
    expect((form.get('file') as File).name).toBe('crest.png');
  });

  it('refuses a file that breaks the policy without sending anything', async () => {
    const request = vi.spyOn(apiClient, 'request');
    const refused = uploadFile(fileOf('virus.exe', 'MZ'), pictures);
    await expect(refused).rejects.toBeInstanceOf(UploadRefusedError);
    await expect(refused).rejects.toThrow('only PNG, JPEG or WebP files are allowed');
    await expect(uploadFile(fileOf('huge.png', PNG_HEAD, 20 * MB), pictures)).rejects.toThrow('is 20 MB');
    expect(request).not.toHaveBeenCalled();
  });

  it("fails with the caller's text when the answer carries no address, and passes request failures on", async () => {
    const request = vi.spyOn(apiClient, 'request').mockResolvedValueOnce({ data: { message: 'ok' } } as never);
    await expect(uploadFile(fileOf('a.png', PNG_HEAD), pictures, { noUrlText: 'Logo upload failed' })).rejects.toThrow(
      'Logo upload failed',
    );
    const failure = Object.assign(new Error('Network Error'), { isAxiosError: true });
    request.mockRejectedValueOnce(failure);
    await expect(uploadFile(fileOf('a.png', PNG_HEAD), pictures)).rejects.toBe(failure);
  });
});

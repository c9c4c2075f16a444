// Printed pages as the test build writes them (ZENLORA_TEST_PRINT_PDF): waiting for the file, and
// finding the demo school's crest in a page's pixels.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { waitUntil } from './harness';

/** Whether the print of `pdf` is whole: GTK writes the file as it prints, and its last words are %%EOF. */
export function pdfWritten(pdf: string, minBytes = 1000): boolean {
  return existsSync(pdf) && statSync(pdf).size > minBytes && readFileSync(pdf).subarray(-64).includes('%%EOF');
}

/** Waits for the print of `pdf` and moves it aside to `as`, so the next print starts afresh. */
export async function printedPdf(pdf: string, as: string): Promise<string> {
  await waitUntil('the PDF', () => pdfWritten(pdf) || undefined, 30_000);
  execFileSync('mv', [pdf, as]);
  return as;
}

/** The number of pages and the first page's size in points, from pdfinfo. */
export function pdfPages(file: string): { pages: number; width: number; height: number } {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  return {
    pages: Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? 0),
    width: Number(size?.[1] ?? 0),
    height: Number(size?.[2] ?? 0),
  };
}

/** Pixels near the crest's gold (#F5B700) in a binary PPM page: a colour nothing else printed uses. */
export function goldPixels(ppm: Buffer): number {
  let at = 0;
  const fields: string[] = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
    let word = '';
    while (!/\s/.test(String.fromCharCode(ppm[at]))) word += String.fromCharCode(ppm[at++]);
    fields.push(word);
  }
  at++;
  let n = 0;
  for (let i = at; i + 2 < ppm.length; i += 3)
    if (Math.abs(ppm[i] - 245) < 30 && Math.abs(ppm[i + 1] - 183) < 40 && ppm[i + 2] < 70) n++;
  return n;
}

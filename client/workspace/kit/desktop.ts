// The desktop's own services as screens use them: downloads (the host asks where to save through
// the desktop's save dialog), the clipboard, web addresses opened in the user's browser, and
// message and confirmation boxes (the host shows the page's alert and confirm as native dialogs
// over the window).
import { invoke, isInsideHost } from '../../core/native';

type Bytes = Blob | string | ArrayBuffer | Uint8Array<ArrayBuffer>;

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  // In slices: String.fromCharCode takes its arguments on the stack.
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/**
 * Offers bytes as a file: inside the host the desktop's save dialog opens in the download folder
 * with the suggested name and the bytes are written where the user chooses; elsewhere the browser
 * downloads them. True when saved, false when the user cancelled; rejects when writing failed.
 */
export async function saveFile(data: Bytes, fileName: string, mediaType: string): Promise<boolean> {
  const blob = data instanceof Blob ? data : new Blob([data], { type: mediaType });
  if (isInsideHost()) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const answer = await invoke<{ saved?: boolean }>('save_file', { name: fileName, data: toBase64(bytes) });
    return answer?.saved === true;
  }
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The browser reads the object URL after the click returns; let it live a good minute.
  setTimeout(() => URL.revokeObjectURL(url), 120_000);
  return true;
}

/** saveFile for buttons: a failure to write is told in a message box. */
export function offerDownload(data: Bytes, fileName: string, mediaType: string): void {
  saveFile(data, fileName, mediaType).catch((err: unknown) => {
    showMessage(err instanceof Error && err.message ? err.message : `${fileName} could not be saved.`);
  });
}

/**
 * Opens the system print dialog for the window as it is now, on A4 portrait (landscape when
 * asked). Resolves when printing ended or was cancelled (the page's afterprint outside the host).
 */
export async function printWindow(options: { landscape?: boolean } = {}): Promise<void> {
  if (isInsideHost()) {
    await invoke('print_page', options.landscape ? { orientation: 'landscape' } : {});
    return;
  }
  await new Promise<void>((resolve) => {
    window.addEventListener('afterprint', () => resolve(), { once: true });
    window.print();
  });
}

/**
 * Puts text on the system clipboard. Inside the host, its clipboard command (the web view gives a
 * page on the private scheme no clipboard access of its own); elsewhere the browser's clipboard.
 * Rejects when neither could copy.
 */
export async function copyText(text: string): Promise<void> {
  if (isInsideHost()) {
    await invoke('clipboard_write_text', { text });
    return;
  }
  if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  throw new Error('No clipboard is available');
}

/**
 * The address as an absolute http or https URL, or null for anything else (`javascript:`, `file:`,
 * `data:`, a relative path, text that is no address), so no other kind of address is ever opened.
 */
export function webAddress(address: unknown): string | null {
  if (typeof address !== 'string') return null;
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return null;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
}

/**
 * Opens a web address in the desktop's default browser (outside the host, a new browser window).
 * Anything but an http or https address is not opened: false.
 */
export async function openWebAddress(address: unknown): Promise<boolean> {
  const url = webAddress(address);
  if (!url) return false;
  if (isInsideHost()) await invoke('external_open', { url });
  else window.open(url, '_blank', 'noopener,noreferrer');
  return true;
}

/** The desktop's message box. */
export function showMessage(text: string): void {
  window.alert(text);
}

/** The desktop's confirmation box; true when the user agreed. */
export function askConfirm(text: string): boolean {
  return window.confirm(text);
}

export interface Question {
  message: string;
  /** The safe answer, taken by Enter and Escape too ("Keep working"). */
  cancel: string;
  /** The answer that acts ("Discard and sign out"). */
  confirm: string;
  /** The acting answer loses something: drawn as a warning. */
  destructive?: boolean;
}

const withoutAccessKeys = (label: string) => label.replace(/_(.)/g, '$1');

/**
 * The desktop's question dialog with buttons that say what they do (an underscore in a label marks
 * its access key). True when the user chose `confirm`. Outside the host, the page's confirm box.
 */
export async function askQuestion(question: Question): Promise<boolean> {
  if (isInsideHost()) {
    const answer = await invoke<{ confirmed?: boolean }>('ask_question', { ...question });
    return answer?.confirmed === true;
  }
  return window.confirm(
    `${question.message}\n\nOK: ${withoutAccessKeys(question.confirm)}. Cancel: ${withoutAccessKeys(question.cancel)}.`,
  );
}

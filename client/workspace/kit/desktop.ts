// The desktop's own services as screens use them: downloads (the host asks where to save through
// the desktop's save dialog), the clipboard, and message and confirmation boxes (the host shows
// the page's alert and confirm as native dialogs over the window).
import { invoke, isInsideHost } from '../../core/native';

/** Offers bytes for download under a suggested file name. */
export function offerDownload(data: Blob | string | ArrayBuffer | Uint8Array<ArrayBuffer>, fileName: string, mediaType: string): void {
  const blob = data instanceof Blob ? data : new Blob([data], { type: mediaType });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download reads the object URL after the click returns; the user may take a while in the
  // save dialog, so let it live a good minute.
  setTimeout(() => URL.revokeObjectURL(url), 120_000);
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

/** The desktop's message box. */
export function showMessage(text: string): void {
  window.alert(text);
}

/** The desktop's confirmation box; true when the user agreed. */
export function askConfirm(text: string): boolean {
  return window.confirm(text);
}

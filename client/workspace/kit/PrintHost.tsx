// Printing. A screen hands a document or report cards to the host, which lays them out in a print
// root beside the application root and opens the system print dialog once every image of the
// document has loaded or failed (the school's logo on every report card), waiting at most
// IMAGE_WAIT_LIMIT_MS for a slow one. Only the print root is printed, never the whole window.
import { useEffect, useLayoutEffect, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { create } from 'zustand';
import { printWindow } from './desktop';
import { ReportCard, type StudentResult } from './ReportCard';

export type PrintJob =
  | { document: ReactNode; results?: undefined; schoolName?: undefined; landscape?: boolean }
  | { document?: undefined; results: StudentResult[]; schoolName: string; landscape?: undefined };

export interface PrintOptions {
  /** A4 landscape (a week across the page) instead of A4 portrait. */
  landscape?: boolean;
}

interface PrintState {
  /** Whether a PrintHost is mounted (the workspace is shown). */
  hosts: number;
  job: PrintJob | null;
  /** Bumped by every new job, so a replaced job reschedules the dialog. */
  serial: number;
}

const printState = create<PrintState>()(() => ({ hosts: 0, job: null, serial: 0 }));

/** Delay between laying out a job and opening the dialog, so the page is drawn first. */
export const PRINT_DELAY_MS = 50;
/** The longest the dialog waits for the document's images; a logo that never comes prints blank. */
export const IMAGE_WAIT_LIMIT_MS = 10_000;

/** Resolves once every image under root has loaded or failed, or once limitMs have passed. */
export function imagesSettled(root: ParentNode, limitMs = IMAGE_WAIT_LIMIT_MS): Promise<void> {
  const waiting = Array.from(root.querySelectorAll('img')).filter((img) => !img.complete);
  if (waiting.length === 0) return Promise.resolve();
  return new Promise((resolve) => {
    let left = waiting.length;
    const timer = setTimeout(finish, limitMs);
    function finish() {
      clearTimeout(timer);
      for (const img of waiting) {
        img.removeEventListener('load', settled);
        img.removeEventListener('error', settled);
      }
      resolve();
    }
    function settled() {
      if (--left === 0) finish();
    }
    for (const img of waiting) {
      img.addEventListener('load', settled, { once: true });
      img.addEventListener('error', settled, { once: true });
    }
  });
}

function setJob(job: PrintJob) {
  // Without a host nothing could be laid out: do nothing.
  if (printState.getState().hosts === 0) return;
  printState.setState((s) => ({ job, serial: s.serial + 1 }));
}

/** Prints one document view on a page of its own. */
export function printDocument(document: ReactNode, options: PrintOptions = {}): void {
  setJob({ document, landscape: options.landscape === true });
}

/** Prints what the screen area shows now (a list, a register), without the chrome around it. */
export function printScreenArea(): void {
  const area = document.querySelector('[data-testid="screen-area"]');
  if (!area) return;
  // A copy of the screen as drawn: the live screen goes on changing under the dialog.
  printDocument(<div dangerouslySetInnerHTML={{ __html: area.innerHTML }} />);
}

/** Prints one report card per result, each on its own page, in list order. */
export function printReportCards(results: readonly StudentResult[], schoolName: string): void {
  setJob({ results: [...results], schoolName });
}

export const PRINT_ROOT_ID = 'print-root';
/** The page rule of a landscape job; it follows the style sheet's portrait one, so it wins. */
const LANDSCAPE_PAGE = '@media print { @page { size: A4 landscape; margin: 10mm; } }';
const PRINTING_CLASS = 'has-print-root';

/** Part of the workspace layout; invisible on screen. */
export function PrintHost() {
  const job = printState((s) => s.job);
  const serial = printState((s) => s.serial);

  // Counted in the same task that puts the workspace on the page, so that a job given as soon as
  // the workspace is there is never dropped for want of a host.
  useLayoutEffect(() => {
    printState.setState((s) => ({ hosts: s.hosts + 1 }));
    return () => printState.setState((s) => ({ hosts: s.hosts - 1, job: s.hosts <= 1 ? null : s.job }));
  }, []);

  useEffect(() => {
    if (!job) return;
    // Hides the application root on paper (the print styles key on it).
    document.body.classList.add(PRINTING_CLASS);
    let open = true;
    const timer = setTimeout(() => {
      const root = document.getElementById(PRINT_ROOT_ID);
      // Printed or cancelled, the job ends once; a newer job has replaced this one otherwise.
      void (root ? imagesSettled(root) : Promise.resolve())
        .then(() => {
          if (open) return printWindow({ landscape: job.landscape === true });
        })
        .catch((err: unknown) => console.error('[PrintHost] Printing failed:', err))
        .finally(() => {
          if (open && printState.getState().job === job) printState.setState({ job: null });
        });
    }, PRINT_DELAY_MS);
    return () => {
      open = false;
      clearTimeout(timer);
      document.body.classList.remove(PRINTING_CLASS);
    };
  }, [job, serial]);

  if (!job) return null;
  return createPortal(
    <div id={PRINT_ROOT_ID} aria-hidden="true">
      {job.landscape && <style>{LANDSCAPE_PAGE}</style>}
      {job.document !== undefined && <div className="report-print-page">{job.document}</div>}
      {job.results?.map((result, i) => (
        <div key={result.resultId ?? i} className="report-print-page">
          <ReportCard result={result} schoolName={job.schoolName} />
        </div>
      ))}
    </div>,
    document.body,
  );
}

// Automation builds only: the assessment book's own reads and writes on
// window.__ZENLORA_AUTOMATION_HOOKS__, so the chaos run and the benchmarks save sheets and comments
// with the very bodies the screen builds, and print as it prints. Loaded on demand by main.tsx.
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { printDocument, ReportCard, type StudentResult } from '../../workspace/kit';
import { loadResults, loadSheet, saveComments, saveSheet } from './book';
import { commentChanges } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    results: {
      loadSheet,
      saveSheet,
      loadResults,
      saveComments,
      commentChanges,
      /**
       * The floor of printing report cards: a plain document of `pages` A4 pages, each the markup of
       * one card (same text, table and logo) copied as it stands, with no component behind it.
       */
      printPlainPages: (pages: number, sample: StudentResult, schoolName: string) => {
        const host = document.createElement('div');
        const root = createRoot(host);
        flushSync(() => root.render(createElement(ReportCard, { result: sample, schoolName })));
        const markup = host.innerHTML;
        root.unmount();
        printDocument(
          createElement(
            'div',
            null,
            Array.from({ length: pages }, (_, i) =>
              createElement('div', {
                key: i,
                style: { breakAfter: 'page' },
                dangerouslySetInnerHTML: { __html: markup },
              }),
            ),
          ),
        );
      },
    },
  };
}

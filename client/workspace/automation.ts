// Automation builds only: the workspace's store and kit pieces on window.__ZENLORA_AUTOMATION_HOOKS__,
// beside the core's, so end-to-end tests can drive tabs, dialogs and printing. Dropped from shipped builds.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { desktopStore } from './desktopStore';
import {
  forgetHeldLists,
  printDocument,
  printReportCards,
  readKeptStudents,
  SignInDetailsDialog,
  type SignInDetail,
  type StudentResult,
} from './kit';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    desktopStore,
    // The kit's whole student list (read, checked, saved), for the benchmarks that take it apart.
    readKeptStudents,
    // The benchmarks' cold opens: a screen made anew reads its lists before showing them.
    forgetHeldLists,
    /** Shows the sign-in details dialog as a screen would after creating accounts. */
    showSignInDetails(details: SignInDetail[], loginLabel?: string) {
      const host = document.createElement('div');
      document.body.appendChild(host);
      const root = createRoot(host);
      const close = () => {
        root.unmount();
        host.remove();
      };
      root.render(createElement(SignInDetailsDialog, { open: true, details, loginLabel, onClose: close }));
    },
    printReportCards: (results: StudentResult[], schoolName: string) => printReportCards(results, schoolName),
    printText: (text: string) => printDocument(createElement('p', { style: { fontSize: '24px' } }, text)),
  };
}

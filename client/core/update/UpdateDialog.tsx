import { AlertTriangle, CheckCircle2, Download, Loader2, RefreshCw, X } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { formatBytes } from './format';
import { isInstalling, updateStore, type UpdateStatus } from './store';

const CURRENT_VERSION: string = __ZENLORA_VERSION__;

const DEFAULT_NOTES = [
  '• Continuous Assessment enhancements with 2 CA and 3 CA options',
  '• Comprehensive pagination controls across all tables',
  '• Enhanced offline sync and security improvements',
];

function titleOf(status: UpdateStatus): string {
  if (status === 'downloaded') return 'Update Ready to Install';
  if (status === 'downloading') return 'Downloading Zenlora Update...';
  if (status === 'verifying') return 'Verifying Zenlora Update...';
  if (status === 'checking') return 'Checking for Updates...';
  if (status === 'not-available') return 'Zenlora Desktop is Up to Date';
  if (status === 'error') return 'Update Error';
  return 'New Update Available';
}

function HeaderIcon({ status }: { status: UpdateStatus }) {
  if (status === 'error')
    return (
      <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-rose-100 text-rose-600">
        <AlertTriangle aria-hidden className="h-6 w-6" />
      </div>
    );
  if (status === 'downloaded')
    return (
      <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-emerald-100 text-emerald-600">
        <CheckCircle2 aria-hidden className="h-6 w-6" />
      </div>
    );
  if (status === 'not-available')
    return (
      <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-emerald-100 text-emerald-600">
        <CheckCircle2 aria-hidden className="h-6 w-6" />
      </div>
    );
  if (status === 'downloading' || status === 'verifying' || status === 'checking')
    return (
      <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-indigo-100 text-primary">
        <RefreshCw aria-hidden className="h-6 w-6 animate-spin" />
      </div>
    );
  return (
    <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-indigo-100 text-primary">
      <Download aria-hidden className="h-6 w-6" />
    </div>
  );
}

// The update dialog, present under every signed-in or signed-out face of the window.
// It shows nothing until something opens it (a check by hand, the status footer or settings).
export function UpdateDialog() {
  const isModalOpen = updateStore((s) => s.isModalOpen);
  const status = updateStore((s) => s.status);
  const updateInfo = updateStore((s) => s.updateInfo);
  const errorMessage = updateStore((s) => s.errorMessage);
  const downloadProgress = updateStore((s) => s.downloadProgress);
  const downloadedBytes = updateStore((s) => s.downloadedBytes);
  const totalBytes = updateStore((s) => s.totalBytes);
  const card = useRef<HTMLDivElement>(null);

  // Downloading or verifying: the dialog stays, and nothing starts another install.
  const downloading = isInstalling(status);
  // Faces that only report: a check running, or a check that found nothing.
  const reportOnly = status === 'checking' || status === 'not-available';

  // Focus stays in the dialog; Escape closes it, except while an update is downloading.
  useEffect(() => {
    if (!isModalOpen) return;
    card.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !isInstalling(updateStore.getState().status))
        updateStore.getState().setModalOpen(false);
      if (e.key !== 'Tab' || !card.current) return;
      // Tab and Shift+Tab go round the dialog's own buttons, never to the window behind it.
      const stops = [...card.current.querySelectorAll<HTMLButtonElement>('button:not([disabled])')];
      if (stops.length === 0) return;
      const at = stops.indexOf(document.activeElement as HTMLButtonElement);
      const next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : at === stops.length - 1 ? 0 : at + 1;
      e.preventDefault();
      stops[next].focus();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isModalOpen]);

  if (!isModalOpen) return null;

  const { setModalOpen, startUpdate, checkForUpdates } = updateStore.getState();
  const close = () => setModalOpen(false);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-ink-dark/40 p-4"
      role="dialog"
      aria-modal="true"
      aria-labelledby="update-dialog-title"
      data-testid="update-dialog"
      data-status={status}
    >
      <div
        ref={card}
        tabIndex={-1}
        className="relative w-full max-w-lg overflow-hidden rounded-2xl bg-white shadow-xl outline-none"
      >
        <div className="h-1.5 bg-gradient-to-r from-primary to-secondary" />
        {!downloading && (
          <button
            type="button"
            aria-label="Close"
            className="absolute right-4 top-5 rounded-lg p-1 text-ink-muted hover:bg-page hover:text-ink-dark"
            onClick={close}
          >
            <X aria-hidden className="h-5 w-5" />
          </button>
        )}
        <div className="p-6">
          <div className="flex items-center gap-4 pr-8">
            <HeaderIcon status={status} />
            <div>
              <h2 id="update-dialog-title" className="text-lg font-bold text-ink-dark">
                {titleOf(status)}
              </h2>
              {updateInfo?.version && (
                <p className="mt-0.5 text-sm text-ink-muted">
                  Zenlora Desktop <span className="font-bold text-primary">v{updateInfo.version}</span>
                  {updateInfo.date && ` • Released ${updateInfo.date}`}
                </p>
              )}
            </div>
          </div>

          <div className="mt-5">
            {status === 'error' ? (
              <div className="rounded-xl border border-rose-200 bg-rose-50 p-4 text-sm text-rose-700" role="alert">
                <p className="font-bold">Failed to complete update:</p>
                <p className="mt-1 break-words">
                  {errorMessage ?? 'Unable to download update package. Please check your network connection.'}
                </p>
              </div>
            ) : status === 'verifying' ? (
              <div className="rounded-xl border border-line bg-page p-4 text-sm text-ink" role="status">
                <p className="font-bold">Verifying…</p>
                <p className="mt-1">
                  The update has been downloaded. Zenlora is checking its signature and installing it. Please keep the
                  app open.
                </p>
              </div>
            ) : status === 'checking' ? (
              <p className="text-sm text-ink" role="status">
                Looking for a newer version of Zenlora Desktop…
              </p>
            ) : status === 'not-available' ? (
              <p className="text-sm text-ink" role="status">
                You have the latest version, Zenlora Desktop v{CURRENT_VERSION}.
              </p>
            ) : downloading ? (
              <div>
                <div className="flex justify-between text-sm font-medium text-ink">
                  <span>Progress: {downloadProgress}%</span>
                  <span>
                    {totalBytes > 0
                      ? `${formatBytes(downloadedBytes)} / ${formatBytes(totalBytes)}`
                      : formatBytes(downloadedBytes)}
                  </span>
                </div>
                <div
                  className="mt-2 h-2.5 overflow-hidden rounded-full bg-page"
                  role="progressbar"
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={downloadProgress}
                >
                  <div
                    className="h-full rounded-full bg-primary transition-all"
                    style={{ width: `${downloadProgress}%` }}
                  />
                </div>
                <p className="mt-3 text-sm text-ink-muted">
                  Zenlora is downloading and preparing the update. Please keep the app open.
                </p>
              </div>
            ) : status === 'downloaded' ? (
              <div className="rounded-xl border border-emerald-200 bg-emerald-50 p-4 text-sm text-emerald-800">
                <p className="font-bold">Verification Successful</p>
                <p className="mt-1">
                  The new version has been downloaded and verified. Click{' '}
                  <strong>&quot;Relaunch &amp; Apply&quot;</strong> below to restart Zenlora with the new update
                  installed.
                </p>
              </div>
            ) : (
              <div>
                <div className="flex items-center gap-2">
                  <h3 className="text-sm font-semibold text-ink-dark">What&apos;s New in this Release:</h3>
                  <span className="rounded-full bg-indigo-100 px-2 py-0.5 text-xs font-semibold text-primary">
                    Seamless Upgrade
                  </span>
                </div>
                <div className="mt-2 max-h-48 overflow-y-auto whitespace-pre-line rounded-xl bg-page p-3 text-sm text-ink">
                  {updateInfo ? updateInfo.body : DEFAULT_NOTES.map((line) => <p key={line}>{line}</p>)}
                </div>
                <p className="mt-3 text-xs text-ink-muted">
                  The update will download and apply automatically without requiring you to uninstall the app.
                </p>
              </div>
            )}
          </div>

          <div className="mt-6 flex justify-end gap-3">
            {!downloading && (
              <button
                type="button"
                className="rounded-xl px-4 py-2 text-sm font-semibold text-ink hover:bg-page"
                onClick={close}
              >
                {status === 'downloaded' || reportOnly ? 'Close' : 'Later'}
              </button>
            )}
            {reportOnly ? null : status === 'error' ? (
              <button
                type="button"
                className="rounded-xl bg-primary px-4 py-2 text-sm font-semibold text-white hover:bg-primary-hover"
                onClick={() => void checkForUpdates(false)}
              >
                Retry Check
              </button>
            ) : downloading ? (
              <button
                type="button"
                disabled
                className="flex items-center gap-2 rounded-xl bg-primary px-4 py-2 text-sm font-semibold text-white opacity-70"
              >
                <Loader2 aria-hidden className="h-4 w-4 animate-spin" />
                {status === 'verifying' ? 'Verifying…' : `Installing... ${downloadProgress}%`}
              </button>
            ) : (
              <button
                type="button"
                className="rounded-xl bg-primary px-4 py-2 text-sm font-semibold text-white hover:bg-primary-hover"
                onClick={() => void startUpdate()}
              >
                {status === 'downloaded' ? 'Relaunch & Apply' : 'Update Now'}
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

import { updateStore } from './store';

// The update dialog, present under every signed-in or signed-out face of the window.
// It shows nothing until something opens it (a check by hand, the status footer or settings).
export function UpdateDialog() {
  const isModalOpen = updateStore((s) => s.isModalOpen);
  const status = updateStore((s) => s.status);
  const updateInfo = updateStore((s) => s.updateInfo);
  const errorMessage = updateStore((s) => s.errorMessage);
  const downloadProgress = updateStore((s) => s.downloadProgress);

  if (!isModalOpen) return null;

  const { setModalOpen, startUpdate, checkForUpdates } = updateStore.getState();
  const downloading = status === 'downloading';
  const title =
    status === 'downloaded'
      ? 'Update Ready to Install'
      : downloading
        ? 'Downloading Zenlora Update...'
        : status === 'error'
          ? 'Update Error'
          : 'New Update Available';

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-ink-dark/40 p-4"
      role="dialog"
      aria-modal="true"
      aria-labelledby="update-dialog-title"
      data-testid="update-dialog"
    >
      <div className="w-full max-w-lg overflow-hidden rounded-2xl bg-white shadow-xl">
        <div className="h-1.5 bg-gradient-to-r from-primary to-secondary" />
        <div className="p-6">
          <h2 id="update-dialog-title" className="text-lg font-bold text-ink-dark">
            {title}
          </h2>
          {updateInfo && (
            <p className="mt-1 text-sm text-ink-muted">
              Zenlora Desktop <span className="font-bold text-primary">v{updateInfo.version}</span>
              {updateInfo.date && ` • Released ${updateInfo.date}`}
            </p>
          )}
          {status === 'error' ? (
            <p className="mt-4 rounded-xl bg-rose-50 p-4 text-sm text-rose-700">
              <strong>Failed to complete update:</strong>{' '}
              {errorMessage ?? 'Unable to download update package. Please check your network connection.'}
            </p>
          ) : downloading ? (
            <p className="mt-4 text-sm">Progress: {downloadProgress}%</p>
          ) : (
            updateInfo && <p className="mt-4 whitespace-pre-line text-sm">{updateInfo.body}</p>
          )}
          <div className="mt-6 flex justify-end gap-3">
            {!downloading && (
              <button
                type="button"
                className="rounded-xl px-4 py-2 text-sm font-semibold text-ink hover:bg-page"
                onClick={() => setModalOpen(false)}
              >
                {status === 'downloaded' ? 'Close' : 'Later'}
              </button>
            )}
            {status === 'error' ? (
              <button
                type="button"
                className="rounded-xl bg-primary px-4 py-2 text-sm font-semibold text-white hover:bg-primary-hover"
                onClick={() => void checkForUpdates(false)}
              >
                Retry Check
              </button>
            ) : (
              <button
                type="button"
                disabled={downloading}
                className="rounded-xl bg-primary px-4 py-2 text-sm font-semibold text-white hover:bg-primary-hover disabled:opacity-60"
                onClick={() => void startUpdate()}
              >
                {downloading
                  ? `Installing... ${downloadProgress}%`
                  : status === 'downloaded'
                    ? 'Relaunch & Apply'
                    : 'Update Now'}
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

import { AlertCircle, ArrowUpCircle, CheckCircle2 } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import { mutationQueue, type QueuedMutation } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { updateStore } from '../../core/update';
import { APP_VERSION, CloseButton, describeChange, formatDateTime, useFocusTrap } from '../kit';
import { CLASH_STATUS_WORD, ClashChoice } from './ClashChoice';
import { ReplayedSignInButton, ReplayedSignInList } from './ReplayedSignIn';
import { queueSummary } from './status';
import { replayQueue } from './sync';

const STATUS_WORD: Record<QueuedMutation['status'], string> = {
  FAILED: 'Rejected',
  SYNCING: 'Syncing',
  PENDING: 'Waiting',
};

function QueuePanel({ id, onClose }: { id: string; onClose: () => void }) {
  const mutations = mutationQueue((s) => s.mutations);
  const isSyncing = mutationQueue((s) => s.isSyncing);
  const offline = schoolStore((s) => s.isOfflineMode);
  const waiting = mutations.filter((m) => m.status !== 'FAILED').length;
  const panel = useRef<HTMLElement>(null);
  useFocusTrap(panel, true, onClose);

  return (
    <section
      ref={panel}
      id={id}
      role="dialog"
      aria-label="Changes made offline"
      data-testid="queue-panel"
      className="absolute bottom-[34px] right-3 z-40 flex max-h-[60vh] w-[440px] max-w-[calc(100vw-24px)] flex-col rounded-2xl border border-line bg-white shadow-2xl"
    >
      <div className="flex items-center justify-between gap-3 border-b border-line px-4 py-3">
        <h2 className="text-sm font-bold text-ink-dark">Changes made offline</h2>
        <div className="flex items-center gap-2">
          <button
            type="button"
            className="rounded-lg bg-primary px-3 py-1 text-xs font-semibold text-white hover:bg-primary-hover disabled:cursor-not-allowed disabled:opacity-40"
            disabled={offline || isSyncing || waiting === 0}
            onClick={() =>
              void replayQueue().catch((err: unknown) => console.error('[mutationQueue] Replay failed:', err))
            }
          >
            Sync now
          </button>
          <CloseButton onClick={onClose} />
        </div>
      </div>
      <ReplayedSignInList />
      <div className="min-h-0 flex-1 overflow-y-auto px-4 py-3">
        {mutations.length === 0 ? (
          <p className="py-4 text-center text-sm text-ink-muted">
            Nothing waiting. Everything you changed is saved on the server.
          </p>
        ) : (
          <ul className="space-y-2">
            {mutations.map((m) => (
              <li key={m.localId} className="rounded-xl border border-line px-3 py-2">
                <div className="flex items-center justify-between gap-2">
                  <span className="text-sm font-semibold text-ink-dark">{describeChange(m)}</span>
                  <span
                    className={`rounded-full px-2 py-0.5 text-[11px] font-semibold ${
                      m.status === 'FAILED'
                        ? 'bg-red-50 text-red-700'
                        : m.status === 'SYNCING'
                          ? 'bg-blue-50 text-primary'
                          : 'bg-amber-50 text-amber-700'
                    }`}
                  >
                    {m.clash ? CLASH_STATUS_WORD : STATUS_WORD[m.status]}
                  </span>
                </div>
                <p className="mt-0.5 text-[11px] text-ink-muted">{formatDateTime(m.createdAt)}</p>
                {m.errorMessage && <p className="mt-1 text-xs text-red-600">{m.errorMessage}</p>}
                {m.clash && <ClashChoice entry={m} />}
                {m.status === 'FAILED' && !m.clash && (
                  <div className="mt-2 flex gap-2">
                    <button
                      type="button"
                      className="rounded-lg border border-line px-2.5 py-1 text-xs font-semibold text-ink hover:bg-page"
                      onClick={() => mutationQueue.getState().retryMutation(m.localId)}
                    >
                      Try again
                    </button>
                    <button
                      type="button"
                      className="rounded-lg border border-red-200 px-2.5 py-1 text-xs font-semibold text-red-600 hover:bg-red-50"
                      onClick={() => mutationQueue.getState().removeMutation(m.localId)}
                    >
                      Discard
                    </button>
                  </div>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}

function UpdateButton() {
  const status = updateStore((s) => s.status);
  const version = updateStore((s) => s.updateInfo?.version);
  const openDialog = () => updateStore.getState().setModalOpen(true);
  const cls = 'flex items-center gap-1.5 rounded px-1.5 py-0.5 font-medium hover:bg-page';
  if (status === 'available') {
    return (
      <button
        type="button"
        className={`${cls} text-primary`}
        title="Click to download and install update"
        onClick={openDialog}
      >
        <ArrowUpCircle className="h-3.5 w-3.5" aria-hidden="true" />
        {`Update Available (v${version ?? ''})`}
      </button>
    );
  }
  if (status === 'downloading' || status === 'downloaded') {
    return (
      <button type="button" className={`${cls} text-primary`} onClick={openDialog}>
        <ArrowUpCircle className="h-3.5 w-3.5" aria-hidden="true" />
        {status === 'downloading' ? 'Downloading Update...' : 'Restart to Apply Update'}
      </button>
    );
  }
  return (
    <button
      type="button"
      className={`${cls} text-ink-muted`}
      title="Click to check for application updates"
      onClick={() => void updateStore.getState().checkForUpdates(false)}
    >
      {`Zenlora Desktop v${APP_VERSION}`}
    </button>
  );
}

export function StatusFooter() {
  const offline = schoolStore((s) => s.isOfflineMode);
  const lastSync = schoolStore((s) => s.lastSyncTime);
  const mutations = mutationQueue((s) => s.mutations);
  const isSyncing = mutationQueue((s) => s.isSyncing);
  const [panelOpen, setPanelOpen] = useState(false);
  const panelId = useId();
  const failed = mutations.some((m) => m.status === 'FAILED');
  const waiting = mutations.length > 0 && !failed;

  return (
    <footer
      data-testid="status-footer"
      className="relative z-30 flex h-[30px] shrink-0 items-center justify-between gap-4 border-t border-line bg-white px-3 text-[11px] text-ink"
    >
      <div className="flex min-w-0 items-center gap-4">
        <span
          data-testid="footer-connection"
          className={`flex items-center gap-1.5 font-semibold ${offline ? 'text-amber-700' : 'text-emerald-700'}`}
        >
          <span className={`h-2 w-2 rounded-full ${offline ? 'bg-amber-500' : 'bg-emerald-500'}`} aria-hidden="true" />
          {offline ? 'Offline Mode' : 'Connected'}
        </span>
        <span className="truncate text-ink-muted">{`Last Sync: ${lastSync ?? 'Not yet synced'}`}</span>
      </div>
      <div className="flex shrink-0 items-center gap-3">
        <ReplayedSignInButton />
        <button
          type="button"
          data-testid="queue-summary"
          title="Show changes made offline"
          aria-expanded={panelOpen}
          aria-controls={panelOpen ? panelId : undefined}
          className={`flex items-center gap-1.5 rounded px-1.5 py-0.5 font-medium hover:bg-page ${failed ? 'text-red-600' : waiting ? 'text-amber-700' : 'text-emerald-700'}`}
          onClick={() => setPanelOpen((o) => !o)}
        >
          {failed ? (
            <AlertCircle className="h-3.5 w-3.5" aria-hidden="true" />
          ) : waiting ? (
            <span
              className={`h-1.5 w-1.5 rounded-full bg-amber-500 ${isSyncing ? 'animate-pulse' : ''}`}
              aria-hidden="true"
            />
          ) : (
            <CheckCircle2 className="h-3.5 w-3.5" aria-hidden="true" />
          )}
          {queueSummary(mutations, isSyncing)}
        </button>
        <UpdateButton />
      </div>
      {panelOpen && <QueuePanel id={panelId} onClose={() => setPanelOpen(false)} />}
    </footer>
  );
}

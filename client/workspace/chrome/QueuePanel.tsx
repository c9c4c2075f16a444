import { useRef } from 'react';
import { mutationQueue, type QueuedMutation } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { CloseButton, describeChange, formatDateTime, useFocusTrap } from '../kit';
import { CLASH_STATUS_WORD, ClashChoice } from './ClashChoice';
import { ReplayedSignInList } from './ReplayedSignIn';
import { replayQueue } from './sync';

// The footer's list of changes made offline, fetched after the workspace's first frame (see StatusFooter).
const STATUS_WORD: Record<QueuedMutation['status'], string> = {
  FAILED: 'Rejected',
  SYNCING: 'Syncing',
  PENDING: 'Waiting',
};

export function QueuePanel({ id, onClose }: { id: string; onClose: () => void }) {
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

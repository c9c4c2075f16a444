import { AlertCircle, ArrowUpCircle, CheckCircle2 } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { mutationQueue } from '../../core/mutationQueue';
import { schoolStore } from '../../core/schoolStore';
import { updateStore } from '../../core/update';
import { APP_VERSION } from '../kit';
import { afterNextPaint, onDemand, prefetch, useOnDemand } from '../onDemand';
import { ReplayedSignInButton } from './ReplayedSignIn';
import { queueSummary } from './status';

// The first frame shows the footer's line only: the list behind it comes once that frame is painted,
// and a click made before it arrives opens it when it does.
const queuePanelPart = onDemand(() =>
  import('./QueuePanel').then((m) => (id: string, onClose: () => void) => <m.QueuePanel id={id} onClose={onClose} />),
);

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
  useEffect(() => afterNextPaint(() => prefetch(queuePanelPart)), []);
  const panel = useOnDemand(queuePanelPart, panelOpen);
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
      {panelOpen && panel?.(panelId, () => setPanelOpen(false))}
    </footer>
  );
}

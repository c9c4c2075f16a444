// A queued change held because someone changed the same fields on the server meanwhile: each such
// field with both values, and the user's choice of which to keep.
import { clashValueText, mutationQueue, type QueuedMutation } from '../../core/mutationQueue';
import { replayQueue } from './sync';

export const CLASH_STATUS_WORD = 'Changed on the server';

const replay = () => void replayQueue().catch((err: unknown) => console.error('[mutationQueue] Replay failed:', err));

export function ClashChoice({ entry }: { entry: QueuedMutation }) {
  const clashes = entry.clash?.clashes ?? [];
  const keepServers = () => {
    mutationQueue.getState().keepServers(entry.localId);
    // What else the user changed still goes.
    if (mutationQueue.getState().mutations.some((m) => m.localId === entry.localId)) replay();
  };
  const applyMine = () => {
    mutationQueue.getState().applyMine(entry.localId);
    replay();
  };
  return (
    <div className="mt-2" data-testid="clash-choice">
      <table className="w-full table-fixed border-collapse text-left text-xs">
        <thead>
          <tr className="text-ink-muted">
            <th scope="col" className="w-1/4 py-1 font-semibold">
              Field
            </th>
            <th scope="col" className="py-1 font-semibold">
              Yours
            </th>
            <th scope="col" className="py-1 font-semibold">
              Now on the server
            </th>
          </tr>
        </thead>
        <tbody>
          {clashes.map((c) => (
            <tr key={`${c.row ?? ''}/${c.field}`} className="border-t border-line align-top">
              <th scope="row" className="break-words py-1 pr-2 font-medium text-ink">
                {c.row ? `${c.rowName ?? c.row} · ${c.label}` : c.label}
              </th>
              <td className="break-words py-1 pr-2 font-semibold text-ink-dark">{clashValueText(c, c.yours)}</td>
              <td className="break-words py-1 text-ink-dark">{clashValueText(c, c.server)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="mt-2 flex gap-2">
        <button
          type="button"
          className="rounded-lg border border-line px-2.5 py-1 text-xs font-semibold text-ink hover:bg-page"
          onClick={keepServers}
        >
          Keep the server&apos;s
        </button>
        <button
          type="button"
          className="rounded-lg bg-primary px-2.5 py-1 text-xs font-semibold text-white hover:bg-primary-hover"
          onClick={applyMine}
        >
          Apply mine
        </button>
      </div>
    </div>
  );
}

// Sign-in details that came back with the replay of writes queued offline (an admission, an
// import): the footer offers them until the user has seen them, as the queued notice promised.
import { KeyRound } from 'lucide-react';
import { replayedAnswers, type ReplayedAnswer } from '../../core/mutationQueue';
import { formatTime, offerReplayedAnswer, replayedSignInDetails } from '../kit';

/** "Ada Okafor", "Ada Okafor and Tunde Adamu", "Ada Okafor and 11 others". */
function whoFor(answer: ReplayedAnswer): string {
  const names = replayedSignInDetails(answer).details.map((d) => d.name || d.login);
  if (names.length <= 2) return names.join(' and ');
  return `${names[0]} and ${names.length - 1} others`;
}

/** In the footer bar, while any are waiting. */
export function ReplayedSignInButton() {
  const answers = replayedAnswers((s) => s.answers);
  if (answers.length === 0) return null;
  return (
    <button
      type="button"
      data-testid="replayed-sign-in"
      className="flex items-center gap-1.5 rounded px-1.5 py-0.5 font-semibold text-amber-700 hover:bg-page"
      title="Show the sign-in details of changes that were synced"
      onClick={() => answers.forEach(offerReplayedAnswer)}
    >
      <KeyRound className="h-3.5 w-3.5" aria-hidden="true" />
      {answers.length === 1 ? 'New sign-in details' : `${answers.length} sets of new sign-in details`}
    </button>
  );
}

/** In the panel of changes made offline: each synced write whose answer holds sign-in details. */
export function ReplayedSignInList() {
  const answers = replayedAnswers((s) => s.answers);
  if (answers.length === 0) return null;
  return (
    <section aria-label="Sign-in details from synced changes" className="border-b border-line px-4 py-3">
      <h3 className="mb-2 text-xs font-bold uppercase tracking-wide text-ink">Synced: new sign-in details</h3>
      <ul className="space-y-2">
        {answers.map((a) => (
          <li
            key={a.localId}
            className="flex items-center justify-between gap-3 rounded-xl border border-amber-200 bg-amber-50 px-3 py-2"
          >
            <span className="min-w-0 text-sm text-ink-dark">
              <span className="font-semibold">{whoFor(a)}</span>
              <span className="block text-[11px] text-ink-muted">{`Synced at ${formatTime(a.receivedAt)}`}</span>
            </span>
            <button
              type="button"
              className="shrink-0 rounded-lg bg-primary px-2.5 py-1 text-xs font-semibold text-white hover:bg-primary-hover"
              onClick={() => offerReplayedAnswer(a)}
            >
              Show sign-in details
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

// The academic periods' reads and writes: the list failures worded for the banner, every write
// through the write queue, and the school context's period taken only once the server has taken
// an activation. React-free, so the flows are tested against a fake network.
import { schoolStore } from '../../core/schoolStore';
import { describeLoadError, periodText, sendWrite, termName, type WriteResult } from '../../workspace/kit';
import { periodAfterSession, periodAfterTerm, TEXTS, writes, type Period, type Session, type Term } from './rules';

/** The banner's text for a failed list; a term list answered with 404 is simply empty. */
export function listError(error: unknown, fallback: string, emptyOn404 = false): string | null {
  if (!error) return null;
  const status = (error as { response?: { status?: number } }).response?.status;
  if (emptyOn404 && status === 404) return null;
  return describeLoadError(error, fallback);
}

/** The period the school context holds now, as texts. */
export function currentPeriod(): Period {
  const { currentSession, currentTerm } = schoolStore.getState();
  return { session: periodText(currentSession), term: periodText(currentTerm) };
}

/** After the server took an activation: its own period, else what the activation chose. */
async function takePeriod(chosen: Period): Promise<void> {
  const school = schoolStore.getState();
  if (await school.refreshAcademicPeriod()) return;
  school.setAcademicPeriod(chosen.session, termName(chosen.term));
}

export const createSession = (body: Record<string, string>) =>
  sendWrite({
    meta: writes.createSession(body),
    refusedText: TEXTS.failedCreateSession,
    queuedText: TEXTS.queuedSession,
  });

export const createTerm = (body: Record<string, string>) =>
  sendWrite({ meta: writes.createTerm(body), refusedText: TEXTS.failedCreateTerm, queuedText: TEXTS.queuedTerm });

export const createSection = (body: { name: string }) =>
  sendWrite({
    meta: writes.createSection(body),
    refusedText: TEXTS.failedCreateSection,
    queuedText: TEXTS.queuedSection,
  });

/**
 * Makes the session the active one. A queued activation changes nothing here: the header and the
 * period other screens save under stay as they are until the replay reaches the server.
 */
export async function activateSession(session: Session): Promise<WriteResult> {
  const result = await sendWrite({
    meta: writes.activateSession(session),
    refusedText: TEXTS.failedActivateSession,
    queuedText: TEXTS.queuedActivation(session.session ?? ''),
  });
  if (result.outcome === 'sent') await takePeriod(periodAfterSession(session, currentPeriod()));
  return result;
}

export async function activateTerm(term: Term): Promise<WriteResult> {
  const result = await sendWrite({
    meta: writes.activateTerm(term),
    refusedText: TEXTS.failedActivateTerm,
    queuedText: TEXTS.queuedActivation(`the ${termName(term)}${term.session ? ` of ${term.session}` : ''}`),
  });
  if (result.outcome === 'sent') await takePeriod(periodAfterTerm(term, currentPeriod()));
  return result;
}

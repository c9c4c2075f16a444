// The comments under a report card: the class teacher's for everyone, the head teacher's for result
// managers. Only what the user changed is sent.
import { useState } from 'react';
import { Button, Field, inputClass } from '../../workspace/kit';
import { saveComments, SaveRefused } from './book';
import { COMMENT_LIMIT, commentChanges, commentFormOf, TEXTS, type CommentForm, type StudentResult } from './rules';

export function ReportCardComments({
  result,
  manager,
  onSaved,
}: {
  result: StudentResult;
  manager: boolean;
  /** The fields sent, merged into the result on screen. */
  onSaved: (resultId: string, sent: Partial<CommentForm>) => void;
}) {
  const [form, setForm] = useState(() => commentFormOf(result));
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  if (typeof result.resultId !== 'string' || result.resultId === '') return null;
  const resultId = result.resultId;
  const changes = commentChanges(form, result, manager);
  const changed = Object.keys(changes).length > 0;

  const save = async () => {
    if (!changed || saving) return;
    setSaving(true);
    setStatus(null);
    try {
      const saved = await saveComments(result, changes);
      setStatus(saved.queued ? TEXTS.commentsQueued : TEXTS.commentsSaved);
      onSaved(resultId, saved.sent);
    } catch (err) {
      setStatus(err instanceof SaveRefused ? err.message : TEXTS.failedComments);
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="mt-4 space-y-3 rounded-2xl border border-line p-4" aria-label="Comments">
      <h3 className="font-semibold text-ink-dark">Comments</h3>
      <Field label="Class teacher's comment">
        <textarea
          rows={2}
          maxLength={COMMENT_LIMIT}
          className={inputClass}
          value={form.teacherFeedback}
          onChange={(e) => setForm((f) => ({ ...f, teacherFeedback: e.target.value }))}
        />
      </Field>
      {manager && (
        <Field label="Head teacher's comment">
          <textarea
            rows={2}
            maxLength={COMMENT_LIMIT}
            className={inputClass}
            value={form.headTeacherComment}
            onChange={(e) => setForm((f) => ({ ...f, headTeacherComment: e.target.value }))}
          />
        </Field>
      )}
      <div className="flex items-center justify-end gap-3">
        {status && (
          <p role="status" className="text-sm text-ink">
            {status}
          </p>
        )}
        <Button tone="primary" busy={saving} disabled={!changed} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save comments'}
        </Button>
      </div>
    </section>
  );
}

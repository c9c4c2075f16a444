// Exam Settings: the score-entry windows per term, their switches, and the dates dialog.
import { Pencil, Plus, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { apiClient } from '../../core/apiClient';
import { askConfirm, Button, Field, iconButtonClass, inputClass, Modal, TableHead } from '../../workspace/kit';
import { LoadFailed, Section, type RecordLoad } from './parts';
import {
  datesOf,
  newDates,
  portalTime,
  preselect,
  sessionsOf,
  termsOf,
  termsOffered,
  termTitle,
  TEXTS,
  type DatesForm,
  type ExamSetting,
  type PortalWindow,
  type SessionOption,
  type TermOption,
} from './rules';
import { deleteExamSetting, saveDates, togglePortal, type Outcome, type Portal } from './settings';

type Dialog = { kind: 'create' } | { kind: 'edit'; setting: ExamSetting } | null;

function PortalCell({ w }: { w: PortalWindow }) {
  return (
    <div className="flex flex-col gap-1">
      <span
        className={`w-fit rounded-full px-2 py-0.5 text-xs font-semibold ${w.isOpen ? 'bg-emerald-50 text-emerald-800' : 'bg-red-50 text-red-700'}`}
      >
        {w.isOpen ? 'Open' : 'Closed'}
      </span>
      <span className="text-xs text-ink-muted">
        {portalTime(w.openDate)} - {portalTime(w.closeDate)}
      </span>
    </div>
  );
}

function DatesDialog({
  dialog,
  onClose,
  onSaved,
  report,
}: {
  dialog: Exclude<Dialog, null>;
  onClose: () => void;
  onSaved: () => void;
  report: (o: Outcome) => void;
}) {
  const creating = dialog.kind === 'create';
  const [dates, setDates] = useState<DatesForm>(() =>
    dialog.kind === 'edit' ? datesOf(dialog.setting) : newDates(new Date()),
  );
  const [sessions, setSessions] = useState<SessionOption[]>([]);
  const [terms, setTerms] = useState<TermOption[]>([]);
  const [choice, setChoice] = useState({ sessionId: '', termId: '' });
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!creating) return;
    let live = true;
    const get = (url: string) =>
      apiClient.get(url, { limit: 100 }).then(
        (r) => r.data as unknown,
        () => null,
      );
    void Promise.all([get('/session'), get('/term')]).then(([s, t]) => {
      if (!live) return;
      const ss = sessionsOf(s);
      const ts = termsOf(t);
      setSessions(ss);
      setTerms(ts);
      setChoice(preselect(ts, ss));
    });
    return () => {
      live = false;
    };
  }, [creating]);

  const title =
    dialog.kind === 'edit'
      ? `Edit dates · ${dialog.setting.termName} ${dialog.setting.sessionName}`.trim()
      : 'Create Exam Settings';
  const offered = termsOffered(terms, sessions, choice.sessionId);

  const onSave = async () => {
    setError(null);
    if (creating && (!choice.sessionId || !choice.termId)) return setError(TEXTS.choosePeriod);
    setSaving(true);
    const r = await saveDates(
      dates,
      dialog.kind === 'edit' ? { setting: dialog.setting } : { term: choice.termId, session: choice.sessionId },
    );
    setSaving(false);
    if (!r.ok) {
      setError(r.message);
      if (r.stale) onSaved();
      return;
    }
    report(r);
    onSaved();
    onClose();
  };

  const time = (label: string, key: keyof DatesForm) => (
    <Field label={label}>
      <input
        type="datetime-local"
        className={inputClass}
        value={dates[key]}
        onChange={(e) => setDates({ ...dates, [key]: e.target.value })}
      />
    </Field>
  );

  return (
    <Modal
      open
      title={title}
      onClose={onClose}
      busy={saving}
      footer={
        <>
          <Button onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button tone="primary" busy={saving} onClick={() => void onSave()}>
            {saving ? 'Saving…' : creating ? 'Create' : 'Save dates'}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        {error && (
          <p role="alert" className="rounded-xl border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
            {error}
          </p>
        )}
        {creating && (
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="Session">
              <select
                className={inputClass}
                value={choice.sessionId}
                onChange={(e) => setChoice({ sessionId: e.target.value, termId: '' })}
              >
                <option value="">Select session</option>
                {sessions.map((s) => (
                  <option key={s._id} value={s._id}>
                    {s.session}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Term">
              <select
                className={inputClass}
                value={choice.termId}
                onChange={(e) => setChoice({ ...choice, termId: e.target.value })}
              >
                <option value="">Select term</option>
                {offered.map((t) => (
                  <option key={t._id} value={t._id}>
                    {termTitle(t.term)}
                  </option>
                ))}
              </select>
            </Field>
          </div>
        )}
        <h3 className="text-sm font-semibold text-ink-dark">CA Portal Opening &amp; Closing</h3>
        <div className="grid gap-3 sm:grid-cols-2">
          {time('CA opens', 'caOpen')}
          {time('CA closes', 'caClose')}
        </div>
        <h3 className="text-sm font-semibold text-ink-dark">Exam Portal Opening &amp; Closing</h3>
        <div className="grid gap-3 sm:grid-cols-2">
          {time('Exam opens', 'examOpen')}
          {time('Exam closes', 'examClose')}
        </div>
      </div>
    </Modal>
  );
}

export function ExamSettingsTab({
  exams,
  report,
}: {
  exams: RecordLoad<ExamSetting[]> & { replace: (list: ExamSetting[]) => void };
  report: (o: Outcome) => void;
}) {
  const [dialog, setDialog] = useState<Dialog>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const list = exams.value ?? [];

  const toggle = async (s: ExamSetting, portal: Portal) => {
    setBusy(`${s._id}:${portal}`);
    const { outcome, list: fresh } = await togglePortal(s, portal);
    setBusy(null);
    if (fresh) exams.replace(fresh);
    report(outcome);
  };

  const remove = async (s: ExamSetting) => {
    const ok = askConfirm(
      `Delete the exam portal settings for ${s.termName || 'this term'} ${s.sessionName}?`.replace(/ \?$/, '?'),
    );
    if (!ok) return;
    setBusy(`${s._id}:delete`);
    const r = await deleteExamSetting(s);
    setBusy(null);
    report(r);
    void exams.reload({ silent: true });
  };

  return (
    <div className="flex flex-col gap-5">
      <LoadFailed what="the exam settings" error={exams.error} onRetry={() => void exams.reload()} />
      <Section
        title="Exam Settings"
        actions={
          <Button
            tone="primary"
            icon={<Plus className="h-4 w-4" aria-hidden="true" />}
            disabled={!exams.ready}
            onClick={() => setDialog({ kind: 'create' })}
          >
            Create Exam Settings
          </Button>
        }
      >
        <div className="overflow-x-auto">
          <table className="w-full text-left text-sm">
            <TableHead columns={['Term', 'Session', 'CA Portal', 'Exam Portal', 'Actions']} />
            <tbody>
              {list.length === 0 && (
                <tr>
                  <td colSpan={5} className="px-4 py-10 text-center text-ink-muted">
                    {exams.loading ? 'Loading…' : TEXTS.noExamSettings}
                  </td>
                </tr>
              )}
              {list.map((s) => (
                <tr key={s._id} className="border-t border-line">
                  <td className="px-4 py-3 font-medium text-ink-dark">{s.termName || '—'}</td>
                  <td className="px-4 py-3">{s.sessionName || '—'}</td>
                  <td className="px-4 py-3">
                    <PortalCell w={s.ca} />
                  </td>
                  <td className="px-4 py-3">
                    <PortalCell w={s.exam} />
                  </td>
                  <td className="px-4 py-3">
                    <div className="flex flex-wrap items-center gap-2">
                      <Button
                        busy={busy === `${s._id}:ca`}
                        disabled={busy !== null}
                        onClick={() => void toggle(s, 'ca')}
                      >
                        {s.ca.isOpen ? 'Close CA' : 'Open CA'}
                      </Button>
                      <Button
                        busy={busy === `${s._id}:exam`}
                        disabled={busy !== null}
                        onClick={() => void toggle(s, 'exam')}
                      >
                        {s.exam.isOpen ? 'Close Exam' : 'Open Exam'}
                      </Button>
                      <button
                        type="button"
                        className={iconButtonClass}
                        title="Edit dates"
                        aria-label="Edit dates"
                        disabled={busy !== null}
                        onClick={() => setDialog({ kind: 'edit', setting: s })}
                      >
                        <Pencil className="h-4 w-4" aria-hidden="true" />
                      </button>
                      <button
                        type="button"
                        className={iconButtonClass}
                        title="Delete"
                        aria-label="Delete"
                        disabled={busy !== null}
                        onClick={() => void remove(s)}
                      >
                        <Trash2 className="h-4 w-4" aria-hidden="true" />
                      </button>
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <div className="mt-4 flex items-center justify-between text-sm text-ink-muted">
          <span>
            Showing 1-{list.length} from {list.length} data
          </span>
          <span
            className="flex h-8 w-8 items-center justify-center rounded-full bg-primary text-white"
            aria-current="page"
          >
            1
          </span>
        </div>
      </Section>
      {dialog && (
        <DatesDialog
          dialog={dialog}
          onClose={() => setDialog(null)}
          onSaved={() => void exams.reload({ silent: true })}
          report={report}
        />
      )}
    </div>
  );
}

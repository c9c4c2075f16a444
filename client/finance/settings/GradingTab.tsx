// Grading & Ranking: the general settings (number of CAs, branches, ranking) and the grading scale.
// Nothing here can be saved before the school settings have loaded, so a save never sends the
// defaults shown meanwhile over the school's real settings.
import { Pencil, Plus, Trash2, X } from 'lucide-react';
import { useState } from 'react';
import { Button, Field, iconButtonClass, inputClass } from '../../workspace/kit';
import { LoadFailed, Section, type RecordLoad } from './parts';
import {
  checkScale,
  stampOf,
  DEFAULT_GENERAL,
  GRADE_LENGTH,
  generalBody,
  generalForm,
  gradeRows,
  MAX_ROWS,
  MIN_ROWS,
  rankingLabel,
  REMARK_LENGTH,
  TEXTS,
  type GeneralForm,
  type GradeRow,
  type RankingMethod,
  type SchoolSettings,
} from './rules';
import { saveGeneral, saveScale, type Outcome } from './settings';

type Props = { settings: RecordLoad<SchoolSettings>; report: (o: Outcome) => void };

/** The tab starts afresh from each record read: the rows shown are always the server's. */
export function GradingTab(props: Props) {
  return <Grading key={stampOf(props.settings.value?.raw)} {...props} />;
}

function Grading({ settings, report }: Props) {
  const record = settings.value;
  const [editing, setEditing] = useState(false);
  const [form, setForm] = useState<GeneralForm>(() => generalForm(record ?? DEFAULT_GENERAL));
  const [rows, setRows] = useState<GradeRow[]>(() => gradeRows(record?.gradeBands ?? null));
  const [saving, setSaving] = useState<'general' | 'scale' | 'reset' | null>(null);

  const ready = settings.ready && record !== null;
  const after = (r: Outcome) => {
    report(r);
    if (r.ok || r.stale) void settings.reload({ silent: true });
  };

  const onGeneral = async () => {
    if (!ready) return;
    const checked = generalBody(form);
    if ('error' in checked) return report({ ok: false, message: checked.error });
    setSaving('general');
    const r = await saveGeneral(checked.body, record);
    setSaving(null);
    if (r.ok) setEditing(false);
    after(r);
  };

  const onScale = async (reset: boolean) => {
    if (!ready) return;
    let bands = null;
    if (!reset) {
      const checked = checkScale(rows);
      if ('error' in checked) return report({ ok: false, message: checked.error });
      bands = checked.bands;
    }
    setSaving(reset ? 'reset' : 'scale');
    const r = await saveScale(bands, record);
    setSaving(null);
    after(r);
  };

  const setRow = (i: number, change: Partial<GradeRow>) =>
    setRows((rs) => rs.map((r, j) => (j === i ? { ...r, ...change } : r)));
  const locked = !editing || !ready;
  const scaleBusy = saving === 'scale' || saving === 'reset';

  return (
    <div className="flex flex-col gap-5">
      <LoadFailed what="the school settings" error={settings.error} onRetry={() => void settings.reload()} />
      <header>
        <h2 className="text-xl font-bold text-ink-dark">School Settings</h2>
        <p className="text-sm text-ink-muted">Manage your school configuration and branches</p>
        <span className="mt-3 inline-block rounded-full bg-primary px-3 py-1 text-xs font-semibold text-white">
          General Settings
        </span>
      </header>
      <Section
        title="General Settings"
        subtitle="Configure school-wide settings and preferences here."
        actions={
          <button
            type="button"
            className={iconButtonClass}
            title={editing ? 'Cancel Edit' : 'Edit Settings'}
            aria-label={editing ? 'Cancel Edit' : 'Edit Settings'}
            disabled={!ready || saving === 'general'}
            onClick={() => {
              if (editing && record) setForm(generalForm(record));
              setEditing(!editing);
            }}
          >
            {editing ? <X className="h-4 w-4" aria-hidden="true" /> : <Pencil className="h-4 w-4" aria-hidden="true" />}
          </button>
        }
      >
        <div className="grid gap-4 sm:grid-cols-2">
          <Field label="Number of CA *">
            <select
              className={inputClass}
              value={form.noOfCa}
              disabled={locked}
              onChange={(e) => setForm({ ...form, noOfCa: e.target.value })}
            >
              <option value="2">2</option>
              <option value="3">3</option>
            </select>
          </Field>
          <Field label="Ranking Method">
            <select
              className={inputClass}
              value={form.rankingMethod}
              disabled={locked}
              onChange={(e) => setForm({ ...form, rankingMethod: e.target.value as RankingMethod })}
            >
              {(['position', 'average'] as const).map((m) => (
                <option key={m} value={m}>
                  {rankingLabel(m)}
                </option>
              ))}
            </select>
          </Field>
          <label className="flex items-center gap-2 text-sm font-medium text-ink">
            <input
              type="checkbox"
              checked={form.hasBranches}
              disabled={locked}
              onChange={(e) => setForm({ ...form, hasBranches: e.target.checked })}
            />
            Has Branches
          </label>
          <Field label="Number of Branches *">
            <input
              type="number"
              min={1}
              className={inputClass}
              value={form.numberOfBranches}
              disabled={locked}
              onChange={(e) => setForm({ ...form, numberOfBranches: e.target.value })}
            />
          </Field>
        </div>
        {editing && (
          <div className="mt-4 flex gap-2">
            <Button
              onClick={() => {
                if (record) setForm(generalForm(record));
                setEditing(false);
              }}
              disabled={saving === 'general'}
            >
              Cancel
            </Button>
            <Button tone="primary" busy={saving === 'general'} disabled={!ready} onClick={() => void onGeneral()}>
              {saving === 'general' ? 'Saving...' : 'Save Settings'}
            </Button>
          </div>
        )}
      </Section>
      <Section
        title="Grading scale"
        subtitle="The grade each total score gets on report cards. The lowest grade must start at 0."
      >
        <table className="w-full text-left text-sm">
          <thead className="text-xs uppercase tracking-wide text-ink">
            <tr>
              <th scope="col" className="py-2 pr-3">
                Grade
              </th>
              <th scope="col" className="py-2 pr-3">
                From score
              </th>
              <th scope="col" className="py-2 pr-3">
                Remark
              </th>
              <th scope="col" className="py-2">
                <span className="sr-only">Remove</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row, i) => (
              <tr key={i}>
                <td className="py-1 pr-3">
                  <input
                    className={`${inputClass} w-20`}
                    aria-label={`Grade of row ${i + 1}`}
                    maxLength={GRADE_LENGTH}
                    value={row.grade}
                    disabled={!ready}
                    onChange={(e) => setRow(i, { grade: e.target.value })}
                  />
                </td>
                <td className="py-1 pr-3">
                  <input
                    className={`${inputClass} w-24`}
                    aria-label={`From score of row ${i + 1}`}
                    inputMode="decimal"
                    value={row.minScore}
                    disabled={!ready}
                    onChange={(e) => setRow(i, { minScore: e.target.value })}
                  />
                </td>
                <td className="py-1 pr-3">
                  <input
                    className={inputClass}
                    aria-label={`Remark of row ${i + 1}`}
                    maxLength={REMARK_LENGTH}
                    value={row.remark}
                    disabled={!ready}
                    onChange={(e) => setRow(i, { remark: e.target.value })}
                  />
                </td>
                <td className="py-1">
                  <button
                    type="button"
                    className={iconButtonClass}
                    title="Remove grade"
                    aria-label="Remove grade"
                    disabled={!ready || rows.length <= MIN_ROWS}
                    onClick={() => setRows(rows.filter((_, j) => j !== i))}
                  >
                    <Trash2 className="h-4 w-4" aria-hidden="true" />
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="mt-4 flex flex-wrap gap-2">
          <Button
            icon={<Plus className="h-4 w-4" aria-hidden="true" />}
            disabled={!ready || rows.length >= MAX_ROWS}
            onClick={() => setRows([...rows, { grade: '', minScore: '', remark: '' }])}
          >
            Add grade
          </Button>
          <Button
            tone="primary"
            busy={saving === 'scale'}
            disabled={!ready || scaleBusy}
            onClick={() => void onScale(false)}
          >
            {saving === 'scale' ? 'Saving...' : 'Save grading scale'}
          </Button>
          <Button busy={saving === 'reset'} disabled={!ready || scaleBusy} onClick={() => void onScale(true)}>
            Use standard scale
          </Button>
        </div>
        {!ready && !settings.error && <p className="mt-3 text-xs text-ink-muted">{TEXTS.loadingSettings}</p>}
      </Section>
    </div>
  );
}

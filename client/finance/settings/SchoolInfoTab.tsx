// School Info: the school's details (saved only once the record shown has loaded) and its logo.
import { ImageIcon } from 'lucide-react';
import { useRef, useState } from 'react';
import { acceptOf, Button, Field, inputClass } from '../../workspace/kit';
import { LoadFailed, Section, type RecordLoad } from './parts';
import { findState, NIGERIAN_STATES } from './places';
import { PICTURE_POLICY, SCHOOL_FIELDS, stampOf, TEXTS, type SchoolForm, type SchoolRecord } from './rules';
import { saveLogo, saveSchool, type Outcome } from './settings';

const EMPTY: SchoolForm = { schoolName: '', address: '', phoneNumber: '', email: '', motto: '', state: '', lga: '' };
const formOf = (s: SchoolRecord | null): SchoolForm =>
  s ? (Object.fromEntries(SCHOOL_FIELDS.map((k) => [k, s[k]])) as unknown as SchoolForm) : EMPTY;

type Props = { school: RecordLoad<SchoolRecord>; report: (o: Outcome) => void };
type LogoChoice = { file: File | null; setFile: (f: File | null) => void };

/**
 * The form starts afresh from each record read (a reload after a save, a colleague's change); the
 * logo file chosen is kept across those reads until it is saved.
 */
export function SchoolInfoTab(props: Props) {
  const raw = props.school.value?.raw;
  const [file, setFile] = useState<File | null>(null);
  return <SchoolInfo key={stampOf(raw)} {...props} file={file} setFile={setFile} />;
}

function SchoolInfo({ school, report, file, setFile }: Props & LogoChoice) {
  const record = school.value;
  const [form, setForm] = useState<SchoolForm>(() => formOf(record));
  const [saving, setSaving] = useState(false);
  const [logo, setLogo] = useState<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  const state = findState(form.state);
  const lgas = state?.lgas ?? [];
  const set = (k: keyof SchoolForm, v: string) => setForm((f) => ({ ...f, [k]: v }));

  const onSave = async () => {
    if (!record || !school.ready) return;
    setSaving(true);
    const r = await saveSchool(form, record);
    setSaving(false);
    report(r);
    if (r.ok || r.stale) void school.reload({ silent: true });
  };

  const onLogo = async () => {
    if (!file) return report({ ok: false, message: TEXTS.noLogo });
    if (!record || !school.ready) return;
    setUploading(true);
    const r = await saveLogo(file, record);
    setUploading(false);
    if (r.ok && r.url) {
      setLogo(r.url);
      setFile(null);
    }
    report(r);
    if (r.ok || r.stale) void school.reload({ silent: true });
  };

  const locked = !school.ready;
  const shownLogo = logo ?? record?.logo ?? '';

  return (
    <div className="flex flex-col gap-5">
      <LoadFailed what="the school's information" error={school.error} onRetry={() => void school.reload()} />
      <Section title="School Information">
        <form
          className="grid gap-4 sm:grid-cols-2"
          onSubmit={(e) => {
            e.preventDefault();
            void onSave();
          }}
        >
          <Field label="School Name *">
            <input
              className={inputClass}
              required
              value={form.schoolName}
              disabled={locked}
              onChange={(e) => set('schoolName', e.target.value)}
            />
          </Field>
          <Field label="Phone Number">
            <input
              className={inputClass}
              value={form.phoneNumber}
              disabled={locked}
              onChange={(e) => set('phoneNumber', e.target.value)}
            />
          </Field>
          <Field label="Address" className="sm:col-span-2">
            <textarea
              className={inputClass}
              rows={2}
              value={form.address}
              disabled={locked}
              onChange={(e) => set('address', e.target.value)}
            />
          </Field>
          <Field label="Email">
            <input
              type="email"
              className={inputClass}
              value={form.email}
              disabled={locked}
              onChange={(e) => set('email', e.target.value)}
            />
          </Field>
          <Field label="Motto">
            <input
              className={inputClass}
              value={form.motto}
              disabled={locked}
              onChange={(e) => set('motto', e.target.value)}
            />
          </Field>
          <Field label="State">
            <select
              className={inputClass}
              value={state?.state ?? form.state}
              disabled={locked}
              onChange={(e) => setForm((f) => ({ ...f, state: e.target.value, lga: '' }))}
            >
              <option value="">Select State</option>
              {state === undefined && form.state !== '' && <option value={form.state}>{form.state}</option>}
              {NIGERIAN_STATES.map((s) => (
                <option key={s.alias} value={s.state}>
                  {s.state}
                </option>
              ))}
            </select>
          </Field>
          <Field label="LGA">
            <select
              className={inputClass}
              value={form.lga}
              disabled={locked}
              onChange={(e) => set('lga', e.target.value)}
            >
              <option value="">Select LGA</option>
              {form.lga !== '' && !lgas.includes(form.lga) && <option value={form.lga}>{form.lga}</option>}
              {lgas.map((l) => (
                <option key={l} value={l}>
                  {l}
                </option>
              ))}
            </select>
          </Field>
          <div className="sm:col-span-2">
            <Button tone="primary" type="submit" busy={saving} disabled={locked}>
              {saving ? 'Saving Changes...' : 'Update School Information'}
            </Button>
          </div>
        </form>
      </Section>
      <Section title="School Logo">
        <div className="flex flex-wrap items-start gap-8">
          <div className="flex flex-col items-center gap-2">
            <span className="text-xs font-medium text-ink-muted">Current</span>
            {shownLogo ? (
              <img
                src={shownLogo}
                alt="Current Logo"
                className="h-24 w-24 rounded-xl border border-line object-contain"
              />
            ) : (
              <span className="flex h-24 w-24 items-center justify-center rounded-xl border border-line bg-page text-ink-muted">
                <ImageIcon className="h-10 w-10" aria-hidden="true" />
              </span>
            )}
            <span className="text-xs text-ink-muted">Current Logo</span>
          </div>
          <div className="flex flex-col gap-2">
            <span className="text-sm font-medium text-ink">Upload new logo</span>
            <span className="text-xs text-ink-muted">JPG, JPEG, PNG, WebP accepted, at most 5 MB</span>
            <div className="flex flex-wrap items-center gap-2">
              <Button onClick={() => chooser.current?.click()} disabled={locked}>
                {file ? file.name : 'Browse'}
              </Button>
              <input
                ref={chooser}
                type="file"
                accept={acceptOf(PICTURE_POLICY)}
                className="hidden"
                data-testid="logo-file"
                aria-label="Logo file"
                onChange={(e) => {
                  setFile(e.target.files?.[0] ?? null);
                  e.target.value = '';
                }}
              />
              {file && (
                <Button tone="primary" busy={uploading} disabled={locked} onClick={() => void onLogo()}>
                  {uploading ? 'Uploading...' : 'Save Logo'}
                </Button>
              )}
            </div>
          </div>
        </div>
      </Section>
    </div>
  );
}

// "Generate Bulk Class Streams": every arm of one class level at once, each name sent once.
import { Field, FormDialog, inputClass, RecordSelect, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { addArms } from './classes';
import { bulkArmNames, bulkBody, TEXTS, type BulkForm, type SectionRecord } from './rules';

export interface BulkArmsDialogProps {
  form: BulkForm;
  sections: readonly SectionRecord[];
  onChange: (form: BulkForm) => void;
  onClose: () => void;
  onSaved: (result: SentOrQueued<unknown>) => void;
}

export function BulkArmsDialog({ form, sections, onChange, onClose, onSaved }: BulkArmsDialogProps) {
  const write = useFormWrite();
  const set = (change: Partial<BulkForm>) => onChange({ ...form, ...change });
  // The count is of the names that will be sent: blanks and repeats do not count.
  const count = bulkArmNames(form.names).length;
  const submit = () => {
    const body = bulkBody(form);
    if (body) void write.run(() => addArms(body), onSaved);
  };
  return (
    <FormDialog
      title="Generate Bulk Class Streams"
      submitLabel="Generate All Arms"
      busy={write.busy}
      error={write.error}
      errorLines={write.errorLines}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Target Class Level *" hint="e.g. JSS 1, SSS 2, Primary 4">
        <input className={inputClass} value={form.level} required onChange={(e) => set({ level: e.target.value })} />
      </Field>
      <Field label="Arm / Subclass Names (Comma-separated) *" hint="e.g. Gold, Diamond, Silver, Emerald">
        <input className={inputClass} value={form.names} required onChange={(e) => set({ names: e.target.value })} />
      </Field>
      <p className="-mt-3 text-xs font-semibold text-primary" aria-live="polite" data-testid="bulk-arm-count">
        {TEXTS.armCount(count)}
      </p>
      <Field label="Academic Section *">
        <RecordSelect
          items={sections}
          value={form.section}
          onChange={(v) => set({ section: v })}
          placeholder="Select a section"
          valueOf={(s) => s.name ?? ''}
          labelOf={(s) => s.name ?? ''}
          keyOf={(s) => s._id}
        />
      </Field>
    </FormDialog>
  );
}

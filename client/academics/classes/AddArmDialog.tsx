// "Add Class Arm": one arm of a class level, filed under a section.
import { Field, FormDialog, inputClass, RecordSelect, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { addArm } from './classes';
import { addBody, type AddForm, type SectionRecord } from './rules';

export interface AddArmDialogProps {
  form: AddForm;
  sections: readonly SectionRecord[];
  onChange: (form: AddForm) => void;
  onClose: () => void;
  onSaved: (result: SentOrQueued<unknown>) => void;
}

export function AddArmDialog({ form, sections, onChange, onClose, onSaved }: AddArmDialogProps) {
  const write = useFormWrite();
  const set = (change: Partial<AddForm>) => onChange({ ...form, ...change });
  const submit = () => {
    const body = addBody(form);
    if (body) void write.run(() => addArm(body), onSaved);
  };
  return (
    <FormDialog
      title="Add Class Arm"
      submitLabel="Save Class Arm"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Academic Section *">
        <RecordSelect
          items={sections}
          value={form.sectionId}
          onChange={(v) => set({ sectionId: v })}
          placeholder="Select a section"
          valueOf={(s) => s._id}
          labelOf={(s) => s.name ?? ''}
        />
      </Field>
      <Field label="Class Code *" hint="e.g. JSS 1, Primary 2, SSS 3">
        <input className={inputClass} value={form.code} required onChange={(e) => set({ code: e.target.value })} />
      </Field>
      <Field label="Arm / Stream Name" hint="e.g. Gold, Diamond, Science, Arts">
        <input className={inputClass} value={form.subclass} onChange={(e) => set({ subclass: e.target.value })} />
      </Field>
    </FormDialog>
  );
}

// "Edit Class Arm": the code, arm and section of one arm.
import { useState } from 'react';
import { Field, FormDialog, inputClass, RecordSelect, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { editArm } from './classes';
import { editBody, editFormOf, type ClassArm, type EditForm, type SectionRecord } from './rules';

export interface EditArmDialogProps {
  arm: ClassArm;
  sections: readonly SectionRecord[];
  onClose: () => void;
  onSaved: (result: SentOrQueued<unknown>) => void;
}

export function EditArmDialog({ arm, sections, onClose, onSaved }: EditArmDialogProps) {
  const write = useFormWrite();
  const [form, setForm] = useState<EditForm>(() => editFormOf(arm, sections));
  const set = (change: Partial<EditForm>) => setForm((f) => ({ ...f, ...change }));
  const submit = () => {
    const body = editBody(form, sections);
    if (body) void write.run(() => editArm(arm, body), onSaved);
  };
  return (
    <FormDialog
      title="Edit Class Arm"
      submitLabel="Save Changes"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Class Code *">
        <input className={inputClass} value={form.code} required onChange={(e) => set({ code: e.target.value })} />
      </Field>
      <Field label="Arm / Stream Name" hint="e.g. Gold, Diamond, Science">
        <input className={inputClass} value={form.subclass} onChange={(e) => set({ subclass: e.target.value })} />
      </Field>
      <Field label="School Section *">
        <RecordSelect
          items={sections}
          value={form.sectionId}
          onChange={(v) => set({ sectionId: v })}
          placeholder="Select a section"
          valueOf={(s) => s._id}
          labelOf={(s) => s.name ?? ''}
        />
      </Field>
    </FormDialog>
  );
}

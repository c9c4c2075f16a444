// "Add New Subject" / "Edit Subject": a subject's title, code and section.
import { Field, FormDialog, inputClass, RecordSelect, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { saveSubject } from './curriculum';
import { subjectBody, type Section, type Subject, type SubjectForm } from './rules';

export interface SubjectDialogProps {
  editing: Subject | null;
  form: SubjectForm;
  sections: readonly Section[];
  onChange: (form: SubjectForm) => void;
  onClose: () => void;
  onSaved: (result: SentOrQueued<unknown>) => void;
}

export function SubjectDialog({ editing, form, sections, onChange, onClose, onSaved }: SubjectDialogProps) {
  const write = useFormWrite();
  const set = (change: Partial<SubjectForm>) => onChange({ ...form, ...change });
  const submit = () => {
    const body = subjectBody(form);
    if (body) void write.run(() => saveSubject(editing, body), onSaved);
  };
  return (
    <FormDialog
      title={editing ? 'Edit Subject' : 'Add New Subject'}
      submitLabel={editing ? 'Save Changes' : 'Create Subject'}
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Subject Title *" hint="e.g. Further Mathematics">
        <input className={inputClass} value={form.name} required onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label="Subject Code" hint="e.g. FMTH">
        <input className={inputClass} value={form.code} onChange={(e) => set({ code: e.target.value })} />
      </Field>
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

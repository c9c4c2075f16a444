// "Add School Section": one division of the school, such as Senior Secondary School.
import { Field, FormDialog, inputClass, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { createSection } from './periods';
import { sectionBody } from './rules';

export interface CreateSectionDialogProps {
  name: string;
  onChange: (name: string) => void;
  onClose: () => void;
  onCreated: (result: SentOrQueued<unknown>) => void;
}

export function CreateSectionDialog({ name, onChange, onClose, onCreated }: CreateSectionDialogProps) {
  const write = useFormWrite();
  const submit = () => {
    const body = sectionBody(name);
    if (body) void write.run(() => createSection(body), onCreated);
  };
  return (
    <FormDialog
      title="Add School Section"
      submitLabel="Save Section"
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <Field label="Section Name *" hint="e.g. Senior Secondary School">
        <input
          className={inputClass}
          value={name}
          required
          placeholder="Senior Secondary School"
          onChange={(e) => onChange(e.target.value)}
        />
      </Field>
    </FormDialog>
  );
}

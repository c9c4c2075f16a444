// "Add Campus Branch" and "Edit Campus Branch": one form, the code typed only when adding.
import { useState } from 'react';
import { Field, FormDialog, inputClass, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { addBranch, editBranch } from './campuses';
import { canSubmit, emptyBranchForm, formOf, type BranchCampus, type BranchForm } from './rules';

export interface BranchDialogProps {
  /** The campus edited; absent: a new one. */
  branch?: BranchCampus;
  schoolId: string;
  onClose: () => void;
  /** Sent or queued: the screen closes the dialog (saying so when queued) and reloads. */
  onSaved: (result: SentOrQueued<unknown>) => void;
}

type FieldSpec = [keyof BranchForm, string, string, string?];

// Label, example text (adding only) and input type.
const FIELDS: readonly FieldSpec[] = [
  ['branchName', 'Branch Name *', 'e.g. Zenlora Academy — Lekki Phase 2'],
  ['branchCode', 'Branch Code (optional)', 'Auto-generated if empty'],
  ['state', 'State', 'e.g. Lagos'],
  ['address', 'Campus Address', 'e.g. 14 Admiralty Way'],
  ['city', 'City', 'e.g. Lekki'],
  ['lga', 'LGA', 'e.g. Eti-Osa'],
  ['phoneNumber', 'Phone', '+234 800 000 0000', 'tel'],
  ['email', 'Email', 'e.g. lekki@school.edu.ng', 'email'],
];

export function BranchDialog({ branch, schoolId, onClose, onSaved }: BranchDialogProps) {
  const editing = branch !== undefined;
  const [form, setForm] = useState<BranchForm>(() => (branch ? formOf(branch) : emptyBranchForm()));
  const write = useFormWrite();

  const submit = () => {
    if (!canSubmit(form)) return;
    void write.run(() => (branch ? editBranch(branch, form) : addBranch(form, schoolId)), onSaved);
  };

  return (
    <FormDialog
      title={editing ? 'Edit Campus Branch' : 'Add Campus Branch'}
      subtitle={editing ? branch.branchCode || undefined : 'Configure new satellite location under your institution'}
      submitLabel={editing ? 'Save Changes' : 'Create Branch'}
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
    >
      <div className="grid gap-4 sm:grid-cols-2">
        {FIELDS.map(([field, label, example, type]) => {
          const locked = editing && field === 'branchCode';
          return (
            <Field key={field} label={label}>
              <input
                className={inputClass}
                type={type ?? 'text'}
                value={form[field]}
                placeholder={editing ? undefined : example}
                required={field === 'branchName'}
                disabled={locked}
                readOnly={locked}
                onChange={(e) => setForm((f) => ({ ...f, [field]: e.target.value }))}
              />
            </Field>
          );
        })}
      </div>
    </FormDialog>
  );
}

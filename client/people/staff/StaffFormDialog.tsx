// "Add Staff Member" / "Update Staff Member": one dialog for a new member and for an edit, sent
// through the write queue so it also works offline.
import { useState } from 'react';
import { Field, FormDialog, inputClass, useFormWrite, type RoleHolder, type SentOrQueued } from '../../workspace/kit';
import { addStaff, editStaff } from './directory';
import {
  canSubmitStaff,
  DELEGABLE_PERMISSIONS,
  emptyStaffForm,
  mayDelegate,
  roleChoices,
  roleLabel,
  staffFormOf,
  type StaffForm,
  type StaffRecord,
} from './rules';

export interface StaffFormDialogProps {
  user: RoleHolder | null;
  /** The member edited; absent for a new member. */
  member?: StaffRecord;
  /** The user's own record: the server keeps one's own role as it is. */
  lockRole?: boolean;
  onClose: () => void;
  /** Sent or queued, with the form as it went (the notice needs its e-mail). */
  onSaved: (result: SentOrQueued<unknown>, form: StaffForm) => void;
}

export function StaffFormDialog({ user, member, lockRole = false, onClose, onSaved }: StaffFormDialogProps) {
  const editing = member !== undefined;
  const [form, setForm] = useState<StaffForm>(() => (member ? staffFormOf(member) : emptyStaffForm()));
  const write = useFormWrite();
  const set = (field: keyof Omit<StaffForm, 'permissions'>) => (value: string) =>
    setForm((f) => ({ ...f, [field]: value }));
  const roles = lockRole ? [form.staffType] : roleChoices(user, member?.staffType);

  const input = (
    field: keyof Omit<StaffForm, 'permissions' | 'gender' | 'staffType'>,
    label: string,
    extra: { required?: boolean; type?: string; placeholder?: string; readOnly?: boolean } = {},
  ) => (
    <Field label={label}>
      <input
        className={`${inputClass} ${extra.readOnly ? 'cursor-not-allowed bg-page text-ink-muted' : ''}`}
        value={form[field]}
        onChange={(e) => set(field)(e.target.value)}
        type={extra.type ?? 'text'}
        required={extra.required}
        placeholder={extra.placeholder}
        readOnly={extra.readOnly}
        aria-readonly={extra.readOnly}
      />
    </Field>
  );

  const submit = () => {
    if (!canSubmitStaff(form)) return;
    const sent = form;
    void write.run(
      () => (member ? editStaff(member, sent) : addStaff(sent)),
      (result) => onSaved(result, sent),
    );
  };

  const togglePermission = (key: string, on: boolean) =>
    setForm((f) => ({
      ...f,
      permissions: on ? [...f.permissions.filter((p) => p !== key), key] : f.permissions.filter((p) => p !== key),
    }));

  return (
    <FormDialog
      title={editing ? 'Update Staff Member' : 'Add Staff Member'}
      submitLabel={editing ? 'Save Changes' : 'Save Staff Member'}
      busy={write.busy}
      error={write.error}
      errorLines={write.errorLines}
      onClose={onClose}
      onSubmit={submit}
    >
      <div className="grid gap-4 sm:grid-cols-2">
        {input('firstName', 'First Name *', { required: true })}
        {input('surname', 'Surname *', { required: true })}
        {input('otherName', 'Other Name')}
        {input('staffId', 'Staff ID *', { required: true, placeholder: 'e.g. STF/001', readOnly: editing })}
        {input('email', 'Email Address', { type: 'email' })}
        {input('phoneNumber', 'Phone Number *', { required: true, type: 'tel', placeholder: '08012345678' })}
        <Field label="Gender *">
          <select className={inputClass} value={form.gender} required onChange={(e) => set('gender')(e.target.value)}>
            <option value="Male">Male</option>
            <option value="Female">Female</option>
          </select>
        </Field>
        <Field label="Role *">
          <select
            className={inputClass}
            value={form.staffType}
            required
            disabled={lockRole}
            onChange={(e) => set('staffType')(e.target.value)}
          >
            {roles.map((r) => (
              <option key={r} value={r}>
                {roleLabel(r)}
              </option>
            ))}
          </select>
        </Field>
      </div>
      {!editing && mayDelegate(user) && (
        <fieldset className="rounded-2xl border border-line p-4">
          <legend className="px-2 text-sm font-semibold text-ink-dark">Delegated Permissions</legend>
          <div className="flex flex-wrap gap-4">
            {DELEGABLE_PERMISSIONS.map((p) => (
              <label key={p} className="flex items-center gap-2 text-sm text-ink">
                <input
                  type="checkbox"
                  className="h-4 w-4 accent-primary"
                  checked={form.permissions.includes(p)}
                  onChange={(e) => togglePermission(p, e.target.checked)}
                />
                {roleLabel(p)}
              </label>
            ))}
          </div>
        </fieldset>
      )}
    </FormDialog>
  );
}

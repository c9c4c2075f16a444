// "Record School Expense" and "Edit Expense Record": reason, whole-naira amount, section and term.
import { useEffect } from 'react';
import { Field, FormDialog, inputClass, PeriodPicker, useFormWrite, usePeriodChoice } from '../../workspace/kit';
import { recordExpense, updateExpense } from './ledger';
import type { Expense, ExpenseForm } from './rules';

export interface SectionRecord {
  _id: string;
  name?: string;
}

export interface ExpenseFormDialogProps {
  /** The expense edited; absent for a new one. */
  expense?: Expense;
  form: ExpenseForm;
  onChange: (form: ExpenseForm) => void;
  sections: readonly SectionRecord[];
  onClose: () => void;
  /** Sent (no notice) or queued (its notice). */
  onSaved: (notice: string | null) => void;
}

export function ExpenseFormDialog({ expense, form, onChange, sections, onClose, onSaved }: ExpenseFormDialogProps) {
  const editing = expense !== undefined;
  // A new expense is for the school's current term; an edit starts from the expense's own.
  const period = usePeriodChoice();
  const { setChoice } = period;
  useEffect(() => {
    if (expense) setChoice({ sessionId: form.session, termId: form.term });
    // Once, as the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const { busy, error, run } = useFormWrite();
  // A new expense takes the first section until one is picked; an edit keeps what the record names.
  const section = editing ? form.section : form.section || sections[0]?._id || '';
  const set = (field: keyof ExpenseForm) => (value: string) => onChange({ ...form, section, [field]: value });

  const save = () => {
    const filled = { ...form, section, session: period.choice.sessionId, term: period.choice.termId };
    void run(
      () => (editing ? updateExpense(expense, filled) : recordExpense(filled)),
      (result) => onSaved(result.outcome === 'queued' ? result.notice : null),
    );
  };

  return (
    <FormDialog
      title={editing ? 'Edit Expense Record' : 'Record School Expense'}
      submitLabel={editing ? 'Save Changes' : 'Submit Expense'}
      busy={busy}
      error={error}
      onClose={onClose}
      onSubmit={save}
    >
      <Field label="Expense Purpose / Reason *">
        <input
          className={inputClass}
          placeholder={editing ? undefined : 'e.g. Science Lab Supplies, Generator Fuel, Sports Equipment'}
          value={form.reason}
          onChange={(e) => set('reason')(e.target.value)}
        />
      </Field>
      <div className="grid gap-4 sm:grid-cols-2">
        <Field label="Amount Spent (₦) *">
          <input
            className={inputClass}
            inputMode="numeric"
            placeholder={editing ? undefined : 'e.g. 150000'}
            value={form.amount}
            onChange={(e) => set('amount')(e.target.value)}
          />
        </Field>
        <Field label="Section *">
          <select className={inputClass} value={section} onChange={(e) => set('section')(e.target.value)}>
            {editing ? (
              <option value="" />
            ) : (
              <option value="" disabled>
                Select section
              </option>
            )}
            {sections.map((s) => (
              <option key={s._id} value={s._id}>
                {s.name ?? s._id}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <PeriodPicker {...period.picker} sessionLabel="Academic Session *" termLabel="Academic Term *" />
    </FormDialog>
  );
}

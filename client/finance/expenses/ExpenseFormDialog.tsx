// "Record School Expense" and "Edit Expense Record": reason, whole-naira amount, section and term.
import { useEffect, useState } from 'react';
import { Button, ErrorBanner, Field, inputClass, Modal, PeriodPicker, usePeriodChoice } from '../../workspace/kit';
import { recordExpense, RefusedWrite, updateExpense, type WriteReport } from './ledger';
import { TEXTS, type Expense, type ExpenseForm } from './rules';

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
  onSaved: (report: WriteReport) => void;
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
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A new expense takes the first section until one is picked; an edit keeps what the record names.
  const section = editing ? form.section : form.section || sections[0]?._id || '';
  const set = (field: keyof ExpenseForm) => (value: string) => onChange({ ...form, section, [field]: value });

  const save = async () => {
    if (saving) return;
    setSaving(true);
    setError(null);
    const filled = { ...form, section, session: period.choice.sessionId, term: period.choice.termId };
    try {
      onSaved(editing ? await updateExpense(expense, filled) : await recordExpense(filled));
    } catch (err) {
      setError(err instanceof RefusedWrite ? err.message : editing ? TEXTS.failedUpdate : TEXTS.failedRecord);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      wide
      title={editing ? 'Edit Expense Record' : 'Record School Expense'}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" type="submit" form="expense-form" busy={saving}>
            {editing ? 'Save Changes' : 'Submit Expense'}
          </Button>
        </>
      }
    >
      <form
        id="expense-form"
        className="flex flex-col gap-4"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <ErrorBanner message={error} />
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
      </form>
    </Modal>
  );
}

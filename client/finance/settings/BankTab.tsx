// Bank Details: the settlement accounts, and the dialog adding one with a bank chosen from the list.
import { Landmark, Plus } from 'lucide-react';
import { useState } from 'react';
import { Button, Field, inputClass, Modal } from '../../workspace/kit';
import { BANKS, DEFAULT_BANK_CODE } from './banks';
import { LoadFailed, Section, type RecordLoad } from './parts';
import { bankBody, TEXTS, type BankAccount, type BankForm } from './rules';
import { addBankAccount, type Outcome } from './settings';

const START: BankForm = { bankCode: DEFAULT_BANK_CODE, accountNumber: '', accountName: '', autoSettlement: true };

function BankDialog({
  form,
  setForm,
  onClose,
  onSaved,
}: {
  form: BankForm;
  setForm: (f: BankForm) => void;
  onClose: () => void;
  onSaved: (o: Outcome) => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const onSave = async () => {
    setError(null);
    const checked = bankBody(form, BANKS);
    if ('error' in checked) return setError(checked.error);
    setSaving(true);
    const r = await addBankAccount(checked.body);
    setSaving(false);
    if (!r.ok) return setError(r.message);
    onSaved(r);
  };
  return (
    <Modal
      open
      title="Add Settlement Bank Details"
      onClose={onClose}
      busy={saving}
      footer={
        <>
          <Button onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button tone="primary" busy={saving} onClick={() => void onSave()}>
            {saving ? 'Saving...' : 'Add Account'}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        {error && (
          <p role="alert" className="rounded-xl border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
            {error}
          </p>
        )}
        <Field label="Bank Name *">
          <select
            className={inputClass}
            value={form.bankCode}
            onChange={(e) => setForm({ ...form, bankCode: e.target.value })}
          >
            <option value="">Select bank</option>
            {BANKS.map((b) => (
              <option key={b.code} value={b.code}>
                {b.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Account Number (10 Digits) *">
          <input
            className={inputClass}
            inputMode="numeric"
            maxLength={10}
            placeholder="0123456789"
            value={form.accountNumber}
            onChange={(e) => setForm({ ...form, accountNumber: e.target.value })}
          />
        </Field>
        <Field label="Beneficiary Account Name *">
          <input
            className={inputClass}
            placeholder="CRESTWOOD HERITAGE ACADEMY"
            value={form.accountName}
            onChange={(e) => setForm({ ...form, accountName: e.target.value })}
          />
        </Field>
        <label className="flex items-center gap-2 text-sm text-ink">
          <input
            type="checkbox"
            checked={form.autoSettlement}
            onChange={(e) => setForm({ ...form, autoSettlement: e.target.checked })}
          />
          Enable Automatic Daily Settlement
        </label>
      </div>
    </Modal>
  );
}

export function BankTab({ accounts, report }: { accounts: RecordLoad<BankAccount[]>; report: (o: Outcome) => void }) {
  const [open, setOpen] = useState(false);
  // The form keeps its values between openings.
  const [form, setForm] = useState<BankForm>(START);
  const list = accounts.value ?? [];
  return (
    <div className="flex flex-col gap-5">
      <LoadFailed what="the bank details" error={accounts.error} onRetry={() => void accounts.reload()} />
      <Section
        title="Bank Details"
        subtitle="Manage your bank account information for payment settlements and automatic fund transfers."
        actions={
          <Button tone="primary" icon={<Plus className="h-4 w-4" aria-hidden="true" />} onClick={() => setOpen(true)}>
            Add Bank Details
          </Button>
        }
      >
        {list.length === 0 ? (
          <p className="py-8 text-center text-sm text-ink-muted">{accounts.loading ? 'Loading…' : TEXTS.noAccounts}</p>
        ) : (
          <div className="grid gap-4 sm:grid-cols-2">
            {list.map((a) => (
              <article key={a._id || `${a.bankCode}-${a.accountNumber}`} className="rounded-xl border border-line p-4">
                <div className="flex items-center justify-between gap-2">
                  <span className="flex items-center gap-2 font-semibold text-ink-dark">
                    <Landmark className="h-4 w-4 text-primary" aria-hidden="true" />
                    {a.bankName}
                  </span>
                  <span
                    className={`rounded-full px-2 py-0.5 text-xs font-semibold ${a.autoSettlement ? 'bg-emerald-50 text-emerald-800' : 'bg-page text-ink'}`}
                  >
                    {a.autoSettlement ? 'Auto Settlement' : 'Manual Settlement'}
                  </span>
                </div>
                <dl className="mt-3 grid grid-cols-2 gap-2 text-sm">
                  <dt className="text-ink-muted">Account Number</dt>
                  <dd className="font-mono text-ink-dark">{a.accountNumber}</dd>
                  <dt className="text-ink-muted">Account Name</dt>
                  <dd className="text-ink-dark">{a.accountName}</dd>
                </dl>
              </article>
            ))}
          </div>
        )}
      </Section>
      {open && (
        <BankDialog
          form={form}
          setForm={setForm}
          onClose={() => setOpen(false)}
          onSaved={(o) => {
            setOpen(false);
            report(o);
            void accounts.reload({ silent: true });
          }}
        />
      )}
    </div>
  );
}

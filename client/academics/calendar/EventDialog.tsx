// "Add event" and "Edit event": title, kind, first and last day, details.
import { useState } from 'react';
import { Field, FormDialog, inputClass, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { saveEvent } from './calendar';
import {
  CATEGORIES,
  DETAILS_LIMIT,
  emptyForm,
  formOf,
  TEXTS,
  TITLE_LIMIT,
  type CalendarEvent,
  type EventForm,
} from './rules';

export function EventDialog({
  event,
  onClose,
  onSaved,
}: {
  /** The event edited; null to add one. */
  event: CalendarEvent | null;
  onClose: () => void;
  onSaved: (result: SentOrQueued<unknown>) => void;
}) {
  const [form, setForm] = useState<EventForm>(() => (event ? formOf(event) : emptyForm()));
  const { busy, error, run } = useFormWrite();
  const set = (field: keyof EventForm) => (value: string) => setForm((f) => ({ ...f, [field]: value }));

  return (
    <FormDialog
      title={event ? TEXTS.editTitle : TEXTS.addTitle}
      submitLabel={busy ? 'Saving…' : 'Save'}
      busy={busy}
      error={error}
      onClose={onClose}
      onSubmit={() => void run(() => saveEvent(event, form), onSaved)}
    >
      <Field label="Title *">
        <input
          className={inputClass}
          placeholder="e.g. Mid-term break"
          maxLength={TITLE_LIMIT}
          value={form.title}
          onChange={(e) => set('title')(e.target.value)}
        />
      </Field>
      <Field label="Type">
        <select className={inputClass} value={form.category} onChange={(e) => set('category')(e.target.value)}>
          {CATEGORIES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </Field>
      <div className="grid gap-4 sm:grid-cols-2">
        <Field label="Start date *">
          <input
            type="date"
            className={inputClass}
            value={form.startDate}
            onChange={(e) => set('startDate')(e.target.value)}
          />
        </Field>
        {/* No min bound: the desktop's own validation bubble would stop the form before its own message. */}
        <Field label="End date">
          <input
            type="date"
            className={inputClass}
            value={form.endDate}
            onChange={(e) => set('endDate')(e.target.value)}
          />
        </Field>
      </div>
      <Field label="Details">
        <textarea
          className={`${inputClass} min-h-[6rem]`}
          maxLength={DETAILS_LIMIT}
          value={form.description}
          onChange={(e) => set('description')(e.target.value)}
        />
      </Field>
    </FormDialog>
  );
}

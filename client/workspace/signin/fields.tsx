import type { InputHTMLAttributes } from 'react';

export const inputClass =
  'mt-2 w-full rounded-xl border border-line bg-white px-4 py-3 text-sm text-ink-dark outline-none transition placeholder:text-ink-muted focus:border-primary focus:ring-2 focus:ring-primary/20';

/** A labelled input of the sign-in faces; the label names it for assistive technology. */
export function Field({ label, ...input }: { label: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className="block text-sm font-semibold text-ink">
      {label}
      <input {...input} className={inputClass} />
    </label>
  );
}

/** The red notice of a failure. */
export function ErrorNotice({ text, className = '' }: { text: string; className?: string }) {
  return (
    <p
      role="alert"
      className={`rounded-2xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700 ${className}`}
    >
      {text}
    </p>
  );
}

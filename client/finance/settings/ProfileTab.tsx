// Profile: the staff member's card and picture, the read-only basic information, and the password.
import { Camera, Eye, EyeOff, UserRound } from 'lucide-react';
import { useRef, useState } from 'react';
import { acceptOf, Button, Field, inputClass } from '../../workspace/kit';
import { LoadFailed, Section, type RecordLoad } from './parts';
import { passwordRefusal, PICTURE_POLICY, profileShown, TEXTS, type StaffProfile } from './rules';
import { saveAvatar, savePassword, type Outcome } from './settings';

function PasswordField({
  label,
  value,
  onChange,
  placeholder,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
}) {
  const [shown, setShown] = useState(false);
  return (
    <Field label={label}>
      <span className="relative flex">
        <input
          type={shown ? 'text' : 'password'}
          className={`${inputClass} pr-10`}
          value={value}
          placeholder={placeholder}
          autoComplete="off"
          onChange={(e) => onChange(e.target.value)}
        />
        <button
          type="button"
          className="absolute inset-y-0 right-2 flex items-center text-ink-muted hover:text-primary"
          aria-label={shown ? `Hide ${label}` : `Show ${label}`}
          onClick={() => setShown((s) => !s)}
        >
          {shown ? <EyeOff className="h-4 w-4" aria-hidden="true" /> : <Eye className="h-4 w-4" aria-hidden="true" />}
        </button>
      </span>
    </Field>
  );
}

export function ProfileTab({
  profile,
  report,
}: {
  profile: RecordLoad<Partial<StaffProfile>>;
  report: (o: Outcome) => void;
}) {
  const shown = profileShown(profile.value);
  const [picture, setPicture] = useState<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const [pw, setPw] = useState({ current: '', next: '', confirm: '' });
  const [saving, setSaving] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const image = picture ?? shown.image;

  const onPicture = async (file: File | undefined) => {
    if (!file) return;
    setUploading(true);
    const r = await saveAvatar(file);
    setUploading(false);
    if (r.ok && r.url) setPicture(r.url);
    report(r);
  };

  const onPassword = async () => {
    const refusal = passwordRefusal(pw.current, pw.next, pw.confirm);
    if (refusal) return report({ ok: false, message: refusal });
    setSaving(true);
    const r = await savePassword(pw.current, pw.next);
    setSaving(false);
    if (r.ok) setPw({ current: '', next: '', confirm: '' });
    report(r);
  };

  const info: [string, string][] = [
    ['First Name', shown.firstName],
    ['Last Name', shown.surname],
    ['Other Name', shown.otherName],
    ['Email Address', shown.email],
    ['Phone Number', shown.phoneNumber],
    ['Gender', shown.gender],
  ];

  return (
    <div className="flex flex-col gap-5">
      <LoadFailed what="your profile" error={profile.error} onRetry={() => void profile.reload()} />
      <Section title={`${shown.firstName} ${shown.surname}`}>
        <div className="flex flex-wrap items-center gap-6">
          <div className="relative">
            {image ? (
              <img src={image} alt="Profile picture" className="h-24 w-24 rounded-full object-cover" />
            ) : (
              <span className="flex h-24 w-24 items-center justify-center rounded-full bg-primary/10 text-primary">
                <UserRound className="h-12 w-12" aria-hidden="true" />
              </span>
            )}
            <button
              type="button"
              title={TEXTS.changeAvatar}
              aria-label={TEXTS.changeAvatar}
              disabled={uploading}
              className="absolute bottom-0 right-0 rounded-full bg-primary p-2 text-white shadow disabled:opacity-50"
              onClick={() => chooser.current?.click()}
            >
              <Camera className="h-4 w-4" aria-hidden="true" />
            </button>
            <input
              ref={chooser}
              type="file"
              accept={acceptOf(PICTURE_POLICY)}
              className="hidden"
              data-testid="avatar-file"
              aria-label="Profile picture file"
              onChange={(e) => {
                const file = e.target.files?.[0];
                e.target.value = '';
                void onPicture(file);
              }}
            />
          </div>
          <div className="flex flex-col gap-1 text-sm">
            <span className="font-semibold capitalize text-secondary">{shown.staffType}</span>
            <span className="text-ink">{shown.email}</span>
            <span className="text-ink">{shown.phoneNumber}</span>
            <span className="text-xs text-ink-muted">{TEXTS.avatarHint}</span>
          </div>
        </div>
      </Section>
      <Section title="Basic Information">
        <dl className="grid gap-4 sm:grid-cols-2 lg:grid-cols-3">
          {info.map(([label, value]) => (
            <div key={label} className="flex flex-col gap-1">
              <dt className="text-xs font-medium text-ink-muted">{label}</dt>
              <dd className="rounded-xl border border-line bg-page px-3 py-2 text-sm text-ink-dark">{value}</dd>
            </div>
          ))}
        </dl>
        <p className="mt-4 text-xs text-ink-muted">{TEXTS.readOnly}</p>
      </Section>
      <Section title="Update Password">
        <form
          className="grid gap-4 sm:grid-cols-3"
          onSubmit={(e) => {
            e.preventDefault();
            void onPassword();
          }}
        >
          <PasswordField
            label="Current Password"
            placeholder="Enter current password"
            value={pw.current}
            onChange={(current) => setPw({ ...pw, current })}
          />
          <PasswordField
            label="New Password"
            placeholder="Enter new password (min. 6 chars)"
            value={pw.next}
            onChange={(next) => setPw({ ...pw, next })}
          />
          <PasswordField
            label="Confirm New Password"
            placeholder="Repeat new password"
            value={pw.confirm}
            onChange={(confirm) => setPw({ ...pw, confirm })}
          />
          <div className="sm:col-span-3">
            <Button tone="primary" type="submit" busy={saving}>
              {saving ? 'Updating...' : 'Update Password'}
            </Button>
          </div>
        </form>
      </Section>
    </div>
  );
}

// "Publish Campus Announcement": the audience (school heads any, everyone else a class broadcast),
// the class of a broadcast, the headline and message, and one attachment, checked when chosen and
// again before it is uploaded (a PDF, picture, Word, Excel or PowerPoint file of at most 10 MB).
import { Paperclip, X } from 'lucide-react';
import { useRef } from 'react';
import { acceptOf, Button, Field, FormDialog, inputClass, uploadRefusal, useFormWrite } from '../../workspace/kit';
import { publishNotice } from './notices';
import {
  ATTACHMENT_POLICY,
  CLASS_BROADCAST,
  publishAudiences,
  publishReady,
  type Audience,
  type ClassChoice,
  type PublishForm,
} from './rules';

export interface PublishDialogProps {
  form: PublishForm;
  head: boolean;
  classes: readonly ClassChoice[];
  onChange: (form: PublishForm) => void;
  onClose: () => void;
  onPublished: (notice: string | null) => void;
}

export function PublishDialog({ form, head, classes, onChange, onClose, onPublished }: PublishDialogProps) {
  const { busy, error, setError, run } = useFormWrite();
  const fileInput = useRef<HTMLInputElement>(null);
  const set = (change: Partial<PublishForm>) => onChange({ ...form, ...change });

  const clearFile = () => {
    if (fileInput.current) fileInput.current.value = '';
    set({ file: null });
  };
  const chooseFile = async (file: File | undefined) => {
    if (!file) return clearFile();
    const refusal = await uploadRefusal(file, ATTACHMENT_POLICY);
    if (refusal) {
      setError(refusal);
      clearFile();
      return;
    }
    setError(null);
    set({ file });
  };
  const publish = () => {
    if (!publishReady(form)) return;
    let notice: string | null = null;
    void run(
      async () => {
        const w = await publishNotice(form);
        notice = w.notice;
        return w.result;
      },
      () => {
        if (fileInput.current) fileInput.current.value = '';
        onPublished(notice);
      },
    );
  };

  return (
    <FormDialog
      title="Publish Campus Announcement"
      subtitle="Dispatch message to students, teachers or all members"
      submitLabel={busy ? 'Publishing...' : 'Publish Announcement'}
      busy={busy}
      error={error}
      submitDisabled={!publishReady(form)}
      onClose={onClose}
      onSubmit={publish}
    >
      <Field label="Target Audience *">
        <select
          className={inputClass}
          value={form.audience}
          onChange={(e) => set({ audience: e.target.value as Audience })}
        >
          {publishAudiences(head).map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </Field>
      {form.audience === CLASS_BROADCAST && (
        <Field label="Target Class *">
          <select
            className={inputClass}
            value={form.targetClass}
            onChange={(e) => set({ targetClass: e.target.value })}
          >
            <option value="" disabled>
              Select class
            </option>
            {classes.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        </Field>
      )}
      <Field label="Headline / Subject *">
        <input
          className={inputClass}
          placeholder="e.g. Mid-Term Resumption Notice"
          value={form.header}
          onChange={(e) => set({ header: e.target.value })}
        />
      </Field>
      <Field label="Detailed Message *">
        <textarea
          className={inputClass}
          rows={6}
          placeholder="Write announcement body..."
          value={form.message}
          onChange={(e) => set({ message: e.target.value })}
        />
      </Field>
      <Field label="Attachment (Optional)" hint="A PDF, picture, Word, Excel or PowerPoint file of at most 10 MB.">
        <input
          ref={fileInput}
          type="file"
          data-testid="notice-attachment"
          className={inputClass}
          accept={acceptOf(ATTACHMENT_POLICY)}
          disabled={busy}
          onChange={(e) => void chooseFile(e.target.files?.[0])}
        />
      </Field>
      {form.file && (
        <div className="-mt-3 flex items-center gap-2 text-sm text-ink">
          <Paperclip className="h-4 w-4 text-primary" aria-hidden="true" />
          <span className="min-w-0 truncate">{form.file.name}</span>
          <Button
            className="px-2 py-1 text-xs"
            aria-label={`Remove ${form.file.name}`}
            disabled={busy}
            icon={<X className="h-3 w-3" aria-hidden="true" />}
            onClick={clearFile}
          >
            Remove
          </Button>
        </div>
      )}
    </FormDialog>
  );
}

// "Edit notice": the headline and message of a notice, sent through the write queue on the version
// shown, so a colleague's change made meanwhile is weighed, not overwritten.
import { Field, FormDialog, inputClass, useFormWrite } from '../../workspace/kit';
import { editNotice } from './notices';
import { publishReady, TEXTS, type Notice } from './rules';

export interface EditNoticeDialogProps {
  notice: Notice;
  header: string;
  message: string;
  onChange: (header: string, message: string) => void;
  onClose: () => void;
  onSaved: (notice: string | null) => void;
}

export function EditNoticeDialog({ notice, header, message, onChange, onClose, onSaved }: EditNoticeDialogProps) {
  const { busy, error, run } = useFormWrite();
  const save = () => {
    let saved: string | null = null;
    void run(
      async () => {
        const w = await editNotice(notice, header, message);
        saved = w.notice;
        return w.result;
      },
      () => onSaved(saved),
    );
  };
  return (
    <FormDialog
      title="Edit notice"
      submitLabel={busy ? 'Saving…' : 'Save changes'}
      busy={busy}
      error={error}
      submitDisabled={!publishReady({ header, message })}
      onClose={onClose}
      onSubmit={save}
    >
      <Field label="Headline *">
        <input className={inputClass} value={header} onChange={(e) => onChange(e.target.value, message)} />
      </Field>
      <Field label="Message *">
        <textarea className={inputClass} rows={6} value={message} onChange={(e) => onChange(header, e.target.value)} />
      </Field>
      <p className="text-sm text-ink-muted">{TEXTS.emailsNote}</p>
    </FormDialog>
  );
}

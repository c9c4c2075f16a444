// "Delete event?".
import { FormDialog, useFormWrite, type SentOrQueued } from '../../workspace/kit';
import { deleteEvent } from './calendar';
import { deleteText, TEXTS, type CalendarEvent } from './rules';

export function DeleteDialog({
  event,
  onClose,
  onDeleted,
}: {
  event: CalendarEvent;
  onClose: () => void;
  onDeleted: (result: SentOrQueued<unknown>) => void;
}) {
  const { busy, error, run } = useFormWrite();
  return (
    <FormDialog
      title={TEXTS.deleteTitle}
      submitLabel="Delete"
      busy={busy}
      error={error}
      wide={false}
      onClose={onClose}
      onSubmit={() => void run(() => deleteEvent(event), onDeleted)}
    >
      <p className="text-sm text-ink">{deleteText(event.title ?? '')}</p>
    </FormDialog>
  );
}

// "Assign Class Form Master": a teacher keeps the arm for a session and term.
import {
  Field,
  FormDialog,
  NotSavedOfflineBanner,
  PeriodPicker,
  RecordSelect,
  useFormWrite,
  type PeriodChoiceState,
  type SentOrQueued,
} from '../../workspace/kit';
import { assignFormMaster } from './classes';
import { armTitle, assignBody, teacherLabel, type ClassArm, type Teacher } from './rules';

export interface AssignMasterDialogProps {
  arm: ClassArm;
  teachers: readonly Teacher[];
  teachersNotSaved: boolean;
  teacherId: string;
  onTeacher: (teacherId: string) => void;
  period: PeriodChoiceState;
  onClose: () => void;
  onSaved: (result: SentOrQueued<unknown>) => void;
}

export function AssignMasterDialog({
  arm,
  teachers,
  teachersNotSaved,
  teacherId,
  onTeacher,
  period,
  onClose,
  onSaved,
}: AssignMasterDialogProps) {
  const write = useFormWrite();
  const submit = () => {
    const body = assignBody(arm._id, { teacherId, ...period.choice });
    if (body) void write.run(() => assignFormMaster(arm, body), onSaved);
  };
  return (
    <FormDialog
      title="Assign Class Form Master"
      submitLabel={write.busy ? 'Saving...' : 'Save Assignment'}
      busy={write.busy}
      error={write.error}
      onClose={onClose}
      onSubmit={submit}
      wide={false}
    >
      <div className="rounded-xl bg-page px-4 py-3">
        <p className="text-xs font-semibold uppercase tracking-wide text-ink-muted">Target Class Arm</p>
        <p className="text-base font-bold text-ink-dark">{armTitle(arm)}</p>
      </div>
      <NotSavedOfflineBanner show={teachersNotSaved} />
      <Field label="Designated Teacher *">
        <RecordSelect
          items={teachers}
          value={teacherId}
          onChange={onTeacher}
          placeholder="Select Teacher"
          valueOf={(t) => t._id}
          labelOf={teacherLabel}
        />
      </Field>
      <PeriodPicker {...period.picker} sessionLabel="Session *" termLabel="Term *" />
    </FormDialog>
  );
}

// "Graduate students": the active students of a final-year class leave the active roll.
import { useState } from 'react';
import {
  askConfirm,
  Button,
  ClassSelect,
  Field,
  Modal,
  useFormWrite,
  type ClassRecord,
  type SentOrQueued,
} from '../../workspace/kit';
import { graduateStudents } from './directory';
import { StudentTick } from './parts';
import { graduatingIds, graduationCandidates, TEXTS, toggled, type Student } from './rules';

export interface GraduateDialogProps {
  students: readonly Student[];
  classes: readonly ClassRecord[];
  onClose: () => void;
  onGraduated: (result: SentOrQueued<unknown>, count: number) => void;
}

/** Opens with no class chosen and nobody unticked. */
export function GraduateDialog({ students, classes, onClose, onGraduated }: GraduateDialogProps) {
  const [classId, setClassId] = useState('');
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const write = useFormWrite({ refusalIn: 'messageBox' });
  const saving = write.busy;
  const candidates = graduationCandidates(students, classId);
  const ids = graduatingIds(candidates, unticked);

  const tick = (id: string, graduates: boolean) => setUnticked((prev) => toggled(prev, id, !graduates));

  const submit = () => {
    if (saving || ids.length === 0) return;
    if (!askConfirm(TEXTS.confirmGraduation(ids.length))) return;
    void write.run(
      () => graduateStudents(ids),
      (result) => {
        setUnticked(new Set());
        onGraduated(result, ids.length);
      },
    );
  };

  return (
    <Modal
      open
      title="Graduate students"
      onClose={onClose}
      busy={saving}
      footer={
        <>
          <Button onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button tone="primary" busy={saving} disabled={ids.length === 0} onClick={submit}>
            Graduate {ids.length}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm text-ink">Pick the final-year class. Untick anyone who is not leaving.</p>
        <Field label="Class">
          <ClassSelect
            value={classId}
            onChange={(id) => {
              setClassId(id);
              setUnticked(new Set());
            }}
            classes={classes}
            placeholder="Select class"
          />
        </Field>
        {classId &&
          (candidates.length === 0 ? (
            <p className="text-sm text-ink-muted">No active students in this class.</p>
          ) : (
            <div className="grid max-h-72 gap-1 overflow-y-auto" aria-label="Graduating students" role="group">
              {candidates.map((s) => (
                <StudentTick
                  key={s._id}
                  student={s}
                  checked={!unticked.has(s._id)}
                  onChange={(on) => tick(s._id, on)}
                />
              ))}
            </div>
          ))}
      </div>
    </Modal>
  );
}

// "Graduate students": the active students of a final-year class leave the active roll.
import { useState } from 'react';
import { askConfirm, Button, Field, Modal, showMessage, type ClassRecord } from '../../workspace/kit';
import { graduateStudents, RefusedWrite, type WriteReport } from './directory';
import { ClassSelect, StudentTick } from './parts';
import { graduatingIds, graduationCandidates, TEXTS, toggled, type Student } from './rules';

export interface GraduateDialogProps {
  students: readonly Student[];
  classes: readonly ClassRecord[];
  onClose: () => void;
  onGraduated: (report: WriteReport) => void;
}

/** Opens with no class chosen and nobody unticked. */
export function GraduateDialog({ students, classes, onClose, onGraduated }: GraduateDialogProps) {
  const [classId, setClassId] = useState('');
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const [saving, setSaving] = useState(false);
  const candidates = graduationCandidates(students, classId);
  const ids = graduatingIds(candidates, unticked);

  const tick = (id: string, graduates: boolean) => setUnticked((prev) => toggled(prev, id, !graduates));

  const submit = async () => {
    if (saving || ids.length === 0) return;
    if (!askConfirm(TEXTS.confirmGraduation(ids.length))) return;
    setSaving(true);
    try {
      const report = await graduateStudents(ids);
      setUnticked(new Set());
      onGraduated(report);
    } catch (err) {
      showMessage(err instanceof RefusedWrite ? err.message : TEXTS.failedGraduation);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      title="Graduate students"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" busy={saving} disabled={ids.length === 0} onClick={() => void submit()}>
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

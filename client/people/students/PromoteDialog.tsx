// "Academic Promotion & Class Transfer": the server moves the active students of one class to
// another, except those excluded here; the client sends no list of students to move.
import { useState } from 'react';
import { Button, classLabel, Field, inputClass, Modal, showMessage, type ClassRecord } from '../../workspace/kit';
import { promoteClass, RefusedWrite } from './directory';
import { ClassSelect, StudentTick } from './parts';
import { promotionCount, studentsOfClass, TEXTS, toggled, type SessionRecord, type Student } from './rules';

/** Kept by the screen while it lives, so the dialog reopens with the last choices. */
export interface PromotionState {
  fromClassId: string;
  toClassId: string;
  excluded: ReadonlySet<string>;
  sessionId: string;
}

export interface PromoteDialogProps {
  students: readonly Student[];
  classes: readonly ClassRecord[];
  sessions: readonly SessionRecord[];
  choice: PromotionState;
  onChange: (choice: PromotionState) => void;
  onClose: () => void;
  onPromoted: () => void;
}

export function PromoteDialog({
  students,
  classes,
  sessions,
  choice,
  onChange,
  onClose,
  onPromoted,
}: PromoteDialogProps) {
  const [saving, setSaving] = useState(false);
  const inClass = studentsOfClass(students, choice.fromClassId);
  const count = promotionCount(inClass.length, choice.excluded.size);
  const countOf = (cls: ClassRecord) => `${classLabel(cls)} (${studentsOfClass(students, cls._id).length})`;

  const toggle = (id: string, exclude: boolean) =>
    onChange({ ...choice, excluded: toggled(choice.excluded, id, exclude) });

  const submit = async () => {
    if (saving) return;
    if (!choice.fromClassId || !choice.toClassId) {
      showMessage(TEXTS.selectBothClasses);
      return;
    }
    setSaving(true);
    try {
      await promoteClass({ ...choice, excludedStudents: [...choice.excluded] });
      onPromoted();
    } catch (err) {
      showMessage(err instanceof RefusedWrite ? err.message : TEXTS.failedPromotion);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open
      title="Academic Promotion & Class Transfer"
      onClose={onClose}
      wide
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button
            tone="primary"
            busy={saving}
            disabled={!choice.fromClassId || !choice.toClassId}
            onClick={() => void submit()}
          >
            Promote ({count}) Students
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm text-ink">
          All active students in the current class are promoted to the target class, except any you exclude below.
        </p>
        <div className="grid gap-4 sm:grid-cols-3">
          <Field label="Current Class *">
            <ClassSelect
              value={choice.fromClassId}
              onChange={(fromClassId) => onChange({ ...choice, fromClassId, excluded: new Set() })}
              classes={classes}
              placeholder="Select source class"
              optionLabel={countOf}
            />
          </Field>
          <Field label="Target Class *">
            <ClassSelect
              value={choice.toClassId}
              onChange={(toClassId) => onChange({ ...choice, toClassId })}
              classes={classes}
              placeholder="Select target class"
            />
          </Field>
          <Field label="Academic Session">
            <select
              className={inputClass}
              value={choice.sessionId}
              onChange={(e) => onChange({ ...choice, sessionId: e.target.value })}
            >
              {sessions.map((s) => (
                <option key={s._id} value={s._id}>
                  {s.session}
                </option>
              ))}
            </select>
          </Field>
        </div>
        {choice.fromClassId && (
          <section aria-label="Exclusions" className="rounded-2xl border border-line p-4">
            <h3 className="mb-2 text-sm font-semibold text-ink-dark">
              Exclude from promotion ({inClass.length} students in class)
            </h3>
            {inClass.length === 0 ? (
              <p className="text-sm text-ink-muted">No students currently in this class.</p>
            ) : (
              <div className="grid max-h-64 gap-1 overflow-y-auto sm:grid-cols-2">
                {inClass.map((s) => (
                  <StudentTick
                    key={s._id}
                    student={s}
                    checked={choice.excluded.has(s._id)}
                    onChange={(on) => toggle(s._id, on)}
                  />
                ))}
              </div>
            )}
          </section>
        )}
      </div>
    </Modal>
  );
}

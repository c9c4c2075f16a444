// "Academic Promotion & Class Transfer": the server moves the active students of one class to
// another, except those excluded here; the client sends no list of students to move.
import {
  askConfirm,
  Button,
  classLabel,
  ClassSelect,
  Field,
  inputClass,
  Modal,
  showMessage,
  useFormWrite,
  type ClassRecord,
  type SentOrQueued,
} from '../../workspace/kit';
import { promoteClass } from './directory';
import { StudentTick } from './parts';
import {
  promotedCount,
  promotedStudents,
  promotionCount,
  promotionProblem,
  studentsOfClass,
  TEXTS,
  toggled,
  type SessionRecord,
  type Student,
} from './rules';
import type { PromotionState } from './state';

export interface PromoteDialogProps {
  students: readonly Student[];
  classes: readonly ClassRecord[];
  sessions: readonly SessionRecord[];
  choice: PromotionState;
  onChange: (choice: PromotionState) => void;
  onClose: () => void;
  /** Sent or queued, with the report of a sent one ("12 student(s) promoted from JSS1 A to JSS2 A."). */
  onPromoted: (result: SentOrQueued<unknown>, report: string) => void;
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
  const write = useFormWrite({ refusalIn: 'messageBox' });
  const saving = write.busy;
  const inClass = studentsOfClass(students, choice.fromClassId);
  const count = promotionCount(inClass.length, choice.excluded.size);
  const countOf = (cls: ClassRecord) => `${classLabel(cls)} (${studentsOfClass(students, cls._id).length})`;

  const toggle = (id: string, exclude: boolean) =>
    onChange({ ...choice, excluded: toggled(choice.excluded, id, exclude) });

  const submit = () => {
    if (saving) return;
    const problem = promotionProblem(choice);
    if (problem) {
      showMessage(problem);
      return;
    }
    // A promotion moves a whole class at once: the question names both classes and how many move.
    const labelOf = (id: string) => {
      const cls = classes.find((c) => c._id === id);
      return cls ? classLabel(cls) : id;
    };
    const [from, to] = [labelOf(choice.fromClassId), labelOf(choice.toClassId)];
    const moving = promotedStudents(students, choice.fromClassId, choice.excluded).length;
    const session = sessions.find((s) => s._id === choice.sessionId)?.session ?? '';
    if (!askConfirm(TEXTS.confirmPromotion(moving, from, to, session))) return;
    void write.run(
      () => promoteClass({ ...choice, excludedStudents: [...choice.excluded] }),
      (result) =>
        onPromoted(
          result,
          TEXTS.promoted(result.outcome === 'sent' ? promotedCount(result.body, moving) : moving, from, to),
        ),
    );
  };

  return (
    <Modal
      open
      title="Academic Promotion & Class Transfer"
      onClose={onClose}
      busy={saving}
      wide
      footer={
        <>
          <Button onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button tone="primary" busy={saving} disabled={!choice.fromClassId || !choice.toClassId} onClick={submit}>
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
              onChange={(fromClassId) =>
                // The source class cannot stay the target.
                onChange({
                  ...choice,
                  fromClassId,
                  toClassId: choice.toClassId === fromClassId ? '' : choice.toClassId,
                  excluded: new Set(),
                })
              }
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
              isDisabled={(cls) => cls._id === choice.fromClassId}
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

// One student's scores, typed into number fields that must hold a score before "Update Score".
import { useState } from 'react';
import { Button, Field, inputClass, Modal } from '../../workspace/kit';
import {
  applyForm,
  CELL_MAX,
  cellsIn,
  fieldProblem,
  formOf,
  formProblems,
  formTotal,
  gradeFor,
  oneDecimal,
  type Cell,
  type GradeBand,
  type NoOfCa,
  type ScoreRow,
} from './rules';

const LABELS: Record<Cell, string> = { ca1: 'CA 1 (20)', ca2: 'CA 2 (20)', ca3: 'CA 3 (20)', exam: 'Exam (60)' };

export function ScoreDialog({
  row,
  noOfCa,
  scale,
  onClose,
  onUpdate,
}: {
  row: ScoreRow;
  noOfCa: NoOfCa;
  scale: readonly GradeBand[];
  onClose: () => void;
  onUpdate: (row: ScoreRow) => void;
}) {
  const [form, setForm] = useState(() => formOf(row));
  const t = formTotal(form, noOfCa);
  const grade = gradeFor(t, scale);
  const refused = formProblems(form, noOfCa);
  return (
    <Modal open title={row.name} onClose={onClose}>
      <form
        className="space-y-4"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          if (!refused) onUpdate(applyForm(row, form, noOfCa));
        }}
      >
        <p className="text-sm text-ink-muted">{`Reg No: ${row.regNumber}`}</p>
        <div className="grid grid-cols-2 gap-3">
          {cellsIn(noOfCa).map((c) => {
            const problem = fieldProblem(form[c], c);
            return (
              <Field key={c} label={LABELS[c]} hint={problem ?? undefined}>
                <input
                  type="number"
                  required
                  min={0}
                  max={CELL_MAX[c]}
                  step={0.5}
                  aria-invalid={problem !== null}
                  className={`${inputClass} ${problem ? 'border-red-400' : ''}`}
                  value={form[c]}
                  onChange={(e) => setForm((f) => ({ ...f, [c]: e.target.value }))}
                />
              </Field>
            );
          })}
        </div>
        <div className="grid grid-cols-2 gap-3 rounded-xl bg-page p-3 text-sm">
          <div>
            <p className="text-ink-muted">Calculated Total</p>
            <p className="font-semibold text-ink-dark">{`${oneDecimal(t)} / 100`}</p>
          </div>
          <div>
            <p className="text-ink-muted">Projected Grade</p>
            <p className="font-semibold text-ink-dark">{`${grade.displayGrade} (${grade.waec})`}</p>
          </div>
        </div>
        <div className="flex justify-end gap-2">
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" type="submit" disabled={refused}>
            Update Score
          </Button>
        </div>
      </form>
    </Modal>
  );
}

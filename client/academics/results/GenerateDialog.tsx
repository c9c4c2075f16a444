// Result generation, online only: a session and one of its terms (the kit's period picker) and a
// class; the server works out totals, averages and class positions from the saved sheets.
import { useEffect, useState } from 'react';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  classLabel,
  Field,
  inputClass,
  Modal,
  PeriodPicker,
  usePeriodChoice,
  type ClassRecord,
} from '../../workspace/kit';
import { generateResults, loadClasses, SaveRefused } from './book';
import { generateProblem, TEXTS } from './rules';

export function GenerateDialog({ onClose, onGenerated }: { onClose: () => void; onGenerated: () => void }) {
  const period = usePeriodChoice();
  const [classes, setClasses] = useState<ClassRecord[]>([]);
  const [classId, setClassId] = useState('');
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void loadClasses().then((list) => live && setClasses(list));
    return () => {
      live = false;
    };
  }, []);

  const generate = async () => {
    if (running) return;
    const choice = { sessionId: period.choice.sessionId, termId: period.choice.termId, classId };
    const problem = generateProblem(choice, schoolStore.getState().isOfflineMode);
    setSuccess(null);
    if (problem) {
      setError(problem);
      return;
    }
    setError(null);
    setRunning(true);
    try {
      await generateResults(choice);
      setSuccess(TEXTS.generated);
      onGenerated();
    } catch (err) {
      setError(err instanceof SaveRefused ? err.message : TEXTS.failedGenerate);
    } finally {
      setRunning(false);
    }
  };

  return (
    <Modal
      open
      title="Generate Result"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Close</Button>
          <Button tone="primary" busy={running} onClick={() => void generate()}>
            {running ? 'Generating…' : 'Generate'}
          </Button>
        </>
      }
    >
      <div className="space-y-4 text-sm">
        <p className="text-ink">
          Works out totals, averages and class positions from the saved score sheets. Run it again after scores change.
        </p>
        <PeriodPicker {...period.picker} />
        <Field label="Class">
          <select className={inputClass} value={classId} onChange={(e) => setClassId(e.target.value)}>
            <option value="">Select class</option>
            {classes.map((c) => (
              <option key={c._id} value={c._id}>
                {classLabel({ code: c.code || c.name, subclass: c.subclass })}
              </option>
            ))}
          </select>
        </Field>
        {error && (
          <p role="alert" className="rounded-xl bg-red-50 px-3 py-2 text-red-700">
            {error}
          </p>
        )}
        {success && (
          <p role="status" className="rounded-xl bg-emerald-50 px-3 py-2 text-emerald-700">
            {success}
          </p>
        )}
      </div>
    </Modal>
  );
}

// One student's report card, a class's report cards, and the picker of classes: each card with its
// comments, printed through the print host (one A4 page per card).
import { Printer } from 'lucide-react';
import { Button, Modal, printReportCards, ReportCard } from '../../workspace/kit';
import { ReportCardComments } from './ReportCardComments';
import type { CommentForm, ResultGroup, StudentResult } from './rules';

interface CardProps {
  schoolName: string;
  manager: boolean;
  onSaved: (resultId: string, sent: Partial<CommentForm>) => void;
}

export function ReportCardDialog({
  result,
  onClose,
  ...card
}: CardProps & { result: StudentResult; onClose: () => void }) {
  return (
    <Modal
      open
      wide
      title="Report card"
      onClose={onClose}
      footer={
        <Button
          tone="primary"
          icon={<Printer className="h-4 w-4" aria-hidden="true" />}
          onClick={() => printReportCards([result], card.schoolName)}
        >
          Print
        </Button>
      }
    >
      <ReportCard result={result} schoolName={card.schoolName} />
      <ReportCardComments result={result} manager={card.manager} onSaved={card.onSaved} />
    </Modal>
  );
}

export function ClassReportCardsDialog({
  group,
  onClose,
  ...card
}: CardProps & { group: ResultGroup; onClose: () => void }) {
  const n = group.rows.length;
  return (
    <Modal open wide title="Class report cards" onClose={onClose}>
      <div className="mb-4 flex flex-wrap items-center justify-between gap-3">
        <p className="text-sm text-ink">{`${group.classCode} · ${group.session} · ${group.term} · ${n} students`}</p>
        <Button
          tone="primary"
          icon={<Printer className="h-4 w-4" aria-hidden="true" />}
          onClick={() => printReportCards(group.rows, card.schoolName)}
        >
          {`Print all (${n})`}
        </Button>
      </div>
      <div className="space-y-8">
        {group.rows.map((result, i) => (
          <section key={result.resultId ?? i} className="rounded-2xl border border-line p-3">
            <div className="mb-2 flex items-center justify-between">
              <h3 className="font-semibold text-ink-dark">{result.studentInfo?.name ?? ''}</h3>
              <Button
                icon={<Printer className="h-4 w-4" aria-hidden="true" />}
                onClick={() => printReportCards([result], card.schoolName)}
              >
                Print
              </Button>
            </div>
            <ReportCard result={result} schoolName={card.schoolName} />
            {/* Restarts from the result's new values after a save. */}
            <ReportCardComments
              key={`${result.teacherFeedback ?? ''}|${result.headTeacherComment ?? ''}`}
              result={result}
              manager={card.manager}
              onSaved={card.onSaved}
            />
          </section>
        ))}
      </div>
    </Modal>
  );
}

export function ClassPickerDialog({
  groups,
  onPick,
  onClose,
}: {
  groups: readonly ResultGroup[];
  onPick: (group: ResultGroup) => void;
  onClose: () => void;
}) {
  return (
    <Modal open title="Class report cards" onClose={onClose}>
      <p className="mb-3 text-sm text-ink">Pick a class to see and print every student&apos;s report card.</p>
      <ul className="space-y-2">
        {groups.map((g) => (
          <li key={g.key}>
            <button
              type="button"
              className="flex w-full items-center justify-between rounded-xl border border-line px-4 py-3 text-left hover:border-primary hover:bg-page"
              onClick={() => onPick(g)}
            >
              <span>
                <span className="block font-semibold text-ink-dark">{g.classCode || 'Class'}</span>
                <span className="block text-xs text-ink-muted">{`${g.session} · ${g.term}`}</span>
              </span>
              <span className="text-sm text-ink">{`${g.rows.length} cards`}</span>
            </button>
          </li>
        ))}
      </ul>
    </Modal>
  );
}

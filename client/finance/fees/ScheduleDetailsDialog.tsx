// "Fee Schedule Details".
import { Button, formatNaira, Modal } from '../../workspace/kit';
import type { FeeSchedule } from './rules';

export function ScheduleDetailsDialog({ schedule, onClose }: { schedule: FeeSchedule; onClose: () => void }) {
  const rows: [string, string][] = [
    ['Section:', schedule.section],
    ['Session / Term:', `${schedule.session} / ${schedule.term}`],
    ['Amount:', formatNaira(schedule.amount)],
    ['Late Fee:', formatNaira(schedule.lateFees)],
    ['Open Date:', schedule.openDate],
    ['Due Date:', schedule.closeDate],
  ];
  return (
    <Modal open title="Fee Schedule Details" onClose={onClose} footer={<Button onClick={onClose}>Close</Button>}>
      <dl className="grid grid-cols-[9rem_1fr] gap-y-2 text-sm">
        {rows.map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="font-medium text-ink-muted">{label}</dt>
            <dd className="font-semibold text-ink-dark">{value || '—'}</dd>
          </div>
        ))}
      </dl>
    </Modal>
  );
}

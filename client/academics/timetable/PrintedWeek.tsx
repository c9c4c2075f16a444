// The week on paper: one landscape A4 page, a column per school day, no screen chrome.
import { daySlots, periodCountText, SCHOOL_DAYS, slotTimesText, type TimeSlot } from './rules';

export interface PrintedWeekProps {
  className: string;
  /** "First Term, 2025/2026". */
  period: string;
  slots: readonly TimeSlot[];
}

export function PrintedWeek({ className, period, slots }: PrintedWeekProps) {
  return (
    <div data-testid="printed-timetable" style={{ fontFamily: 'Poppins, sans-serif', color: '#303972' }}>
      <h1 style={{ fontSize: '16pt', fontWeight: 700, margin: 0 }}>{`${className} Timetable`}</h1>
      <p style={{ fontSize: '10pt', margin: '2mm 0 4mm' }}>{period}</p>
      <table style={{ width: '100%', borderCollapse: 'collapse', tableLayout: 'fixed', fontSize: '8.5pt' }}>
        <thead>
          <tr>
            {SCHOOL_DAYS.map((day) => (
              <th key={day} style={{ border: '0.3mm solid #c7c9e6', padding: '2mm', textAlign: 'left' }}>
                {day}
                <span style={{ display: 'block', fontWeight: 400 }}>
                  {periodCountText(daySlots(slots, day).length)}
                </span>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          <tr>
            {SCHOOL_DAYS.map((day) => (
              <td key={day} style={{ border: '0.3mm solid #c7c9e6', padding: '1.5mm', verticalAlign: 'top' }}>
                {daySlots(slots, day).map((s, i) => (
                  <div key={s._id ?? i} style={{ padding: '1mm 0', borderBottom: '0.2mm dotted #c7c9e6' }}>
                    <strong style={{ display: 'block' }}>{s.subject.subjectName}</strong>
                    {slotTimesText(s)}
                  </div>
                ))}
              </td>
            ))}
          </tr>
        </tbody>
      </table>
    </div>
  );
}

// One student's termly report card, the same on screen and on paper.
import { classLabel } from './classes';

export interface SubjectLine {
  subject?: unknown;
  subjectName?: unknown;
  firstCA?: unknown;
  secondCA?: unknown;
  thirdCA?: unknown;
  exam?: unknown;
  total?: unknown;
  grade?: unknown;
  [field: string]: unknown;
}

/** A generated termly result, as the server lists it (fields the card uses). */
export interface StudentResult {
  resultId?: string;
  resultReference?: string;
  studentInfo?: { name?: string; registrationNumber?: string };
  classInfo?: { code?: string; subclass?: string; totalStudents?: number };
  session?: { session?: string };
  term?: { term?: string };
  academicInfo?: { average?: number; totalMarks?: number; position?: number; rankingMethod?: string };
  schoolInfo?: {
    schoolName?: string;
    schoolLogo?: string;
    schoolMotto?: string;
    motto?: string;
    schoolAddress?: string;
    schoolPhone?: string;
    schoolEmail?: string;
  };
  subjects?: SubjectLine[];
  teacherFeedback?: string;
  headTeacherComment?: string;
  [field: string]: unknown;
}

/** 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 111th. */
export function ordinal(n: number): string {
  const lastTwo = Math.abs(n) % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return `${n}th`;
  const suffix = ['th', 'st', 'nd', 'rd'][Math.abs(n) % 10] ?? 'th';
  return `${n}${suffix}`;
}

// Values are shown as the server sent them; anything that is not a plain value shows as a dash.
const shown = (value: unknown) =>
  (typeof value === 'string' && value !== '') || typeof value === 'number' || typeof value === 'boolean'
    ? String(value)
    : '—';
const percent = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? `${value.toFixed(1)}%` : '—';

/** The card's rows of label and value. */
export function reportCardFacts(result: StudentResult): Array<[string, string]> {
  const size = result.classInfo?.totalStudents;
  const sizeText = typeof size === 'number' && size > 0 ? String(size) : '—';
  const academic = result.academicInfo ?? {};
  const facts: Array<[string, string]> = [
    ['Student', shown(result.studentInfo?.name)],
    ['Reg. no.', shown(result.studentInfo?.registrationNumber)],
    ['Class', shown(classLabel(result.classInfo))],
    ['Session / term', `${shown(result.session?.session)} · ${shown(result.term?.term)}`],
    ['Class size', sizeText],
  ];
  if (academic.rankingMethod !== 'average' && typeof academic.position === 'number' && academic.position > 0) {
    facts.push(['Position', `${ordinal(academic.position)} of ${sizeText}`]);
  }
  facts.push(['Average', percent(academic.average)], ['Total', shown(academic.totalMarks)]);
  return facts;
}

export function ReportCard({ result, schoolName }: { result: StudentResult; schoolName: string }) {
  const school = result.schoolInfo ?? {};
  const motto = school.schoolMotto || school.motto;
  const contact = [school.schoolAddress, school.schoolPhone, school.schoolEmail].filter(Boolean).join(' · ');
  const lines = Array.isArray(result.subjects) ? result.subjects : [];
  const withThird = lines.some((l) => l.thirdCA !== null && l.thirdCA !== undefined);

  return (
    <article className="report-card mx-auto w-full max-w-[190mm] bg-white p-6 text-[13px] text-ink-dark">
      <header className="flex items-center gap-4 border-b-2 border-primary pb-3">
        {school.schoolLogo && <img src={school.schoolLogo} alt="" className="h-16 w-16 object-contain" />}
        <div className="min-w-0 flex-1 text-center">
          <h2 className="text-xl font-bold text-primary">{schoolName}</h2>
          {motto && <p className="italic">{`“${motto}”`}</p>}
          {contact && <p className="text-xs text-ink">{contact}</p>}
          <p className="mt-1 text-sm font-semibold uppercase tracking-wide">Terminal Academic Report</p>
        </div>
      </header>
      <dl className="mt-3 grid grid-cols-2 gap-x-6 gap-y-1">
        {reportCardFacts(result).map(([label, value]) => (
          <div key={label} className="flex gap-2">
            <dt className="font-semibold">{label}:</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <table className="mt-4 w-full border-collapse text-left">
        <thead>
          <tr className="bg-primary text-white">
            {['Subject', '1st CA', '2nd CA', ...(withThird ? ['3rd CA'] : []), 'Exam', 'Total', 'Grade'].map((h) => (
              <th key={h} className="border border-line px-2 py-1 font-semibold">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {lines.map((line, i) => (
            <tr key={i}>
              <td className="border border-line px-2 py-1">{shown(line.subject ?? line.subjectName)}</td>
              <td className="border border-line px-2 py-1">{shown(line.firstCA)}</td>
              <td className="border border-line px-2 py-1">{shown(line.secondCA)}</td>
              {withThird && <td className="border border-line px-2 py-1">{shown(line.thirdCA)}</td>}
              <td className="border border-line px-2 py-1">{shown(line.exam)}</td>
              <td className="border border-line px-2 py-1">{shown(line.total)}</td>
              <td className="border border-line px-2 py-1">{shown(line.grade)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <section className="mt-4 space-y-2">
        <p>
          <span className="font-semibold">Class teacher&apos;s comment: </span>
          {shown(result.teacherFeedback)}
        </p>
        <p>
          <span className="font-semibold">Head teacher&apos;s comment: </span>
          {shown(result.headTeacherComment)}
        </p>
      </section>
      <footer className="mt-4 flex justify-between border-t border-line pt-2 text-xs text-ink">
        <span>{`Ref: ${shown(result.resultReference)}`}</span>
        <span>Generated by Zenlora</span>
      </footer>
    </article>
  );
}

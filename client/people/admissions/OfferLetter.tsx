// The provisional offer letter: drawn in its dialog and handed as it is to the print host, which
// prints it on one A4 page with the school's logo (it waits for the image). The applicant's texts
// come from a public form and are shown as text only.
import { Printer } from 'lucide-react';
import { authStore } from '../../core/authStore';
import { schoolStore } from '../../core/schoolStore';
import { Button, formatDate, Modal, printDocument } from '../../workspace/kit';
import { letterSchool, letterText, type Applicant } from './rules';

export interface LetterSchool {
  name: string;
  logo: string;
}

export function OfferLetter({ applicant, school, date }: { applicant: Applicant; school: LetterSchool; date: string }) {
  const t = letterText(applicant);
  return (
    <article
      data-testid="offer-letter"
      className="mx-auto flex w-full max-w-2xl break-inside-avoid flex-col gap-4 bg-white p-6 text-sm leading-relaxed text-ink"
    >
      <header className="flex flex-col items-center gap-1 border-b border-line pb-4 text-center">
        {school.logo && <img src={school.logo} alt="School logo" className="h-20 w-20 object-contain" />}
        <h2 className="text-xl font-bold text-primary">{school.name}</h2>
        <p className="text-xs font-semibold uppercase tracking-wide">Office of the Registrar &amp; Admissions Board</p>
      </header>
      <div className="flex justify-between gap-4 text-xs font-semibold">
        <span className="break-all">{t.ref}</span>
        <span>Date: {date}</span>
      </div>
      <p className="break-words font-semibold">{t.greeting}</p>
      <p className="break-words">{t.offer}</p>
      <div className="rounded-xl border border-emerald-200 bg-emerald-50 p-4 text-center">
        <p className="text-xs uppercase tracking-wide text-emerald-800">Offer Status:</p>
        <p className="text-base font-bold text-emerald-800">Provisional Admission Confirmed</p>
      </div>
      <p>{t.instructions}</p>
      <footer className="mt-6 border-t border-line pt-3 text-xs font-semibold">Issued by Registrar Office</footer>
    </article>
  );
}

/** The school as the letter names it: the signed-in user's, else the school context's. */
function currentSchool(): LetterSchool {
  return letterSchool(authStore.getState().user?.school, schoolStore.getState().school);
}

export function OfferLetterDialog({ applicant, onClose }: { applicant: Applicant; onClose: () => void }) {
  const school = currentSchool();
  const date = formatDate(new Date());
  return (
    <Modal
      open
      wide
      title="Provisional Offer Letter"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Close</Button>
          <Button
            tone="primary"
            icon={<Printer className="h-4 w-4" aria-hidden="true" />}
            onClick={() => printDocument(<OfferLetter applicant={applicant} school={school} date={date} />)}
          >
            Print Offer Slip
          </Button>
        </>
      }
    >
      <OfferLetter applicant={applicant} school={school} date={date} />
    </Modal>
  );
}

// The settings screen: the staff member's own profile and, by role, the school's information, exam
// windows, grading and ranking, settlement accounts, and the program's updates. Every record is read
// when the screen opens; a form based on a record can be saved only once that record is in.
import { CheckCircle2, Settings, XCircle } from 'lucide-react';
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { authStore } from '../../core/authStore';
import { updateStore } from '../../core/update';
import { PageFrame, PageHeader } from '../../workspace/kit';
import { BankTab } from './BankTab';
import { ExamSettingsTab } from './ExamSettingsTab';
import { GradingTab } from './GradingTab';
import { useRecord } from './parts';
import { ProfileTab } from './ProfileTab';
import {
  bankAccountsOf,
  BANNER_MS,
  examSettingsOf,
  profileOf,
  schoolOf,
  schoolSettingsOf,
  tabsFor,
  TEXTS,
  type ExamSetting,
  type TabId,
} from './rules';
import { SchoolInfoTab } from './SchoolInfoTab';
import { READS, type Outcome } from './settings';
import { UpdatesTab } from './UpdatesTab';

interface View {
  tab: TabId;
  banner: (Outcome & { at: number }) | null;
}
type Change = { tab: TabId } | { banner: Outcome | null };
const reduce = (s: View, c: Change): View =>
  'tab' in c ? { ...s, tab: c.tab } : { ...s, banner: c.banner ? { ...c.banner, at: Date.now() } : null };

export function SettingsScreen() {
  const user = authStore((s) => s.user);
  const tabs = tabsFor(user);
  const [view, dispatch] = useReducer(reduce, { tab: 'profile', banner: null });
  const updateAvailable = updateStore((s) => s.status === 'available');

  const profile = useRecord(READS.profile, profileOf);
  const school = useRecord(READS.school, schoolOf);
  const examsRead = useRecord(READS.exams, examSettingsOf);
  const settings = useRecord(READS.settings, schoolSettingsOf);
  const banks = useRecord(READS.banks, bankAccountsOf);
  // A switch's answer brings the list as the server holds it; it stands until the next read.
  const [examsShown, setExamsShown] = useState<{ after: unknown; list: ExamSetting[] } | null>(null);
  const exams = {
    ...examsRead,
    value: examsShown && examsShown.after === examsRead.value ? examsShown.list : examsRead.value,
    replace: (list: ExamSetting[]) => setExamsShown({ after: examsRead.value, list }),
  };

  const report = useCallback((o: Outcome) => dispatch({ banner: o }), []);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    clearTimeout(timer.current);
    if (view.banner) timer.current = setTimeout(() => dispatch({ banner: null }), BANNER_MS);
    return () => clearTimeout(timer.current);
  }, [view.banner]);

  const tab = tabs.some((t) => t.id === view.tab) ? view.tab : 'profile';
  const banner = view.banner;

  return (
    <div data-testid="settings-screen">
      <PageFrame>
        <PageHeader icon={Settings} title={TEXTS.title} />
        <div
          role="tablist"
          aria-label="Settings sections"
          className="flex flex-wrap gap-2 rounded-2xl border border-line bg-white p-2 shadow-sm"
        >
          {tabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              id={`settings-tab-${t.id}`}
              aria-selected={tab === t.id}
              aria-controls="settings-panel"
              className={`relative rounded-xl px-4 py-2 text-sm font-semibold transition-colors ${
                tab === t.id ? 'bg-primary text-white' : 'text-ink hover:bg-page'
              }`}
              onClick={() => dispatch({ tab: t.id })}
            >
              {t.label}
              {t.id === 'updates' && updateAvailable && (
                <span
                  className="absolute right-1 top-1 h-2 w-2 rounded-full bg-amber-500"
                  aria-label="Update available"
                />
              )}
            </button>
          ))}
        </div>
        {banner && (
          <div
            role={banner.ok ? 'status' : 'alert'}
            className={`flex items-start gap-2 rounded-xl border px-4 py-3 text-sm ${
              banner.ok ? 'border-emerald-200 bg-emerald-50 text-emerald-800' : 'border-red-200 bg-red-50 text-red-700'
            }`}
          >
            {banner.ok ? (
              <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
            ) : (
              <XCircle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
            )}
            <span>{banner.message}</span>
          </div>
        )}
        <div id="settings-panel" role="tabpanel" aria-labelledby={`settings-tab-${tab}`}>
          {tab === 'profile' && <ProfileTab profile={profile} report={report} />}
          {tab === 'school-info' && <SchoolInfoTab school={school} report={report} />}
          {tab === 'exam-settings' && <ExamSettingsTab exams={exams} report={report} />}
          {tab === 'school-settings' && <GradingTab settings={settings} report={report} />}
          {tab === 'bank-details' && <BankTab accounts={banks} report={report} />}
          {tab === 'updates' && <UpdatesTab />}
        </div>
      </PageFrame>
    </div>
  );
}

// The period picker every screen that works on a term uses: a session, then that session's terms.
//
//   const period = usePeriodChoice();
//   <PeriodPicker {...period.picker} />
//   ... period.choice.sessionId, period.choice.termId (empty until chosen or found)
import { useState } from 'react';
import { schoolStore } from '../../core/schoolStore';
import { Field, inputClass } from './forms';
import { useWholeList } from './lists';
import {
  chooseSession,
  currentPeriodChoice,
  pickSessionList,
  pickTermList,
  SESSIONS_READ,
  termLabel,
  termsOfSession,
  TERMS_READ,
  type PeriodChoice,
  type SessionRecord,
  type TermRecord,
} from './period';

export interface PeriodPickerProps {
  sessions: readonly SessionRecord[];
  terms: readonly TermRecord[];
  value: PeriodChoice;
  onChange: (choice: PeriodChoice) => void;
  disabled?: boolean;
  /** Labels of the two choices. */
  sessionLabel?: string;
  termLabel?: string;
  /** First, empty option of each choice. */
  sessionPlaceholder?: string;
  termPlaceholder?: string;
  className?: string;
}

export function PeriodPicker({
  sessions,
  terms,
  value,
  onChange,
  disabled = false,
  sessionLabel = 'Session',
  termLabel: termTitle = 'Term',
  sessionPlaceholder = 'Select session',
  termPlaceholder = 'Select term',
  className = '',
}: PeriodPickerProps) {
  const session = sessions.find((s) => s._id === value.sessionId);
  const own = termsOfSession(terms, session);
  return (
    <div className={`grid grid-cols-1 gap-3 sm:grid-cols-2 ${className}`}>
      <Field label={sessionLabel}>
        <select
          className={inputClass}
          value={value.sessionId}
          disabled={disabled}
          onChange={(e) => onChange(chooseSession(value, e.target.value, sessions, terms))}
        >
          <option value="">{sessionPlaceholder}</option>
          {sessions.map((s) => (
            <option key={s._id} value={s._id}>
              {s.session ?? s._id}
            </option>
          ))}
        </select>
      </Field>
      <Field label={termTitle}>
        <select
          className={inputClass}
          value={own.some((t) => t._id === value.termId) ? value.termId : ''}
          disabled={disabled || !session}
          onChange={(e) => onChange({ sessionId: value.sessionId, termId: e.target.value })}
        >
          <option value="">{termPlaceholder}</option>
          {own.map((t) => (
            <option key={t._id} value={t._id}>
              {termLabel(t, session)}
            </option>
          ))}
        </select>
      </Field>
    </div>
  );
}

export interface PeriodChoiceState {
  choice: PeriodChoice;
  setChoice: (choice: PeriodChoice) => void;
  sessions: SessionRecord[];
  terms: TermRecord[];
  loading: boolean;
  /** The chosen records, when the lists hold them. */
  session: SessionRecord | undefined;
  term: TermRecord | undefined;
  /** Spread onto <PeriodPicker>. */
  picker: PeriodPickerProps;
}

/**
 * Loads the sessions and terms and holds a choice, the school's current period until the user
 * picks another (also when the lists arrive after the screen is shown).
 */
export function usePeriodChoice(): PeriodChoiceState {
  const sessionsList = useWholeList(SESSIONS_READ.url, SESSIONS_READ.params, pickSessionList);
  const termsList = useWholeList(TERMS_READ.url, TERMS_READ.params, pickTermList);
  const currentSession = schoolStore((s) => s.currentSession);
  const currentTerm = schoolStore((s) => s.currentTerm);
  const [picked, setPicked] = useState<PeriodChoice | null>(null);
  const sessions = sessionsList.items;
  const terms = termsList.items;
  const choice = picked ?? currentPeriodChoice(sessions, terms, { session: currentSession, term: currentTerm });
  const session = sessions.find((s) => s._id === choice.sessionId);
  const term = terms.find((t) => t._id === choice.termId);
  return {
    choice,
    setChoice: setPicked,
    sessions,
    terms,
    loading: sessionsList.loading || termsList.loading,
    session,
    term,
    picker: { sessions, terms, value: choice, onChange: setPicked },
  };
}

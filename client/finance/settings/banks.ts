// The banks a school's fees may settle to, with the codes the settlement needs, from the ng-banks
// package (the list the Central Bank recognises). Names are shown in title case; the code is the
// package's, never typed by hand.
import ngBanks from 'ng-banks';

export interface BankChoice {
  name: string;
  code: string;
}

// Kept in capitals: abbreviations and initials.
const UPPER = new Set([
  'MFB',
  'IBTC',
  'FSDH',
  'TCF',
  'VFD',
  'UBA',
  'PLC',
  'CEMCS',
  'ALAT',
  'FCMB',
  'LBIC',
  'KADPOLY',
  'UNICAL',
]);
const LOWER = new Set(['OF', 'AND', 'FOR', 'BY']);

export function bankTitle(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .map((word, i) => {
      const bare = word.replace(/[^A-Za-z]/g, '').toUpperCase();
      if (UPPER.has(bare)) return word.toUpperCase();
      if (i > 0 && LOWER.has(bare)) return word.toLowerCase();
      return word.toLowerCase().replace(/(^|[(\-/])([a-z])/g, (_m, p: string, c: string) => p + c.toUpperCase());
    })
    .join(' ');
}

export const BANKS: readonly BankChoice[] = Object.freeze(
  (ngBanks.getBanks() ?? [])
    .filter((b): b is typeof b & { code: string } => typeof b.code === 'string' && b.code.trim() !== '')
    .map((b) => Object.freeze({ name: bankTitle(b.name), code: b.code.trim() }))
    .sort((a, b) => a.name.localeCompare(b.name)),
);

/** The bank a school starts with: First Bank of Nigeria, code 011. */
export const DEFAULT_BANK_CODE = '011';

export const bankByCode = (code: string): BankChoice | undefined => BANKS.find((b) => b.code === code);

// Whole naira. Two styles exist by screen: the currency format (dashboard, fees, receipts) and
// the sign-and-number style (expenses, inventory, admissions). Neither ever shows kobo: amounts are
// whole naira, and a figure made from fractions (a part-unit of stock times its cost) is rounded once.

const toAmount = (amount: unknown): number => {
  const n = typeof amount === 'number' ? amount : Number(amount);
  return Number.isFinite(n) ? n : 0;
};

const NAIRA = new Intl.NumberFormat('en-NG', {
  style: 'currency',
  currency: 'NGN',
  maximumFractionDigits: 0,
  minimumFractionDigits: 0,
});

/** en-NG currency without decimals: "₦1,500,000". An absent or unreadable amount shows as zero naira. */
export function formatNaira(amount: unknown): string {
  return NAIRA.format(toAmount(amount));
}

/** "₦" followed by the whole number with the web view's default digit grouping. */
export function nairaSign(amount: unknown): string {
  return `₦${Math.round(toAmount(amount)).toLocaleString()}`;
}

/** Counts of students and staff, grouped in the user's locale. */
export function formatCount(value: unknown): string {
  return toAmount(value).toLocaleString();
}

/**
 * The sum of `amountOf` over a whole list, unreadable amounts counting as 0, rounded once at the
 * end (rounding each term would drift a total of many part-unit values).
 */
export function sumNaira<T>(items: readonly T[], amountOf: (item: T) => unknown): number {
  let total = 0;
  for (const item of items) total += toAmount(amountOf(item));
  return Math.round(total);
}

export type AmountCheck = { ok: true; value: number } | { ok: false; message: string };

const LARGEST_AMOUNT = 1e12;

/**
 * A whole-naira amount typed into a form: digit grouping and a leading "₦" are allowed; empty text,
 * unreadable text, fractions, amounts below `min` and absurd ones are refused with a message that
 * names the field. `optional` makes empty text count as 0.
 */
export function parseNaira(text: string, field: string, options: { min: 0 | 1; optional?: boolean }): AmountCheck {
  const plain = text.trim().replace(/^₦\s*/, '').replace(/[,\s]/g, '');
  if (plain === '') {
    return options.optional ? { ok: true, value: 0 } : { ok: false, message: `Enter the ${field.toLowerCase()}.` };
  }
  if (!/^[-+]?(\d+\.?\d*|\.\d+)$/.test(plain)) return { ok: false, message: `${field} must be a number.` };
  const value = Number(plain);
  if (value < 0) return { ok: false, message: `${field} cannot be negative.` };
  if (!Number.isInteger(value)) return { ok: false, message: `${field} must be in whole naira, without kobo.` };
  if (value < options.min) return { ok: false, message: `${field} must be at least ₦${options.min}.` };
  if (value > LARGEST_AMOUNT) return { ok: false, message: `${field} is too large.` };
  return { ok: true, value };
}

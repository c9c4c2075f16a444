// Whole naira. Two styles exist by screen: the currency format (dashboard, fees, receipts) and
// the sign-and-number style (expenses, inventory, admissions).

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

/** "₦" followed by the number with the web view's default digit grouping. */
export function nairaSign(amount: unknown): string {
  return `₦${toAmount(amount).toLocaleString()}`;
}

/** Counts of students and staff, grouped in the user's locale. */
export function formatCount(value: unknown): string {
  return toAmount(value).toLocaleString();
}

// Class labels and the class list as the server groups it.

export interface ClassRecord {
  _id: string;
  code?: string;
  subclass?: string;
  section?: unknown;
  [field: string]: unknown;
}

/** The class `code` and its arm `subclass` joined by one blank ("JSS1 A"); the code alone without an arm. */
export function classLabel(cls: { code?: unknown; subclass?: unknown } | null | undefined): string {
  const code = typeof cls?.code === 'string' ? cls.code.trim() : '';
  const arm = typeof cls?.subclass === 'string' ? cls.subclass.trim() : '';
  return arm ? `${code} ${arm}`.trim() : code;
}

/** GET /class answers a list of groups, each holding `classes`: all groups' classes, in order. */
export function flattenClassGroups(body: unknown): ClassRecord[] {
  const groups = (body as { data?: unknown } | null | undefined)?.data;
  if (!Array.isArray(groups)) return [];
  const out: ClassRecord[] = [];
  for (const group of groups) {
    const classes = (group as { classes?: unknown } | null)?.classes;
    if (Array.isArray(classes))
      for (const cls of classes) if (cls && typeof cls === 'object') out.push(cls as ClassRecord);
  }
  return out;
}

/** Texts compared for class matching: lower case, every blank removed ("jss 1a" ~ "JSS1 A"). */
export const classMatchKey = (text: unknown) =>
  (typeof text === 'string' || typeof text === 'number' ? String(text) : '').toLowerCase().replace(/\s+/g, '');

/** The first class whose label matches the text, else the first whose code does. */
export function findClassByText<C extends { code?: unknown; subclass?: unknown }>(
  classes: readonly C[],
  text: unknown,
): C | undefined {
  const key = classMatchKey(text);
  if (!key) return undefined;
  return (
    classes.find((c) => classMatchKey(classLabel(c)) === key) ?? classes.find((c) => classMatchKey(c.code) === key)
  );
}

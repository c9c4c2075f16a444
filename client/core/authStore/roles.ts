// The role keys the client knows, and the groups of them that recur across the screens.
export const ROLE_KEYS = [
  'director',
  'principal',
  'head-master',
  'head-mistress',
  'admin-officer',
  'exam-officer',
  'finance-officer',
  'teacher',
  'non-academic',
  'librarian',
  'counselor',
  'proprietor',
  'chairman',
] as const;
export type RoleKey = (typeof ROLE_KEYS)[number];

export const headRoles: readonly RoleKey[] = ['director', 'principal', 'head-master', 'head-mistress'];
export const managementRoles: readonly RoleKey[] = [...headRoles, 'admin-officer'];

// Role sets that gate the sidebar (role keys compared in lower case).
import type { StaffMember } from '../../core/authStore';

export const headRoles = ['director', 'principal', 'head-master', 'head-mistress'] as const;
export const managementRoles = [...headRoles, 'admin-officer'] as const;

/** The user's own role and the roles delegated to them, in lower case. */
export function rolesOf(user: Pick<StaffMember, 'staffType' | 'permissions'> | null | undefined): Set<string> {
  const roles = new Set<string>();
  if (typeof user?.staffType === 'string') roles.add(user.staffType.toLowerCase());
  if (Array.isArray(user?.permissions))
    for (const p of user.permissions) if (typeof p === 'string') roles.add(p.toLowerCase());
  return roles;
}

/** Whether an item gated by `roles` (absent: everyone) is shown to the user. A universal director sees all. */
export function canSee(
  user: Pick<StaffMember, 'staffType' | 'permissions' | 'isUniversalDirector'> | null | undefined,
  roles?: readonly string[],
): boolean {
  if (!roles) return true;
  if (user?.isUniversalDirector === true) return true;
  const mine = rolesOf(user);
  return roles.some((r) => mine.has(r));
}

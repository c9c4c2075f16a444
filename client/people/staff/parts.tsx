// Small pieces the staff cards and the profile share.
import { staffInitials, type StaffRecord } from './rules';

export function StaffInitials({ member, large = false }: { member: StaffRecord; large?: boolean }) {
  return (
    <span
      aria-hidden="true"
      className={`flex shrink-0 items-center justify-center rounded-full bg-secondary/10 font-bold text-secondary ${
        large ? 'h-16 w-16 text-xl' : 'h-11 w-11 text-sm'
      }`}
    >
      {staffInitials(member)}
    </span>
  );
}

/** The account's status, green when active and red otherwise. */
export function AccountStatus({ status }: { status: string | undefined }) {
  const active = (status ?? '').toLowerCase() === 'active';
  return (
    <span
      className={`rounded-full px-2.5 py-0.5 text-xs font-semibold capitalize ${
        active ? 'bg-emerald-50 text-emerald-700' : 'bg-red-50 text-red-700'
      }`}
    >
      {status || 'unknown'}
    </span>
  );
}

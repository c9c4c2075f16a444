import { LogOut, Settings } from 'lucide-react';
import { useId, useState } from 'react';
import { authStore } from '../../core/authStore';
import { desktopStore } from '../desktopStore';
import { personInitials } from '../kit';
import { confirmSignOut } from '../signin/confirmSignOut';

/** The user's sign-out: asks first when writes made offline still wait. */
function signOut() {
  void confirmSignOut().catch((err: unknown) => console.error('[authStore] Sign-out failed:', err));
}

/** The round badge with the user's initials and the menu it toggles. */
export function AccountMenu() {
  const user = authStore((s) => s.user);
  const openTab = desktopStore((s) => s.openTab);
  const [open, setOpen] = useState(false);
  const menuId = useId();
  const name = typeof user?.name === 'string' ? user.name : '';
  // First and last name's initials (Esther Garba: EG); a name alone gives its first two words'.
  const words = name.trim().split(/\s+/).filter(Boolean);
  const badge =
    personInitials(user) ||
    (words.length > 1 ? `${words[0][0]}${words[words.length - 1][0]}` : (name || 'Zenlora').slice(0, 2)).toUpperCase();

  return (
    <div className="relative">
      <button
        type="button"
        aria-label={`${badge}, account menu of ${name || 'Staff Member'}`}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        className="flex h-9 w-9 items-center justify-center rounded-full bg-secondary text-xs font-bold text-white hover:bg-secondary/90"
        onClick={() => setOpen((o) => !o)}
      >
        {badge}
      </button>
      {open && (
        <div
          id={menuId}
          role="menu"
          aria-label="Account"
          className="absolute right-0 top-11 z-40 w-64 rounded-2xl border border-line bg-white p-2 shadow-xl"
        >
          <div className="border-b border-line px-3 pb-3 pt-2">
            <p className="truncate text-sm font-semibold text-ink-dark">{name || 'Staff Member'}</p>
            <p className="truncate text-xs text-ink-muted">{typeof user?.email === 'string' ? user.email : ''}</p>
            <span className="mt-2 inline-block rounded-full bg-secondary/10 px-2 py-0.5 text-[11px] font-semibold text-secondary">
              {user?.staffType || 'Staff'}
            </span>
          </div>
          <button
            type="button"
            role="menuitem"
            className="mt-1 flex w-full items-center gap-2 rounded-xl px-3 py-2 text-left text-sm text-ink hover:bg-page"
            onClick={() => {
              setOpen(false);
              openTab('settings');
            }}
          >
            <Settings className="h-4 w-4" aria-hidden="true" />
            School Settings
          </button>
          <button
            type="button"
            role="menuitem"
            className="flex w-full items-center gap-2 rounded-xl px-3 py-2 text-left text-sm text-red-600 hover:bg-red-50"
            onClick={() => {
              setOpen(false);
              signOut();
            }}
          >
            <LogOut className="h-4 w-4" aria-hidden="true" />
            Sign Out
          </button>
        </div>
      )}
    </div>
  );
}

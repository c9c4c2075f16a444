import { LogOut } from 'lucide-react';
import { authStore } from '../../core/authStore';
import { logos } from '../brand';
import { confirmSignOut } from '../signin/confirmSignOut';

// Signed-in face. Header, sidebar, tabs and status footer arrive with the workspace work;
// this frame keeps their proportions so the window already looks like itself.
export function WorkspaceLayout() {
  const name = authStore((s) => s.user?.name);
  return (
    <div data-testid="workspace-layout" className="flex h-full w-full flex-col bg-page">
      <header className="flex h-14 shrink-0 items-center justify-end border-b border-line bg-white px-5">
        <button
          type="button"
          className="flex items-center gap-2 rounded-xl px-3 py-1.5 text-sm font-semibold text-ink hover:bg-page"
          onClick={() => void confirmSignOut()}
        >
          <LogOut className="h-4 w-4" aria-hidden="true" />
          Sign out
        </button>
      </header>
      <div className="flex min-h-0 flex-1">
        <aside className="flex w-60 shrink-0 flex-col justify-between bg-primary p-5">
          <img src={logos.dark} alt="Zenlora" className="h-9 w-auto self-start" draggable={false} />
          <p className="text-xs font-medium text-white/70">Zenlora Desktop</p>
        </aside>
        <main className="flex flex-1 items-center justify-center overflow-auto p-8">
          <p className="text-lg font-semibold text-ink">{name ? `Welcome, ${name}` : 'Welcome'}</p>
        </main>
      </div>
      <footer className="h-[30px] shrink-0 border-t border-line bg-white" />
    </div>
  );
}

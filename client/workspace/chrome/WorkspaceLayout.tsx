import { PrintHost, SignInDetailsHost } from '../kit';
import { CommandPalette } from './CommandPalette';
import { ScreenRouter } from './ScreenRouter';
import { Sidebar } from './Sidebar';
import { StatusFooter } from './StatusFooter';
import { TabBar } from './TabBar';
import { WorkspaceHeader } from './WorkspaceHeader';

// The signed-in face: header, sidebar, tabs over the one scrolling screen area, status footer;
// the palette, the print host and the waiting sign-in details on top.
export function WorkspaceLayout() {
  return (
    <div data-testid="workspace-layout" className="flex h-full w-full flex-col bg-page">
      <WorkspaceHeader />
      <div className="flex min-h-0 flex-1">
        <Sidebar />
        <div className="flex min-w-0 flex-1 flex-col">
          <TabBar />
          <main data-testid="screen-area" className="min-h-0 flex-1 overflow-y-auto">
            <div role="tabpanel" aria-label="Screen">
              <ScreenRouter />
            </div>
          </main>
        </div>
      </div>
      <StatusFooter />
      <CommandPalette />
      <PrintHost />
      <SignInDetailsHost />
    </div>
  );
}

// The register's dialogs share one write: the kit's form write, with the notice made from the
// write's own success text ("Item added." or "… on this computer …").
import { useFormWrite } from '../../workspace/kit';
import type { ItemWrite } from './register';
import { noticeOf } from './rules';

export interface SavedItem {
  queued: boolean;
  notice: string;
}

export function useItemWrite(onSaved: (saved: SavedItem) => void) {
  const { busy, error, run } = useFormWrite();
  const runItem = (write: () => Promise<ItemWrite>) => {
    let success = '';
    void run(
      async () => {
        const w = await write();
        success = w.success;
        return w.result;
      },
      (result) => {
        // Queued: the queue's own notice (saved here, or held as a clash with a colleague's change).
        if (result.outcome === 'queued') onSaved({ queued: true, notice: result.notice });
        else onSaved({ queued: false, notice: noticeOf(success, false) });
      },
    );
  };
  return { busy, error, run: runItem };
}

import { create } from 'zustand';
import { isInsideHost, loadProcess, loadUpdate } from '../native';
import type { UpdateRecord } from '../native/update';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'not-available' | 'downloading' | 'downloaded' | 'error';

export interface UpdateInfo {
  version: string;
  body: string;
  date: string;
}

export interface UpdateState {
  status: UpdateStatus;
  updateInfo: UpdateInfo | null;
  /** The handle the update service gave for the release found by the last check. */
  updateRef: UpdateRecord | null;
  downloadProgress: number;
  downloadedBytes: number;
  totalBytes: number;
  errorMessage: string | null;
  isModalOpen: boolean;
  lastCheckedAt: Date | null;

  /** True when an update is available; never rejects. A silent check never opens the dialog. */
  checkForUpdates: (silent?: boolean) => Promise<boolean>;
  /** Downloads, installs and restarts; never rejects (failures land in status and errorMessage). */
  startUpdate: () => Promise<void>;
  setModalOpen: (open: boolean) => void;
}

const LOG = '[Zenlora Updater]';

function messageOf(err: unknown, fallback: string): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error && err.message) return err.message;
  return fallback;
}

export const updateStore = create<UpdateState>()((set, get) => ({
  status: 'idle',
  updateInfo: null,
  updateRef: null,
  downloadProgress: 0,
  downloadedBytes: 0,
  totalBytes: 0,
  errorMessage: null,
  isModalOpen: false,
  lastCheckedAt: null,

  checkForUpdates: async (silent = false) => {
    if (typeof navigator !== 'undefined' && navigator.onLine === false) {
      if (!silent) {
        set({ status: 'error', errorMessage: 'No internet connection. Please check your network connectivity.' });
      }
      return false;
    }

    set({ status: 'checking', errorMessage: null });

    if (!isInsideHost()) {
      console.info(`${LOG} Not running inside the desktop host; update checks are skipped.`);
      set({ status: 'not-available', lastCheckedAt: new Date() });
      return false;
    }

    try {
      const binding = await loadUpdate();
      const update = await binding.check();
      if (!update) {
        set({
          status: 'not-available',
          updateInfo: null,
          updateRef: null,
          lastCheckedAt: new Date(),
          errorMessage: null,
        });
        return false;
      }
      set({
        status: 'available',
        updateInfo: {
          version: update.version,
          body:
            update.body ||
            `Zenlora Desktop v${update.version} is now available with new features and stability improvements.`,
          date: update.date || new Date().toLocaleDateString(),
        },
        updateRef: update,
        lastCheckedAt: new Date(),
        errorMessage: null,
        isModalOpen: !silent,
      });
      return true;
    } catch (err) {
      console.warn(`${LOG} Check error:`, err);
      set({
        status: 'error',
        errorMessage: messageOf(err, 'Could not connect to update servers.'),
        lastCheckedAt: new Date(),
      });
      return false;
    }
  },

  startUpdate: async () => {
    const ref = get().updateRef;
    if (!ref) {
      set({ status: 'error', errorMessage: 'No update package handle available.' });
      return;
    }
    set({
      status: 'downloading',
      downloadProgress: 0,
      downloadedBytes: 0,
      totalBytes: 0,
      errorMessage: null,
      isModalOpen: true,
    });

    // Download progress (Started / Progress / Finished) arrives once the update binding
    // carries the service's event channel; until then the bar stays at 0 until installed.
    try {
      const updateBinding = await loadUpdate();
      await updateBinding.downloadAndInstall(ref.rid);
      set({ status: 'downloaded', downloadProgress: 100 });
      const processBinding = await loadProcess();
      await processBinding.restart();
    } catch (err) {
      console.error(`${LOG} Installation failed:`, err);
      set({ status: 'error', errorMessage: messageOf(err, 'Failed to install update package.') });
    }
  },

  setModalOpen: (open) => set({ isModalOpen: open }),
}));

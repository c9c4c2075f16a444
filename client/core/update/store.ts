import { create } from 'zustand';
import { isInsideHost, loadProcess, loadUpdate } from '../native';
import type { DownloadEvent, UpdateRecord } from '../native/update';

// `verifying`: the package is all in and the host is checking its signature and installing it;
// only its answer makes the update `downloaded` (verified and installed).
export type UpdateStatus =
  'idle' | 'checking' | 'available' | 'not-available' | 'downloading' | 'verifying' | 'downloaded' | 'error';

/** An install is under way: nothing may start another, nor check, nor close the dialog. */
export const isInstalling = (status: UpdateStatus) => status === 'downloading' || status === 'verifying';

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

  /** True when an update is available; never rejects. A silent check never opens the dialog; a
   *  check by hand opens it at once and shows its outcome there, "up to date" and failures too. */
  checkForUpdates: (silent?: boolean) => Promise<boolean>;
  /** Downloads, installs and restarts; never rejects (failures land in status and errorMessage). */
  startUpdate: () => Promise<void>;
  setModalOpen: (open: boolean) => void;
}

const LOG = '[Zenlora Updater]';

/** Whole percent of the received share, rounded half up, never over 100 (0 while the size is unknown). */
export function progressPercent(received: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(100, Math.round((received / total) * 100));
}

/** The manifest's RFC 3339 time as a day/month/year date; today when there is none. */
function releaseDate(text: string | undefined): string {
  if (!text) return new Date().toLocaleDateString('en-NG');
  // Only RFC 3339 texts are read as times; engines guess wildly at anything else.
  const when = /^\d{4}-\d{2}-\d{2}([T ]|$)/.test(text) ? new Date(text) : null;
  return when && !Number.isNaN(when.getTime()) ? when.toLocaleDateString('en-NG') : text;
}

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
    if (isInstalling(get().status)) return false;
    if (typeof navigator !== 'undefined' && navigator.onLine === false) {
      if (!silent) {
        set({
          status: 'error',
          errorMessage: 'No internet connection. Please check your network connectivity.',
          isModalOpen: true,
        });
      }
      return false;
    }

    set(
      silent
        ? { status: 'checking', errorMessage: null }
        : { status: 'checking', errorMessage: null, isModalOpen: true },
    );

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
          date: releaseDate(update.date),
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
    // A second press while one runs is ignored; once installed, only the restart is left to do.
    if (isInstalling(get().status)) return;
    if (get().status === 'downloaded') {
      try {
        await (await loadProcess()).restart();
      } catch (err) {
        console.error(`${LOG} Installation failed:`, err);
        set({ status: 'error', errorMessage: messageOf(err, 'Failed to install update package.') });
      }
      return;
    }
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

    let received = 0;
    const onEvent = (e: DownloadEvent) => {
      switch (e.event) {
        case 'Started':
          set({ totalBytes: e.data.contentLength ?? 0, status: 'downloading' });
          break;
        case 'Progress':
          received += e.data.chunkLength ?? 0;
          set({ downloadedBytes: received, downloadProgress: progressPercent(received, get().totalBytes) });
          break;
        case 'Finished':
          // Downloaded, not yet verified: the host answers once the signature checks out.
          set({ status: 'verifying', downloadProgress: 100 });
          break;
      }
    };
    try {
      const updateBinding = await loadUpdate();
      await updateBinding.downloadAndInstall(ref.rid, onEvent);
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

// Update service binding (on-demand module).
import { invoke } from './bridge';

export interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: unknown;
}

/** What the service sends, in order, while a package downloads. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength?: number } }
  | { event: 'Finished'; data?: undefined };

interface ChannelBatch {
  events: DownloadEvent[];
  closed: boolean;
}

/** Resolves with the update record, or null when no newer release exists. */
export const check = () => invoke<UpdateRecord | null>('update_check');

/**
 * Downloads, verifies and installs the update behind the handle, handing every download event to
 * `onEvent` before it resolves. The events travel over a channel the host closes when it is done.
 */
export async function downloadAndInstall(rid: number, onEvent: (event: DownloadEvent) => void = () => {}) {
  const channel = await invoke<number>('channel_new');
  const listen = async () => {
    for (;;) {
      const batch = await invoke<ChannelBatch>('channel_next', { rid: channel });
      for (const event of batch.events) onEvent(event);
      if (batch.closed) return;
    }
  };
  const listening = listen();
  try {
    await invoke<null>('update_download_and_install', { rid, channel });
  } catch (err) {
    // The host may have refused before it ever used the channel: closing it ends the listener.
    await close(channel).catch(() => undefined);
    await listening.catch(() => undefined);
    throw err;
  }
  // The host closes the channel before it answers, so the listener ends with every event in;
  // a broken channel only loses progress, never the outcome.
  await listening.catch(() => undefined);
  await close(channel).catch(() => undefined);
}

export const close = (rid: number) => invoke<null>('resource_close', { rid });

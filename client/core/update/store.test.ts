import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { inTimeZone } from '../../test/clock';
import { updateStore } from './store';

const initial = updateStore.getState();
const invoke = vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>();

function insideHost() {
  window.__ZENLORA_BRIDGE__ = { invoke };
}

beforeEach(() => {
  updateStore.setState(initial, true);
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  delete window.__ZENLORA_BRIDGE__;
  invoke.mockReset();
});

describe('checkForUpdates', () => {
  it.each([
    { silent: true, status: 'idle', errorMessage: null },
    { silent: false, status: 'error', errorMessage: 'No internet connection. Please check your network connectivity.' },
  ])('without a network (silent $silent) leaves status $status', async ({ silent, status, errorMessage }) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    insideHost();
    await expect(updateStore.getState().checkForUpdates(silent)).resolves.toBe(false);
    expect(updateStore.getState()).toMatchObject({ status, errorMessage });
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    { outcome: 'up to date', answer: async () => null, status: 'not-available', errorMessage: null },
    {
      outcome: 'a failure',
      answer: async () => {
        throw new Error('The release manifest could not be read.');
      },
      status: 'error',
      errorMessage: 'The release manifest could not be read.',
    },
  ])('a check by hand opens the dialog at once and shows $outcome there', async ({ answer, status, errorMessage }) => {
    insideHost();
    invoke.mockImplementation(answer);
    const running = updateStore.getState().checkForUpdates(false);
    expect(updateStore.getState()).toMatchObject({ status: 'checking', isModalOpen: true });
    await running;
    expect(updateStore.getState()).toMatchObject({ status, errorMessage, isModalOpen: true });
  });

  it('outside the desktop host finds nothing without asking anyone', async () => {
    await expect(updateStore.getState().checkForUpdates(true)).resolves.toBe(false);
    expect(updateStore.getState().status).toBe('not-available');
    expect(updateStore.getState().lastCheckedAt).toBeInstanceOf(Date);
  });

  it('inside the host asks the update service and records no update', async () => {
    insideHost();
    invoke.mockResolvedValue(null);
    updateStore.setState({ errorMessage: 'old failure' });
    await expect(updateStore.getState().checkForUpdates(true)).resolves.toBe(false);
    expect(invoke).toHaveBeenCalledWith('update_check', {});
    expect(updateStore.getState()).toMatchObject({ status: 'not-available', updateRef: null, errorMessage: null });
  });

  it.each([
    { silent: true, isModalOpen: false },
    { silent: false, isModalOpen: true },
  ])(
    'a found release without notes or date is described by its version (silent $silent)',
    async ({ silent, isModalOpen }) => {
      // Today's date, fixed so that a run across midnight cannot see two days.
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date(2026, 11, 21, 12, 0));
      onTestFinished(() => void vi.useRealTimers());
      insideHost();
      const record = { rid: 7, currentVersion: '1.1.0', version: '1.2.0', rawJson: {} };
      invoke.mockResolvedValue(record);
      await expect(updateStore.getState().checkForUpdates(silent)).resolves.toBe(true);
      const s = updateStore.getState();
      expect(s).toMatchObject({ status: 'available', updateRef: record, isModalOpen });
      expect(s.updateInfo?.body).toBe(
        'Zenlora Desktop v1.2.0 is now available with new features and stability improvements.',
      );
      expect(s.updateInfo?.date).toBe('21/12/2026');
    },
  );

  // The day is the desktop's own: the same time is 4 March in Lagos and already 5 March at UTC+14.
  it.each([
    { date: '2026-03-04T10:00:00Z', zone: 'Africa/Lagos', shown: '04/03/2026' },
    { date: '2026-03-04T10:00:00Z', zone: 'Pacific/Kiritimati', shown: '05/03/2026' },
    { date: '2026-03-04T10:00:00Z', zone: 'Pacific/Pago_Pago', shown: '03/03/2026' },
    { date: '2026-03-04T23:30:00+01:00', zone: 'Africa/Lagos', shown: '04/03/2026' },
    { date: 'spring 2026', zone: 'Africa/Lagos', shown: 'spring 2026' },
  ])('the release date $date shows in $zone as $shown', async ({ date, zone, shown }) => {
    inTimeZone(zone);
    insideHost();
    invoke.mockResolvedValue({ rid: 7, currentVersion: '1.1.0', version: '1.2.0', date, body: 'Notes', rawJson: {} });
    await updateStore.getState().checkForUpdates(false);
    expect(updateStore.getState().updateInfo).toEqual({ version: '1.2.0', body: 'Notes', date: shown });
  });

  it.each([
    { failure: 'manifest unreachable', message: 'manifest unreachable' },
    { failure: new Error('bad signature'), message: 'bad signature' },
    { failure: new Error(''), message: 'Could not connect to update servers.' },
  ])('a failed check, even a silent one, records "$message"', async ({ failure, message }) => {
    insideHost();
    invoke.mockRejectedValue(failure);
    await expect(updateStore.getState().checkForUpdates(true)).resolves.toBe(false);
    expect(updateStore.getState()).toMatchObject({ status: 'error', errorMessage: message });
  });
});

describe('startUpdate', () => {
  const record = { rid: 7, currentVersion: '1.1.0', version: '1.2.0', rawJson: {} };
  const piece = (chunkLength?: number) => ({
    event: 'Progress',
    data: chunkLength === undefined ? {} : { chunkLength },
  });

  /** The host's side: a channel delivering `events` in two batches, then the given outcomes. */
  function fakeUpdateHost(events: unknown[], failAt?: { command: string; error: unknown }) {
    const batches = [events.slice(0, 1), events.slice(1)];
    invoke.mockImplementation(async (command) => {
      if (command === failAt?.command) throw failAt.error;
      switch (command) {
        case 'channel_new':
          return 9;
        case 'channel_next': {
          const next = batches.shift();
          if (!next) throw new Error('unknown channel handle');
          return { events: next, closed: batches.length === 0 };
        }
        default:
          return null;
      }
    });
  }

  function progressSeen() {
    const seen: number[] = [];
    const stop = updateStore.subscribe((s, prev) => {
      if (s.downloadedBytes !== prev.downloadedBytes) seen.push(s.downloadProgress);
    });
    return { seen, stop };
  }

  it('installs with progress, then restarts into the new version', async () => {
    insideHost();
    // 2,000,000 bytes in pieces of 65,536: 3 % after the first, never over 100.
    const pieces = Array.from({ length: 31 }, () => piece(65_536));
    fakeUpdateHost([{ event: 'Started', data: { contentLength: 2_000_000 } }, ...pieces, { event: 'Finished' }]);
    updateStore.setState({ status: 'available', updateRef: record });
    const { seen, stop } = progressSeen();
    await updateStore.getState().startUpdate();
    stop();

    expect(seen[0]).toBe(3);
    expect(Math.max(...seen)).toBe(100); // 31 pieces are 2,031,616 bytes, more than announced
    expect(seen.every((p, i) => i === 0 || p >= seen[i - 1])).toBe(true);
    const commands = invoke.mock.calls.map(([command]) => command);
    expect(commands.filter((c) => c !== 'channel_next')).toEqual([
      'channel_new',
      'update_download_and_install',
      'resource_close',
      'process_restart',
    ]);
    expect(invoke).toHaveBeenCalledWith('update_download_and_install', { rid: 7, channel: 9 });
    expect(updateStore.getState()).toMatchObject({
      status: 'downloaded',
      downloadProgress: 100,
      downloadedBytes: 31 * 65_536,
      totalBytes: 2_000_000,
      isModalOpen: true,
    });
  });

  it('without a content length counts the bytes and keeps the percentage at 0', async () => {
    insideHost();
    // Stopped at the restart, so the download's own state stays to be seen.
    fakeUpdateHost([{ event: 'Started', data: {} }, piece(1000), piece(), piece(500)], {
      command: 'process_restart',
      error: new Error('stop here'),
    });
    updateStore.setState({ status: 'available', updateRef: record });
    const { seen, stop } = progressSeen();
    await updateStore.getState().startUpdate();
    stop();
    expect(seen).toEqual([0, 0]);
    expect(updateStore.getState()).toMatchObject({ totalBytes: 0, downloadedBytes: 1500 });
  });

  it.each([
    {
      step: 'install',
      failAt: 'update_download_and_install',
      error: new Error('signature mismatch'),
      message: 'signature mismatch',
      restarts: false,
    },
    {
      step: 'install',
      failAt: 'update_download_and_install',
      error: new Error(''),
      message: 'Failed to install update package.',
      restarts: false,
    },
    {
      step: 'install',
      failAt: 'update_download_and_install',
      error: 'the folder is not writable',
      message: 'the folder is not writable',
      restarts: false,
    },
    {
      step: 'relaunch',
      failAt: 'process_restart',
      error: new Error('exec failed'),
      message: 'exec failed',
      restarts: true,
    },
  ])('a failed $step ends in error "$message"', async ({ failAt, error, message, restarts }) => {
    insideHost();
    fakeUpdateHost([{ event: 'Started', data: { contentLength: 10 } }], { command: failAt, error });
    updateStore.setState({ status: 'available', updateRef: record });
    await updateStore.getState().startUpdate();
    expect(updateStore.getState()).toMatchObject({ status: 'error', errorMessage: message });
    expect(invoke.mock.calls.some(([command]) => command === 'process_restart')).toBe(restarts);
  });

  it('a refusal before any event still ends the listener, so the dialog shows the error', async () => {
    insideHost();
    // The host answers a channel's listener only once the channel is finished or closed.
    let closeChannel: (batch: unknown) => void = () => {};
    invoke.mockImplementation(async (command) => {
      if (command === 'channel_new') return 9;
      if (command === 'channel_next') return new Promise((r) => (closeChannel = r));
      if (command === 'resource_close') closeChannel({ events: [], closed: true });
      if (command === 'update_download_and_install') throw new Error('unknown update handle');
      return null;
    });
    updateStore.setState({ status: 'available', updateRef: record });
    await updateStore.getState().startUpdate();
    expect(updateStore.getState()).toMatchObject({ status: 'error', errorMessage: 'unknown update handle' });
  });

  it('says verified only once the host has verified and installed; a bad signature never does', async () => {
    insideHost();
    let answer!: (ok: boolean) => void;
    const install = new Promise<boolean>((done) => (answer = done));
    invoke.mockImplementation(async (command) => {
      if (command === 'channel_new') return 9;
      if (command === 'channel_next') return { events: [{ event: 'Finished' }], closed: true };
      if (command === 'update_download_and_install') {
        if (!(await install)) throw new Error('The update package signature does not verify.');
      }
      return null;
    });
    const statuses: string[] = [];
    const stop = updateStore.subscribe((s) => statuses.push(s.status));
    updateStore.setState({ status: 'available', updateRef: record });
    const running = updateStore.getState().startUpdate();
    await vi.waitFor(() => expect(updateStore.getState().status).toBe('verifying'));

    // Pressed again while it runs: ignored, and no check may replace the state meanwhile.
    await updateStore.getState().startUpdate();
    await updateStore.getState().checkForUpdates(false);
    expect(invoke.mock.calls.filter(([c]) => c === 'update_download_and_install')).toHaveLength(1);
    expect(invoke.mock.calls.some(([c]) => c === 'update_check')).toBe(false);

    answer(false);
    await running;
    stop();
    expect(updateStore.getState()).toMatchObject({
      status: 'error',
      errorMessage: 'The update package signature does not verify.',
    });
    expect(statuses).not.toContain('downloaded');
  });

  it('once installed, Relaunch & Apply only restarts', async () => {
    insideHost();
    invoke.mockResolvedValue(null);
    updateStore.setState({ status: 'downloaded', updateRef: record });
    await updateStore.getState().startUpdate();
    expect(invoke.mock.calls.map(([c]) => c)).toEqual(['process_restart']);
  });

  it('refuses without an update handle', async () => {
    await updateStore.getState().startUpdate();
    expect(updateStore.getState()).toMatchObject({
      status: 'error',
      errorMessage: 'No update package handle available.',
    });
  });
});

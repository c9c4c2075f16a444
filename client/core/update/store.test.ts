import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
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
      insideHost();
      const record = { rid: 7, currentVersion: '1.1.0', version: '1.2.0', rawJson: {} };
      invoke.mockResolvedValue(record);
      await expect(updateStore.getState().checkForUpdates(silent)).resolves.toBe(true);
      const s = updateStore.getState();
      expect(s).toMatchObject({ status: 'available', updateRef: record, isModalOpen });
      expect(s.updateInfo?.body).toBe(
        'Zenlora Desktop v1.2.0 is now available with new features and stability improvements.',
      );
      expect(s.updateInfo?.date).toBe(new Date().toLocaleDateString());
    },
  );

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

  it('installs the release behind the handle, then restarts into it', async () => {
    insideHost();
    invoke.mockResolvedValue(null);
    updateStore.setState({ status: 'available', updateRef: record });
    await updateStore.getState().startUpdate();
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(['update_download_and_install', 'process_restart']);
    expect(invoke.mock.calls[0][1]).toEqual({ rid: 7 });
    expect(updateStore.getState()).toMatchObject({ status: 'downloaded', downloadProgress: 100, isModalOpen: true });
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
      step: 'relaunch',
      failAt: 'process_restart',
      error: new Error('exec failed'),
      message: 'exec failed',
      restarts: true,
    },
  ])('a failed $step ends in error "$message"', async ({ failAt, error, message, restarts }) => {
    insideHost();
    invoke.mockImplementation(async (command) => {
      if (command === failAt) throw error;
      return null;
    });
    updateStore.setState({ status: 'available', updateRef: record });
    await updateStore.getState().startUpdate();
    expect(updateStore.getState()).toMatchObject({ status: 'error', errorMessage: message });
    expect(invoke.mock.calls.some(([command]) => command === 'process_restart')).toBe(restarts);
  });

  it('refuses without an update handle', async () => {
    await updateStore.getState().startUpdate();
    expect(updateStore.getState()).toMatchObject({
      status: 'error',
      errorMessage: 'No update package handle available.',
    });
  });
});

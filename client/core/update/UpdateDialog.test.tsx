import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatBytes } from './format';
import { updateStore, type UpdateState } from './store';
import { UpdateDialog } from './UpdateDialog';

const initial = updateStore.getState();
const info = { version: '1.2.0', body: 'Faster report cards', date: '2026-01-02' };

beforeEach(() => updateStore.setState(initial, true));
afterEach(cleanup);

function show(state: Partial<UpdateState>) {
  updateStore.setState({ isModalOpen: true, ...state });
  render(<UpdateDialog />);
  return screen.getByTestId('update-dialog');
}

const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent?.trim() || b.getAttribute('aria-label'));

describe('UpdateDialog', () => {
  it.each([
    {
      name: 'available',
      state: { status: 'available', updateInfo: info },
      title: 'New Update Available',
      texts: [
        "What's New in this Release:",
        'Seamless Upgrade',
        'Faster report cards',
        'Zenlora Desktop v1.2.0 • Released 2026-01-02',
      ],
      buttons: ['Close', 'Later', 'Update Now'],
    },
    {
      name: 'downloading with a known size',
      state: {
        status: 'downloading',
        updateInfo: info,
        downloadProgress: 42,
        downloadedBytes: 1536,
        totalBytes: 3 * 1024 * 1024,
      },
      title: 'Downloading Zenlora Update...',
      texts: [
        'Progress: 42%',
        '1.5 KB / 3 MB',
        'Zenlora is downloading and preparing the update. Please keep the app open.',
      ],
      buttons: ['Installing... 42%'],
    },
    {
      name: 'downloading without a size',
      state: { status: 'downloading', updateInfo: info, downloadProgress: 0, downloadedBytes: 2048, totalBytes: 0 },
      title: 'Downloading Zenlora Update...',
      texts: ['Progress: 0%', '2 KB'],
      buttons: ['Installing... 0%'],
    },
    {
      name: 'downloaded',
      state: { status: 'downloaded', updateInfo: info, downloadProgress: 100 },
      title: 'Update Ready to Install',
      texts: [
        'Verification Successful',
        'The new version has been downloaded and verified. Click "Relaunch & Apply" below to restart Zenlora with the new update installed.',
      ],
      buttons: ['Close', 'Close', 'Relaunch & Apply'],
    },
    {
      name: 'verifying: downloaded, the signature not yet checked',
      state: { status: 'verifying', updateInfo: info, downloadProgress: 100 },
      title: 'Verifying Zenlora Update...',
      texts: ['Verifying…', 'checking its signature and installing it'],
      buttons: ['Verifying…'],
    },
    {
      name: 'a check by hand running',
      state: { status: 'checking' },
      title: 'Checking for Updates...',
      texts: ['Looking for a newer version of Zenlora Desktop…'],
      buttons: ['Close', 'Close'],
    },
    {
      name: 'a check by hand that found nothing',
      state: { status: 'not-available' },
      title: 'Zenlora Desktop is Up to Date',
      texts: ['You have the latest version, Zenlora Desktop v'],
      buttons: ['Close', 'Close'],
    },
    {
      name: 'error',
      state: { status: 'error', errorMessage: 'the signature does not match' },
      title: 'Update Error',
      texts: ['Failed to complete update:', 'the signature does not match'],
      buttons: ['Close', 'Later', 'Retry Check'],
    },
    {
      name: 'error without a message',
      state: { status: 'error', errorMessage: null },
      title: 'Update Error',
      texts: ['Unable to download update package. Please check your network connection.'],
      buttons: ['Close', 'Later', 'Retry Check'],
    },
    {
      name: 'opened while no release is known',
      state: { status: 'idle', updateInfo: null },
      title: 'New Update Available',
      texts: [
        '• Continuous Assessment enhancements with 2 CA and 3 CA options',
        '• Comprehensive pagination controls across all tables',
        '• Enhanced offline sync and security improvements',
      ],
      buttons: ['Close', 'Later', 'Update Now'],
    },
  ] as const)('$name', ({ state, title, texts, buttons: expected }) => {
    const dialog = show(state);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe(title);
    const text = dialog.textContent?.replace(/\s+/g, ' ') ?? '';
    for (const t of texts) expect(text).toContain(t);
    expect(buttons()).toEqual(expected);
    if (state.status !== 'downloaded') expect(text).not.toContain('Verification Successful');
  });

  it('the default lines appear only while no release is known', () => {
    const dialog = show({
      status: 'available',
      updateInfo: { ...info, body: 'Zenlora Desktop v1.2.0 is now available' },
    });
    expect(dialog.textContent).not.toContain('Comprehensive pagination controls');
  });

  it('while downloading the main button is disabled and the dialog cannot be closed', () => {
    show({ status: 'downloading', updateInfo: info });
    expect(screen.getByRole('button', { name: /Installing/ }).hasAttribute('disabled')).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(updateStore.getState().isModalOpen).toBe(true);
  });

  it('keeps the focus inside: Tab goes round its buttons', () => {
    show({ status: 'available', updateInfo: info });
    const [closeX, later, updateNow] = screen.getAllByRole('button');
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement).toBe(closeX);
    updateNow.focus();
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement).toBe(closeX);
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(updateNow);
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(later);
  });

  it('its buttons drive the store', async () => {
    const startUpdate = vi.fn(async () => {});
    const checkForUpdates = vi.fn(async () => false);
    show({ status: 'available', updateInfo: info, startUpdate, checkForUpdates });
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    expect(startUpdate).toHaveBeenCalledTimes(1);
    await act(async () => updateStore.setState({ status: 'error' }));
    fireEvent.click(screen.getByRole('button', { name: 'Retry Check' }));
    expect(checkForUpdates).toHaveBeenCalledWith(false);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(updateStore.getState().isModalOpen).toBe(false);
  });
});

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
    [3 * 1024 ** 3, '3 GB'],
    [4096 * 1024 ** 3, '4096 GB'],
  ])('%d bytes show as %s', (bytes, text) => expect(formatBytes(bytes)).toBe(text));
});

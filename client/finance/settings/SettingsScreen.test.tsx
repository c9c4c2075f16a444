// The settings screen over a fake network: nothing is saved before its record has loaded or after
// its load failed; a save sends what was loaded; a colleague's change is merged or named; a switch
// shows the server's state.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeFetch } from '../../core/native/http';
import { API_BASE_URL } from '../../core/apiClient';
import {
  installFakeHost,
  removeFakeHost,
  sleep,
  unreachable,
  type FakeAnswer,
  type SentRequest,
} from '../../core/apiClient/fakeHost';
import { authStore, type StaffMember } from '../../core/authStore';
import { offlineCache } from '../../core/offlineCache';
import { schoolStore } from '../../core/schoolStore';
import { SettingsScreen } from './SettingsScreen';

vi.mock('../../core/native/http', () => ({ nativeFetch: vi.fn() }));

const bands = [
  { grade: 'A', minScore: 75, remark: 'Distinction' },
  { grade: 'P', minScore: 40, remark: 'Pass' },
  { grade: 'F', minScore: 0, remark: 'Fail' },
];
let settings: Record<string, unknown>;
let exam: Record<string, unknown>;
let settingsRead: () => FakeAnswer | Promise<FakeAnswer>;
let down: boolean;
let sent: SentRequest[];
const posts = () => sent.filter((r) => r.method === 'POST' && r.path.startsWith('/school-settings'));

beforeEach(() => {
  settings = {
    _id: 's',
    noOfCa: 3,
    hasBranches: false,
    numberOfBranches: 1,
    rankingMethod: 'average',
    gradeBands: bands,
    updatedAt: 'v1',
  };
  exam = {
    _id: 'e1',
    term: { term: '1st' },
    session: { session: '2025/2026' },
    ca: { isOpen: true },
    exam: { isOpen: false },
    updatedAt: 'x1',
  };
  settingsRead = () => ({ status: 200, body: { data: settings } });
  down = false;
  sent = installFakeHost(vi.mocked(nativeFetch), API_BASE_URL, async (r) => {
    if (down) return unreachable();
    if (r.method === 'GET' && r.path.startsWith('/school-settings')) return settingsRead();
    if (r.method === 'GET' && r.path.startsWith('/exam-settings')) return { status: 200, body: { data: [exam] } };
    if (r.method === 'GET') return { status: 200, body: { data: {} } };
    if (r.path === '/school-settings') {
      const body = JSON.parse(r.body ?? '{}') as Record<string, unknown>;
      if (r.headers['if-match'] !== `"${String(settings.updatedAt)}"`)
        return { status: 412, body: { message: 'stale', data: settings } };
      settings = { ...settings, ...body, updatedAt: `${String(settings.updatedAt)}+` };
      return { status: 200, body: { data: settings } };
    }
    if (r.path === '/exam-settings/e1/ca-portal') {
      // Closed by this press, then opened again by a colleague before the list is read again.
      exam = { ...exam, ca: { isOpen: true }, updatedAt: 'x3' };
      return { status: 200, body: { data: exam } };
    }
    return { status: 404, body: { message: 'no route' } };
  });
  const director = { _id: 'd', staffType: 'director', permissions: [] } as unknown as StaffMember;
  authStore.setState({ accessToken: 'a', refreshToken: 'r', isAuthenticated: true, user: director });
  schoolStore.setState({ isOfflineMode: false });
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

const openGrading = async () => {
  render(<SettingsScreen />);
  fireEvent.click(await screen.findByRole('tab', { name: 'Grading & Ranking' }));
};

describe('SettingsScreen', () => {
  it('offers no save while the settings load, and sends the loaded scale, not the standard one', async () => {
    let release!: () => void;
    const held = new Promise<void>((done) => (release = done));
    settingsRead = async () => {
      await held;
      return { status: 200, body: { data: settings } };
    };
    await openGrading();
    // The standard scale is on screen while loading, but cannot be sent.
    expect(screen.getByLabelText('Grade of row 1')).toHaveProperty('value', 'A');
    expect(screen.getByLabelText('From score of row 1')).toHaveProperty('value', '70');
    for (const name of ['Save grading scale', 'Use standard scale', 'Add grade'])
      expect(screen.getByRole('button', { name })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Edit Settings' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Save grading scale' }));
    await sleep(20);
    expect(posts()).toHaveLength(0);

    release();
    await waitFor(() => expect(screen.getByLabelText('From score of row 1')).toHaveProperty('value', '75'));
    fireEvent.click(screen.getByRole('button', { name: 'Save grading scale' }));
    await screen.findByText('Grading scale saved');
    expect(JSON.parse(posts()[0].body!)).toEqual({
      noOfCa: 3,
      hasBranches: false,
      numberOfBranches: 1,
      rankingMethod: 'average',
      gradeBands: bands,
    });
    expect(posts()[0].headers['if-match']).toBe('"v1"');
  });

  it('says a failed load and offers to try again, saving nothing meanwhile', async () => {
    settingsRead = () => ({ status: 500, body: { message: 'The settings store is down.' } });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await openGrading();
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('The settings store is down.');
    expect(warn).toHaveBeenCalledWith('Failed to load /school-settings:', expect.anything());
    expect(screen.getByRole('button', { name: 'Save grading scale' })).toHaveProperty('disabled', true);

    settingsRead = () => ({ status: 200, body: { data: settings } });
    fireEvent.click(within(alert).getByRole('button', { name: 'Try again' }));
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Save grading scale' })).toHaveProperty('disabled', false),
    );
    expect(screen.queryByRole('alert')).toBeNull();
    warn.mockRestore();
  });

  it('reads its records again by itself when the connection returns', async () => {
    // Opened offline, with nothing of its records kept on this computer.
    await offlineCache.clearAll();
    down = true;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    schoolStore.setState({ isOfflineMode: true });
    await openGrading();
    await screen.findByRole('alert');
    expect(screen.getByRole('button', { name: 'Save grading scale' })).toHaveProperty('disabled', true);

    // The connection returns (the connectivity monitor finds the server).
    down = false;
    schoolStore.setState({ isOfflineMode: false });
    await waitFor(() => expect(screen.getByLabelText('From score of row 1')).toHaveProperty('value', '75'));
    expect(screen.getByRole('button', { name: 'Save grading scale' })).toHaveProperty('disabled', false);
    expect(screen.queryByRole('alert')).toBeNull();
    warn.mockRestore();
  });

  it("merges a colleague's change to the ranking into a CA save, and names the row a bad scale breaks", async () => {
    await openGrading();
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Edit Settings' })).toHaveProperty('disabled', false),
    );
    settings = { ...settings, rankingMethod: 'position', updatedAt: 'v2' }; // the colleague
    fireEvent.click(screen.getByRole('button', { name: 'Edit Settings' }));
    const ca = screen.getByLabelText('Number of CA *');
    expect([...(ca as HTMLSelectElement).options].map((o) => o.value)).toEqual(['2', '3']);
    fireEvent.change(ca, { target: { value: '2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Settings' }));
    await screen.findByText('School settings updated successfully');
    const [stale, merged] = posts();
    expect(stale.headers['if-match']).toBe('"v1"');
    expect(JSON.parse(merged.body!)).toEqual({
      noOfCa: 2,
      hasBranches: false,
      numberOfBranches: 1,
      rankingMethod: 'position',
    });
    expect(settings).toMatchObject({ noOfCa: 2, rankingMethod: 'position', gradeBands: bands });

    await waitFor(() => expect(screen.getByLabelText('Grade of row 2')).toHaveProperty('disabled', false));
    fireEvent.change(screen.getByLabelText('From score of row 2'), { target: { value: '75' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save grading scale' }));
    await screen.findByText('Row 2 (P) starts at 75, as row 1 does: each grade needs its own minimum score.');
    expect(posts()).toHaveLength(2);
  });

  it("shows the server's state of a window after a switch, not the guess", async () => {
    render(<SettingsScreen />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Exam Settings' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Close CA' }));
    await screen.findByText('CA Portal is now Open');
    expect(sent.find((r) => r.method === 'PATCH')!.headers['if-match']).toBe('"x1"');
    expect(sent.filter((r) => r.method === 'GET' && r.path.startsWith('/exam-settings'))).toHaveLength(2);
    expect(screen.getByRole('button', { name: 'Close CA' })).toBeTruthy();
  });
});

import { describe, expect, it } from 'vitest';
import {
  compareVersions, failedFeed, indicatorFor, isFailureAnswer, isOpenableLink, noticeFor, offerFor, pickMessage, readFeed, readStatus,
  readStoredUpdate, wipeToHandle,
} from './rules';
import type { ControlStatus } from './types';

/** A status as the shell sends it, enrolled and idle, with `over` laid on top. */
function status(over: Record<string, unknown> = {}): ControlStatus {
  const { sync, ...rest } = over;
  const s = readStatus({
    bridge: true, off: false, enrolled: true, configError: '', server: 'https://v.example', appVersion: '1.0.3',
    deviceName: 'PC', store: { id: 's1', name: 'Mobile Zana' }, title: '', message: '', notice: null, update: null,
    contact: null, serverTime: 0, checking: false, commands: [], wipedAt: 0,
    sync: { pending: 0, offline: false, stopped: false, lastPushAt: 0, dropped: 0, ...(sync as object) },
    ...rest,
  });
  if (!s) throw new Error('fixture is not a status');
  return s;
}

describe('reading a shell answer as a status', () => {
  it.each([
    ['the bare error envelope', { error: 'boom' }],
    ['an error with other members but no status', { error: 'boom', code: 3 }],
    ['the no-shell marker', { unbound: true }],
    ['a record without the bridge mark', { enrolled: true }],
    ['null', null],
    ['a list', []],
  ])('%s is no status', (_n, answer) => {
    expect(readStatus(answer)).toBeNull();
  });

  it('tells failure answers from a status that merely carries an error member', () => {
    expect(isFailureAnswer({ error: 'x' })).toBe(true);
    expect(isFailureAnswer({ error: 'x', bridge: true })).toBe(false);
    expect(isFailureAnswer({ error: 'x', status: {} })).toBe(false);
  });

  it('fills what an older shell leaves out and drops malformed commands', () => {
    const s = readStatus({ bridge: true, enrolled: true, commands: [{ id: 'm1', kind: 'message', text: 'hi' }, { kind: 'message' }, 'x'] });
    expect(s).not.toBeNull();
    expect(s!.sync).toEqual({ pending: 0, offline: false, stopped: false, lastPushAt: 0, dropped: 0 });
    expect(s!.commands.map((c) => c.id)).toEqual(['m1']);
    expect(s!.store).toBeNull();
  });
});

describe('version order', () => {
  it.each([
    ['1.0.10', '1.0.3', 1],
    ['1.0.3', '1.0.10', -1],
    ['1.2', '1.2.0', 0],
    ['1.2.x', '1.2.0', 0],
    ['2', '1.99.99', 1],
    ['', '0.0', 0],
    [' 1.0.4 ', '1.0.4', 0],
    ['1.0.3-beta', '1.0.3', -1], // "3-beta" is not a whole number, so it counts as 0
  ])('%s against %s is %i', (a, b, want) => {
    expect(compareVersions(a, b)).toBe(want);
  });
});

describe('the update offer', () => {
  const upd = (over: Record<string, unknown> = {}) => ({
    update: { latest: '1.0.10', minimum: '', url: 'https://dl.example/k.exe', notes: '', available: true, required: false, ...over },
  });
  it.each<[string, Record<string, unknown>, string | null, boolean]>([
    ['a newer release, never dismissed', upd(), null, true],
    ['10 is above 3 as numbers', upd({ latest: '1.0.10' }), '1.0.9', true],
    ['dismissed at that version', upd(), '1.0.10', false],
    ['dismissed at a later one', upd(), '1.1', false],
    ['not available', upd({ available: false }), null, false],
    ['required is the shell\'s to enforce', upd({ required: true }), null, false],
    ['empty latest', upd({ latest: ' ' }), null, false],
    ['the till already has it', { ...upd({ latest: '1.0.3' }) }, null, false],
    ['the till is newer', { ...upd({ latest: '1.0.4' }), appVersion: '1.1.0' }, null, false],
    ['no update member', {}, null, false],
  ])('%s', (_n, over, dismissed, shown) => {
    expect(offerFor(status(over), dismissed) !== null).toBe(shown);
  });
  it('offers nothing without a status', () => {
    expect(offerFor(null, null)).toBeNull();
    expect(offerFor(undefined, null)).toBeNull();
  });
});

describe('the remote wipe', () => {
  it.each<[string, number, string | null, string | null]>([
    ['no wipe', 0, null, null],
    ['a new wipe', 1765800000000, null, '1765800000000'],
    ['the same wipe seen again', 1765800000000, '1765800000000', null],
    ['a later wipe after an earlier one', 1765900000000, '1765800000000', '1765900000000'],
  ])('%s', (_n, wipedAt, handled, want) => {
    expect(wipeToHandle(status({ wipedAt }), handled)).toBe(want);
  });
});

describe('the message shown', () => {
  const s = status({
    commands: [
      { id: 'e1', kind: 'edit', coll: 'kv', recordId: 'ls:vorn-settings' },
      { id: 'm1', kind: 'message', text: 'one' },
      { id: 'm2', kind: 'message', text: 'two' },
    ],
  });
  it.each<[string, string[], string | null]>([
    ['the first message, edits passed over', [], 'm1'],
    ['the next once the first is closed', ['m1'], 'm2'],
    ['none when all are closed', ['m1', 'm2'], null],
  ])('%s', (_n, closed, want) => {
    expect(pickMessage(s, new Set(closed))?.id ?? null).toBe(want);
  });
});

describe('the notice', () => {
  it.each<[string, unknown, unknown]>([
    ['info', { kind: 'info', text: 'a\nb' }, { kind: 'info', text: 'a\nb' }],
    ['warning', { kind: 'warning', text: 'w' }, { kind: 'warning', text: 'w' }],
    ['another kind reads as info', { kind: 'promo', text: 'p' }, { kind: 'info', text: 'p' }],
    ['blank text shows nothing', { kind: 'warning', text: '  ' }, null],
    ['no notice', null, null],
  ])('%s', (_n, notice, want) => {
    expect(noticeFor(status({ notice }))).toEqual(want);
  });
});

describe('the top bar indicator', () => {
  it.each<[string, ControlStatus | null | undefined, boolean, string, number]>([
    ['no shell', null, false, 'unbound', 0],
    ['first read pending', undefined, false, 'checking', 0],
    ['link off', status({ off: true, sync: { pending: 4 } }), false, 'local', 0],
    ['not enrolled', status({ enrolled: false }), false, 'local', 0],
    ['all sent', status(), false, 'synced', 0],
    ['sending', status({ sync: { pending: 12 } }), false, 'sending', 12],
    ['offline with ops waiting', status({ sync: { pending: 5, offline: true } }), false, 'offline', 5],
    ['refused outranks offline and checking', status({ checking: true, sync: { stopped: true, offline: true, pending: 2 } }), true, 'stopped', 2],
    ['the shell is checking in', status({ checking: true }), false, 'checking', 0],
    ['a check asked for on the screen', status({ sync: { offline: true } }), true, 'checking', 0],
  ])('%s', (_n, held, checking, state, pending) => {
    expect(indicatorFor(held, checking)).toEqual({ state, pending });
  });

  it('a first read that answered nothing usable is "saved here", not checking for ever', () => {
    expect(indicatorFor(undefined, false, true)).toEqual({ state: 'local', pending: 0 });
  });
});

describe('addresses handed to the system browser', () => {
  it.each<[string, boolean]>([
    ['https://dl.example/k.exe', true],
    ['HTTPS://DL.EXAMPLE/k.exe', true],
    ['http://dl.example/k.exe', false],
    ['javascript:alert(1)', false],
    ['file:///C:/Windows/system32/calc.exe', false],
    ['https://dl.example/a b', false],
    ['', false],
  ])('%s: %s', (url, ok) => {
    expect(isOpenableLink(url)).toBe(ok);
  });
});

describe('the page\'s own update feed', () => {
  it.each<[string, string, Record<string, unknown>]>([
    ['a newer version', '{"version":"1.0.10","notes":"fixes","url":"https://x/k.exe"}', { state: 'available', latest: '1.0.10', url: 'https://x/k.exe', critical: false }],
    ['critical only when available and exactly true', '{"version":"1.1","critical":true}', { state: 'available', critical: true }],
    ['critical "yes" is not true', '{"version":"1.1","critical":"yes"}', { state: 'available', critical: false }],
    ['the same version', '{"version":" 1.0.3 ","critical":true}', { state: 'current', latest: '1.0.3', critical: false }],
    ['a version not starting with digits', '{"version":"v1.2"}', { state: 'bad' }],
    ['no version', '{"notes":"x"}', { state: 'bad' }],
    ['not JSON', '<html>', { state: 'bad' }],
  ])('%s', (_n, body, want) => {
    const r = readFeed(body, '1.0.3', 77);
    expect(r).toMatchObject({ ...want, current: '1.0.3', at: 77 });
  });

  it('keeps notes to 400 characters', () => {
    expect(readFeed(JSON.stringify({ version: '2', notes: 'n'.repeat(900) }), '1.0.3', 0).notes).toHaveLength(400);
  });

  it('a failed fetch is offline, but an earlier offer is kept and marked stale', () => {
    expect(failedFeed(null, '1.0.3', 5, 'HTTP 500')).toMatchObject({ state: 'offline', at: 5 });
    expect(failedFeed({ state: 'current', current: '1.0.3', at: 1 }, '1.0.3', 5, 'x').state).toBe('offline');
    const kept = failedFeed({ state: 'available', current: '1.0.3', at: 1, latest: '1.1', url: 'u' }, '1.0.3', 5, 'x');
    expect(kept).toMatchObject({ state: 'available', latest: '1.1', url: 'u', stale: true, at: 5 });
  });

  it('reads a stored result back, or nothing when it is damaged', () => {
    expect(readStoredUpdate('{"state":"current","current":"1","at":1}')?.state).toBe('current');
    expect(readStoredUpdate('{oops')).toBeNull();
    expect(readStoredUpdate('{"at":1}')).toBeNull();
    expect(readStoredUpdate(null)).toBeNull();
  });
});

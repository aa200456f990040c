import { describe, expect, it } from 'vitest';
import { subscribe } from '../../data/bus';
import type { JournalEntryInput } from '../../data/hooks';
import { createSettingsMirror } from '../../data/mirror';
import { memoryStorage } from '../../data/storage';
import { createEditWalk, EDIT_WALK_MS, REFUSED_KEY, startEditWalk } from './edits';
import { fakeLink, settle } from './link_test_util';
import type { UiCommand } from './types';

const edit = (id: string, coll: string, recordId: string, doc?: unknown): UiCommand =>
  ({ id, kind: 'edit', coll, recordId, ...(doc === undefined ? {} : { doc }) });

/** A walk over a fake shell, with the page's settings in memory and the real bus. */
function fixture(commands: UiCommand[]) {
  const link = fakeLink(commands);
  link.answers.set('controlEdit', { ok: true });
  const storage = memoryStorage();
  storage.setItem('vorn-settings', JSON.stringify({ shopName: 'Old', businessDayStartHour: 6 }));
  storage.setItem('vorn-device-id', 'dev-1');
  const mirror = createSettingsMirror({ storage: () => storage, vorn: () => undefined });
  const journal: JournalEntryInput[] = [];
  const emitted: Array<[string, unknown]> = [];
  const stopBus = subscribe('*', (p, t) => emitted.push([t, p]));
  const w = createEditWalk(link.deps, {
    applySetting: (k, v) => mirror.applyIncoming(k, v),
    append: async (e) => { journal.push(e); },
  });
  return { link, storage, journal, emitted, stopBus, w };
}

const shellCalls = (link: ReturnType<typeof fakeLink>) => link.calls.map((c) => c.join(' '));

describe('remote edits', () => {
  it('walks the edits in order, each once, and acknowledges each after its own answer', async () => {
    const f = fixture([
      { id: 'm1', kind: 'message', text: 'hello' },
      edit('e1', 'customers', 'c-0007'),
      edit('e2', 'kv', 'ls:vorn-settings', { shopName: 'New' }),
      edit('e3', 'kv', 'counter'),
    ]);
    await f.w.walk();
    await f.w.walk();
    f.stopBus();
    expect(shellCalls(f.link)).toEqual([
      'controlEdit e1', 'controlAck e1 true ',
      'controlEdit e2', 'controlAck e2 true ',
      'controlEdit e3', 'controlAck e3 true ',
    ]);
    // A record: open screens of its collection are told to reload it.
    // A setting: replaced and announced on its topic. Another key: nothing.
    expect(f.emitted.filter(([t]) => t !== 'journal')).toEqual([
      ['customers', { op: 'update', source: 'pelvar', id: 'c-0007' }],
      ['settings', { op: 'update', source: 'pelvar', key: 'vorn-settings' }],
    ]);
    expect(f.journal).toEqual(['e1', 'e2', 'e3'].map((commandId, i) => ({
      type: 'serverEdit',
      severity: 'info',
      payload: { coll: ['customers', 'kv', 'kv'][i], id: ['c-0007', 'ls:vorn-settings', 'counter'][i], commandId },
      stamp: { userId: 'pelvar', userName: 'PELVAR', siteId: null, shopId: null, deviceId: null },
    })));
  });

  it('applies an edit of the settings so a screen listening on "settings" reloads them', async () => {
    const f = fixture([edit('e1', 'kv', 'ls:vorn-settings', { shopName: 'Nwê', businessDayStartHour: 7 })]);
    f.stopBus();
    let reloaded: unknown = null;
    const stop = subscribe('settings', () => { reloaded = JSON.parse(f.storage.getItem('vorn-settings')!); });
    await f.w.walk();
    stop();
    expect(reloaded).toEqual({ shopName: 'Nwê', businessDayStartHour: 7 });
  });

  it('removes a setting when the edit carries no document', async () => {
    const f = fixture([edit('e1', 'kv', 'ls:vorn-settings')]);
    await f.w.walk();
    f.stopBus();
    expect(f.storage.getItem('vorn-settings')).toBeNull();
    expect(f.emitted.map(([t]) => t)).toEqual(['settings']);
  });

  it('waits for boot: nothing is taken before it, and the next walk carries the edit out', async () => {
    const f = fixture([edit('e1', 'customers', 'c-1')]);
    f.stopBus();
    f.link.held.booted = false;
    const stop = startEditWalk(f.link.deps, { append: async () => {} });
    await f.link.advance(EDIT_WALK_MS * 2);
    expect(f.link.calls).toEqual([]);
    f.link.held.booted = true;
    await f.link.advance(EDIT_WALK_MS);
    expect(shellCalls(f.link)).toEqual(['controlEdit e1', 'controlAck e1 true ']);
    await f.link.advance(EDIT_WALK_MS * 3);
    expect(f.link.calls).toHaveLength(2);
    stop();
    expect(f.link.pendingTimers()).toBe(0);
  });

  it('walks at once and every 2 s, picking up edits that arrive with a later status', async () => {
    const f = fixture([]);
    f.stopBus();
    f.link.held.status = undefined;
    const stop = startEditWalk(f.link.deps, { append: async () => {} });
    await f.link.advance(EDIT_WALK_MS);
    f.link.held.status = null;
    await f.link.advance(EDIT_WALK_MS);
    expect(f.link.calls).toEqual([]);
    f.link.held.status = fixture([edit('e9', 'repairs', 'j-1')]).link.held.status;
    await f.link.advance(EDIT_WALK_MS - 1);
    expect(f.link.calls).toEqual([]);
    await f.link.advance(1);
    expect(shellCalls(f.link)).toEqual(['controlEdit e9', 'controlAck e9 true ']);
    stop();
  });

  it('does not send an edit twice while a slow answer is still on its way', async () => {
    const f = fixture([edit('e1', 'customers', 'c-1'), edit('e2', 'customers', 'c-2')]);
    f.stopBus();
    let release: () => void = () => {};
    f.link.answers.set('controlEdit:e1', () => new Promise((r) => { release = () => r({ ok: true }); }));
    const stop = startEditWalk(f.link.deps, { append: async () => {} });
    await f.link.advance(EDIT_WALK_MS * 3);
    expect(shellCalls(f.link)).toEqual(['controlEdit e1']);
    release();
    await settle();
    expect(shellCalls(f.link)).toEqual(['controlEdit e1', 'controlAck e1 true ', 'controlEdit e2', 'controlAck e2 true ']);
    stop();
  });

  it.each(['off', 'unknown', 'store', 'changed', 'failed'])('acknowledges an edit refused with "%s" as not done and changes nothing', async (error) => {
    const f = fixture([edit('e1', 'kv', 'ls:vorn-settings', { shopName: 'X' }), edit('e2', 'customers', 'c-1')]);
    f.link.answers.set('controlEdit', { ok: false, error });
    const before = f.storage.getItem('vorn-settings');
    await f.w.walk();
    f.stopBus();
    expect(shellCalls(f.link)).toEqual([`controlEdit e1`, `controlAck e1 false ${error}`, `controlEdit e2`, `controlAck e2 false ${error}`]);
    expect(f.storage.getItem('vorn-settings')).toBe(before);
    expect(f.emitted).toEqual([]);
    expect(f.journal).toEqual([]);
  });

  it('reads an answer that is not an object, or names no error, as failed', async () => {
    const f = fixture([edit('e1', 'customers', 'c-1'), edit('e2', 'customers', 'c-2')]);
    f.stopBus();
    f.link.answers.set('controlEdit:e1', 'yes');
    f.link.answers.set('controlEdit:e2', { ok: 1 });
    await f.w.walk();
    expect(shellCalls(f.link)).toEqual(['controlEdit e1', 'controlAck e1 false failed', 'controlEdit e2', 'controlAck e2 false failed']);
    expect(f.journal).toEqual([]);
  });

  it.each(['ls:vorn-device-id', 'ls:vorn-claim-guard', 'ls:vorn-current-user-id', 'ls:vorn-units-view', 'ls:other', 'ls:'])(
    'refuses an edit of %s, which this till never mirrors, without asking the shell to apply it',
    async (key) => {
      const f = fixture([edit('e1', 'kv', key, 'planted')]);
      await f.w.walk();
      f.stopBus();
      expect(shellCalls(f.link)).toEqual([`controlAck e1 false ${REFUSED_KEY}`]);
      expect(f.storage.getItem('vorn-device-id')).toBe('dev-1');
      expect(f.storage.length).toBe(2);
      expect(f.emitted).toEqual([]);
      expect(f.journal).toEqual([]);
    },
  );

  it('tells the bus only of collections this page has, whatever the service names', async () => {
    const f = fixture([edit('e1', '*', 'x'), edit('e2', 'settings', 'x'), edit('e3', 'journal', 'x')]);
    await f.w.walk();
    f.stopBus();
    expect(f.emitted).toEqual([]);
    expect(f.link.calls.filter((c) => c[0] === 'controlAck')).toHaveLength(3);
  });

  it('leaves an edit unacknowledged when the shell call itself fails, and does not resend it', async () => {
    const f = fixture([edit('e1', 'customers', 'c-1')]);
    f.stopBus();
    f.link.answers.set('controlEdit', new Error('bridge gone'));
    await f.w.walk();
    await f.w.walk();
    expect(shellCalls(f.link)).toEqual(['controlEdit e1']);
    expect(f.journal).toEqual([]);
  });

  it('acknowledges a done edit even when the journal refuses the entry or the acknowledgement fails', async () => {
    const link = fakeLink([edit('e1', 'customers', 'c-1'), edit('e2', 'customers', 'c-2')]);
    link.answers.set('controlEdit', { ok: true });
    link.answers.set('controlAck', new Error('down'));
    const w = createEditWalk(link.deps, { emit: () => {}, append: async () => { throw new Error('JOURNAL_SEALED'); } });
    await w.walk();
    expect(shellCalls(link)).toEqual(['controlEdit e1', 'controlAck e1 true ', 'controlEdit e2', 'controlAck e2 true ']);
  });
});

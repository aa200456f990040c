/*
 * The data screen's actions on the shop as a whole: clearing the demo data
 * and backing up now.
 *
 * Clearing the demo data is how a till that was set up to learn on becomes
 * a real shop: the demo accounts (their PINs are published for trainers)
 * and every record go; the real owner, the other real accounts and the
 * shop's settings stay; the shop then starts empty, now and after every
 * restart. The store keeps no way to delete a record, so records are voided:
 * every list, count and figure leaves voided records out, and seeding never
 * runs into a store that holds any. It is journalled as one entry.
 */
import { shellChannel, type ShellAnswer } from '../data/bridge';
import { COLLECTIONS } from '../data/collections';
import { now as clockNow } from '../data/clock';
import { activeAdapter, isTraining } from '../data/io';
import { journal } from '../data/journal';
import { checkContext } from '../data/service';
import type { ActionContext } from '../data/stamp';
import { localStore } from '../data/storage';
import { getUser, isDemoAccount, listUsers, saveUsers } from '../records/staff';
import { readSettings, writeSettings } from '../data/settings';

export const LAST_BACKUP_KEY = 'vorn-last-backup';

export interface ClearResult { records: number; accounts: number }

/** Whether there is demo data left to clear: the shop was set up with it, or a demo account remains. */
export function hasDemoData(): boolean {
  return readSettings().seedMode === 'demo' || listUsers().some(isDemoAccount);
}

export async function clearDemoData(ctx: ActionContext, deps: { now?: () => number } = {}): Promise<ClearResult> {
  checkContext(ctx, 'shopData');
  if (isTraining()) throw new Error('TRAINING_MODE:shopData');
  // A demo owner holds a public PIN: it may not decide what the real shop keeps.
  const actor = getUser(ctx.stamp.userId);
  if (!actor || isDemoAccount(actor)) throw new Error('FORBIDDEN:demoAccount');
  const now = deps.now ?? clockNow;
  const adapter = activeAdapter();
  const reason = 'demo data cleared';
  const who = { userId: ctx.stamp.userId, userName: ctx.stamp.userName };
  let records = 0;
  for (const c of COLLECTIONS) {
    for (const r of await adapter.list(c)) {
      await adapter.void(c, String(r.id), reason, who);
      records += 1;
    }
  }
  const users = listUsers();
  const gone = users.filter(isDemoAccount);
  saveUsers(users.filter((u) => !isDemoAccount(u)));
  writeSettings({ seedMode: 'empty' });
  await journal.append({
    type: 'data.demoCleared',
    severity: 'warn',
    payload: { records, accounts: gone.length, names: gone.map((u) => u.name), at: now() },
    stamp: ctx.stamp,
  });
  return { records, accounts: gone.length };
}

export interface LastBackup {
  at: number;
  ok: boolean;
  error: string | null;
  kind: 'snapshot' | 'archive';
  file?: string | null;
  bytes?: number | null;
}

export function lastBackup(): LastBackup | null {
  try {
    const v = JSON.parse(localStore().getItem(LAST_BACKUP_KEY) ?? 'null');
    return v && typeof v === 'object' && Number.isFinite(Number(v.at)) ? (v as LastBackup) : null;
  } catch {
    return null;
  }
}

/**
 * Asks the shell for a copy of the store now and records the outcome as the
 * last backup. Without the till's shell (a plain browser), and for a practice
 * shop (whose records are not the store's), there is nothing to copy: that is
 * answered as NO_SHELL and not recorded.
 */
export async function backupNow(deps: { now?: () => number; backup?: (at: number) => Promise<ShellAnswer> } = {}): Promise<LastBackup> {
  const now = deps.now ?? clockNow;
  const backup = deps.backup ?? ((at: number) => (isTraining()
    ? Promise.resolve<ShellAnswer>({ ok: false, error: 'BRIDGE_UNBOUND' })
    : shellChannel('backup', at)));
  // The shell names the copy by the page's time, the same as the record's.
  const res = await backup(now());
  if (!res.ok && res.error === 'BRIDGE_UNBOUND') throw new Error('NO_SHELL');
  const value = (res.ok ? res.value : null) as { ok?: unknown; file?: unknown; bytes?: unknown; error?: unknown } | null;
  const ok = value?.ok === true;
  const rec: LastBackup = {
    at: now(), ok, kind: 'snapshot',
    error: ok ? null : res.ok ? String(value?.error ?? 'BACKUP_FAILED') : res.error,
    file: ok ? String(value?.file ?? '') : null,
    bytes: ok ? Number(value?.bytes) || 0 : null,
  };
  localStore().setItem(LAST_BACKUP_KEY, JSON.stringify(rec));
  return rec;
}

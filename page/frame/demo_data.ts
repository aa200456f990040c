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
import { COLLECTIONS } from '../data/collections';
import { now as clockNow } from '../data/clock';
import { activeAdapter, io, isTraining } from '../data/io';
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
 * last backup. Without the till's shell (a plain browser) there is nothing to
 * copy: that is answered as NO_SHELL and not recorded.
 */
export async function backupNow(deps: { now?: () => number } = {}): Promise<LastBackup> {
  const now = deps.now ?? clockNow;
  if (typeof io.backup !== 'function') throw new Error('NO_SHELL');
  let rec: LastBackup;
  try {
    const res = await io.backup();
    if (res && (res as { unbound?: boolean }).unbound) throw new Error('NO_SHELL');
    const ok = !!res && (res as { ok?: unknown }).ok === true;
    rec = {
      at: now(), ok, kind: 'snapshot',
      error: ok ? null : String((res as { error?: unknown })?.error ?? 'BACKUP_FAILED'),
      file: ok ? String((res as { file?: unknown }).file ?? '') : null,
      bytes: ok ? Number((res as { bytes?: unknown }).bytes) || 0 : null,
    };
  } catch (e) {
    const msg = e instanceof Error ? e.message : String(e);
    if (msg === 'NO_SHELL') throw e;
    rec = { at: now(), ok: false, kind: 'snapshot', error: msg, file: null, bytes: null };
  }
  localStore().setItem(LAST_BACKUP_KEY, JSON.stringify(rec));
  return rec;
}

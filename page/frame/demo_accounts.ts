/*
 * The demo shop's staff: the one place their names, jobs and PINs are
 * written. Trainers hand these PINs out, so they are documented in the
 * README; a real shop never gets these accounts, because they are created
 * only when the first-run form chooses demo data.
 *
 * PIN lengths follow the account's rights: six digits for owners and
 * managers (they approve for others), four for everyone else.
 */
import { SEED_NOW } from '../data/seed';
import type { Role } from '../records/staff/types';

export interface DemoAccount {
  id: string;
  name: string;
  role: Exclude<Role, 'system'>;
  preset: string | null;
  pin: string;
  disabled?: boolean;
  /** Minutes after the demo's fixed "now" when the account stops working. */
  expiresAfterMin?: number;
}

/** The demo data's fixed "now", shared with the demo records. */
export const DEMO_NOW = SEED_NOW;

export const DEMO_ACCOUNTS: readonly DemoAccount[] = Object.freeze([
  { id: 'demo-owner-1', name: 'ئاراس کەریم', role: 'owner', preset: null, pin: '135790' },
  { id: 'demo-owner-2', name: 'شیلان ئەحمەد', role: 'owner', preset: null, pin: '246801' },
  { id: 'demo-manager-1', name: 'هێمن عومەر', role: 'manager', preset: null, pin: '357913' },
  { id: 'demo-manager-2', name: 'ڤیان جەلال', role: 'manager', preset: null, pin: '468024' },
  { id: 'demo-cashier-1', name: 'دیار حەسەن', role: 'staff', preset: 'cashier', pin: '1357' },
  { id: 'demo-cashier-2', name: 'ژیلا مەحمود', role: 'staff', preset: 'cashier', pin: '2468' },
  { id: 'demo-tech-1', name: 'سەروەر عەلی', role: 'staff', preset: 'technician', pin: '3579' },
  { id: 'demo-relief-1', name: 'کاروان ڕەشید', role: 'staff', preset: 'relief', pin: '4680', expiresAfterMin: 10 },
  { id: 'demo-stock-1', name: 'بەختیار سالح', role: 'staff', preset: 'stock', pin: '5791' },
  { id: 'demo-accountant-1', name: 'نازەنین فەرەج', role: 'staff', preset: 'accountant', pin: '6802' },
  { id: 'demo-cashier-old', name: 'ڕێبوار قادر', role: 'staff', preset: 'cashier', pin: '7913', disabled: true },
  { id: 'demo-viewer-1', name: 'هاوژین تاهیر', role: 'staff', preset: 'viewer', pin: '8024' },
  { id: 'demo-trainee-1', name: 'ئاوات مستەفا', role: 'staff', preset: 'trainee', pin: '9135' },
] as DemoAccount[]);

/** The PINs the demo accounts hold (a first-run owner may not reuse one). */
export function demoPins(): string[] {
  return DEMO_ACCOUNTS.map((a) => a.pin);
}

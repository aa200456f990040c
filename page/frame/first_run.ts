/*
 * The first-run form of a new till: the shop, its owner, the owner's PIN,
 * the trade profile and the data to start with. The form's state is a plain
 * value and every change is a pure function of it, so the rules are tested
 * without a browser; `finishFirstRun` is the only step that writes.
 */
import { now as clockNow } from '../data/clock';
import { DEMO_ACCOUNTS, DEMO_NOW, demoPins } from './demo_accounts';
import { storeSwitches } from './gate';
import { DEFAULT_PROFILE, profileMap, SWITCHABLE, toggleInMap } from './modules';
import { writeSettings } from '../data/settings';
import { buildUser, clearAll, normaliseDigits, saveUsers, setResumeHint, type User } from '../records/staff';

export const OWNER_PIN_LENGTH = 6;

export type Recovery = '' | 'secondOwner' | 'phrase';
export type DataMode = 'demo' | 'empty';

export interface FirstRunForm {
  shopName: string;
  phone: string;
  address: string;
  ownerName: string;
  pin: string;
  pin2: string;
  recovery: Recovery;
  profile: string | null;
  modules: Record<string, boolean>;
  /** Not chosen until the owner picks one: the demo brings accounts whose PINs are public. */
  data: DataMode | null;
  drawer: boolean;
}

export function initialForm(shopName = ''): FirstRunForm {
  return {
    shopName,
    phone: '',
    address: '',
    ownerName: '',
    pin: '',
    pin2: '',
    recovery: '',
    profile: DEFAULT_PROFILE,
    modules: profileMap(DEFAULT_PROFILE)!,
    data: null,
    drawer: true,
  };
}

/** What a PIN field keeps of typed text: digits only (Arabic-Indic and Persian ones turned to ASCII), at most six. */
export function pinInput(text: string): string {
  return normaliseDigits(text).slice(0, OWNER_PIN_LENGTH);
}

export function pickProfile(form: FirstRunForm, id: string): FirstRunForm {
  const map = profileMap(id);
  return map ? { ...form, profile: id, modules: map } : form;
}

/** Switching one module by hand leaves no profile chosen; needs and dependants follow it. */
export function toggleModule(form: FirstRunForm, id: string, on: boolean): FirstRunForm {
  return { ...form, profile: null, modules: toggleInMap(form.modules, id, on) };
}

/**
 * The first failed check as the text key shown beside the finish button, or
 * null when the form may be finished. Checks run in the order the owner
 * reads the form.
 */
export function checkForm(form: FirstRunForm): string | null {
  if (!form.shopName.trim()) return 'firstRun.shopNameRequired';
  if (!form.ownerName.trim()) return 'firstRun.ownerName';
  const pin = normaliseDigits(form.pin);
  // Anything but digits (in any of the three scripts) makes the PIN the wrong shape.
  if (pin.length !== OWNER_PIN_LENGTH || [...form.pin].length !== pin.length) return 'firstRun.pinLength';
  if (pin !== normaliseDigits(form.pin2)) return 'firstRun.pinMismatch';
  if (form.recovery !== 'secondOwner' && form.recovery !== 'phrase') return 'firstRun.recoveryDesc';
  if (form.data !== 'demo' && form.data !== 'empty') return 'firstRun.dataChoose';
  // PINs are unique across accounts (an approver is known by PIN alone), and
  // the demo accounts are created in the same step as the owner.
  if (form.data === 'demo' && demoPins().includes(pin)) return 'firstRun.pinTaken';
  return null;
}

export interface FinishResult {
  owner: User;
  users: User[];
  mode: DataMode;
  /** The screen to open: the models list for an empty shop, home for the demo. */
  route: 'models' | 'home';
}

/** Builds the demo accounts with their PINs, dated from the demo's fixed "now". */
export async function demoUsers(at: number): Promise<User[]> {
  const out: User[] = [];
  for (const a of DEMO_ACCOUNTS) {
    const u = await buildUser({ name: a.name, role: a.role, preset: a.preset, pin: a.pin }, { now: at });
    const made: User = { ...u, id: a.id, demo: true };
    if (a.expiresAfterMin) made.expiresAt = DEMO_NOW + a.expiresAfterMin * 60_000;
    if (a.disabled) Object.assign(made, { disabled: true, disabledAt: at, disabledBy: DEMO_ACCOUNTS[0]!.id });
    out.push(made);
  }
  return out;
}

/**
 * Sets the shop up from a checked form: users cleared, settings and module
 * switches stored, demo accounts made when asked for, the owner made with
 * the PIN and remembered. Fails with the check's text key as message.
 */
export async function finishFirstRun(form: FirstRunForm, at: number = clockNow()): Promise<FinishResult> {
  const problem = checkForm(form);
  if (problem || !form.data) throw new Error(problem ?? 'firstRun.dataChoose');
  const pin = normaliseDigits(form.pin);
  clearAll();
  writeSettings({
    seedMode: form.data,
    useDrawer: form.drawer,
    shopName: form.shopName.trim(),
    phone: form.phone.trim(),
    address: form.address.trim(),
  });
  let switches = Object.fromEntries(SWITCHABLE.map((m) => [m.id, form.modules[m.id] === true]));
  if (!form.drawer) switches = toggleInMap(switches, 'drawer', false);
  storeSwitches(switches);
  const users: User[] = form.data === 'demo' ? await demoUsers(at) : [];
  const owner = await buildUser({ name: form.ownerName.trim(), role: 'owner', pin }, { now: at });
  users.push(owner);
  saveUsers(users);
  setResumeHint(owner.id);
  return { owner, users, mode: form.data, route: form.data === 'empty' ? 'models' : 'home' };
}

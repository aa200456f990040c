/*
 * The sign-in card (pick your name, type your PIN), the first-PIN claim of
 * an account that has none, and the lock card. The PIN is always asked: the
 * last user is only preselected.
 */
import { signal } from '@preact/signals';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { now } from '../../../data/clock';
import { errorText, lang } from '../../../kit/text';
import { hasDigest } from '../../../data/journal_digest';
import { chooseLanguage, showLanguageOf } from '../language';
import { lockState, pinLength } from '../pin';
import { currentUser, signIn, signOut, startSession, unlock, vendorOnline } from '../session';
import {
  checkApproverPin, claimBlockReason, claimKind, claimPin, normaliseOwnerCode, readGuard, verifyOwnerCode,
  type ClaimKind, type SignInResult,
} from '../signin';
import { tt } from '../tt';
import type { User } from '../types';
import { getUser, isEnabled, listUsers, resumeHint } from '../users';
import { PinPad } from './pin_pad';
import './staff.css';

/** The time, redrawn every second while `on`. */
function useTicker(on: boolean): number {
  const [t, setT] = useState(now());
  useEffect(() => {
    if (!on) return;
    setT(now());
    const h = setInterval(() => setT(now()), 1000);
    return () => clearInterval(h);
  }, [on]);
  return t;
}

function useUsers(): User[] {
  const [list, setList] = useState(() => listUsers());
  useEffect(() => subscribe('users', () => setList(listUsers())), []);
  return list;
}

type Msg = { kind: 'bad' | 'wait'; text: string } | null;

function failText(res: Exclude<SignInResult, { ok: true }>): string {
  switch (res.reason) {
    case 'disabled': return tt('signin.disabled');
    case 'expired': return tt('signin.expired');
    case 'noPin': return tt('signin.noPin');
    case 'noUser': return tt('signin.pick');
    default: return tt('signin.wrongPin');
  }
}

/** A PIN pad that waits out the account's lock-out, showing the seconds left. */
export function GuardedPad(props: { record: () => { pinFails?: number; pinLastFailAt?: number } | null; length: number; onPin: (pin: string) => Promise<Msg>; testId?: string }) {
  const [msg, setMsg] = useState<Msg>(null);
  const [version, setVersion] = useState(0);
  const lock = lockState(props.record(), now());
  const t = useTicker(lock.locked);
  const live = lockState(props.record(), t);
  void version;
  return (
    <div class="guarded">
      <PinPad length={props.length} disabled={live.locked} testId={props.testId}
        onComplete={async (pin) => {
          let next: Msg;
          try {
            next = await props.onPin(pin);
          } catch (e) {
            next = { kind: 'bad', text: errorText(e) };
          }
          // A try that starts a lock-out says so through the countdown alone:
          // its "wrong PIN" would otherwise come back when the wait ends.
          setMsg(lockState(props.record(), now()).locked ? null : next);
          setVersion((v) => v + 1);
        }} />
      <div class="pin-message-slot">
        {live.locked ? (
          <p class="pin-message wait" role="status" data-testid="lock-countdown">
            {tt('signin.lockedFor', { s: Math.ceil(live.remainingMs / 1000) })}
          </p>
        ) : msg ? <p class={'pin-message ' + msg.kind} role="alert" data-testid="pin-message">{msg.text}</p> : null}
      </div>
    </div>
  );
}

/* ---------------- first PIN ---------------- */

type ClaimStep = { step: 'code' } | { step: 'approve' } | { step: 'pin'; proof: unknown } | { step: 'again'; proof: unknown; first: string };

function ClaimCard(props: { user: User; users: User[] }) {
  // Read at every render, not once: a claim opened while the vendor link's
  // first status is still on its way must switch to the owner code when the
  // link turns out to be on. Only a shell answering "off" to a code settles it.
  const [offSeen, setOffSeen] = useState(false);
  const online = !offSeen && vendorOnline();
  const kind = claimKind(props.user, props.users, online, now());
  const initial = (k: ClaimKind | null): ClaimStep => (k === 'code' ? { step: 'code' } : k === 'approval' ? { step: 'approve' } : { step: 'pin', proof: null });
  const [state, setState] = useState<ClaimStep>(() => initial(kind));
  const [msg, setMsg] = useState<Msg>(null);
  const [code, setCode] = useState('');
  const need = pinLength(props.user);

  useEffect(() => setState(initial(kind)), [kind]);

  if (kind === null) {
    const why = claimBlockReason(props.user, props.users, now());
    return <p class="pin-message bad" role="alert">{tt(why === 'ownerFirst' ? 'signin.ownerFirst' : 'signin.notClaimable')}</p>;
  }

  // Shown above the pads: a refused claim starts the PIN over on a new pad.
  const [note, setNote] = useState<Msg>(null);
  const finish = async (first: string, second: string, proof: unknown): Promise<Msg> => {
    const res = await claimPin({ userId: props.user.id, kind, pin: first, pin2: second, proof: proof as never }, { now: now(), online });
    if (res.ok) {
      startSession(res.user);
      return null;
    }
    setState({ step: 'pin', proof });
    if (res.reason === 'mismatch') setNote({ kind: 'bad', text: tt('signin.pinMismatch') });
    else if (res.reason === 'taken') setNote({ kind: 'bad', text: tt('signin.pinTaken') });
    else if (res.reason === 'length') setNote({ kind: 'bad', text: tt('signin.pinLength', { n: res.need ?? need }) });
    else if (res.reason === 'locked') setNote({ kind: 'wait', text: tt('signin.lockedFor', { s: Math.ceil((res.remainingMs ?? 0) / 1000) }) });
    else {
      setState(initial(claimKind(getUser(props.user.id), listUsers(), online, now())));
      setNote({ kind: 'bad', text: tt('signin.notClaimable') });
    }
    return null;
  };

  return (
    <div class="section" data-testid="claim">
      <h2>{tt('signin.claimTitle')}</h2>
      {note ? <p class={'pin-message ' + note.kind} role="alert" data-testid="pin-message">{note.text}</p> : null}
      {state.step === 'code' ? (
        <form class="form-stack" onSubmit={async (e) => {
          e.preventDefault();
          const res = await verifyOwnerCode(code, props.user);
          if (res.ok) { setMsg(null); setState({ step: 'pin', proof: res.proof }); return; }
          if (res.reason === 'off') { setOffSeen(true); setMsg(null); return; }
          const text = res.reason === 'network' ? tt('signin.needOnline')
            : res.reason === 'slow' ? tt('signin.codeSlow', { s: res.retryAfterSeconds ?? 60 })
              : res.reason === 'server' ? tt('control.err.server') : tt('signin.codeBad');
          setMsg({ kind: 'bad', text });
        }}>
          <label class="field">
            <span class="label">{tt('signin.codeSai')}</span>
            {/* No maxLength: a code pasted with a space before it would lose its last character.
                The field is cut to the code here instead, also when the state does not change. */}
            <input class="input pin" value={code} autoFocus data-testid="owner-code"
              onInput={(e) => {
                const el = e.target as HTMLInputElement;
                const v = normaliseOwnerCode(el.value);
                if (el.value !== v) el.value = v;
                setCode(v);
              }} />
          </label>
          <button class="btn primary" type="submit" disabled={code.length < 8}>{tt('signin.codeSend')}</button>
          {msg ? <p class="pin-message bad" role="alert">{msg.text}</p> : null}
        </form>
      ) : state.step === 'approve' ? (
        <>
          <p class="muted">{tt(props.user.role === 'owner' ? 'signin.approvalOwner' : 'signin.approvalPrompt')}</p>
          <GuardedPad key="approve" length={6} record={readGuard} testId="approver-pad" onPin={async (pin) => {
            const res = await checkApproverPin(pin, props.user, now());
            if (res.ok) { setState({ step: 'pin', proof: res.proof }); return null; }
            return res.reason === 'locked' ? null : { kind: 'bad', text: tt('signin.approvalWrong') };
          }} />
        </>
      ) : state.step === 'pin' ? (
        <>
          <p class="muted">{tt('signin.newPin')} · {tt('signin.typePin', { n: need })}</p>
          <GuardedPad key="pin" length={need} record={readGuard} testId="new-pin-pad" onPin={async (pin) => {
            setNote(null);
            setState({ step: 'again', proof: state.proof, first: pin });
            return null;
          }} />
        </>
      ) : (
        <>
          <p class="muted">{tt('signin.newPinAgain')}</p>
          <GuardedPad key="again" length={need} record={readGuard} testId="new-pin-again-pad"
            onPin={(pin) => finish(state.first, pin, state.proof)} />
        </>
      )}
    </div>
  );
}

/* ---------------- sign-in ---------------- */

const FACE_COLOURS = ['#2F6BFF', '#0E8A5F', '#B45309', '#7C3AED', '#0369A1', '#BE185D', '#4D7C0F', '#9A3412'] as const;

/** Up to two letters of a name, one per word: faces are told apart at a glance. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  return words.slice(0, 2).map((w) => Array.from(w)[0] ?? '').join('') || '?';
}

/** A colour of its own for each account, stable across starts (from its id, not its place in the list). */
export function faceColour(id: string): string {
  // FNV-1a: ids that differ only at the end still spread over the colours.
  let h = 0x811c9dc5;
  for (const ch of id) h = Math.imul(h ^ ch.charCodeAt(0), 0x01000193) >>> 0;
  return FACE_COLOURS[h % FACE_COLOURS.length]!;
}

export function Face(props: { user: Pick<User, 'id' | 'name'>; size?: 'lg' | 'sm' }) {
  return (
    <span class={'face ' + (props.size ?? 'lg')} style={{ background: faceColour(props.user.id) }} aria-hidden="true">
      {initialsOf(props.user.name)}
    </span>
  );
}

/** Kurdish or Arabic for whoever is at the till; each language is named in itself. */
export function LanguageChoice(props: { userId: string | null; testId?: string }) {
  const l = lang.value;
  return (
    <div class="seg lang-choice" role="group" aria-label={tt('signin.language')} data-testid={props.testId ?? 'signin-lang'}>
      {(['ku', 'ar'] as const).map((v) => (
        <button type="button" key={v} lang={v === 'ku' ? 'ckb' : 'ar'} aria-pressed={v === l ? 'true' : 'false'}
          data-testid={'lang-' + v} onClick={() => chooseLanguage(props.userId, v)}>
          {v === 'ku' ? 'کوردی' : 'العربية'}
        </button>
      ))}
    </div>
  );
}

/**
 * The face picked on the sign-in screen. It outlives the screen: a language
 * change redraws every screen from scratch, and the person who just chose
 * Arabic must still be the one picked.
 */
const picked = signal<string | null>(null);
let pickedOnce = false;

function pick(id: string | null): void {
  picked.value = id;
  // Whoever is about to type their PIN reads the screen in their own language.
  showLanguageOf(id);
}

export function SignInScreen() {
  const users = useUsers();
  const shown = useMemo(() => users.filter((u) => !u.disabled), [users]);
  if (!pickedOnce || (picked.peek() && !shown.some((u) => u.id === picked.peek()))) {
    pickedOnce = true;
    picked.value = resumeHint(now());
  }
  const chosen = picked.value;
  const user = shown.find((u) => u.id === chosen) ?? null;
  const crypto = hasDigest();
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    showLanguageOf(picked.peek());
    // The preselected face is in view however long the list.
    const show = () => list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
    show();
    window.addEventListener('resize', show);
    return () => window.removeEventListener('resize', show);
  }, []);

  return (
    <div class="signin" data-testid="signin-card">
      <section class="signin-faces card">
        <h1>{tt('signin.title')}</h1>
        <div class="faces" role="listbox" aria-label={tt('signin.pick')} ref={list}>
          {shown.map((u) => (
            <button type="button" key={u.id} role="option" aria-pressed={u.id === chosen ? 'true' : 'false'}
              aria-selected={u.id === chosen} data-testid={'user-' + u.id} onClick={() => pick(u.id)}>
              <Face user={u} />
              <span class="face-name">{u.name}</span>
              <span class="face-role">{tt(u.preset ? 'preset.' + u.preset : 'role.' + u.role)}</span>
            </button>
          ))}
        </div>
      </section>
      <section class="signin-pad card" aria-live="polite">
        <LanguageChoice userId={user?.id ?? null} />
        {!crypto ? <p class="pin-message bad" role="alert">{tt('signin.noCrypto')}</p> : null}
        {user && crypto ? (
          user.pinHash ? (
            <div key={user.id} class="guarded-wrap">
              <div class="who"><Face user={user} size="sm" /><h2>{user.name}</h2></div>
              <GuardedPad length={pinLength(user)} record={() => getUser(user.id)} testId="signin-pad" onPin={async (pin) => {
                const res = await signIn(user.id, pin, now());
                if (res.ok) return null;
                if (res.reason === 'locked') return null;
                return { kind: 'bad', text: failText(res) };
              }} />
            </div>
          ) : isEnabled(user, now()) ? <ClaimCard key={user.id} user={user} users={users} /> : (
            <p class="pin-message bad" role="alert">{tt('signin.expired')}</p>
          )
        ) : <p class="muted pick-hint">{tt('signin.pick')}</p>}
      </section>
    </div>
  );
}

/* ---------------- lock ---------------- */

export function LockScreen() {
  const user = currentUser();
  if (!user) return <SignInScreen />;
  return (
    <div class="signin lock" data-testid="lock-card">
      <section class="signin-pad card">
        <div class="who"><Face user={user} size="sm" /><div><h1>{tt('signin.unlockTitle')}</h1><p class="muted">{user.name} · {tt('signin.unlockHint')}</p></div></div>
        <GuardedPad length={pinLength(user)} record={() => getUser(user.id)} testId="unlock-pad" onPin={async (pin) => {
          const res = await unlock(pin, now());
          if (res.ok || res.reason === 'locked') return null;
          return { kind: 'bad', text: failText(res) };
        }} />
        <button type="button" class="btn ghost" onClick={() => signOut()}>{tt('signin.switchUser')}</button>
      </section>
    </div>
  );
}

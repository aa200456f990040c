/*
 * The sign-in card (pick your name, type your PIN), the first-PIN claim of
 * an account that has none, and the lock card. The PIN is always asked: the
 * last user is only preselected.
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { now } from '../../../data/clock';
import { hasDigest } from '../../../data/journal_digest';
import { ensureJournalReport } from '../../../data/journal_report';
import { lockState, pinLength } from '../pin';
import { currentUser, signIn, signOut, startSession, unlock, vendorOnline } from '../session';
import {
  checkApproverPin, claimBlockReason, claimKind, claimPin, normaliseOwnerCode, readGuard, verifyOwnerCode,
  type ClaimKind, type SignInResult,
} from '../signin';
import { errorText, tt } from '../tt';
import type { User } from '../types';
import { getUser, isEnabled, listUsers, resumeHint } from '../users';
import { PinPad } from './pin_pad';
import './staff.css';

// The page shows these screens from its first moment, so this is where the
// journal's debounced report to the shell starts (boot sent the first one).
ensureJournalReport();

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
function GuardedPad(props: { record: () => { pinFails?: number; pinLastFailAt?: number } | null; length: number; onPin: (pin: string) => Promise<Msg>; testId?: string }) {
  const [msg, setMsg] = useState<Msg>(null);
  const [version, setVersion] = useState(0);
  const lock = lockState(props.record(), now());
  const t = useTicker(lock.locked);
  const live = lockState(props.record(), t);
  void version;
  return (
    <div class="section">
      <PinPad length={props.length} disabled={live.locked} testId={props.testId}
        onComplete={async (pin) => {
          try {
            setMsg(await props.onPin(pin));
          } catch (e) {
            setMsg({ kind: 'bad', text: errorText(e) });
          }
          setVersion((v) => v + 1);
        }} />
      {live.locked ? (
        <p class="pin-message wait" role="status" data-testid="lock-countdown">
          {tt('signin.lockedFor', { s: Math.ceil(live.remainingMs / 1000) })}
        </p>
      ) : msg ? <p class={'pin-message ' + msg.kind} role="alert" data-testid="pin-message">{msg.text}</p> : null}
    </div>
  );
}

/* ---------------- first PIN ---------------- */

type ClaimStep = { step: 'code' } | { step: 'approve' } | { step: 'pin'; proof: unknown } | { step: 'again'; proof: unknown; first: string };

function ClaimCard(props: { user: User; users: User[] }) {
  const [online, setOnline] = useState(() => vendorOnline());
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
          if (res.reason === 'off') { setOnline(false); setMsg(null); return; }
          const text = res.reason === 'network' ? tt('signin.needOnline')
            : res.reason === 'slow' ? tt('signin.codeSlow', { s: res.retryAfterSeconds ?? 60 })
              : res.reason === 'server' ? tt('control.err.server') : tt('signin.codeBad');
          setMsg({ kind: 'bad', text });
        }}>
          <label class="field">
            <span class="label">{tt('signin.codeSai')}</span>
            <input class="input pin" value={code} maxLength={9} autoFocus data-testid="owner-code"
              onInput={(e) => setCode(normaliseOwnerCode((e.target as HTMLInputElement).value))} />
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

export function SignInScreen() {
  const users = useUsers();
  const shown = useMemo(() => users.filter((u) => !u.disabled), [users]);
  const [picked, setPicked] = useState<string | null>(() => resumeHint(now()));
  const user = shown.find((u) => u.id === picked) ?? null;
  const crypto = hasDigest();

  return (
    <div class="card signin-card" data-testid="signin-card">
      <h1>{tt('signin.title')}</h1>
      {!crypto ? <p class="pin-message bad" role="alert">{tt('signin.noCrypto')}</p> : null}
      <div class="user-list" role="listbox" aria-label={tt('signin.pick')}>
        {shown.map((u) => (
          <button type="button" key={u.id} role="option" aria-pressed={u.id === picked ? 'true' : 'false'}
            aria-selected={u.id === picked} data-testid={'user-' + u.id} onClick={() => setPicked(u.id)}>
            <span>{u.name}</span>
            <span class="muted" style={{ marginInlineStart: 'auto' }}>
              {tt(u.preset ? 'preset.' + u.preset : 'role.' + u.role)}
            </span>
          </button>
        ))}
      </div>
      {user && crypto ? (
        user.pinHash ? (
          <div key={user.id} class="section">
            <h2>{user.name}</h2>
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
      ) : null}
    </div>
  );
}

/* ---------------- lock ---------------- */

export function LockScreen() {
  const user = currentUser();
  if (!user) return <SignInScreen />;
  return (
    <div class="card signin-card" data-testid="lock-card">
      <h1>{tt('signin.unlockTitle')}</h1>
      <p class="muted">{user.name} · {tt('signin.unlockHint')}</p>
      <GuardedPad length={pinLength(user)} record={() => getUser(user.id)} testId="unlock-pad" onPin={async (pin) => {
        const res = await unlock(pin, now());
        if (res.ok || res.reason === 'locked') return null;
        return { kind: 'bad', text: failText(res) };
      }} />
      <button type="button" class="btn ghost" onClick={() => signOut()}>{tt('signin.switchUser')}</button>
    </div>
  );
}

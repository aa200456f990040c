/*
 * The sign-in and lock screens, set on the shop's login look. The staff
 * module draws the card itself when its screens exist; the plain card here
 * stands in until then so a till can always be opened.
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../data/bus';
import { now } from '../../data/clock';
import { t } from '../i18n/t';
import {
  currentUser, listUsers, normaliseDigits, resumeHint, signIn, staffScreen, unlock, type User,
} from '../staff-seam';
import { loginLook } from '../theme';
import { Mark } from './common';
import { LOOK_PICTURES } from './looks';

function Stage(props: { children: preact.ComponentChildren; testId: string }) {
  const [look, setLook] = useState(loginLook());
  useEffect(() => subscribe('loginLook', () => setLook(loginLook())), []);
  return (
    <div class="stage" data-testid={props.testId} data-look={look} style={{ backgroundImage: `url("${LOOK_PICTURES[look]}")` }}>
      <div class="brandline"><Mark width={40} height={40} /> <span class="latin">{t('app.name')}</span></div>
      {props.children}
    </div>
  );
}

function reasonText(reason: string, remainingMs?: number): string {
  if (reason === 'locked') return t('signin.lockedFor', { s: Math.ceil((remainingMs ?? 0) / 1000) });
  const key: Record<string, string> = {
    wrongPin: 'signin.wrongPin', disabled: 'signin.disabled', expired: 'signin.expired', noPin: 'signin.noPin', noUser: 'signin.pick',
  };
  return t(key[reason] ?? 'signin.wrongPin');
}

function PinCard(props: { user: User | null; onPin: (pin: string) => Promise<string | null>; title: string }) {
  const [pin, setPin] = useState('');
  const [msg, setMsg] = useState<string | null>(null);
  const want = props.user && (props.user.role === 'owner' || props.user.perms?.approve) ? 6 : 4;
  const type = async (digits: string) => {
    const next = normaliseDigits(digits).slice(0, want);
    setPin(next);
    setMsg(null);
    if (next.length === want) {
      const problem = await props.onPin(next);
      setPin('');
      setMsg(problem);
    }
  };
  return (
    <div class="section">
      <h2 style={{ margin: 0 }}>{props.title}</h2>
      <input class="input pin" type="password" inputMode="numeric" value={pin} aria-label={t('signin.pin')} data-testid="pin"
        autoFocus onInput={(e) => void type((e.target as HTMLInputElement).value)} />
      <div class="keypad">
        {['1', '2', '3', '4', '5', '6', '7', '8', '9', '', '0', '⌫'].map((k) => (
          k === '' ? <span key="gap" /> : (
            <button type="button" key={k} onClick={() => void (k === '⌫' ? setPin(pin.slice(0, -1)) : type(pin + k))}>{k}</button>
          )
        ))}
      </div>
      {msg ? <p class="error-text" role="alert">{msg}</p> : null}
    </div>
  );
}

function PlainSignIn() {
  const users = listUsers().filter((u) => !u.disabled);
  const [picked, setPicked] = useState<string | null>(() => resumeHint(now()));
  const user = users.find((u) => u.id === picked) ?? null;
  return (
    <div class="card signin-card">
      <h1>{t('signin.title')}</h1>
      <div class="user-list">
        {users.map((u) => (
          <button type="button" key={u.id} aria-pressed={u.id === picked ? 'true' : 'false'} onClick={() => setPicked(u.id)}>
            {u.name} <span class="muted" style={{ marginInlineStart: 'auto' }}>{t('role.' + u.role)}</span>
          </button>
        ))}
      </div>
      {user ? (
        <PinCard key={user.id} user={user} title={user.name} onPin={async (pin) => {
          const res = await signIn(user.id, pin);
          return res.ok ? null : reasonText(res.reason, res.remainingMs);
        }} />
      ) : null}
    </div>
  );
}

function PlainLock() {
  const user = currentUser();
  return (
    <div class="card signin-card">
      <h1>{t('frame.locked')}</h1>
      <PinCard user={user} title={user?.name ?? ''} onPin={async (pin) => {
        const res = await unlock(pin);
        return res.ok ? null : reasonText(res.reason, res.remainingMs);
      }} />
    </div>
  );
}

export function SignInStage() {
  const Screen = staffScreen('SignInScreen');
  return <Stage testId="signin">{Screen ? <Screen /> : <PlainSignIn />}</Stage>;
}

export function LockStage() {
  const Screen = staffScreen('LockScreen');
  return <Stage testId="locked">{Screen ? <Screen /> : <PlainLock />}</Stage>;
}

/*
 * Changing one's own PIN: the current PIN first (counted like a sign-in, so
 * it cannot be guessed here either), then the new one twice. Opened from
 * the account menu over whatever screen is showing, so it is the kit's
 * dialog: focus inside, Escape to leave.
 */
import { useState } from 'preact/hooks';
import { isPinShape, normaliseDigits, pinLength } from '../pin';
import { currentContext, currentUser } from '../session';
import { tt } from '../tt';
import { errorText } from '../../../kit/text';
import { userService } from '../user_service';
import { Dialog } from '../../../kit/dialog';
import './staff.css';

export function ChangePinScreen(props: { onDone?: () => void }) {
  const me = currentUser();
  const [old, setOld] = useState('');
  const [pin, setPin] = useState('');
  const [pin2, setPin2] = useState('');
  const [msg, setMsg] = useState<{ ok: boolean; text: string } | null>(null);
  if (!me) return null;
  const need = pinLength(me);
  const close = () => props.onDone?.();
  const field = (label: string, value: string, set: (v: string) => void, testId: string, len: number, first = false) => (
    <label class="field"><span class="label">{label}</span>
      <input class="input pin" type="password" inputMode="numeric" autoComplete="off" maxLength={len} value={value} data-testid={testId}
        autoFocus={first}
        onInput={(e) => set(normaliseDigits((e.target as HTMLInputElement).value).slice(0, len))} />
    </label>
  );
  return (
    <Dialog title={tt('users.changePin')} onClose={close} testId="change-pin-dialog" actions={<>
      <button type="button" class="btn" onClick={close}>{tt('users.cancel')}</button>
      <button type="submit" form="change-pin-form" class="btn primary">{tt('users.save')}</button>
    </>}>
    <form id="change-pin-form" class="form-stack" data-testid="change-pin" onSubmit={async (e) => {
      e.preventDefault();
      if (!isPinShape(pin, need)) return setMsg({ ok: false, text: tt('users.pinLen', { n: need }) });
      if (pin !== pin2) return setMsg({ ok: false, text: tt('signin.pinMismatch') });
      try {
        await userService.changePin(me.id, old, pin, currentContext());
        setOld(''); setPin(''); setPin2('');
        setMsg({ ok: true, text: tt('users.pinChanged') });
        props.onDone?.();
      } catch (x) {
        setMsg({ ok: false, text: errorText(x) });
      }
    }}>
      {field(tt('users.oldPin'), old, setOld, 'old-pin', 6, true)}
      {field(tt('signin.newPin'), pin, setPin, 'new-pin', need)}
      {field(tt('signin.newPinAgain'), pin2, setPin2, 'new-pin2', need)}
      <span class="muted">{tt('users.form.pinLength', { n: need })}</span>
      {msg ? <p class={msg.ok ? 'notice' : 'error-text'} role="status">{msg.text}</p> : null}
    </form>
    </Dialog>
  );
}

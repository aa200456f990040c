/*
 * The owner's users screen: accounts (add, edit, job, pages, PIN reset,
 * disable, view as) and, in a second tab, the account types with their
 * rights editor. Every change goes through the user and account-type
 * services, which check the rights again and journal it.
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { now } from '../../../data/clock';
import { accountTypes } from '../account_types';
import { GRANTABLE_PAGES } from '../keys';
import { isPinShape, lockState, normaliseDigits, pinLength } from '../pin';
import { PRESETS, presetById, presetRights } from '../presets';
import { can } from '../rights';
import { currentContext, currentUser, effectiveUser, endViewAs, startViewAs, viewAsId } from '../session';
import { tt } from '../tt';
import { errorText } from '../../../kit/text';
import type { AccountType, Role, User } from '../types';
import { isDemoAccount, isExpired, listUsers, mayEditOwner } from '../users';
import { userService } from '../user_service';
import { RowMenu } from '../../../kit/controls';
import { Dialog as Modal } from '../../../kit/dialog';
import { dateTimeText } from '../../../kit/format';
import { AccountTypesPanel } from './account_types';
import './staff.css';

function useList<T>(topics: string[], read: () => T): T {
  const [v, setV] = useState(read);
  useEffect(() => subscribe(topics, () => setV(read())), []);
  return v;
}

function jobLabel(u: User, types: AccountType[]): string {
  if (u.role !== 'staff') return tt('role.' + u.role);
  if (u.typeId) return types.find((t) => t.id === u.typeId)?.name ?? tt('role.staff');
  return u.preset ? tt('preset.' + u.preset) : tt('role.staff');
}

function PinInput(props: { value: string; length: number; onInput: (v: string) => void; label: string; testId?: string }) {
  return (
    <label class="field">
      <span class="label">{props.label}</span>
      <input class="input pin" type="password" inputMode="numeric" autoComplete="off" maxLength={props.length}
        value={props.value} data-testid={props.testId}
        onInput={(e) => props.onInput(normaliseDigits((e.target as HTMLInputElement).value).slice(0, props.length))} />
      <span class="hint">{tt('users.form.pinLength', { n: props.length })}</span>
    </label>
  );
}

/** The job choices for staff: preset jobs, then the shop's own account types. */
function JobSelect(props: { value: string; types: AccountType[]; onChange: (v: string) => void }) {
  return (
    <select class="input" value={props.value} onChange={(e) => props.onChange((e.target as HTMLSelectElement).value)}>
      {PRESETS.map((p) => <option key={p.id} value={p.id}>{tt('preset.' + p.id)}</option>)}
      {props.types.map((t) => <option key={t.id} value={t.id}>{t.name}</option>)}
    </select>
  );
}

function lengthFor(role: Role, job: string, types: AccountType[]): number {
  if (role !== 'staff') return 6;
  const p = presetById(job);
  const perms = p ? presetRights(p).perms : types.find((t) => t.id === job)?.perms ?? {};
  return pinLength({ role, perms } as never);
}

function AddUser(props: { types: AccountType[]; onClose: () => void; onDone: (msg: string) => void }) {
  const [name, setName] = useState('');
  const [role, setRole] = useState<Role>('staff');
  const [job, setJob] = useState('cashier');
  const [pin, setPin] = useState('');
  const [pin2, setPin2] = useState('');
  const [err, setErr] = useState<string | null>(null);
  const need = lengthFor(role, job, props.types);
  return (
    <Modal title={tt('users.add')} onClose={props.onClose} testId="add-user" actions={<>
      <button type="button" class="btn" onClick={props.onClose}>{tt('users.cancel')}</button>
          <button type="submit" form="add-user-form" class="btn primary">{tt('users.save')}</button>
    </>}>
      <form class="form-stack" id="add-user-form" onSubmit={async (e) => {
        e.preventDefault();
        if (!isPinShape(pin, need)) return setErr(tt('users.pinLen', { n: need }));
        if (pin !== pin2) return setErr(tt('signin.pinMismatch'));
        try {
          const isPreset = !!presetById(job);
          const u = await userService.add({
            name, role, pin,
            preset: role === 'staff' && isPreset ? job : null,
            typeId: role === 'staff' && !isPreset ? job : null,
          }, currentContext());
          props.onDone(tt('users.created', { name: u.name }));
        } catch (x) {
          setErr(errorText(x));
        }
      }}>
        <label class="field"><span class="label">{tt('users.name')}</span>
          <input class="input" value={name} maxLength={60} autoFocus data-testid="new-name" onInput={(e) => setName((e.target as HTMLInputElement).value)} />
        </label>
        <div class="field"><span class="label">{tt('users.role')}</span>
          <div class="seg" role="group">
            {(['staff', 'manager', 'owner'] as Role[]).map((r) => (
              <button type="button" key={r} aria-pressed={r === role ? 'true' : 'false'} onClick={() => { setRole(r); setPin(''); setPin2(''); }}>{tt('role.' + r)}</button>
            ))}
          </div>
        </div>
        {role === 'staff' ? (
          <label class="field"><span class="label">{tt('users.job')}</span>
            <JobSelect value={job} types={props.types} onChange={(v) => { setJob(v); setPin(''); setPin2(''); }} />
          </label>
        ) : null}
        <PinInput value={pin} length={need} label={tt('users.pin')} onInput={setPin} testId="new-pin" />
        <PinInput value={pin2} length={need} label={tt('users.pinAgain')} onInput={setPin2} testId="new-pin2" />
        {err ? <p class="error-text" role="alert">{err}</p> : null}
      </form>
    </Modal>
  );
}

function ResetPin(props: { user: User; onClose: () => void; onDone: (msg: string) => void }) {
  const need = pinLength(props.user);
  const [pin, setPin] = useState('');
  const [err, setErr] = useState<string | null>(null);
  return (
    <Modal title={tt('users.resetPin') + ' · ' + props.user.name} onClose={props.onClose} actions={<>
      <button type="button" class="btn" onClick={props.onClose}>{tt('users.cancel')}</button>
          <button type="submit" form="reset-pin-form" class="btn primary" disabled={pin.length !== need}>{tt('users.save')}</button>
    </>}>
      <form class="form-stack" id="reset-pin-form" onSubmit={async (e) => {
        e.preventDefault();
        try {
          await userService.resetPin(props.user.id, pin, currentContext());
          props.onDone(tt('users.pinResetDone', { name: props.user.name }));
        } catch (x) {
          setErr(errorText(x));
        }
      }}>
        <PinInput value={pin} length={need} label={tt('users.pin')} onInput={setPin} />
        {err ? <p class="error-text" role="alert">{err}</p> : null}
      </form>
    </Modal>
  );
}

function EditUser(props: { user: User; types: AccountType[]; onClose: () => void; onDone: (msg: string) => void }) {
  const u = props.user;
  const [name, setName] = useState(u.name);
  const [job, setJob] = useState(u.typeId ?? u.preset ?? 'cashier');
  const [pages, setPages] = useState<string[]>(u.pages ?? []);
  const [err, setErr] = useState<string | null>(null);
  const jobNow = u.typeId ?? u.preset ?? null;
  return (
    <Modal title={tt('users.edit') + ' · ' + u.name} onClose={props.onClose} testId="edit-user" actions={<>
      <button type="button" class="btn" onClick={props.onClose}>{tt('users.cancel')}</button>
          <button type="submit" form="edit-user-form" class="btn primary">{tt('users.save')}</button>
    </>}>
      <form class="form-stack" id="edit-user-form" onSubmit={async (e) => {
        e.preventDefault();
        const ctx = currentContext();
        try {
          await userService.edit(u.id, { name }, ctx);
          if (u.role === 'staff' && job !== jobNow) await userService.setType(u.id, job, ctx);
          else if (u.role !== 'owner') await userService.setPages(u.id, pages, ctx);
          props.onDone(tt('users.saved'));
        } catch (x) {
          setErr(errorText(x));
        }
      }}>
        <label class="field"><span class="label">{tt('users.name')}</span>
          <input class="input" value={name} maxLength={60} onInput={(e) => setName((e.target as HTMLInputElement).value)} />
        </label>
        {u.role === 'staff' ? (
          <label class="field"><span class="label">{tt('users.job')}</span>
            <JobSelect value={job} types={props.types} onChange={setJob} />
          </label>
        ) : null}
        {u.role !== 'owner' && job === jobNow ? (
          <fieldset class="rights"><legend>{tt('users.pages')}</legend>
            <div class="grid">
              {GRANTABLE_PAGES.map((p) => (
                <label class="check" key={p}>
                  <input type="checkbox" checked={pages.includes(p)}
                    onChange={(e) => setPages((e.target as HTMLInputElement).checked ? [...pages, p] : pages.filter((x) => x !== p))} />
                  <span>{tt('perm.page:' + p)}</span>
                </label>
              ))}
            </div>
          </fieldset>
        ) : null}
        {err ? <p class="error-text" role="alert">{err}</p> : null}
      </form>
    </Modal>
  );
}

type Dialog = { kind: 'add' } | { kind: 'reset'; user: User } | { kind: 'edit'; user: User } | { kind: 'disable'; user: User } | { kind: 'remove'; user: User } | null;

function UsersPanel() {
  const users = useList(['users'], listUsers);
  const types = useList(['accountTypes'], accountTypes.list);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [note, setNote] = useState<string | null>(null);
  const me = currentUser();
  const t = now();
  const done = (msg: string) => { setDialog(null); setNote(msg); };

  return (
    <div class="section">
      <div class="row">
        <div class="grow">{note ? <span class="notice" role="status">{note}</span> : null}</div>
        <button type="button" class="btn primary" data-testid="add-user-btn" onClick={() => setDialog({ kind: 'add' })}>{tt('users.add')}</button>
      </div>
      <div class="card st-scroll" style={{ padding: 0 }}>
        <table class="st-table" data-testid="users-table">
          <thead><tr>
            <th>{tt('users.name')}</th><th>{tt('users.job')}</th><th>{tt('users.status')}</th><th>{tt('users.lastSignIn')}</th><th />
          </tr></thead>
          <tbody>
            {users.map((u) => {
              const off = u.disabled || isExpired(u, t);
              const status = u.disabled ? tt('users.disabled') : isExpired(u, t) ? tt('users.expired')
                : !u.pinHash ? tt('users.noPinYet') : lockState(u, t).locked ? tt('users.lockedOut') : tt('users.active');
              const editable = mayEditOwner(me, u);
              return (
                <tr key={u.id} class={off ? 'off' : ''} data-testid={'row-' + u.id}>
                  <td><b>{u.name}</b>{isDemoAccount(u) ? <> <span class="sev warn" title={tt('users.demoHint')} data-testid="demo-mark">{tt('users.demo')}</span></> : null}{u.expiresAt && !off ? <div class="muted">{tt('users.expires', { date: dateTimeText(u.expiresAt) })}</div> : null}</td>
                  <td>{jobLabel(u, types)}</td>
                  <td><span class={'sev' + (off ? ' warn' : '')}>{status}</span></td>
                  <td class="num">{dateTimeText(u.lastSignInAt)}</td>
                  <td class="row-actions">
                    <RowMenu label={tt('users.actions', { name: u.name })} testId={'actions-' + u.id} items={[
                      ...(editable && !u.disabled ? [
                        { id: 'edit', label: tt('users.edit'), testId: 'edit-' + u.id, onSelect: () => setDialog({ kind: 'edit', user: u }) },
                        { id: 'reset', label: tt('users.resetPin'), testId: 'reset-' + u.id, onSelect: () => setDialog({ kind: 'reset', user: u }) },
                      ] : []),
                      ...(me && u.id !== me.id && !u.disabled ? [
                        { id: 'viewAs', label: tt('users.viewAs'), testId: 'view-as-' + u.id, onSelect: () => startViewAs(u.id) },
                      ] : []),
                      ...(editable && !u.disabled && u.id !== me?.id ? [
                        { id: 'disable', label: tt('users.disable'), danger: true, testId: 'disable-' + u.id, onSelect: () => setDialog({ kind: 'disable', user: u }) },
                      ] : []),
                      ...(editable && isDemoAccount(u) && u.id !== me?.id ? [
                        { id: 'remove', label: tt('users.remove'), danger: true, testId: 'remove-' + u.id, onSelect: () => setDialog({ kind: 'remove', user: u }) },
                      ] : []),
                    ]} />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {dialog?.kind === 'add' ? <AddUser types={types} onClose={() => setDialog(null)} onDone={done} /> : null}
      {dialog?.kind === 'reset' ? <ResetPin user={dialog.user} onClose={() => setDialog(null)} onDone={done} /> : null}
      {dialog?.kind === 'edit' ? <EditUser user={dialog.user} types={types} onClose={() => setDialog(null)} onDone={done} /> : null}
      {dialog?.kind === 'disable' ? (
        <Modal title={tt('users.disable')} onClose={() => setDialog(null)} testId="disable-user" actions={<>
          <button type="button" class="btn" onClick={() => setDialog(null)}>{tt('users.cancel')}</button>
          <button type="button" class="btn danger" data-testid="disable-confirm" onClick={async () => {
            try {
              await userService.disable(dialog.user.id, currentContext());
              done(tt('users.saved'));
            } catch (x) {
              done(errorText(x));
            }
          }}>{tt('users.disable')}</button>
        </>}>
          <p>{tt('users.confirmDisable', { name: dialog.user.name })}</p>
        </Modal>
      ) : null}
      {dialog?.kind === 'remove' ? (
        <Modal title={tt('users.remove')} onClose={() => setDialog(null)} testId="remove-user" actions={<>
          <button type="button" class="btn" onClick={() => setDialog(null)}>{tt('users.cancel')}</button>
          <button type="button" class="btn danger" data-testid="remove-confirm" onClick={async () => {
            try {
              await userService.remove(dialog.user.id, currentContext());
              done(tt('users.removed', { name: dialog.user.name }));
            } catch (x) {
              done(errorText(x));
            }
          }}>{tt('users.remove')}</button>
        </>}>
          <p>{tt('users.confirmRemove', { name: dialog.user.name })}</p>
        </Modal>
      ) : null}
    </div>
  );
}

/** Shown over every screen while the owner views the system as someone else. */
export function ViewAsBanner() {
  const id = viewAsId.value;
  if (!id) return null;
  const u = effectiveUser();
  return (
    <div class="notice warn" role="status" data-testid="view-as">
      <span class="grow">{tt('users.viewingAs', { name: u?.name ?? '' })}</span>
      <button type="button" class="btn" onClick={() => endViewAs()}>{tt('users.endViewAs')}</button>
    </div>
  );
}

export function UsersScreen() {
  const [tab, setTab] = useState<'users' | 'types'>('users');
  const user = effectiveUser();
  if (!can(user, 'userManage')) return <p class="notice">{tt('users.noAccess')}</p>;
  return (
    <div class="section" data-testid="users-screen">
      <nav class="tabs">
        {(['users', 'types'] as const).map((k) => (
          <a key={k} href="#" aria-current={tab === k ? 'page' : undefined} onClick={(e) => { e.preventDefault(); setTab(k); }}>
            {tt(k === 'users' ? 'users.tabUsers' : 'users.tabTypes')}
          </a>
        ))}
      </nav>
      {tab === 'users' ? <UsersPanel /> : <AccountTypesPanel />}
    </div>
  );
}

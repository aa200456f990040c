/*
 * Account types and the rights editor: pages, flags grouped by the screen
 * they belong to (the rarely given ones behind "more"), and limits with their
 * unit. Keys only owners may hold, and `approve`, are not offered: the
 * service would refuse them anyway.
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { Dialog } from '../../../kit/dialog';
import { accountTypes } from '../account_types';
import { GRANTABLE_PAGES, LIMIT_KEYS, PERM_KEYS, permKey } from '../keys';
import { currentContext } from '../session';
import { hasTt, tt } from '../tt';
import { errorText } from '../../../kit/text';
import type { AccountType } from '../types';
import './staff.css';

interface Draft { id: string | null; name: string; pages: string[]; perms: Record<string, boolean>; limits: Record<string, string> }

const GRANTABLE_FLAGS = PERM_KEYS.filter((k) => k.kind === 'flag' && !k.ownerOnly && k.key !== 'approve');

function flagGroups(advanced: boolean): Array<[string, typeof GRANTABLE_FLAGS]> {
  const groups = new Map<string, typeof GRANTABLE_FLAGS>();
  for (const k of GRANTABLE_FLAGS) {
    if (k.advanced && !advanced) continue;
    const g = k.route ?? '';
    groups.set(g, [...(groups.get(g) ?? []), k]);
  }
  return [...groups];
}

function draftOf(t: AccountType | null): Draft {
  const limits: Record<string, string> = {};
  for (const k of LIMIT_KEYS) limits[k] = t && t.limits?.[k] ? String(t.limits[k]) : '';
  return { id: t?.id ?? null, name: t?.name ?? '', pages: [...(t?.pages ?? [])], perms: { ...(t?.perms ?? {}) }, limits };
}

export function RightsEditor(props: { draft: Draft; onChange: (d: Draft) => void }) {
  const [more, setMore] = useState(false);
  const d = props.draft;
  const set = (patch: Partial<Draft>) => props.onChange({ ...d, ...patch });
  return (
    <div class="rights" data-testid="rights-editor">
      <fieldset><legend>{tt('accountTypes.pages')}</legend>
        <div class="grid">
          {GRANTABLE_PAGES.map((p) => (
            <label class="check" key={p}>
              <input type="checkbox" checked={d.pages.includes(p)} data-testid={'page-' + p}
                onChange={(e) => set({ pages: (e.target as HTMLInputElement).checked ? [...d.pages, p] : d.pages.filter((x) => x !== p) })} />
              <span>{tt('perm.page:' + p)}</span>
            </label>
          ))}
        </div>
      </fieldset>
      <fieldset><legend>{tt('accountTypes.flags')}</legend>
        {flagGroups(more).map(([route, keys]) => (
          <div key={route} class="grid" style={{ marginBottom: '.5rem' }}>
            {keys.map((k) => (
              <label class="check" key={k.key}>
                <input type="checkbox" checked={d.perms[k.key] === true} data-testid={'perm-' + k.key}
                  onChange={(e) => set({ perms: { ...d.perms, [k.key]: (e.target as HTMLInputElement).checked } })} />
                <span>{tt(k.labelKey)}{hasTt(k.hintKey) ? <small>{tt(k.hintKey)}</small> : null}</span>
              </label>
            ))}
          </div>
        ))}
        <button type="button" class="btn ghost" onClick={() => setMore(!more)}>{tt(more ? 'accountTypes.less' : 'accountTypes.more')}</button>
      </fieldset>
      <fieldset><legend>{tt('accountTypes.limits')}</legend>
        <p class="muted" style={{ marginTop: 0 }}>{tt('accountTypes.limitHint')}</p>
        {LIMIT_KEYS.map((key) => {
          const k = permKey(key)!;
          return (
            <label class="limit" key={key}>
              <span>{tt(k.labelKey)} <span class="muted">({k.unit === 'IQD' ? tt('money.unit') === 'money.unit' ? 'IQD' : tt('money.unit') : k.unit})</span></span>
              <input class="input" inputMode="numeric" value={d.limits[key]} data-testid={'limit-' + key}
                onInput={(e) => set({ limits: { ...d.limits, [key]: (e.target as HTMLInputElement).value.replace(/[٠-٩۰-۹]/g, (c) => String(c.charCodeAt(0) & 0xf)) } })} />
            </label>
          );
        })}
      </fieldset>
    </div>
  );
}

export function AccountTypesPanel() {
  const [list, setList] = useState(() => accountTypes.list());
  const [draft, setDraft] = useState<Draft | null>(null);
  const [err, setErr] = useState<string | null>(null);
  const [removing, setRemoving] = useState<AccountType | null>(null);
  useEffect(() => subscribe(['accountTypes', 'users'], () => setList(accountTypes.list())), []);

  if (draft) {
    return (
      <form class="section" data-testid="type-form" onSubmit={async (e) => {
        e.preventDefault();
        try {
          await accountTypes.save({ id: draft.id, name: draft.name, pages: draft.pages, perms: draft.perms, limits: draft.limits }, currentContext());
          setDraft(null);
          setErr(null);
        } catch (x) {
          setErr(errorText(x));
        }
      }}>
        <label class="field"><span class="label">{tt('accountTypes.name')}</span>
          <input class="input" value={draft.name} maxLength={40} autoFocus data-testid="type-name"
            onInput={(e) => setDraft({ ...draft, name: (e.target as HTMLInputElement).value })} />
        </label>
        <RightsEditor draft={draft} onChange={setDraft} />
        {err ? <p class="error-text" role="alert">{err}</p> : null}
        <div class="form-actions">
          <button type="button" class="btn" onClick={() => { setDraft(null); setErr(null); }}>{tt('users.cancel')}</button>
          <button type="submit" class="btn primary">{tt('users.save')}</button>
        </div>
      </form>
    );
  }

  return (
    <div class="section" data-testid="types-panel">
      <div class="row"><div class="grow" />
        <button type="button" class="btn primary" onClick={() => setDraft(draftOf(null))}>{tt('accountTypes.new')}</button>
      </div>
      {err ? <p class="error-text" role="alert">{err}</p> : null}
      {list.length === 0 ? <p class="muted">{tt('accountTypes.empty')}</p> : (
        <div class="card" style={{ padding: 0 }}>
          <table class="st-table">
            <tbody>
              {list.map((t) => (
                <tr key={t.id}>
                  <td><b>{t.name}</b></td>
                  <td class="muted">{tt('accountTypes.accounts', { n: accountTypes.usersOf(t.id).length })}</td>
                  <td><div class="actions">
                    <button type="button" class="btn" onClick={() => setDraft(draftOf(t))}>{tt('users.edit')}</button>
                    <button type="button" class="btn danger" onClick={() => setRemoving(t)}>{tt('accountTypes.remove')}</button>
                  </div></td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {removing ? (
        <Dialog label={tt('accountTypes.remove')} onClose={() => setRemoving(null)} testId="remove-type" actions={<>
          <button type="button" class="btn" onClick={() => setRemoving(null)}>{tt('users.cancel')}</button>
          <button type="button" class="btn danger" onClick={async () => {
            try {
              await accountTypes.remove(removing.id, currentContext());
            } catch (x) {
              setErr(errorText(x));
            }
            setRemoving(null);
          }}>{tt('accountTypes.remove')}</button>
        </>}>
          <p>{tt('accountTypes.removeConfirm', { name: removing.name })}</p>
        </Dialog>
      ) : null}
    </div>
  );
}

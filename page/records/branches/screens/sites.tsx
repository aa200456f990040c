/*
 * The branch list in the settings: this till's own site first, then the
 * other branches by name. Only the owner keeps it (the route asks for
 * `siteManage`); closing a branch keeps its record and its transfers.
 */
import { useState } from 'preact/hooks';
import { Dialog, ErrorLine, Field, Table, useAction, useLoaded } from '../../../kit';
import type { Branch } from '../types';
import { currentContext, siteError, svc, tx } from './shared';

export function SitesScreen() {
  const [editing, setEditing] = useState<Branch | 'new' | null>(null);
  const [closing, setClosing] = useState<Branch | null>(null);
  const rows = useLoaded(['sites'], () => svc().branches()).value ?? [];
  return (
    <div class="section st-screen" data-testid="sites-screen">
      <div class="row st-head">
        <h2 class="st-title">{tx('site.list')}</h2>
        <span class="grow" />
        <button type="button" class="btn primary" data-testid="site-add" onClick={() => setEditing('new')}>{tx('site.add')}</button>
      </div>
      <Table rows={rows} rowKey={(b) => b.id} testId="sites-table" empty={tx('site.none')} columns={[
        { id: 'name', label: tx('site.name'), cell: (b) => (b.home ? <b>{b.name} · {tx('site.home')}</b> : b.name) },
        { id: 'phone', label: tx('site.phone'), cell: (b) => <span dir="ltr">{b.phone}</span> },
        { id: 'do', label: '', cell: (b) => (b.home ? null : (
          <span class="row st-row-do">
            <button type="button" class="btn" data-testid={'site-edit-' + b.name} onClick={() => setEditing(b)}>{tx('site.edit')}</button>
            <button type="button" class="btn danger" data-testid={'site-close-' + b.name} onClick={() => setClosing(b)}>{tx('site.close')}</button>
          </span>
        )) },
      ]} />
      {rows.length === 1 ? <p class="muted">{tx('site.none')}</p> : null}
      {editing ? <SiteForm site={editing === 'new' ? null : editing} onClose={() => setEditing(null)} /> : null}
      {closing ? <CloseSite site={closing} onClose={() => setClosing(null)} /> : null}
    </div>
  );
}

function SiteForm(props: { site: Branch | null; onClose: () => void }) {
  const [name, setName] = useState(props.site?.name ?? '');
  const [phone, setPhone] = useState(props.site?.phone ?? '');
  const act = useAction();
  const save = act.submit(async () => {
    await svc().sites.save({ id: props.site?.id ?? null, name, phone }, currentContext());
    props.onClose();
  });
  return (
    <Dialog title={props.site ? tx('site.edit') : tx('site.add')} onClose={props.onClose} testId="site-form"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('site.back')}</button>
        <button type="submit" form="site-form" class="btn primary" data-testid="site-save" disabled={act.busy || !name.trim()}>{tx('site.save')}</button>
      </>}>
      <form id="site-form" class="st-form" onSubmit={save}>
        <Field label={tx('site.name')}>
          <input class="input" value={name} autoFocus data-testid="site-name" onInput={(e) => setName((e.target as HTMLInputElement).value)} />
        </Field>
        <Field label={tx('site.phone')}>
          <input class="input" dir="ltr" inputMode="tel" value={phone} data-testid="site-phone" onInput={(e) => setPhone((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={act.error} text={siteError} />
      </form>
    </Dialog>
  );
}

function CloseSite(props: { site: Branch; onClose: () => void }) {
  const [reason, setReason] = useState('');
  const act = useAction();
  const save = act.submit(async () => {
    await svc().sites.void(props.site.id, reason, currentContext());
    props.onClose();
  });
  return (
    <Dialog title={tx('site.close') + ' · ' + props.site.name} onClose={props.onClose} testId="site-close"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('site.back')}</button>
        <button type="submit" form="site-close-form" class="btn danger" data-testid="site-close-save" disabled={act.busy || !reason.trim()}>{tx('site.close')}</button>
      </>}>
      <form id="site-close-form" class="st-form" onSubmit={save}>
        <Field label={tx('site.closeReason')}>
          <input class="input" value={reason} autoFocus data-testid="site-close-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={act.error} text={siteError} />
      </form>
    </Dialog>
  );
}

/*
 * The transfers screen: transfers on the road (days on the road in the
 * warning colour from three days, received and declared counts) or all of
 * them, the send form, opening a file another till saved, and a document
 * with its receipt by scanning, its cancel, its file and its delivery paper.
 */
import { useState } from 'preact/hooks';
import {
  dateText, Dialog, ErrorLine, Field, Figure, iso, matchesQuery, money, readTextFile, saveTextFile, Table, Tabs, useAction,
  useLoaded, type Column,
} from '../../../kit';
import { imeiDisplay } from '../../catalogue';
import { printDocument } from '../../printing';
import { daysOnRoad, LATE_DAYS, progress } from '../rules';
import type { Transfer } from '../types';
import { can, currentContext, effectiveUser, partyOf, siteError, svc, tx } from './shared';

type Tab = 'open' | 'all';

/** Rows the send form draws at once: a shop with thousands in stock searches rather than scrolls. */
const SHOWN = 150;

export function TransfersScreen() {
  const [tab, setTab] = useState<Tab>('open');
  const [sending, setSending] = useState(false);
  const [docId, setDocId] = useState<string | null>(null);
  const [opened, setOpened] = useState<string | null>(null);
  const user = effectiveUser();
  const act = useAction();
  const rows = useLoaded(['transfers'], () => svc().list(tab === 'open' ? { state: 'open' } : {}), [tab]).value ?? [];
  if (docId) return <DocView id={docId} notice={opened} onBack={() => { setDocId(null); setOpened(null); }} />;
  const now = Date.now();
  const columns: Column<Transfer>[] = [
    { id: 'no', label: tx('site.col.no'), cell: (d) => (
      <button type="button" class="st-link" data-testid={'transfer-' + d.no} onClick={() => setDocId(d.id)}>{iso(d.no)}</button>
    ) },
    { id: 'to', label: tx('site.col.to'), cell: (d) => partyOf(d) },
    { id: 'sent', label: tx('site.col.sent'), num: true, cell: (d) => dateText(Number(d.sentAt)) },
    { id: 'days', label: tx('site.col.days'), num: true, cell: (d) => {
      if (d.state !== 'open') return '—';
      const days = daysOnRoad(d.sentAt, now);
      return <span class={days >= LATE_DAYS ? 'st-late' : undefined} title={days >= LATE_DAYS ? tx('site.late') : undefined}
        data-testid={'days-' + d.no}>{tx('site.days', { n: iso(days) })}</span>;
    } },
    { id: 'count', label: tx('site.col.count'), num: true, cell: (d) => {
      const p = progress(d);
      return <span dir="ltr" data-testid={'count-' + d.no}>{iso(`${p.received} / ${p.declared}`)}</span>;
    } },
    { id: 'state', label: tx('site.col.state'), cell: (d) => tx('site.state.' + d.state) },
    { id: 'carrier', label: tx('site.col.carrier'), cell: (d) => d.carrier || '—' },
  ];
  const openFile = (file: File | undefined) => act.run(async () => {
    if (!file) return;
    const out = await svc().openFile(await readTextFile(file), currentContext());
    setOpened(out.fresh ? null : tx('site.openedAgain'));
    setDocId(out.transfer.id);
  });
  return (
    <div class="section st-screen" data-testid="transfers-screen">
      <div class="row st-head">
        <Tabs value={tab} onChange={setTab} tabs={[['open', tx('site.open')], ['all', tx('site.all')]]} />
        <span class="grow" />
        {can(user, 'transferReceive') ? (
          <label class="btn" data-testid="transfer-open-file">
            {tx('site.openFile')}
            <input type="file" accept=".json,application/json" class="sr-only" data-testid="transfer-file"
              onChange={(e) => {
                const input = e.target as HTMLInputElement;
                void openFile(input.files?.[0]).then(() => { input.value = ''; });
              }} />
          </label>
        ) : null}
        {can(user, 'transferSend') ? <button type="button" class="btn primary" data-testid="transfer-send" onClick={() => setSending(true)}>{tx('site.send')}</button> : null}
      </div>
      <ErrorLine error={act.error} text={siteError} />
      <Table rows={rows} rowKey={(d) => d.id} columns={columns} empty={tx('site.noTransfers')} testId="transfers-table" />
      {sending ? <SendDialog onClose={() => setSending(false)} onSent={(id) => { setSending(false); setDocId(id); }} /> : null}
    </div>
  );
}

function SendDialog(props: { onClose: () => void; onSent: (id: string) => void }) {
  const user = effectiveUser();
  const data = useLoaded(['units', 'sites'], async () => {
    const ctx = currentContext();
    const [branches, units] = await Promise.all([svc().branches(), svc().sendable(ctx.stamp.siteId)]);
    return { destinations: branches.filter((b) => b.id !== ctx.stamp.siteId), units };
  }).value;
  const [to, setTo] = useState('');
  const [carrier, setCarrier] = useState('');
  const [note, setNote] = useState('');
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const act = useAction();
  const units = data?.units ?? [];
  const picked = units.filter((u) => chosen.has(u.id));
  const cost = picked.reduce((s, u) => s + Math.round(Number(u.cost) || 0), 0);
  const shown = units.filter((u) => matchesQuery([u.modelName, u.storage, u.colour, u.imei].join(' '), query));
  const toggle = (id: string) => setChosen((s) => {
    const next = new Set(s);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  });
  const send = act.submit(async () => {
    const doc = await svc().send({ unitIds: [...chosen], toSiteId: to, carrier, note }, currentContext());
    props.onSent(doc.id);
  });
  const destinations = data?.destinations ?? [];
  return (
    <Dialog title={tx('site.sendTitle')} onClose={props.onClose} testId="send-dialog" size="wide"
      actions={<>
        <span class="st-sum" data-testid="send-sum">
          {tx('site.chosen', { n: iso(picked.length) })}
          {can(user, 'unitCost') ? ' · ' + tx('site.cost', { amount: money(cost) }) : ''}
        </span>
        <button type="button" class="btn" onClick={props.onClose}>{tx('site.back')}</button>
        <button type="submit" form="send-form" class="btn primary" data-testid="send-save" disabled={act.busy || !to || picked.length === 0}>{tx('site.sendNow')}</button>
      </>}>
      <form id="send-form" class="st-form" onSubmit={send}>
        {data && destinations.length === 0 ? <p class="notice warn" data-testid="no-destinations">{tx('site.noDestinations')}</p> : (
          <div class="row st-fields">
            <Field label={tx('site.to')}>
              <select class="input" value={to} data-testid="send-to" onChange={(e) => setTo((e.target as HTMLSelectElement).value)}>
                <option value="" />
                {destinations.map((b) => <option key={b.id} value={b.id}>{b.name}</option>)}
              </select>
            </Field>
            <Field label={tx('site.carrier')}>
              <input class="input" value={carrier} data-testid="send-carrier" onInput={(e) => setCarrier((e.target as HTMLInputElement).value)} />
            </Field>
            <Field label={tx('site.note')}>
              <input class="input" value={note} data-testid="send-note" onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
            </Field>
          </div>
        )}
        <input class="input" type="search" value={query} placeholder={tx('site.search')} aria-label={tx('site.search')} data-testid="send-search"
          onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
        <div class="st-pick" role="group" aria-label={tx('site.inStock')} data-testid="send-units">
          {shown.length === 0 ? <p class="muted">{tx('site.noUnits')}</p> : shown.slice(0, SHOWN).map((u) => (
            <label key={u.id} class={'st-unit' + (chosen.has(u.id) ? ' on' : '')}>
              <input type="checkbox" checked={chosen.has(u.id)} data-imei={u.imei} onChange={() => toggle(u.id)} />
              <span class="st-model">{[u.modelName, u.storage, u.colour].filter(Boolean).join(' ')}</span>
              <span class="st-imei" dir="ltr">{imeiDisplay(u.imei)}</span>
            </label>
          ))}
          {shown.length > SHOWN ? <p class="muted" data-testid="send-more">{tx('site.more', { n: iso(shown.length - SHOWN) })}</p> : null}
        </div>
        <ErrorLine error={act.error} text={siteError} />
      </form>
    </Dialog>
  );
}

function DocView(props: { id: string; notice: string | null; onBack: () => void }) {
  const user = effectiveUser();
  const doc = useLoaded(['transfers'], () => svc().get(props.id), [props.id]).value;
  const [receiving, setReceiving] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const [said, setSaid] = useState<string | null>(props.notice);
  const act = useAction();
  if (!doc) return <div class="section" data-testid="transfer-doc" />;
  const p = progress(doc);
  const open = doc.state === 'open';
  const got = new Set(doc.receivedImeis ?? []);
  const seeCost = can(user, 'unitCost');
  const snaps = new Map((doc.units ?? []).map((u) => [u.imei, u]));
  const saveFile = () => act.run(async () => {
    const f = await svc().saveFile(doc.id, currentContext());
    saveTextFile(f.name, f.text);
    setSaid(tx('site.fileHint'));
  });
  const print = () => act.run(async () => {
    await printDocument({ kind: 'transferA4', transfer: {
      id: doc.id, no: doc.no, day: doc.day, toName: doc.toName || doc.toSiteId, carrier: doc.carrier, value: Number(doc.value) || 0,
      showCost: seeCost,
      units: doc.imeis.map((imei) => {
        const u = snaps.get(imei);
        return { modelName: u?.modelName ?? '', storage: u?.storage, colour: u?.colour, imei: imeiDisplay(imei), cost: u?.cost ?? 0 };
      }),
    } });
  });
  if (receiving) return <ReceiveView doc={doc} onDone={(text) => { setReceiving(false); setSaid(text); }} />;
  return (
    <div class="section st-screen" data-testid="transfer-doc">
      <div class="row st-head">
        <button type="button" class="btn" data-testid="doc-back" onClick={props.onBack}>{tx('site.back')}</button>
        <h2 class="st-title">{tx('site.doc', { no: iso(doc.no) })}</h2>
        <span class="st-state" data-testid="doc-state">{tx('site.state.' + doc.state)}</span>
        <span class="grow" />
        {open && !doc.sourceKey && can(user, 'transferSend') ? <>
          <button type="button" class="btn" data-testid="doc-file" disabled={act.busy} onClick={() => void saveFile()}>{tx('site.saveFile')}</button>
          <button type="button" class="btn" data-testid="doc-print" disabled={act.busy} onClick={() => void print()}>{tx('site.print')}</button>
        </> : null}
        {open && can(user, 'transferSend') ? <button type="button" class="btn danger" data-testid="doc-cancel" onClick={() => setCancelling(true)}>{tx('site.cancel')}</button> : null}
        {open && can(user, 'transferReceive') ? <button type="button" class="btn primary lg" data-testid="doc-receive" onClick={() => setReceiving(true)}>{tx('site.receive')}</button> : null}
      </div>
      <div class="row st-figures">
        {doc.sourceKey
          ? <Figure label={tx('site.col.from')} value={doc.fromName || '—'} />
          : <Figure label={tx('site.col.to')} value={doc.toName || doc.toSiteId} />}
        <Figure label={tx('site.col.carrier')} value={doc.carrier || '—'} />
        <Figure label={tx('site.col.sent')} value={dateText(Number(doc.sentAt))} />
        {open ? <Figure label={tx('site.col.days')} value={tx('site.days', { n: iso(daysOnRoad(doc.sentAt, Date.now())) })}
          tone={daysOnRoad(doc.sentAt, Date.now()) >= LATE_DAYS ? 'warn' : undefined} /> : null}
        <Figure label={tx('site.col.count')} value={<span dir="ltr">{iso(`${p.received} / ${p.declared}`)}</span>} testId="doc-count" />
        {seeCost ? <Figure label={tx('site.value')} value={money(Number(doc.value) || 0)} /> : null}
      </div>
      {doc.sourceKey ? <p class="muted" data-testid="doc-source">{tx('site.fromFile', { from: doc.fromName || '—' })} · {tx('site.seal.' + (doc.seal === 'good' ? 'good' : 'plain'))}</p> : null}
      {said ? <p class="notice" role="status" data-testid="doc-said">{said}</p> : null}
      <ErrorLine error={act.error} text={siteError} />
      <Table rows={doc.imeis} rowKey={(i) => i} testId="doc-units" empty={tx('site.noUnits')} columns={[
        { id: 'imei', label: 'IMEI', cell: (i) => <span dir="ltr">{imeiDisplay(i)}</span> },
        { id: 'model', label: tx('site.units'), cell: (i) => {
          const u = snaps.get(i);
          return u ? [u.modelName, u.storage, u.colour].filter(Boolean).join(' ') : '—';
        } },
        { id: 'state', label: tx('site.col.state'), cell: (i) => (got.has(i) ? tx('site.state.received') : tx('site.state.' + (doc.state === 'cancelled' ? 'cancelled' : 'open'))) },
      ]} />
      {cancelling ? <CancelDialog doc={doc} onClose={(text) => { setCancelling(false); if (text) setSaid(text); }} /> : null}
    </div>
  );
}

/** Receiving by scanning: a wrong IMEI is refused at once, the checked ones are submitted together. */
function ReceiveView(props: { doc: Transfer; onDone: (said: string | null) => void }) {
  const { doc } = props;
  const [scan, setScan] = useState('');
  const [checked, setChecked] = useState<string[]>([]);
  const [refused, setRefused] = useState<string | null>(null);
  const act = useAction();
  const onDoc = new Set(doc.imeis);
  const before = new Set(doc.receivedImeis ?? []);
  const missing = doc.imeis.filter((i) => !before.has(i) && !checked.includes(i)).length;
  const take = () => {
    const imei = svc().imeiKey(scan);
    setScan('');
    if (!imei) return;
    if (!onDoc.has(imei)) setRefused(tx('site.err.TRANSFER_NOT_ON_DOCUMENT', { detail: imeiDisplay(imei) }));
    else if (before.has(imei)) setRefused(tx('site.already', { imei: imeiDisplay(imei) }));
    else if (checked.includes(imei)) setRefused(tx('site.twice'));
    else {
      setRefused(null);
      setChecked((c) => [...c, imei]);
    }
  };
  const submit = () => act.run(async () => {
    const out = await svc().receive({ id: doc.id, imeis: checked }, currentContext());
    props.onDone(tx('site.received', { n: iso(out.took.length) }));
  });
  return (
    <div class="section st-screen" data-testid="receive-view">
      <div class="row st-head">
        <button type="button" class="btn" data-testid="receive-back" onClick={() => props.onDone(null)}>{tx('site.back')}</button>
        <h2 class="st-title">{tx('site.receive')} · {iso(doc.no)}</h2>
        <Figure label={tx('site.checked')} value={iso(checked.length)} testId="receive-checked" tone="good" />
        <Figure label={tx('site.missing')} value={iso(missing)} testId="receive-missing" tone={missing > 0 ? 'warn' : undefined} />
        <span class="grow" />
        <button type="button" class="btn primary lg" data-testid="receive-save" disabled={act.busy || checked.length === 0} onClick={() => void submit()}>{tx('site.receiveNow')}</button>
      </div>
      <form class="row st-scan" onSubmit={(e) => { e.preventDefault(); take(); }}>
        <input class="input grow" dir="ltr" inputMode="numeric" autoFocus value={scan} placeholder={tx('site.scan')} aria-label={tx('site.scan')}
          data-testid="receive-scan" onInput={(e) => setScan((e.target as HTMLInputElement).value)} />
      </form>
      {refused ? <p class="error-line" role="alert" data-testid="receive-refused">{refused}</p> : null}
      {checked.length > 0 && missing > 0 ? <p class="notice warn" data-testid="receive-short">{tx('site.shortWarn')}</p> : null}
      <ErrorLine error={act.error} text={siteError} />
      <ul class="st-checked" data-testid="receive-list">
        {checked.map((i) => <li key={i} dir="ltr">{imeiDisplay(i)}</li>)}
      </ul>
    </div>
  );
}

function CancelDialog(props: { doc: Transfer; onClose: (said: string | null) => void }) {
  const [reason, setReason] = useState('');
  const act = useAction();
  const save = act.submit(async () => {
    const out = await svc().cancel({ id: props.doc.id, reason }, currentContext());
    props.onClose(tx('site.cancelled', { n: iso(out.returned.length) }));
  });
  return (
    <Dialog title={tx('site.cancel') + ' · ' + iso(props.doc.no)} onClose={() => props.onClose(null)} testId="cancel-dialog"
      actions={<>
        <button type="button" class="btn" onClick={() => props.onClose(null)}>{tx('site.back')}</button>
        <button type="submit" form="cancel-form" class="btn danger" data-testid="cancel-save" disabled={act.busy || !reason.trim()}>{tx('site.cancel')}</button>
      </>}>
      <form id="cancel-form" class="st-form" onSubmit={save}>
        <p class="muted">{tx('site.cancelHint')}</p>
        <Field label={tx('site.cancelReason')}>
          <input class="input" value={reason} autoFocus data-testid="cancel-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={act.error} text={siteError} />
      </form>
    </Dialog>
  );
}


/*
 * The warranties screen: stored warranties and the return windows of
 * collected jobs together; live (soonest end first), ending soon, with
 * claims (newest first) and all; search by IMEI (six digits or more) or by
 * customer, device, reference and part names. A card shows one cover with
 * its claims; a claim on a return window reopens that job instead.
 */
import { useMemo, useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { Dialog, Field, Table, dateText, foldForSearch, iso, type Column, ErrorLine, Figure, Tabs, useAction, useLoaded } from '../../../kit';
import { coverDaysLeft, coverEnd, coverLive, coversOfTab, coverEndingSoon, coverMatches, refOf, type CoverTab } from '../rules';
import type { Claim, Cover } from '../types';
import { Actions, can, currentContext, effectiveUser, svc, tx } from './shared';
import './repairs.css';

function ClaimDialog(props: { cover: Cover; onClose: () => void; onDone: (msg: string | null) => void }) {
  const [fault, setFault] = useState('');
  const { busy, error, onSubmit: submit } = useAction(async () => {
    const r = await svc().warranties.claim(props.cover.id, fault, null, currentContext());
    props.onDone(r.reopened ? tx('warranty.repairReopened', { no: iso(r.reopened.no) }) : null);
  });
  return (
    <Dialog title={tx('warranty.claim')} onClose={props.onClose} testId="claim-dialog"
      actions={<Actions onClose={props.onClose} form="claim-f" busy={busy} label={tx('warranty.claimSave')} testId="claim-save" />}>
      <form id="claim-f" class="rp-form" onSubmit={submit}>
        <Field label={tx('warranty.claimFault')}>
          <input class="input" value={fault} data-autofocus="" data-testid="claim-fault" onInput={(e) => setFault((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

function RefuseDialog(props: { cover: Cover; claim: Claim; onClose: () => void }) {
  const [reason, setReason] = useState('');
  const { busy, error, onSubmit: submit } = useAction(async () => {
    await svc().warranties.settle(props.cover.id, props.claim.id, false, reason, currentContext());
    props.onClose();
  });
  return (
    <Dialog title={tx('warranty.refuse')} onClose={props.onClose} testId="refuse-dialog"
      actions={<Actions onClose={props.onClose} form="refuse-f" busy={busy} label={tx('warranty.refuse')} danger testId="refuse-save" />}>
      <form id="refuse-f" class="rp-form" onSubmit={submit}>
        <Field label={tx('warranty.reason')} hint={tx('warranty.refuseReasonHint')}>
          <input class="input" value={reason} data-autofocus="" data-testid="refuse-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

function CoverCard(props: { id: string; onClose: () => void }) {
  const all = useLoaded(['warranties', 'repairs'], () => svc().warranties.list());
  const [claiming, setClaiming] = useState(false);
  const [refusing, setRefusing] = useState<Claim | null>(null);
  const [msg, setMsg] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const w = all.value?.find((c) => c.id === props.id);
  const user = effectiveUser();
  const t = now();
  const accept = async (c: Claim) => {
    setError(null);
    try { await svc().warranties.settle(props.id, c.id, true, '', currentContext()); } catch (e) { setError(e); }
  };
  return (
    <Dialog title={tx('warranty.card')} onClose={props.onClose} testId="cover-card" size="wide"
      actions={<>
        {w && coverLive(w, t) && can(user, 'warrantyClaim') ? (
          <button type="button" class="btn primary" data-testid="cover-claim" onClick={() => setClaiming(true)}>{tx('warranty.claim')}</button>
        ) : null}
        <button type="button" class="btn" onClick={props.onClose}>{tx('states.cancel')}</button>
      </>}>
      {w ? (
        <div class="rp-cover">
          <dl>
            <dt>{tx('warranty.col.device')}</dt><dd>{w.deviceName}{w.imei ? <span dir="ltr" class="muted"> · {w.imei}</span> : null}</dd>
            <dt>{tx('warranty.col.customer')}</dt><dd>{w.customerName || '—'}</dd>
            <dt>{tx('warranty.col.source')}</dt><dd>{tx('warranty.source.' + w.source)}</dd>
            {refOf(w).no ? <><dt>{tx('warranty.col.ref')}</dt><dd><span dir="ltr" class="rp-ltr" data-testid="cover-ref">{iso(String(refOf(w).no))}</span></dd></> : null}
            <dt>{tx('warranty.start')}</dt><dd>{dateText(Number(w.startAt))}</dd>
            <dt>{tx('warranty.length')}</dt><dd>{Number(w.days) > 0 ? tx('warranty.days', { n: Number(w.days) }) : tx('warranty.months', { n: Number(w.months) })}</dd>
            <dt>{tx('warranty.col.end')}</dt>
            <dd data-testid="cover-end">{coverLive(w, t) ? tx('warranty.endsAt', { date: dateText(coverEnd(w)) }) + ' · ' + tx('warranty.daysLeft', { n: coverDaysLeft(w, t) }) : tx('warranty.expired')}</dd>
            {w.parts?.length ? <><dt>{tx('warranty.parts')}</dt><dd>{w.parts.map((p) => p.name).join('، ')}</dd></> : null}
          </dl>
          <h3>{tx('warranty.claims')}</h3>
          {w.claims.length === 0 ? <p class="muted">{tx('warranty.claimsNone')}</p> : (
            <ul class="rp-claims" data-testid="cover-claims">
              {w.claims.map((c) => (
                <li key={c.id} data-testid={'claim-' + c.id}>
                  <span>{dateText(c.at)} · {c.fault} <span class="muted">({tx(c.wasLive ? 'warranty.claimWasLive' : 'warranty.claimWasOver')})</span></span>
                  <b class={'rp-claim c-' + c.state}>{tx('warranty.claim.' + c.state)}{c.reason ? ' · ' + c.reason : ''}</b>
                  {c.state === 'open' ? (
                    <span class="rp-claim-acts">
                      {can(user, 'warrantyClaim') ? <button type="button" class="btn" data-testid="claim-accept" onClick={() => accept(c)}>{tx('warranty.accept')}</button> : null}
                      {can(user, 'warrantyVoid') ? <button type="button" class="btn danger" data-testid="claim-refuse" onClick={() => setRefusing(c)}>{tx('warranty.refuse')}</button> : null}
                    </span>
                  ) : null}
                </li>
              ))}
            </ul>
          )}
          {msg ? <p class="rp-good" role="status" data-testid="cover-msg">{msg}</p> : null}
          <ErrorLine error={error} />
        </div>
      ) : null}
      {claiming && w ? <ClaimDialog cover={w} onClose={() => setClaiming(false)} onDone={(m) => { setClaiming(false); setMsg(m); }} /> : null}
      {refusing && w ? <RefuseDialog cover={w} claim={refusing} onClose={() => setRefusing(null)} /> : null}
    </Dialog>
  );
}

export function WarrantiesScreen() {
  const [tab, setTab] = useState<CoverTab>('live');
  const [query, setQuery] = useState('');
  const [card, setCard] = useState<string | null>(null);
  const all = useLoaded(['warranties', 'repairs'], () => svc().warranties.list());
  const covers = all.value ?? [];
  // A demo shop lives in its own time: measure from the latest start when that is later than the clock.
  const t = useMemo(() => Math.max(now(), ...covers.map((c) => Number(c.startAt) || 0)), [covers]);
  const rows = useMemo(() => coversOfTab(covers, tab, t).filter((w) => coverMatches(w, query, foldForSearch)), [covers, tab, t, query]);
  const columns: Column<Cover>[] = [
    { id: 'device', label: tx('warranty.col.device'), cell: (w) => (
      <button type="button" class="rp-link" data-testid={'cover-' + w.id} onClick={() => setCard(w.id)}><span class="rp-clip">{w.deviceName || '—'}</span></button>
    ) },
    { id: 'imei', label: 'IMEI', cell: (w) => <span dir="ltr" class="muted">{w.imei ?? ''}</span> },
    { id: 'customer', label: tx('warranty.col.customer'), cell: (w) => <span class="rp-clip">{w.customerName}</span> },
    { id: 'source', label: tx('warranty.col.source'), cell: (w) => <span class={'rp-src src-' + w.source}>{tx('warranty.source.' + w.source)}</span> },
    { id: 'ref', label: tx('warranty.col.ref'), cell: (w) => <span dir="ltr">{iso(refOf(w).no ?? '')}</span> },
    { id: 'end', label: tx('warranty.col.end'), num: true, cell: (w) => dateText(coverEnd(w)) },
    { id: 'left', label: tx('warranty.col.left'), num: true, cell: (w) => (
      coverLive(w, t)
        ? <span class={coverEndingSoon(w, t) ? 'rp-late' : undefined}>{tx('warranty.daysLeft', { n: coverDaysLeft(w, t) })}</span>
        : <span class="muted">{tx('warranty.expired')}</span>
    ) },
    { id: 'claims', label: tx('warranty.claims'), num: true, cell: (w) => String(w.claims.length || '') },
  ];
  const live = covers.filter((w) => coverLive(w, t)).length;
  const ending = covers.filter((w) => coverEndingSoon(w, t)).length;
  return (
    <div class="section rp-screen" data-testid="warranties-screen">
      <div class="row rp-head">
        <Figure label={tx('warranty.fig.live')} value={String(live)} tone="good" testId="fig-live" />
        <Figure label={tx('warranty.fig.ending')} value={String(ending)} tone={ending ? 'bad' : undefined} testId="fig-ending" />
      </div>
      <div class="row">
        <Tabs class="rp-tabs" value={tab} onChange={setTab} tabs={[['live', tx('warranty.tab.live')], ['ending', tx('warranty.tab.ending')], ['claims', tx('warranty.tab.claims')], ['all', tx('warranty.tab.all')]]} />
        <input class="input grow rp-search" type="search" value={query} placeholder={tx('warranty.search')} aria-label={tx('warranty.search')}
          data-testid="warranty-search" onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
      </div>
      <Table rows={rows} rowKey={(w) => w.id} columns={columns} empty={tx('warranty.none')} testId="warranties-table" rowTestId={(w) => 'wrow-' + w.id} />
      {card ? <CoverCard id={card} onClose={() => setCard(null)} /> : null}
    </div>
  );
}

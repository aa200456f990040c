/*
 * The job sheet: one job with its checklist, masked unlock code, quote,
 * parts, the moves the user may make, close (hand back) with its discount
 * approval, reopen, and the customer's ticket. Every button is offered from
 * the same tables the service enforces.
 */
import { num } from '../../../data/record';
import { useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { Dialog, Field, SearchList, dateText, dateTimeText, errorText, iso, money, AmountInput, ErrorLine, amountOf, useAction, useLoaded } from '../../../kit';
import type { Item } from '../../catalogue';
import {
  CHECKS, CLOSABLE_FROM, closeFigures, coverEnd, isOpenState, partsCost, repairWindowCovers, sheetMoves, stateOf,
} from '../rules';
import { canPrintRepairTicket, printRepairTicket } from '../ticket';
import type { RepairJob, RepairState } from '../types';
import { Actions, MASK, can, currentContext, effectiveUser, svc, tx } from './shared';

export const stateLabel = (s: string) => tx('repair.state.' + s);

function MoveDialog(props: { job: RepairJob; to: RepairState; onClose: () => void }) {
  const [note, setNote] = useState('');
  const { busy, error, onSubmit: submit } = useAction(async () => {
    await svc().jobs.move(props.job.id, props.to, note, true, currentContext());
    props.onClose();
  });
  return (
    <Dialog title={tx('repair.moveTo', { state: stateLabel(props.to) })} onClose={props.onClose} testId="move-dialog"
      actions={<Actions onClose={props.onClose} form="move-f" busy={busy} label={tx('repair.move')} testId="move-save" />}>
      <form id="move-f" class="rp-form" onSubmit={submit}>
        <Field label={tx('repair.moveNote')}>
          <input class="input" value={note} data-autofocus="" data-testid="move-note" onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

function QuoteDialog(props: { job: RepairJob; onClose: () => void }) {
  // One price for the customer: a separate labour figure was asked here once but never reached the
  // price, so it is no longer asked; the estimate is the whole price (parts and work).
  const [estimate, setEstimate] = useState<number | null>(num(props.job.estimate));
  const [diagnosis, setDiagnosis] = useState(String(props.job.diagnosis ?? ''));
  const { busy, error, onSubmit: submit } = useAction(async () => {
    await svc().jobs.quote(props.job.id, { estimate: estimate ?? 0, diagnosis }, currentContext());
    props.onClose();
  });
  return (
    <Dialog title={tx('repair.quote')} onClose={props.onClose} testId="quote-dialog"
      actions={<Actions onClose={props.onClose} form="quote-f" busy={busy} label={tx('repair.quote')} testId="quote-save" />}>
      <form id="quote-f" class="rp-form" onSubmit={submit}>
        <Field label={tx('repair.diagnosis')}>
          <input class="input" value={diagnosis} data-autofocus="" data-testid="quote-diagnosis" onInput={(e) => setDiagnosis((e.target as HTMLInputElement).value)} />
        </Field>
        <Field label={tx('repair.f.estimate')} hint={tx('repair.estimateWhole')}>
          <AmountInput value={estimate} onChange={setEstimate} testId="quote-estimate" />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

function PartDialog(props: { job: RepairJob; onClose: () => void }) {
  const parts = useLoaded(['items'], () => svc().jobs.partsInStock());
  const [pick, setPick] = useState<Item | null>(null);
  const [qty, setQty] = useState('1');
  const { busy, error, onSubmit: submit } = useAction(async () => {
    if (!pick) return;
    await svc().jobs.usePart(props.job.id, pick.id, amountOf(qty) || 1, '', currentContext());
    props.onClose();
  });
  const list = parts.value;
  return (
    <Dialog title={tx('repair.usePart')} onClose={props.onClose} testId="part-dialog"
      actions={pick ? <Actions onClose={props.onClose} form="part-f" busy={busy} label={tx('repair.take')} testId="part-save" />
        : <button type="button" class="btn" onClick={props.onClose}>{tx('states.cancel')}</button>}>
      {list && list.length === 0 ? <p class="rp-error" role="alert" data-testid="parts-empty">{tx('repair.partsEmpty')}</p> : null}
      {list && list.length > 0 && !pick ? (
        <SearchList items={list} itemKey={(i) => i.id} testId="part-list" placeholder={tx('repair.partSearch')} empty={tx('repair.partsEmpty')}
          text={(i) => [i.name, i.forModel, i.category].join(' ')} onPick={setPick}
          render={(i) => (
            <span class="rp-part" data-testid={'part-' + i.id}>
              <b>{i.name}</b>
              <span class="muted">{i.quality ? tx('item.quality.' + i.quality) : ''}</span>
              <span class="muted">{tx('repair.partOnHand', { n: Number(i.qty) })}</span>
            </span>
          )} />
      ) : null}
      {pick ? (
        <form id="part-f" class="rp-form" onSubmit={submit}>
          <p class="rp-picked"><b>{pick.name}</b> · {tx('repair.partOnHand', { n: Number(pick.qty) })}</p>
          <Field label={tx('repair.qty')}>
            <input class="input rp-amount" dir="ltr" inputMode="numeric" value={qty} data-autofocus="" data-testid="part-qty"
              onInput={(e) => setQty((e.target as HTMLInputElement).value)} />
          </Field>
          <ErrorLine error={error} />
        </form>
      ) : null}
    </Dialog>
  );
}

function CloseDialog(props: { job: RepairJob; onClose: () => void; onDone: (approval: boolean) => void }) {
  const repaired = stateOf(props.job) === 'ready';
  const [typedFinal, setFinal] = useState<number | null>(repaired ? num(props.job.estimate) : 0);
  const final = typedFinal ?? 0;
  const [reason, setReason] = useState('');
  const fig = closeFigures(props.job, final);
  const { busy, error, onSubmit: submit } = useAction(async () => {
    const r = await svc().jobs.close(props.job.id, { final, reason }, currentContext());
    props.onDone(r.approvalId !== null);
  });
  return (
    <Dialog title={tx('repair.closeTitle', { no: iso(props.job.no) })} onClose={props.onClose} testId="close-dialog"
      actions={<Actions onClose={props.onClose} form="close-f" busy={busy} label={tx(repaired ? 'repair.close' : 'repair.handBack')} testId="close-save" />}>
      <form id="close-f" class="rp-form" onSubmit={submit}>
        {repaired ? <p class="muted">{tx('repair.f.estimate')}: {money(Number(props.job.estimate) || 0)}</p> : null}
        <Field label={tx('repair.final')}>
          <AmountInput value={typedFinal} onChange={setFinal} testId="close-final" autoFocus />
        </Field>
        {fig.discount > 0 ? <p class="rp-warn" data-testid="close-discount">{tx('repair.discount', { amount: money(fig.discount) })}</p> : null}
        <Field label={tx('repair.reason')}>
          <input class="input" value={reason} data-testid="close-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

function ReopenDialog(props: { job: RepairJob; onClose: () => void; onDone: (j: RepairJob) => void }) {
  const [fault, setFault] = useState('');
  const covered = repairWindowCovers(props.job, now());
  const { busy, error, onSubmit: submit } = useAction(async () => {
    props.onDone(await svc().jobs.reopen(props.job.id, fault, currentContext()));
  });
  return (
    <Dialog title={tx('repair.reopen')} onClose={props.onClose} testId="reopen-dialog"
      actions={<Actions onClose={props.onClose} form="reopen-f" busy={busy} label={tx('repair.reopen')} testId="reopen-save" />}>
      <form id="reopen-f" class="rp-form" onSubmit={submit}>
        <p class={covered ? 'rp-good' : 'rp-warn'}>{tx(covered ? 'repair.reopenCovered' : 'repair.reopenNotCovered')}</p>
        <Field label={tx('repair.reopenFault')}>
          <input class="input" value={fault} placeholder={props.job.fault} data-autofocus="" data-testid="reopen-fault"
            onInput={(e) => setFault((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

function Passcode(props: { job: RepairJob }) {
  const [shown, setShown] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  if (!props.job.hasPasscode) return <span class="muted">{tx('repair.passcodeNone')}</span>;
  const mayShow = can(effectiveUser(), 'repairDiagnose') || can(effectiveUser(), 'repairOpen');
  return (
    <span class="rp-code">
      <b dir="ltr" data-testid="sheet-passcode">{shown ?? '••••••'}</b>
      {mayShow ? (
        <button type="button" class="btn ghost" data-testid="passcode-toggle" onClick={() => {
          if (shown !== null) { setShown(null); return; }
          try { setShown(svc().jobs.passcode(props.job.id, currentContext())); } catch (e) { setError(e); }
        }}>{tx(shown === null ? 'repair.passcodeShow' : 'repair.passcodeHide')}</button>
      ) : null}
      {error ? <span class="rp-error">{errorText(error)}</span> : null}
    </span>
  );
}

function ReopenedFrom(props: { id: string; onOpen: (id: string) => void }) {
  const old = useLoaded(['repairs'], () => svc().jobs.get(props.id), [props.id]);
  return (
    <button type="button" class="rp-link" data-testid="sheet-reopened-from" onClick={() => props.onOpen(props.id)}>
      {tx('repair.reopenedFrom', { no: iso(old.value?.no ?? '') })}
    </button>
  );
}

type Open = { kind: 'move'; to: RepairState } | { kind: 'quote' } | { kind: 'part' } | { kind: 'close' } | { kind: 'reopen' } | null;

export function JobSheet(props: { id: string; onBack: () => void; onOpen: (id: string) => void }) {
  const loaded = useLoaded(['repairs'], () => svc().jobs.get(props.id), [props.id]);
  const [open, setOpen] = useState<Open>(null);
  const [note, setNote] = useState<string | null>(null);
  const job = loaded.value;
  if (!job) return <div class="section rp-screen" data-testid="job-sheet" />;
  const user = effectiveUser();
  const state = stateOf(job);
  const isOpen = isOpenState(state) && (job.voidedAt === null || job.voidedAt === undefined);
  const moves = sheetMoves(job, (k) => can(user, k));
  const seePrice = can(user, 'repairPrice') || can(user, 'repairClose');
  const cost = partsCost(job);
  const windowEnd = Number(job.collectedAt) > 0 && Number(job.warrantyDays) > 0
    ? coverEnd({ startAt: Number(job.collectedAt), days: Number(job.warrantyDays), months: 0 }) : 0;
  const print = async () => setNote(tx((await printRepairTicket(job)) ? 'repair.printed' : 'repair.printOff'));
  return (
    <div class="section rp-screen rp-sheet" data-testid="job-sheet">
      <div class="row rp-head">
        <button type="button" class="btn" data-testid="sheet-back" onClick={props.onBack}>{tx('repair.back')}</button>
        <h2 class="rp-title"><span dir="ltr">{iso(job.no)}</span> · {job.deviceName}</h2>
        <span class={'rp-state s-' + state} data-testid="sheet-state">{stateLabel(state)}</span>
        <span class="grow" />
        <button type="button" class="btn" data-testid="sheet-print" onClick={print} title={canPrintRepairTicket() ? undefined : tx('repair.printOff')}>{tx('repair.print')}</button>
      </div>
      {note ? <p class="muted" role="status" data-testid="sheet-note">{note}</p> : null}
      <div class="rp-sheet-grid">
        <section class="card rp-facts">
          <dl>
            <dt>{tx('repair.col.customer')}</dt><dd>{job.customerName} · <span dir="ltr">{job.customerPhone}</span></dd>
            {job.imei ? <><dt>IMEI</dt><dd dir="ltr">{job.imei}</dd></> : null}
            <dt>{tx('repair.fault')}</dt><dd data-testid="sheet-fault">{job.fault}</dd>
            <dt>{tx('repair.diagnosis')}</dt><dd data-testid="sheet-diagnosis">{job.diagnosis || '—'}</dd>
            <dt>{tx('repair.receivedAt')}</dt><dd>{dateTimeText(Number(job.at))}</dd>
            {Number(job.promisedAt) > 0 ? <><dt>{tx('repair.promised')}</dt><dd>{dateTimeText(Number(job.promisedAt))}</dd></> : null}
            {job.technicianName ? <><dt>{tx('repair.technician')}</dt><dd>{job.technicianName}</dd></> : null}
            <dt>{tx('repair.passcode')}</dt><dd>{isOpen ? <Passcode job={job} /> : <span class="muted">{tx('repair.passcodeNone')}</span>}</dd>
            <dt>{tx('repair.f.estimate')}</dt><dd data-testid="sheet-estimate">{seePrice ? money(Number(job.estimate) || 0) : MASK}</dd>
            {state === 'collected' ? <><dt>{tx('repair.final')}</dt><dd data-testid="sheet-final">{seePrice ? money(Number(job.final) || 0) : MASK}</dd></> : null}
            {job.reopenedFrom ? <><dt /><dd><ReopenedFrom id={String(job.reopenedFrom)} onOpen={props.onOpen} /></dd></> : null}
          </dl>
          {windowEnd ? (
            <p class="rp-good" data-testid="sheet-warranty">{tx('repair.warrantyGiven', { n: Number(job.warrantyDays), date: dateText(windowEnd) })}</p>
          ) : null}
        </section>
        <section class="card rp-side">
          <h3>{tx('repair.checks')}</h3>
          <ul class="rp-checklist" data-testid="sheet-checks">
            {CHECKS.map((c) => {
              const on = job.checks?.[c.id] === true;
              const bad = c.tick === 'damage' ? on : !on && c.id === 'powers';
              return <li key={c.id} class={bad ? 'bad' : on ? 'on' : ''}>{on ? '☑' : '☐'} {tx(c.label)}</li>;
            })}
          </ul>
          <h3>{tx('repair.parts')}</h3>
          {Array.isArray(job.parts) && job.parts.length ? (
            <ul class="rp-parts" data-testid="sheet-parts">
              {job.parts.map((p, i) => <li key={i}><span>{p.name}{p.qty > 1 ? ' ×' + p.qty : ''}</span>{seePrice ? <span class="muted">{money(p.price * p.qty)}</span> : null}</li>)}
              {can(user, 'itemCost') ? <li class="muted"><span>{tx('repair.partsCost')}</span><span>{money(cost)}</span></li> : null}
            </ul>
          ) : <p class="muted">{tx('repair.partsNone')}</p>}
        </section>
      </div>
      <div class="row rp-actions" data-testid="sheet-actions">
        {isOpen && can(user, 'repairPrice') ? <button type="button" class="btn" data-testid="act-quote" onClick={() => setOpen({ kind: 'quote' })}>{tx('repair.quote')}</button> : null}
        {isOpen && can(user, 'partUse') ? <button type="button" class="btn" data-testid="act-part" onClick={() => setOpen({ kind: 'part' })}>{tx('repair.usePart')}</button> : null}
        {moves.map((to) => (
          <button key={to} type="button" class="btn" data-testid={'move-' + to} onClick={() => setOpen({ kind: 'move', to })}>
            {tx('repair.moveTo', { state: stateLabel(to) })}
          </button>
        ))}
        <span class="grow" />
        {state === 'ready' && Number(job.estimate) > 0 ? (
          // A priced job is handed over at the till, so its money is taken and recorded with it.
          can(user, 'page:sale') ? (
            <button type="button" class="btn primary" data-testid="act-handover" onClick={() => { location.hash = '#/sale?repair=' + encodeURIComponent(job.id); }}>
              {tx('repair.handOver')}
            </button>
          ) : null
        ) : CLOSABLE_FROM.includes(state as RepairState) && can(user, 'repairClose') ? (
          <button type="button" class="btn primary" data-testid="act-close" onClick={() => setOpen({ kind: 'close' })}>
            {tx(state === 'ready' ? 'repair.close' : 'repair.handBack')}
          </button>
        ) : null}
        {state === 'collected' && can(user, 'repairOpen') ? (
          <button type="button" class="btn" data-testid="act-reopen" onClick={() => setOpen({ kind: 'reopen' })}>{tx('repair.reopen')}</button>
        ) : null}
      </div>
      {open?.kind === 'move' ? <MoveDialog job={job} to={open.to} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'quote' ? <QuoteDialog job={job} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'part' ? <PartDialog job={job} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'close' ? (
        <CloseDialog job={job} onClose={() => setOpen(null)} onDone={(approval) => { setOpen(null); setNote(approval ? tx('repair.needApproval') : tx('repair.saved')); }} />
      ) : null}
      {open?.kind === 'reopen' ? <ReopenDialog job={job} onClose={() => setOpen(null)} onDone={(j) => { setOpen(null); props.onOpen(j.id); }} /> : null}
    </div>
  );
}

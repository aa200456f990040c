/*
 * The shift screen: open a shift with its float; while it is open, close it
 * with a blind count, hand it over, or open the drawer without a sale; after
 * a close, what the drawer should have held and what was found. Tabs show
 * the drawer ledger and the drawer-close report.
 */
import { signal } from '@preact/signals';
import { useEffect, useRef, useState } from 'preact/hooks';
import { amount, dateTimeText, iso } from '../../../kit/format';
import { Dialog, Field, Seg, Switch, errorText } from '../../../kit';
import { money } from '../../../kit/text';
import { can, canOpenRoute, currentContext, effectiveUser, getUser, goToStart, listUsers, signedInId, startSession } from '../../staff';
import { shifts, shopSettings } from '../index';
import type { CloseResult } from '../service';
import { canPrintDrawerClose, printDrawerClose } from '../print';
import { seesLedger as ledgerShown, varianceKind } from '../rules';
import type { ShiftSummary } from '../summary';
import type { Shift, TabSummary } from '../types';
import { tx } from '../tx';
import { AmountInput, Figure, readAmount, useLoaded } from './common';
import { CountGrid, countedTotal, countsOf, type CountText } from './count';
import { LedgerView } from './ledger';
import { ReportView } from './report';

type Tab = 'now' | 'ledger' | 'report';

/** A close's outcome; after a handover, also whom the drawer went to and the shift opened for them. */
type Outcome = CloseResult & { handedTo?: string; next?: Shift };

/**
 * The handover just made, for its receiver. It outlives the screen: signing
 * the receiver in may switch the page to their language, which draws every
 * screen afresh, and the count must still be there for them to read.
 */
const handedOver = signal<{ userId: string; outcome: Outcome } | null>(null);

export function ShiftScreen() {
  const [tab, setTab] = useState<Tab>('now');
  // The ledger adds up to the expected cash, so it is shown only to those who may see that figure.
  const [open] = useLoaded(['shifts'], () => shifts.status());
  const seesLedger = ledgerShown(effectiveUser(), open?.open !== false);
  const [closed, setClosed] = useState<Outcome | null>(null);
  const handed = handedOver.value;
  const result = closed ?? (handed && handed.userId === signedInId.value ? handed.outcome : null);
  const setResult = (r: Outcome | null) => {
    handedOver.value = null;
    setClosed(r);
  };
  // Leaving the shift screen for another one is done with the handover's result.
  useEffect(() => () => {
    if (!/^#\/shift(\/|\?|$)/.test(location.hash)) handedOver.value = null;
  }, []);
  return (
    <div class="section sh-screen" data-testid="shift-screen">
      <nav class="tabs">
        {(seesLedger ? ['now', 'ledger', 'report'] as const : ['now', 'report'] as const).map((k) => (
          <a key={k} href="#" aria-current={tab === k ? 'page' : undefined} data-testid={'shift-tab-' + k}
            onClick={(e) => { e.preventDefault(); setTab(k); }}>
            {tx('shift.tab.' + k)}
          </a>
        ))}
      </nav>
      {tab === 'ledger' && seesLedger ? <LedgerView /> : tab === 'report' ? <ReportView /> : result ? (
        <CloseResultView result={result} onReport={() => { setResult(null); setTab('report'); }}
          onDone={() => {
            const wasHandover = !!result.handedTo;
            setResult(null);
            // The receiver has read the count: on to where their sign-in would have taken them.
            if (wasHandover) goToStart();
          }} />
      ) : (
        <NowView onClosed={setClosed} />
      )}
    </div>
  );
}

function NowView(props: { onClosed: (r: Outcome) => void }) {
  const [status] = useLoaded(['shifts', 'ledger'], () => shifts.status());
  const [dialog, setDialog] = useState<'close' | 'handover' | 'noSale' | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const user = effectiveUser();
  if (!status) return null;
  if (!status.open) return <OpenForm />;
  return (
    <div class="card sh-open" data-testid="shift-open">
      <div class="sh-open-head">
        <div class="grow">
          <h2>{tx('shift.openBy', { name: status.openedByName ?? '' })}</h2>
          <p class="muted">{tx('shift.openedAt')}: {dateTimeText(status.openedAt)}</p>
        </div>
        <div class="sh-stats">
          <span><b>{status.movementCount}</b> {tx('shift.movements')}</span>
          <span><b>{status.opens}</b> {tx('shift.opens')}</span>
        </div>
      </div>
      <p class="muted">{tx('shift.blindHidden')}</p>
      {notice ? <p class="sh-ok" role="status">{notice}</p> : null}
      <div class="row">
        {can(user, 'drawerClose') ? (
          <button type="button" class="btn primary lg" data-testid="shift-close" onClick={() => setDialog('close')}>{tx('shift.close.action')}</button>
        ) : null}
        {can(user, 'drawerClose') ? (
          <button type="button" class="btn lg" data-testid="shift-handover" onClick={() => setDialog('handover')}>{tx('shift.handover.title')}</button>
        ) : null}
        {can(user, 'drawerOpenNoSale') ? (
          <button type="button" class="btn lg" data-testid="shift-nosale" onClick={() => setDialog('noSale')}>{tx('shift.noSale.title')}</button>
        ) : null}
      </div>
      {dialog === 'close' ? <CloseDialog onClose={() => setDialog(null)} onDone={(r) => { setDialog(null); props.onClosed(r); }} /> : null}
      {dialog === 'handover' ? <HandoverDialog onClose={() => setDialog(null)} onDone={(r) => { setDialog(null); props.onClosed(r); }} /> : null}
      {dialog === 'noSale' ? <NoSaleDialog onClose={() => setDialog(null)} onDone={() => { setDialog(null); setNotice(tx('shift.noSale.done')); }} /> : null}
    </div>
  );
}

function OpenForm() {
  const [last] = useLoaded(['drawerCloses'], () => shifts.lastClose());
  const [float, setFloat] = useState('');
  // What the last close left in the drawer is the float to expect: offered until the opener types their own count.
  const left = last && typeof last.floatLeft === 'number' ? last.floatLeft : null;
  const [touched, setTouched] = useState(false);
  useEffect(() => {
    if (!touched && left !== null) setFloat(String(left));
  }, [left]);
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async (e: Event) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await shifts.open({ float: readAmount(float) ?? 0, note: note.trim() }, currentContext());
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form class="card sh-form" onSubmit={submit} data-testid="shift-open-form">
      <h2>{tx('shift.none')}</h2>
      <p class="muted">{tx('shift.noneHint')}</p>
      <Field label={tx('shift.open.float')} hint={tx('shift.open.floatHint')} error={error}>
        <AmountInput value={float} onInput={(v) => { setTouched(true); setFloat(v); }} testId="open-float" autoFocus />
      </Field>
      {left !== null ? (
        <p class="muted" data-testid="open-from-close">{tx('shift.open.fromClose', { amount: amount(left), name: last?.closedByName || '—' })}</p>
      ) : null}
      <Field label={tx('shift.open.note')}>
        <input class="input" value={note} onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
      </Field>
      <div class="row">
        <button type="submit" class="btn primary lg" disabled={busy} data-testid="open-submit">{tx('shift.open.submit')}</button>
        {readAmount(float) ? <span class="muted">{money(readAmount(float) ?? 0)}</span> : null}
      </div>
    </form>
  );
}

/** A payment method's name: the sale screens' text when there is one, else this module's, else the code. */
function tenderName(method: string): string {
  for (const key of ['tender.' + method, 'shift.tender.' + method]) {
    const text = tx(key);
    if (text !== key) return text;
  }
  return method;
}

function TabLine(props: { tab: TabSummary }) {
  const tb = props.tab;
  return <span>{tx('shift.parked.line', { lines: tb.lines, customer: tb.customer || tx('shift.parked.walkIn'), who: tb.openedByName || '—' })}</span>;
}

function CloseDialog(props: { onClose: () => void; onDone: (r: CloseResult) => void }) {
  const [counts, setCounts] = useState<CountText>({});
  const [note, setNote] = useState('');
  const [floatLeft, setFloatLeft] = useState('');
  const [leave, setLeave] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [tabs] = useLoaded(['parkedTabs'], () => shifts.openTabs());
  const usdRate = Number(shopSettings().usdRate) || 0;
  const total = countedTotal(counts, usdRate);
  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      const r = await shifts.close({ denominations: countsOf(counts), note: note.trim(), force: leave, floatLeft: readAmount(floatLeft) }, currentContext());
      props.onDone(r);
    } catch (err) {
      setError(tx('shift.close.failed', { msg: errorText(err) }));
      setBusy(false);
    }
  };
  const open = tabs ?? [];
  return (
    <Dialog title={tx('shift.close.title')} onClose={props.onClose} testId="close-dialog" size="wide"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('shift.cancel')}</button>
        <button type="button" class="btn primary lg" data-testid="close-submit" disabled={busy || !Number.isFinite(total) || (open.length > 0 && !leave)}
          onClick={submit}>{tx('shift.close.submit')}</button>
      </>}>
      <CountGrid value={counts} onChange={setCounts} usdRate={usdRate} />
      {open.length > 0 ? (
        <div class="sh-warn" role="alert" data-testid="parked-warning">
          <b>{tx('shift.parked.warning', { n: open.length })}</b>
          <ul>{open.map((tb) => <li key={tb.id}><TabLine tab={tb} /></li>)}</ul>
          <Switch checked={leave} onChange={setLeave} label={tx('shift.parked.title')} hint={tx('shift.parked.leave')} testId="parked-leave" />
        </div>
      ) : null}
      <div class="sh-two">
        <Field label={tx('shift.close.floatLeft')} hint={tx('shift.close.floatLeftHint')}>
          <AmountInput value={floatLeft} onInput={setFloatLeft} testId="close-float-left" />
        </Field>
        <Figure label={tx('shift.close.takenOut')} testId="close-taken-out"
          value={Number.isFinite(total) ? Math.max(0, total - (readAmount(floatLeft) ?? total)) : 0} />
      </div>
      <Field label={tx('shift.count.note')}>
        <input class="input" value={note} onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
      </Field>
      {error ? <p class="error-text" role="alert" data-testid="close-error">{error}</p> : null}
    </Dialog>
  );
}

function HandoverDialog(props: { onClose: () => void; onDone: (r: Outcome) => void }) {
  const me = effectiveUser();
  const others = listUsers().filter((u) => !u.disabled && u.id !== me?.id);
  const [to, setTo] = useState<string>('');
  const [counts, setCounts] = useState<CountText>({});
  const [float, setFloat] = useState('');
  const [pin, setPin] = useState('');
  const [decided, setDecided] = useState<Record<string, 'keep' | 'void'>>({});
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [tabs] = useLoaded(['parkedTabs'], () => shifts.openTabs());
  const usdRate = Number(shopSettings().usdRate) || 0;
  const total = countedTotal(counts, usdRate);
  const open = tabs ?? [];
  const receiver = others.find((u) => u.id === to);
  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      const r = await shifts.handover({
        to, pin, denominations: countsOf(counts), float: readAmount(float),
        transfer: open.filter((tb) => decided[tb.id] === 'keep').map((tb) => tb.id),
        voidTabs: open.filter((tb) => decided[tb.id] === 'void').map((tb) => tb.id),
      }, currentContext());
      // The receiver proved they are here with their PIN: the till is theirs
      // now, and they stay here to read the count of the shift they take over.
      const outcome: Outcome = { ...r, handedTo: receiver?.name ?? '', next: r.shift };
      const next = getUser(to);
      // One who may not open this screen goes straight to their own, as any sign-in does.
      const stay = !!next && canOpenRoute(next, 'shift');
      if (stay) handedOver.value = { userId: next.id, outcome };
      if (next) startSession(next, { stay });
      props.onDone(outcome);
    } catch (err) {
      setError(tx('shift.handover.failed', { msg: errorText(err) }));
      setPin('');
      setBusy(false);
    }
  };
  const ready = !!to && pin.length >= 4 && Number.isFinite(total) && open.every((tb) => decided[tb.id]);
  return (
    <Dialog title={tx('shift.handover.title')} onClose={props.onClose} testId="handover-dialog" size="wide"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('shift.cancel')}</button>
        <button type="button" class="btn primary lg" data-testid="handover-submit" disabled={busy || !ready} onClick={submit}>{tx('shift.handover.submit')}</button>
      </>}>
      <Field label={tx('shift.handover.to')}>
        {others.length === 0 ? <p class="muted">{tx('shift.handover.noOne')}</p> : (
          <div class="sh-people">
            {others.map((u) => (
              <button type="button" key={u.id} class="btn" aria-pressed={to === u.id ? 'true' : 'false'} data-testid={'handover-to-' + u.id}
                onClick={() => setTo(u.id)}>{u.name}</button>
            ))}
          </div>
        )}
      </Field>
      {open.length > 0 ? (
        <fieldset class="sh-tabs">
          <legend>{tx('shift.handover.tabs')}</legend>
          {open.map((tb) => (
            <div class="row" key={tb.id}>
              <span class="grow"><TabLine tab={tb} /></span>
              <Seg value={decided[tb.id] ?? ('' as 'keep')} onChange={(v) => setDecided({ ...decided, [tb.id]: v })}
                options={[{ value: 'keep', label: tx('shift.handover.keep') }, { value: 'void', label: tx('shift.handover.void') }]} />
            </div>
          ))}
        </fieldset>
      ) : null}
      <CountGrid value={counts} onChange={setCounts} usdRate={usdRate} />
      <div class="sh-two">
        <Field label={tx('shift.handover.float')} hint={tx('shift.handover.floatHint')}>
          <AmountInput value={float} onInput={setFloat} testId="handover-float" />
        </Field>
        {receiver ? (
          <Field label={tx('shift.handover.pin', { name: receiver.name })}>
            <input class="input pin" type="password" inputMode="numeric" autoComplete="off" maxLength={6} value={pin} data-testid="handover-pin"
              onInput={(e) => setPin(((e.target as HTMLInputElement).value).replace(/[^0-9\u0660-\u0669\u06F0-\u06F9]/g, '')
                .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660)).replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06f0)))} />
          </Field>
        ) : null}
      </div>
      {error ? <p class="error-text" role="alert" data-testid="handover-error">{error}</p> : null}
    </Dialog>
  );
}

function NoSaleDialog(props: { onClose: () => void; onDone: () => void }) {
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    try {
      await shifts.openDrawerNoSale(reason, currentContext());
      props.onDone();
    } catch (err) {
      setError(errorText(err));
    }
  };
  return (
    <Dialog title={tx('shift.noSale.title')} onClose={props.onClose} testId="nosale-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('shift.cancel')}</button>
        <button type="button" class="btn primary" data-testid="nosale-submit" disabled={!reason.trim()} onClick={submit}>{tx('shift.noSale.submit')}</button>
      </>}>
      <Field label={tx('shift.noSale.hint')} error={error}>
        <input class="input" value={reason} data-autofocus="" data-testid="nosale-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
      </Field>
    </Dialog>
  );
}

/** What the shift did: its figures and each way of paying's total. */
function SummaryView(props: { summary: ShiftSummary }) {
  const s = props.summary;
  return (
    <section class="sh-summary" data-testid="result-summary" aria-label={tx('shift.summary.title')}>
      <h3>{tx('shift.summary.title')}</h3>
      <div class="sh-figures">
        <Figure label={tx('shift.summary.sales') + ' · ' + tx('shift.summary.salesCount', { n: s.salesCount })} value={s.sales} testId="summary-sales" />
        <Figure label={tx('shift.summary.refunds')} value={s.refunds} testId="summary-refunds" />
        <Figure label={tx('shift.summary.collections')} value={s.collections} testId="summary-collections" />
        <Figure label={tx('shift.summary.expenses')} value={s.expenses} testId="summary-expenses" />
        {s.payouts ? <Figure label={tx('shift.summary.payouts')} value={s.payouts} testId="summary-payouts" /> : null}
      </div>
      <div class="sh-detail" data-testid="summary-tenders">
        <span>{tx('shift.summary.tenders')}:</span>
        {s.tenders.map((t) => (
          <b key={t.method} class="sh-chip" data-testid={'summary-tender-' + t.method}>
            {tenderName(t.method)} {money(t.amount)}{t.dollars ? <> ({iso('$' + t.dollars.toFixed(2))})</> : null}
          </b>
        ))}
      </div>
    </section>
  );
}

function CloseResultView(props: { result: Outcome; onDone: () => void; onReport: () => void }) {
  const r = props.result;
  const kind = varianceKind(r.variance);
  const [printed, setPrinted] = useState<string | null>(null);
  // The dialog that led here is gone with the button that opened it: Enter goes on from here.
  const done = useRef<HTMLButtonElement>(null);
  useEffect(() => done.current?.focus(), []);
  return (
    <div class="card sh-result" data-testid="close-result" data-variance={kind}>
      <h2>{r.handedTo ? tx('shift.handover.done', { name: r.handedTo }) : tx('shift.close.done')}</h2>
      <div class="sh-figures">
        <Figure label={tx('shift.expected')} value={r.expected} testId="result-expected" />
        <Figure label={tx('shift.counted')} value={r.counted} testId="result-counted" />
        <Figure label={tx('shift.variance') + ' — ' + tx('shift.result.' + kind)} value={r.variance}
          tone={kind === 'clean' ? 'good' : kind === 'short' ? 'bad' : 'warn'} testId="result-variance" />
      </div>
      <div class="sh-detail">
        <span>{tx('shift.float')}: <b>{money(r.close.float)}</b></span>
        <span>{tx('shift.opens')}: <b>{r.close.opens}</b></span>
        <span>{tx('shift.movements')}: <b>{r.close.movements}</b></span>
        <span data-testid="result-noncash">{tx('shift.nonCash')}: {r.nonCash.length === 0 ? tx('shift.nonCash.none') : r.nonCash.map((l) => (
          <b key={l.method} class="sh-chip">{tenderName(l.method)} {money(l.amount)}</b>
        ))}</span>
      </div>
      {typeof r.close.floatLeft === 'number' ? (
        <div class="sh-detail" data-testid="result-float-left">
          <span>{tx('shift.close.takenOut')}: <b data-testid="result-taken-out">{money(r.close.takenOut ?? 0)}</b></span>
          <span>{tx('shift.close.floatLeft')}: <b>{money(r.close.floatLeft)}</b></span>
        </div>
      ) : null}
      {r.close.summary ? <SummaryView summary={r.close.summary} /> : null}
      {r.approval && r.approval.state === 'pending' ? (
        <p class="sh-warn" role="alert" data-testid="result-approval">{tx('shift.close.overTolerance')}</p>
      ) : r.approval ? (
        <p class="muted" data-testid="result-approval">{tx('shift.close.selfApproved')}</p>
      ) : null}
      {r.next ? (
        <div class="sh-next" data-testid="result-next">
          <b>{tx('shift.handover.newShift', { name: r.next.openedByName })}</b>
          <span>{tx('shift.float')}: <b data-testid="result-next-float">{money(r.next.float)}</b></span>
          <span class="muted">{tx('shift.openedAt')}: {dateTimeText(r.next.openedAt)}</span>
        </div>
      ) : null}
      <p class="muted">{tx('shift.close.journaled')} · {tx('shift.close.consequence.2')}</p>
      <div class="row">
        <button type="button" class="btn primary lg" data-testid="result-done" ref={done} onClick={props.onDone}>{tx(r.handedTo ? 'shift.continue' : 'shift.close.again')}</button>
        <button type="button" class="btn lg" data-testid="result-report" onClick={props.onReport}>{tx('shift.close.report')}</button>
        <a class="btn lg" href="#/journal" data-testid="result-journal">{tx('shift.journal')}</a>
        {canPrintDrawerClose() ? (
          <button type="button" class="btn lg" data-testid="result-print"
            onClick={async () => setPrinted(tx((await printDrawerClose(r.close)) ? 'shift.report.printed' : 'shift.report.printOff'))}>
            {tx('shift.report.print')}
          </button>
        ) : null}
        {printed ? <span class="muted" role="status">{printed}</span> : null}
      </div>
    </div>
  );
}

/*
 * The IMEI screen: everything the shop knows about one device, and where
 * its edit and the manual moves start.
 */
import { useEffect, useRef, useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import type { Rec } from '../../../data/adapter';
import { Dialog, Field, Seg, dateText, iso, errorText } from '../../../kit';
import { can } from '../../staff';
import { intakeVoidBlock, isFresh, lockReason, readImei, unitAgeDays } from '../rules';
import { catalogue } from '../service';
import type { Unit, UnitStatus } from '../types';
import { ImeiHint } from './intake';
import { VoidIntakeDialog } from './void_intake';
import { currentContext, money, readMoney, StatusBadge, Toast, tx, useBus } from './ui';

type Trace = Awaited<ReturnType<ReturnType<typeof catalogue>['trace']>>;

const DAY = 86_400_000;

function coverEnd(w: Rec): number {
  const e = Number(w.endsAt);
  return Number.isFinite(e) && e > 0 ? e : Number(w.startAt) + Number(w.months || 0) * 30 * DAY;
}

function WarrantyLine(props: { covers: Rec[] }) {
  const t = now();
  const live = props.covers.filter((w) => !w.voidedAt && coverEnd(w) > t).sort((a, b) => coverEnd(b) - coverEnd(a));
  if (live[0]) return <p data-testid="trace-warranty">{tx('trace.warrantyEnds', { d: dateText(coverEnd(live[0])) })}</p>;
  if (props.covers[0]) return <p class="muted" data-testid="trace-warranty">{tx('trace.warrantyExpired')} · {dateText(coverEnd(props.covers[0]))}</p>;
  return <p class="muted" data-testid="trace-warranty">{tx('trace.warrantyNone')}</p>;
}

function EditDialog(props: { unit: Unit; onClose: () => void; onSaved: () => void }) {
  const u = props.unit;
  const [imei, setImei] = useState(u.imei);
  const [condition, setCondition] = useState<string>(u.condition ?? 'new');
  const [grade, setGrade] = useState<string>(u.grade ?? 'B');
  const [battery, setBattery] = useState(u.batteryHealth === null || u.batteryHealth === undefined ? '' : String(u.batteryHealth));
  const [colour, setColour] = useState(u.colour ?? '');
  const [storage, setStorage] = useState(u.storage ?? '');
  const [price, setPrice] = useState(String(u.price ?? ''));
  const [note, setNote] = useState(u.note ?? '');
  const [err, setErr] = useState<string | null>(null);
  const ctx = currentContext();
  const sell = can(ctx.user as never, 'sellPrice');
  const save = async () => {
    try {
      const changes: Rec = { condition, grade: condition === 'new' ? undefined : grade, batteryHealth: condition === 'new' ? null : battery, colour, storage, note };
      if (isFresh(u)) changes.imei = imei;
      if (sell) changes.price = readMoney(price) ?? price;
      await catalogue().units.edit(u.id, changes, currentContext());
      props.onSaved();
    } catch (e) {
      setErr(errorText(e));
    }
  };
  return (
    <Dialog title={tx('cat.edit')} onClose={props.onClose} testId="unit-edit"
      actions={<><button type="button" class="btn" onClick={props.onClose}>{tx('cat.cancel')}</button>
        <button type="button" class="btn primary" onClick={() => void save()} data-testid="unit-edit-save">{tx('cat.save')}</button></>}>
      {isFresh(u) ? (
        <Field label={tx('unit.imei')} hint={<ImeiHint text={imei} />}>
          <input class="input cat-imei" value={imei} onInput={(e) => setImei((e.target as HTMLInputElement).value)} />
        </Field>
      ) : null}
      <Field label={tx('unit.condition')}>
        <Seg value={condition} onChange={setCondition} options={['new', 'used', 'refurb'].map((c) => ({ value: c, label: tx('unit.cond.' + c) }))} />
      </Field>
      {condition !== 'new' ? (
        <div class="cat-grid2">
          <Field label={tx('unit.grade')}><Seg value={grade} onChange={setGrade} options={['A', 'B', 'C'].map((g) => ({ value: g, label: g }))} /></Field>
          <Field label={tx('unit.battery')}><input class="input" inputMode="numeric" value={battery} onInput={(e) => setBattery((e.target as HTMLInputElement).value)} /></Field>
        </div>
      ) : null}
      <div class="cat-grid2">
        <Field label={tx('unit.storage')}><input class="input" value={storage} onInput={(e) => setStorage((e.target as HTMLInputElement).value)} /></Field>
        <Field label={tx('unit.colour')}><input class="input" value={colour} onInput={(e) => setColour((e.target as HTMLInputElement).value)} /></Field>
        {sell ? <Field label={tx('unit.price')}><input class="input" inputMode="numeric" value={price} onInput={(e) => setPrice((e.target as HTMLInputElement).value)} /></Field> : null}
        <Field label={tx('unit.note')}><input class="input" value={note} onInput={(e) => setNote((e.target as HTMLInputElement).value)} /></Field>
      </div>
      <Toast text={err} warn />
    </Dialog>
  );
}

function MoveDialog(props: { unit: Unit; to: UnitStatus; onClose: () => void; onSaved: () => void }) {
  const regrade = props.unit.status === 'returned' && props.to === 'stock';
  const [note, setNote] = useState('');
  const [condition, setCondition] = useState('used');
  const [grade, setGrade] = useState('B');
  const [price, setPrice] = useState(String(props.unit.price ?? ''));
  const [err, setErr] = useState<string | null>(null);
  const sell = can(currentContext().user as never, 'sellPrice');
  const save = async () => {
    try {
      await catalogue().units.manualMove({
        unit: props.unit.id, to: props.to, note,
        regrade: regrade ? { condition, grade, ...(sell ? { price: readMoney(price) ?? price } : {}) } : undefined,
      }, currentContext());
      props.onSaved();
    } catch (e) {
      setErr(errorText(e));
    }
  };
  return (
    <Dialog title={tx('unit.moveTo', { s: tx('unit.state.' + props.to) })} onClose={props.onClose} testId="unit-move"
      actions={<><button type="button" class="btn" onClick={props.onClose}>{tx('cat.cancel')}</button>
        <button type="button" class="btn primary" onClick={() => void save()} data-testid="unit-move-save">{tx('cat.save')}</button></>}>
      {regrade ? (
        <>
          <p class="muted">{tx('unit.regradeHint')}</p>
          <Field label={tx('unit.condition')}>
            <Seg value={condition} onChange={setCondition} options={['used', 'refurb', 'new'].map((c) => ({ value: c, label: tx('unit.cond.' + c) }))} />
          </Field>
          <Field label={tx('unit.grade')}><Seg value={grade} onChange={setGrade} options={['A', 'B', 'C'].map((g) => ({ value: g, label: g }))} /></Field>
          {sell ? <Field label={tx('unit.price')}><input class="input" value={price} onInput={(e) => setPrice((e.target as HTMLInputElement).value)} /></Field> : null}
        </>
      ) : null}
      <Field label={tx('unit.note')} hint={regrade ? tx('cat.optional') : tx('unit.noteRequired')}>
        <input class="input" value={note} data-autofocus onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
      </Field>
      <Toast text={err} warn />
    </Dialog>
  );
}

function Result(props: { r: Trace; reload: () => void }) {
  const { r } = props;
  const [edit, setEdit] = useState(false);
  const [moveTo, setMoveTo] = useState<UnitStatus | null>(null);
  const [voiding, setVoiding] = useState(false);
  const ctx = currentContext();
  const user = ctx.user as never;
  if (!r.reading.accepted) {
    return <p class="notice warn" role="alert" data-testid="trace-invalid">
      {r.reading.reason === 'imei.blank' ? tx('imei.blank') : tx('unit.imeiInvalid', { n: r.reading.count })}
    </p>;
  }
  if (!r.found) return <p class="notice" data-testid="trace-none">{tx('imei.notFound')}</p>;
  const u = r.unit;
  const targets = u ? catalogue().units.manualTargets(u, user) : [];
  const timeline: Array<{ at: number; kind: string; text: string }> = [];
  for (const x of r.tradeins) timeline.push({ at: Number(x.at ?? x.createdAt), kind: 'trace.tradein', text: `${x.no ?? ''} ${x.customerName ?? ''}${can(user, 'unitCost') ? ' · ' + money(Number(x.paid ?? 0)) : ''}` });
  if (r.invoice) timeline.push({ at: Number(r.invoice.at ?? r.invoice.createdAt), kind: 'trace.sale', text: `${r.invoice.no ?? ''} · ${money(Number(r.invoice.total ?? 0))}${Array.isArray(r.invoice.lines) && r.invoice.lines.length > 1 ? ' · ' + r.invoice.lines.filter((l: Rec) => l.refId !== u?.id).map((l: Rec) => l.name).join('، ') : ''}` });
  for (const j of r.repairs) timeline.push({ at: Number(j.at ?? j.createdAt), kind: 'trace.repair', text: `${j.no ?? ''} · ${j.state ?? ''} · ${j.fault ?? ''} · ${money(Number(j.final ?? j.estimate ?? 0))}` });
  for (const p of r.instalments) timeline.push({ at: Number(p.at ?? p.createdAt), kind: 'trace.plan', text: `${p.no ?? ''} · ${money(Number(p.total ?? 0))}` });
  if (u) timeline.push({ at: Number(u.receivedAt), kind: 'trace.received', text: u.sourceName || '' });
  timeline.sort((a, b) => b.at - a.at);
  return (
    <div class="cat-trace" data-testid="trace-result">
      {u ? (
        <div class="card cat-panel" data-testid="trace-unit" data-unit={u.id}>
          <div class="row">
            <h2 class="grow cat-h2">{u.modelName} {u.storage}</h2>
            <StatusBadge status={u.status} />
          </div>
          <p class="cat-mono" data-testid="trace-imei">{iso(readImei(u.imei).display)}{u.imei2 ? ' · ' + iso(readImei(u.imei2).display) : ''}</p>
          {!u.imeiCheck ? <p class="cat-warn">{tx('imei.checkDigit')}</p> : null}
          <div class="cat-kv">
            {u.colour ? <span>{tx('unit.colour')}: <b>{u.colour}</b></span> : null}
            {u.condition !== 'new' ? <span>{tx('unit.condition')}: <b>{tx('unit.cond.' + u.condition)} · {u.grade}</b></span> : null}
            {u.condition !== 'new' && u.batteryHealth ? <span>{tx('unit.battery')}: <b>{iso(u.batteryHealth)}</b></span> : null}
            <span>{tx('unit.price')}: <b>{money(Number(u.price))}</b></span>
            {can(user, 'unitCost') ? <span>{tx('unit.cost')}: <b>{money(Number(u.cost))}</b>{u.source === 'tradein' ? ' · ' + tx('trace.fromTradein') : ''}</span> : null}
            {u.status === 'stock' ? <span>{tx('unit.age', { n: unitAgeDays(u, now()) })}</span> : null}
            {r.customer ? <span>{tx('trace.owner')}: <b>{String(r.customer.name ?? '')}</b></span> : null}
            {r.invoice ? <span>{tx('trace.invoice')}: <b>{iso(String(r.invoice.no ?? ''))}</b></span> : null}
            {u.note ? <span>{tx('unit.note')}: {u.note}</span> : null}
          </div>
          <WarrantyLine covers={r.covers} />
          <div class="row">
            {can(user, 'unitEdit') && !lockReason(u) ? <button type="button" class="btn" onClick={() => setEdit(true)} data-testid="trace-edit">{tx('cat.edit')}</button> : null}
            {targets.map((to) => (
              <button key={to} type="button" class="btn" data-testid={'trace-move-' + to} onClick={() => setMoveTo(to)}>{tx('unit.moveTo', { s: tx('unit.state.' + to) })}</button>
            ))}
            {can(user, 'unitAdd') && intakeVoidBlock(u) === null ? (
              <button type="button" class="btn ghost" data-testid="trace-void-intake" onClick={() => setVoiding(true)}>{tx('unit.voidIntake')}</button>
            ) : null}
          </div>
        </div>
      ) : <WarrantyLine covers={r.covers} />}
      <div class="card cat-panel">
        <h3 class="cat-h3">{tx('trace.timeline')}</h3>
        <ol class="cat-timeline" data-testid="trace-timeline">
          {timeline.map((x, i) => <li key={i}><span class="muted">{dateText(x.at)}</span> <b>{tx(x.kind)}</b> {x.text}</li>)}
        </ol>
      </div>
      {edit && u ? <EditDialog unit={u} onClose={() => setEdit(false)} onSaved={() => { setEdit(false); props.reload(); }} /> : null}
      {voiding && u ? <VoidIntakeDialog unit={u} onClose={() => setVoiding(false)} onDone={() => { setVoiding(false); props.reload(); }} /> : null}
      {moveTo && u ? <MoveDialog unit={u} to={moveTo} onClose={() => setMoveTo(null)} onSaved={() => { setMoveTo(null); props.reload(); }} /> : null}
    </div>
  );
}

/** The trace of one IMEI; `initial` opens it straight away (from a list row). */
export function TracePanel(props: { initial?: string }) {
  const [text, setText] = useState(props.initial ?? '');
  const [asked, setAsked] = useState(props.initial ?? '');
  const [r, setR] = useState<Trace | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const load = (q: string) => void catalogue().trace(q).then(setR).catch(() => setR(null));
  useEffect(() => {
    if (asked) load(asked);
    else input.current?.focus();
  }, [asked]);
  useBus(['units'], () => asked && load(asked));
  return (
    <div class="cat-trace-wrap" data-testid="trace">
      <div class="card cat-panel">
        <Field label={tx('trace.title')} hint={<ImeiHint text={text} />}>
          <div class="row">
            <input ref={input} class="input cat-imei grow" inputMode="numeric" autocomplete="off" value={text} data-testid="trace-input"
              placeholder={tx('imei.scanHint')}
              onInput={(e) => setText((e.target as HTMLInputElement).value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  setAsked(text);
                  load(text);
                }
              }} />
            <button type="button" class="btn primary" data-testid="trace-go" onClick={() => { setAsked(text); load(text); }}>{tx('imei.go')}</button>
          </div>
        </Field>
      </div>
      {r ? <Result r={r} reload={() => load(asked)} /> : null}
    </div>
  );
}

/** The trace screen; "#/imei?imei=…" (a row of the stock overview) opens that device's trace at once. */
export function ImeiScreen() {
  const asked = new URLSearchParams(location.hash.split('?')[1] ?? '').get('imei') ?? undefined;
  return <TracePanel key={asked ?? ''} initial={asked} />;
}

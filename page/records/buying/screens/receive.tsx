/*
 * Receiving a purchase line by line. Device lines take IMEIs from the
 * scanner (or typed, then Enter): each one is taken into stock at once, so
 * leaving the screen loses nothing already scanned. Item lines are counted
 * in as goods in. Saving marks the purchase received, complete or not, and
 * keeps the scans that failed on it.
 */
import { useState } from 'preact/hooks';
import { AmountInput, ErrorLine, Figure, Seg, errorText, useAction, useLoaded } from '../../../kit';
import { imeiDisplay } from '../../catalogue';
import type { PurchaseLine } from '../types';
import { currentContext, svc, tx } from './shared';

type Condition = 'new' | 'used' | 'refurb';
type Grade = 'A' | 'B' | 'C';
interface Note { ok: boolean; text: string }

export function ReceiveView(props: { id: string; onClose: () => void }) {
  const r = useLoaded(['units', 'stockMoves', 'purchases'], () => svc().receipt(props.id), [props.id]);
  const [condition, setCondition] = useState<Condition>('new');
  const [grade, setGrade] = useState<Grade>('B');
  const [battery, setBattery] = useState<number | null>(null);
  const [failed, setFailed] = useState<Array<{ imei: string; code: string }>>([]);
  const [notes, setNotes] = useState<Note[]>([]);
  const act = useAction();
  const rec = r.value;
  if (!rec) return <div class="section" data-testid="receive-view" />;
  const p = rec.purchase;
  const ordered = rec.lines.reduce((s, l) => s + l.ordered, 0);
  const received = rec.lines.reduce((s, l) => s + l.received, 0);
  const say = (n: Note) => setNotes((ns) => [n, ...ns].slice(0, 6));

  const scan = async (index: number, raw: string): Promise<boolean> => {
    const text = raw.trim();
    if (!text) return false;
    try {
      const out = await svc().receiveUnit(p.id, index, { imei: text, condition, grade, batteryHealth: battery }, currentContext());
      const shown = imeiDisplay(String(out.unit.imei));
      say({ ok: true, text: tx(out.check ? 'buy.recv.taken' : 'buy.recv.checkDigit', { imei: shown }) });
      r.reload();
      return true;
    } catch (e) {
      const code = (e instanceof Error ? e.message : String(e)).split(':')[0] ?? '';
      setFailed((f) => [...f.filter((x) => x.imei !== text), { imei: text, code }]);
      say({ ok: false, text: text + ': ' + errorText(e) });
      return false;
    }
  };
  const countIn = (index: number, qty: number | null) => act.run(async () => {
    await svc().receiveItems(p.id, index, qty ?? NaN, currentContext());
    r.reload();
  });
  const finish = () => act.run(async () => {
    const still = failed.filter((f) => !rec.units.some((u) => u.imei === f.imei.replace(/\D/g, '')));
    await svc().finishReceipt(p.id, still, currentContext());
    props.onClose();
  });

  return (
    <div class="section by-screen" data-testid="receive-view">
      <div class="row by-head">
        <button type="button" class="btn" data-testid="receive-back" onClick={props.onClose}>{tx('buy.back')}</button>
        <h2 class="by-title">{tx('buy.recv.title', { no: p.no })}</h2>
        <Figure label={tx('buy.company')} value={p.companyName} />
        <Figure label={tx('buy.col.items')} value={tx('buy.recv.counts', { n: received, of: ordered })} testId="receive-counts" />
        <span class="grow" />
        <button type="button" class="btn primary lg" data-testid="receive-save" disabled={act.busy} onClick={() => void finish()}>
          {received >= ordered ? tx('buy.recv.save') : tx('buy.recv.saveShort', { n: received, of: ordered })}
        </button>
      </div>
      {p.lines.some((l) => l.kind !== 'item') ? (
        <div class="row by-load">
          <Seg value={condition} onChange={setCondition} label={tx('buy.recv.condition')}
            options={(['new', 'used', 'refurb'] as const).map((c) => ({ value: c, label: tx('unit.cond.' + c), testId: 'load-' + c }))} />
          {condition !== 'new' ? (
            <>
              <Seg value={grade} onChange={setGrade} label={tx('buy.recv.grade')} options={(['A', 'B', 'C'] as const).map((g) => ({ value: g, label: g, testId: 'grade-' + g }))} />
              <label class="by-inline">{tx('buy.recv.battery')}<AmountInput value={battery} onChange={setBattery} testId="load-battery" class="by-qty" /></label>
            </>
          ) : null}
        </div>
      ) : null}
      <div class="by-recv-lines">
        {p.lines.map((l, index) => (
          <RecvLine key={index} line={l} index={index} got={rec.lines[index]!.received} busy={act.busy}
            onScan={(text) => scan(index, text)} onCount={(q) => void countIn(index, q)} />
        ))}
      </div>
      <ErrorLine error={act.error} />
      <ul class="by-notes" data-testid="receive-notes" aria-live="polite">
        {notes.map((n, i) => <li key={i} class={n.ok ? 'by-ok' : 'by-warn'}>{n.text}</li>)}
      </ul>
      {failed.length ? <p class="by-warn" data-testid="receive-failed">{tx('buy.recv.failed')}: {failed.map((f) => f.imei).join('، ')}</p> : null}
      <p class="muted">{tx('buy.recv.kept')}</p>
    </div>
  );
}

function RecvLine(props: { line: PurchaseLine; index: number; got: number; busy: boolean; onScan: (text: string) => Promise<boolean>; onCount: (qty: number | null) => void }) {
  const { line, got } = props;
  const left = Math.max(0, line.qty - got);
  const [text, setText] = useState('');
  const [qty, setQty] = useState<number | null>(left);
  const full = left === 0;
  return (
    <div class={'card by-recv-line' + (full ? ' full' : '')} data-testid={'recv-line-' + props.index}>
      <div class="by-recv-name">
        <b>{line.name}</b>
        <span data-testid={'recv-count-' + props.index}>{tx('buy.recv.counts', { n: got, of: line.qty })}</span>
      </div>
      {full ? <span class="by-ok">{tx('buy.recv.full')}</span> : line.kind === 'item' ? (
        <div class="row">
          <label class="by-inline">{tx('buy.recv.qty')}<AmountInput value={qty} onChange={setQty} testId={'recv-qty-' + props.index} class="by-qty" /></label>
          <button type="button" class="btn" data-testid={'recv-in-' + props.index} disabled={props.busy || !qty} onClick={() => props.onCount(qty)}>{tx('buy.recv.countIn')}</button>
        </div>
      ) : (
        <input class="input by-imei" dir="ltr" inputMode="numeric" autoComplete="off" value={text} placeholder={tx('buy.recv.scan')}
          aria-label={tx('buy.recv.scan')} data-testid={'recv-imei-' + props.index}
          onInput={(e) => setText((e.target as HTMLInputElement).value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            const typed = text;
            setText('');
            void props.onScan(typed).catch((err) => console.error(errorText(err)));
          }} />
      )}
    </div>
  );
}

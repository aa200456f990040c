/*
 * The blind count: how many notes of each value are in the drawer. Only the
 * counted total is shown while counting; what the drawer should hold is
 * told after the close, so the count cannot be bent to match it.
 */
import { formatNumber, iso } from '../../../kit/format';
import { money } from '../../../kit/text';
import { countTotal, NOTES, noteKey, USD_NOTES, usdKey } from '../rules';
import { tx } from '../tx';
import { readAmount } from './common';

export type CountText = Record<string, string>;

/** The typed counts as whole numbers (blank as none); NaN for anything unreadable. */
export function countsOf(text: CountText): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [k, v] of Object.entries(text)) {
    const n = readAmount(v);
    if (n !== null) out[k] = n;
  }
  return out;
}

export function countedTotal(text: CountText, usdRate: number): number {
  const c = countsOf(text);
  return Object.values(c).some((n) => !Number.isFinite(n)) ? NaN : countTotal(c, usdRate);
}

function NoteRow(props: { id: string; label: string; value: string; onInput: (v: string) => void }) {
  return (
    <label class="sh-note">
      <span class="nv">{props.label}</span>
      <span class="x" aria-hidden="true">×</span>
      <input class="input" inputMode="numeric" autoComplete="off" value={props.value} data-testid={'note-' + props.id}
        aria-label={props.label} onInput={(e) => props.onInput((e.target as HTMLInputElement).value)} />
    </label>
  );
}

export function CountGrid(props: { value: CountText; onChange: (v: CountText) => void; usdRate: number }) {
  const set = (k: string) => (v: string) => props.onChange({ ...props.value, [k]: v });
  const total = countedTotal(props.value, props.usdRate);
  return (
    <div class="sh-count" data-testid="count-grid">
      <p class="muted sh-blind">{tx('shift.count.blindNote')}</p>
      <div class="sh-count-cols">
        <fieldset class="iqd">
          <legend>{tx('shift.count.iqd')}</legend>
          {NOTES.map((v) => (
            <NoteRow key={v} id={noteKey(v)} label={iso(formatNumber(v))} value={props.value[noteKey(v)] ?? ''} onInput={set(noteKey(v))} />
          ))}
        </fieldset>
        <fieldset class="usd">
          <legend>{tx('shift.count.usd')} <small class="muted">({tx('shift.count.usdRate', { rate: props.usdRate })})</small></legend>
          {USD_NOTES.map((v) => (
            <NoteRow key={v} id={usdKey(v)} label={iso('$' + v)} value={props.value[usdKey(v)] ?? ''} onInput={set(usdKey(v))} />
          ))}
        </fieldset>
      </div>
      <div class="sh-count-total" data-testid="count-total">
        <span>{tx('shift.count.total')}</span>
        <b>{Number.isFinite(total) ? money(total) : '—'}</b>
      </div>
    </div>
  );
}

/*
 * The label dialog of the units and items lists: which stock, how many
 * copies, with or without the price, what will come out (rows, sheets,
 * labels per sheet) and what will not (labels past the limit, rows with no
 * code, codes too dense to scan on the chosen stock), then the print.
 */
import { useState } from 'preact/hooks';
import { Dialog, Field, Seg, Switch, errorText, t } from '../../../kit';
import { LABEL_STOCKS, MAX_LABELS, type LabelRowInput, type LabelStock } from '../../../print';
import { ctx, printService } from '../live';
import { labelSummary, type LabelOutcome } from '../service';

type StockId = LabelStock['id'];

/** `copies` starts the copies field (goods just received: one label per piece). */
export function LabelDialog(props: { rows: LabelRowInput[]; onClose: () => void; copies?: number }) {
  const [stock, setStock] = useState<StockId>('md');
  const [copies, setCopies] = useState(String(props.copies ?? 1));
  const [price, setPrice] = useState(true);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<LabelOutcome | null>(null);
  const sum = labelSummary(props.rows, stock, copies);
  const print = async () => {
    setBusy(true);
    setDone(null);
    try {
      setDone(await printService().printLabels(props.rows, { ctx: ctx(), stock, copies, showPrice: price }));
    } finally {
      setBusy(false);
    }
  };
  const outcome = done
    ? done.state === 'printed' ? <p class="label-ok" role="status" data-testid="label-outcome">{t('label.sent', { labels: done.labels, sheets: done.pages })}</p>
      : done.state === 'unbound' ? <p class="muted" role="status" data-testid="label-outcome">{t('label.unbound')}</p>
        : done.state === 'failed' ? <p class="error-text" role="alert" data-testid="label-outcome">{t('label.failed', { why: errorText(new Error(done.error ?? 'PRINT_FAILED')) })}</p>
          : null
    : null;
  return (
    <Dialog title={t('label.title')} onClose={props.onClose} testId="label-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{t('print.cancel')}</button>
        <button type="button" class="btn primary" disabled={busy || sum.labels === 0} onClick={print} data-testid="label-print">
          {busy ? t('label.printing') : t('label.print', { n: sum.labels })}
        </button>
      </>}>
      <p class="label-counts" data-testid="label-counts">
        {t('label.rows')}: <b>{formatCount(sum.rows)}</b> · {t('label.sheets')}: <b>{formatCount(sum.sheets)}</b> · {t('label.perPage')}: <b>{formatCount(sum.perSheet)}</b>
      </p>
      {sum.dropped > 0 ? <p class="error-text" role="alert" data-testid="label-over">{t('label.overMax', { n: sum.wanted, max: MAX_LABELS })}</p> : null}
      {sum.noCode > 0 ? <p class="label-warn" data-testid="label-nocode">{t('label.noCode', { n: sum.noCode })}</p> : null}
      {sum.wontScan > 0 ? <p class="label-warn" data-testid="label-wontscan">{t('label.wontScan', { n: sum.wontScan })}</p> : null}
      <Field label={t('label.stock')}>
        <Seg<StockId> value={stock} label={t('label.stock')} onChange={setStock}
          options={(['sm', 'md', 'lg'] as StockId[]).map((id) => {
            const s = LABEL_STOCKS[id];
            return { value: id, testId: 'label-stock-' + id, label: <span>{t('label.stock.' + id)} <bdi dir="ltr" class="muted">{s.w}×{s.h} mm · {s.cols * s.rows}</bdi></span> };
          })} />
      </Field>
      <Field label={t('label.copies')}>
        <input class="input" dir="ltr" inputMode="numeric" value={copies} data-testid="label-copies"
          onInput={(e) => setCopies((e.target as HTMLInputElement).value)} />
      </Field>
      <Switch checked={price} onChange={setPrice} label={t('label.price')} testId="label-price" />
      {outcome}
    </Dialog>
  );
}

function formatCount(n: number): string {
  return '\u2066' + n.toLocaleString('en-US') + '\u2069';
}

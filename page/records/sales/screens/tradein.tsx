/*
 * A used device taken as payment inside a sale. The form refuses to go on
 * while a required check is missing, the IMEI does not read, the price is
 * not above 0, the seller is not named with an identity number, or the
 * price is over the cashier's limit; the service checks all of it again
 * before the sheet takes it as a tender.
 */
import { useState } from 'preact/hooks';
import { AmountInput, Dialog, ErrorLine, Field, Seg, Switch, money, useAction, errorText } from '../../../kit';
import { readImei } from '../../catalogue';
import { limit } from '../../staff';
import { suggestedResale, tradeinMargin, type TradeinChecks, type TradeinForm } from '..';
import { currentContext, effectiveUser, svc, tx, txOr } from './shared';

const REQUIRED = ['icloud', 'imei', 'works', 'id'] as const;

export function TradeinDialog(props: { remaining: number; onClose: () => void; onTake: (form: TradeinForm, value: number) => void }) {
  const [imei, setImei] = useState('');
  const [deviceName, setDeviceName] = useState('');
  const [sellerName, setSellerName] = useState('');
  const [sellerPhone, setSellerPhone] = useState('');
  const [sellerId, setSellerId] = useState('');
  const [checks, setChecks] = useState<TradeinChecks>({ icloud: false, imei: false, works: false, id: false, noBlock: false });
  const [grade, setGrade] = useState<'A' | 'B' | 'C'>('B');
  const [paid, setPaid] = useState<number | null>(null);
  const [resale, setResale] = useState<number | null>(null);
  const run = useAction();
  const user = effectiveUser();
  const max = limit(user as never, 'tradeInMax');
  const reading = readImei(imei);
  const value = Math.min(paid ?? 0, props.remaining);
  const resaleShown = resale || suggestedResale(value);
  const missing = REQUIRED.filter((k) => !checks[k]);
  const why = missing.length ? txOr('tradein.blocked', 'sale.ui.tradein.blocked')
    : !reading.accepted ? tx('sale.ui.tradein.badImei')
      : !(value > 0) ? tx('sale.ui.tradein.noPrice')
        : !sellerName.trim() || !sellerId.trim() ? tx('sale.ui.tradein.noSeller')
          : Number.isFinite(max) && value > max ? tx('sale.ui.tradein.overMax', { max })
            : null;

  const take = () => run.run(async () => {
    if (why) return;
    const form: TradeinForm = {
      imei: reading.digits, deviceName: deviceName.trim(), sellerName: sellerName.trim(), sellerPhone: sellerPhone.trim(),
      sellerId: sellerId.trim(), checks, grade, paid: value, resale: resaleShown, settlement: 'invoice',
    };
    await svc().assertBuyable(form, currentContext());
    props.onTake(form, value);
  });

  const check = (k: keyof TradeinChecks) => (
    <Switch key={k} checked={!!checks[k]} onChange={(on) => setChecks((c) => ({ ...c, [k]: on }))}
      label={txOr('tradein.chk.' + k, 'sale.ui.tradein.chk.' + k)} testId={'chk-' + k} />
  );
  return (
    <Dialog title={txOr('tender.tradein', 'sale.ui.tender.tradein')} onClose={props.onClose} testId="tradein-dialog" size="wide"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn primary" data-testid="tradein-take" disabled={!!why || run.busy} onClick={() => void take()}>
          {tx('sale.ui.tradein.take')}
        </button>
      </>}>
      <div class="sl-form sl-tradein">
        <div class="sl-two">
          <Field label="IMEI">
            <input class="input" dir="ltr" inputMode="numeric" value={imei} data-autofocus="" data-testid="tradein-imei"
              onInput={(e) => setImei((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('sale.ui.tradein.device')}>
            <input class="input" value={deviceName} data-testid="tradein-device" onInput={(e) => setDeviceName((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('sale.ui.tradein.seller')}>
            <input class="input" value={sellerName} data-testid="tradein-seller" onInput={(e) => setSellerName((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('sale.ui.tradein.sellerId')}>
            <input class="input" dir="ltr" value={sellerId} data-testid="tradein-sellerid" onInput={(e) => setSellerId((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('sale.ui.tradein.phone')}>
            <input class="input" dir="ltr" inputMode="tel" value={sellerPhone} onInput={(e) => setSellerPhone((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('sale.ui.tradein.grade')}>
            <Seg value={grade} onChange={setGrade} options={[{ value: 'A', label: 'A' }, { value: 'B', label: 'B' }, { value: 'C', label: 'C' }]} />
          </Field>
          <Field label={tx('sale.ui.tradein.paid')} hint={(paid ?? 0) > props.remaining ? tx('sale.ui.capped', { max: props.remaining }) : undefined}>
            <AmountInput value={paid} onChange={setPaid} testId="tradein-paid" />
          </Field>
          <Field label={tx('sale.ui.tradein.resale')} hint={tx('sale.ui.tradein.margin', { n: tradeinMargin(value, resaleShown) })}>
            <AmountInput value={resaleShown} onChange={setResale} testId="tradein-resale" />
          </Field>
        </div>
        <div class="sl-checks">{(['icloud', 'imei', 'works', 'id', 'noBlock'] as const).map(check)}</div>
        {why ? <p class="sl-note warn" data-testid="tradein-why">{why}</p> : <p class="muted">{tx('sale.ui.tradein.value')}: {money(value)}</p>}
        <ErrorLine error={run.error} text={errorText} />
      </div>
    </Dialog>
  );
}

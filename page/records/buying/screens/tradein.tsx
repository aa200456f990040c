/*
 * Buying a used device over the counter, with no sale: the seller, the
 * device, the checks, a price within the buyer's trade-in limit, paid from
 * the drawer. The selling service does the buying, so the trade-in checks
 * (which devices may be bought at all) are the same here as inside a sale.
 */
import { useState } from 'preact/hooks';
import { AmountInput, ErrorLine, Field, Seg, Switch, money, useAction } from '../../../kit';
import { readImei } from '../../catalogue';
import { OPTIONAL_CHECKS, REQUIRED_CHECKS, salesService, suggestedResale, type TradeinChecks } from '../../sales';
import { limit } from '../../staff';
import { currentContext, effectiveUser, tx } from './shared';

type Grade = 'A' | 'B' | 'C';
const NO_CHECKS: TradeinChecks = { icloud: false, imei: false, works: false, id: false, noBlock: false };

export function TradeinScreen() {
  const [imei, setImei] = useState('');
  const [deviceName, setDeviceName] = useState('');
  const [sellerName, setSellerName] = useState('');
  const [sellerPhone, setSellerPhone] = useState('');
  const [sellerId, setSellerId] = useState('');
  const [checks, setChecks] = useState<TradeinChecks>(NO_CHECKS);
  const [grade, setGrade] = useState<Grade>('B');
  const [battery, setBattery] = useState<number | null>(null);
  const [paid, setPaid] = useState<number | null>(null);
  const [resale, setResale] = useState<number | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const act = useAction();
  const max = limit(effectiveUser() as never, 'tradeInMax');
  const reading = readImei(imei);
  const price = paid ?? 0;
  const missing = REQUIRED_CHECKS.filter((k) => !checks[k]);
  const why = missing.length ? tx('tradein.buy.missing')
    : !reading.accepted ? tx('tradein.buy.badImei')
      : !sellerName.trim() || !sellerId.trim() ? tx('tradein.buy.noSeller')
        : !(price > 0) ? tx('tradein.buy.noPrice')
          : Number.isFinite(max) && price > max ? tx('tradein.buy.overMax', { amount: money(max) })
            : null;
  const buy = () => act.run(async () => {
    if (why) return;
    setDone(null);
    const { tradein } = await salesService().buyTradein({
      imei: reading.digits, deviceName: deviceName.trim(), sellerName: sellerName.trim(), sellerPhone: sellerPhone.trim(), sellerId: sellerId.trim(),
      checks, grade, batteryHealth: battery, paid: price, resale: resale ?? suggestedResale(price), settlement: 'cash',
    }, currentContext());
    setDone(tx('tradein.buy.done', { no: tradein.no, amount: money(tradein.paid) }));
    setImei(''); setDeviceName(''); setSellerName(''); setSellerPhone(''); setSellerId('');
    setChecks(NO_CHECKS); setBattery(null); setPaid(null); setResale(null);
  });
  const text = (value: string, set: (v: string) => void, testId: string, ltr = false) => (
    <input class="input" value={value} dir={ltr ? 'ltr' : undefined} data-testid={testId} onInput={(e) => set((e.target as HTMLInputElement).value)} />
  );
  return (
    <div class="section by-screen" data-testid="tradein-screen">
      <p class="muted">{tx('tradein.buy.hint')}</p>
      <div class="by-two">
        <div class="by-form">
          <Field label={tx('tradein.buy.imei')} error={imei && !reading.accepted ? tx('tradein.buy.badImei') : null}>{text(imei, setImei, 'ti-imei', true)}</Field>
          <Field label={tx('tradein.buy.device')}>{text(deviceName, setDeviceName, 'ti-device')}</Field>
          <div class="row">
            <Seg value={grade} onChange={setGrade} label={tx('tradein.buy.grade')} options={(['A', 'B', 'C'] as const).map((g) => ({ value: g, label: g, testId: 'ti-grade-' + g }))} />
            <label class="by-inline">{tx('tradein.buy.battery')}<AmountInput value={battery} onChange={setBattery} testId="ti-battery" class="by-qty" /></label>
          </div>
          <Field label={tx('tradein.buy.seller')}>{text(sellerName, setSellerName, 'ti-seller')}</Field>
          <div class="row">
            <Field label={tx('tradein.buy.phone')}>{text(sellerPhone, setSellerPhone, 'ti-phone', true)}</Field>
            <Field label={tx('tradein.buy.idNo')}>{text(sellerId, setSellerId, 'ti-id', true)}</Field>
          </div>
        </div>
        <div class="by-form">
          <b>{tx('tradein.buy.checks')}</b>
          {[...REQUIRED_CHECKS, ...OPTIONAL_CHECKS].map((k) => (
            <Switch key={k} checked={!!checks[k]} onChange={(on) => setChecks((c) => ({ ...c, [k]: on }))} label={tx('tradein.buy.chk.' + k)} testId={'ti-chk-' + k} />
          ))}
          <div class="row">
            <Field label={tx('tradein.buy.paid')} hint={Number.isFinite(max) ? tx('tradein.buy.max', { amount: money(max) }) : undefined}>
              <AmountInput value={paid} onChange={setPaid} testId="ti-paid" />
            </Field>
            <Field label={tx('tradein.buy.resale')}>
              <AmountInput value={resale ?? (price > 0 ? suggestedResale(price) : null)} onChange={setResale} testId="ti-resale" />
            </Field>
          </div>
          {why && (imei || paid) ? <p class="by-warn" data-testid="ti-why">{why}</p> : null}
          <button type="button" class="btn primary lg" data-testid="ti-buy" disabled={!!why || act.busy} onClick={() => void buy()}>{tx('tradein.buy.save')}</button>
          {done ? <p class="by-ok" role="status" data-testid="ti-done">{done}</p> : null}
          <ErrorLine error={act.error} />
        </div>
      </div>
    </div>
  );
}

/*
 * Taking a device in: IMEI (a shop unit fills the device), device, customer
 * name and phone, the fault, the unlock code, the estimate, promised days,
 * the return window and the condition checklist. The service checks all of
 * it again; the form only shows its refusal.
 */
import { useEffect, useState } from 'preact/hooks';
import { Dialog, Field, AmountInput, ErrorLine, amountOf, dateText, iso, useAction } from '../../../kit';
import { now } from '../../../data/clock';
import { readSettings } from '../../../data/settings';
import { catalogue } from '../../catalogue';
import { CHECKS, DEFAULT_RETURN_DAYS, digitsOf, intakeKnown, type IntakeKnown } from '../rules';
import type { CheckId, RepairJob } from '../types';
import { Actions, currentContext, svc, tx } from './shared';

function returnDaysSetting(): number {
  const n = Number(readSettings().repairWarrantyDays);
  return Number.isInteger(n) && n >= 0 ? n : DEFAULT_RETURN_DAYS;
}

/** A device the shop sold comes back: when and on which invoice, and its warranty now. */
function SoldNote(props: { known: Extract<IntakeKnown, { kind: 'sold' }> }) {
  const k = props.known;
  return (
    <div class={'rp-known ' + (k.cover ? 'live' : 'ended')} role="status" data-testid="intake-sold">
      <b>{tx('repair.f.unitSold', { name: k.name })}</b>
      {k.soldAt ? <span>{tx('repair.f.soldOn', { date: dateText(k.soldAt), no: iso(k.soldNo ?? '—') })}</span> : null}
      <span data-testid="intake-cover">{k.cover
        ? tx('repair.f.coverLive', { date: dateText(k.cover.endsAt), days: k.cover.daysLeft, source: tx('warranty.source.' + k.cover.source) })
        : k.endedAt ? tx('repair.f.coverEnded', { date: dateText(k.endedAt) }) : tx('repair.f.coverNone')}</span>
    </div>
  );
}

export function IntakeDialog(props: { onClose: () => void; onDone: (j: RepairJob) => void }) {
  const [imei, setImei] = useState('');
  const [device, setDevice] = useState('');
  const [known, setKnown] = useState<IntakeKnown | null>(null);
  const unitName = known?.name ?? '';
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [fault, setFault] = useState('');
  const [code, setCode] = useState('');
  const [estimate, setEstimate] = useState<number | null>(null);
  const [promised, setPromised] = useState('2');
  const [returnDays, setReturnDays] = useState(String(returnDaysSetting()));
  const [checks, setChecks] = useState<Partial<Record<CheckId, boolean>>>({ powers: true });

  // A full IMEI of one of the shop's own units names the device for the form, and
  // says whether the shop sold it and whether its warranty still runs.
  useEffect(() => {
    const d = digitsOf(imei);
    if (d.length < 14) { setKnown(null); return; }
    let alive = true;
    Promise.all([catalogue().units.lookupByImei(d), svc().warranties.forImei(d)])
      .then(([u, covers]) => { if (alive) setKnown(intakeKnown(u, covers, now())); }, () => undefined);
    return () => { alive = false; };
  }, [imei]);

  const { busy, error, onSubmit: submit } = useAction(async () => {
    const j = await svc().jobs.open({
      imei, deviceName: device || unitName, customerName: name, customerPhone: phone, fault, passcode: code, estimate: estimate ?? 0,
      promisedDays: amountOf(promised) ?? 0, warrantyDays: returnDays === '' ? '' : amountOf(returnDays) ?? 0, checks,
    }, currentContext());
    props.onDone(j);
  });
  const input = (set: (v: string) => void) => (e: Event) => set((e.target as HTMLInputElement).value);
  return (
    <Dialog title={tx('repair.intake')} onClose={props.onClose} testId="repair-intake" size="wide"
      actions={<Actions onClose={props.onClose} form="repair-intake-f" busy={busy} label={tx('repair.save')} testId="intake-save" />}>
      <form id="repair-intake-f" class="rp-intake" onSubmit={submit}>
        <div class="rp-col">
          <Field label={tx('repair.f.imei')} hint={known?.kind === 'stock' ? tx('repair.f.unitFound', { name: unitName }) : undefined}>
            <input class="input" dir="ltr" inputMode="numeric" value={imei} data-autofocus="" data-testid="intake-imei" onInput={input(setImei)} />
          </Field>
          {known?.kind === 'sold' ? <SoldNote known={known} /> : null}
          <Field label={tx('repair.f.device')}>
            <input class="input" value={device} placeholder={unitName} data-testid="intake-device" onInput={input(setDevice)} />
          </Field>
          <div class="rp-pair">
            <Field label={tx('repair.f.customer')}>
              <input class="input" value={name} data-testid="intake-name" onInput={input(setName)} />
            </Field>
            <Field label={tx('repair.f.phone')}>
              <input class="input" dir="ltr" inputMode="tel" value={phone} data-testid="intake-phone" onInput={input(setPhone)} />
            </Field>
          </div>
          <Field label={tx('repair.f.fault')}>
            <input class="input" value={fault} data-testid="intake-fault" onInput={input(setFault)} />
          </Field>
          <Field label={tx('repair.f.passcode')} hint={tx('repair.f.passcodeHint')}>
            <input class="input rp-secret" type="password" dir="ltr" autoComplete="off" value={code} data-testid="intake-passcode" onInput={input(setCode)} />
          </Field>
        </div>
        <div class="rp-col">
          <div class="rp-trio">
            <Field label={tx('repair.f.estimate')}>
              <AmountInput value={estimate} onChange={setEstimate} testId="intake-estimate" label={tx('repair.f.estimate')} />
            </Field>
            <Field label={tx('repair.f.promisedDays')}>
              <input class="input rp-amount" dir="ltr" inputMode="numeric" value={promised} data-testid="intake-promised" onInput={input(setPromised)} />
            </Field>
            <Field label={tx('repair.f.returnDays')}>
              <input class="input rp-amount" dir="ltr" inputMode="numeric" value={returnDays} data-testid="intake-return" onInput={input(setReturnDays)} />
            </Field>
          </div>
          <fieldset class="rp-checks" data-testid="intake-checks">
            <legend>{tx('repair.f.checks')}</legend>
            {CHECKS.map((c) => (
              <label key={c.id} class={'rp-check' + (c.tick === 'damage' ? ' damage' : '')}>
                <input type="checkbox" checked={checks[c.id] === true} data-testid={'chk-' + c.id}
                  onChange={(e) => setChecks({ ...checks, [c.id]: (e.target as HTMLInputElement).checked })} />
                <span>{tx(c.label)}</span>
              </label>
            ))}
          </fieldset>
          <ErrorLine error={error} />
        </div>
      </form>
    </Dialog>
  );
}

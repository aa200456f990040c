/*
 * The pricing rule of the sale (settings › pricing): a surcharge percent,
 * which sales it applies to, the step a surcharged line rounds up to, and
 * whether the invoice shows it. An example line shows what a cash and a
 * credit sale would charge before the rule is saved. Only a holder of
 * `pricingRule` changes it, never in a trainee's practice session, and
 * every change is journalled with the rule before and after.
 */
import { useState } from 'preact/hooks';
import { hooks } from '../../../data/hooks';
import { isTraining } from '../../../data/io';
import { readSettings, writeSettings } from '../../../data/settings';
import { Field, Seg, Switch, amount, t } from '../../../kit';
import { priceCart } from '../rules';
import { readPricingForm, ROUND_STEPS, type PricingForm } from '../pricing_form';
import { can, currentContext, effectiveUser, tx } from './shared';

const EXAMPLE = 1_000_000;

export function PricingScreen() {
  const saved = readSettings().pricing;
  const [form, setForm] = useState<PricingForm>({
    pct: saved.pct ? String(saved.pct) : '', applyTo: saved.applyTo, roundTo: ROUND_STEPS.includes(saved.roundTo) ? saved.roundTo : 250,
    showOnInvoice: saved.showOnInvoice === true,
  });
  const [msg, setMsg] = useState<{ ok: boolean; text: string } | null>(null);
  const set = (change: Partial<PricingForm>) => { setForm((f) => ({ ...f, ...change })); setMsg(null); };
  const read = readPricingForm(form);
  const allowed = can(effectiveUser(), 'pricingRule') && !currentContext().readOnly;
  const practice = isTraining();

  const example = (mode: string) => {
    if (!read.ok) return null;
    const line = { kind: 'item' as const, refId: 'example', name: '', price: EXAMPLE, qty: 1, floor: 0, cost: null };
    return priceCart({ lines: [line], rule: read.rule, discount: { pct: 0, amount: 0, approved: false }, customer: null, mode, limits: {} } as never).total;
  };

  async function save() {
    if (!read.ok || !allowed || practice) return;
    const before = readSettings().pricing;
    writeSettings({ pricing: read.rule });
    const ctx = currentContext();
    await hooks().append({ type: 'settings.pricing', severity: 'info', payload: { before, after: read.rule }, stamp: ctx.stamp } as never);
    setMsg({ ok: true, text: tx('pricing.saved') });
  }

  return (
    <div data-testid="pricing-screen">
      <div class="page-head"><div class="grow"><h1>{t('nav.settings/pricing')}</h1><p>{t('desc.settings/pricing')}</p></div></div>
      <section class="card section">
        <h2>{tx('pricing.surcharge')}</h2>
        <Field label={tx('pricing.applyTo')}>
          <Seg value={form.applyTo} label={tx('pricing.applyTo')} onChange={(applyTo) => set({ applyTo })} options={[
            { value: 'none', label: tx('pricing.apply.none'), testId: 'pricing-none' },
            { value: 'credit', label: tx('pricing.apply.credit'), testId: 'pricing-credit' },
            { value: 'all', label: tx('pricing.apply.all'), testId: 'pricing-all' },
          ]} />
        </Field>
        <div class="form-grid">
          <Field label={tx('pricing.pct')} hint={!read.ok && read.error.startsWith('pct') ? undefined : tx('pricing.pctHint')}>
            <input class="input" inputMode="decimal" dir="ltr" value={form.pct} data-testid="pricing-pct"
              aria-invalid={!read.ok && read.error.startsWith('pct') ? 'true' : undefined}
              onInput={(e) => set({ pct: (e.target as HTMLInputElement).value })} />
          </Field>
          <Field label={tx('pricing.roundTo')}>
            <Seg value={String(form.roundTo)} label={tx('pricing.roundTo')} onChange={(v) => set({ roundTo: Number(v) })}
              options={ROUND_STEPS.map((s) => ({ value: String(s), label: s ? amount(s) : tx('pricing.round.none'), testId: 'pricing-round-' + s }))} />
          </Field>
        </div>
        <Switch checked={form.showOnInvoice} onChange={(showOnInvoice) => set({ showOnInvoice })} label={tx('pricing.showOnInvoice')} testId="pricing-show" />
        {read.ok ? (
          <p data-testid="pricing-example">
            {tx('pricing.example', { price: amount(EXAMPLE) })}{' '}
            {tx('pricing.exampleCash')}: <b>{amount(example('cash') ?? EXAMPLE)}</b> · {tx('pricing.exampleCredit')}: <b>{amount(example('credit') ?? EXAMPLE)}</b>
          </p>
        ) : <p class="error-text" role="alert" data-testid="pricing-error">{tx('pricing.err.' + read.error)}</p>}
        {practice ? <p class="sl-note warn">{tx('pricing.practice')}</p> : !allowed ? <p class="sl-note warn">{tx('pricing.denied')}</p> : null}
        <div class="row">
          <button type="button" class="btn primary" data-testid="pricing-save" disabled={!read.ok || !allowed || practice} onClick={() => void save()}>{tx('pricing.save')}</button>
          {msg ? <span class={msg.ok ? 'muted' : 'error-text'} role="status" data-testid="pricing-msg">{msg.text}</span> : null}
        </div>
      </section>
    </div>
  );
}

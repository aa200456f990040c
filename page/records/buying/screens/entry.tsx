/*
 * Entering a purchase: the company (the first by default), models and
 * items picked by searching as you type (a scanned barcode adds its item
 * at once), the reorder suggestion, and the lines with their quantities and
 * costs editable until the purchase is saved.
 */
import { useMemo, useState } from 'preact/hooks';
import { AmountInput, ErrorLine, Field, Figure, foldForSearch, matchesQuery, money, useAction, useLoaded } from '../../../kit';
import type { Rec } from '../../../data/adapter';
import { modelCost, modelLineName } from '../rules';
import type { DraftLine } from '../types';
import { currentContext, svc, tx } from './shared';

const SHOWN = 30;

function lineKey(l: DraftLine): string {
  return l.kind === 'item' ? 'i:' + l.itemId : 'm:' + l.modelId;
}

export function PurchaseEntry(props: { onClose: () => void }) {
  const data = useLoaded(['companies', 'models', 'items'], () => svc().pickers()).value;
  const [companyId, setCompanyId] = useState<string>('');
  const [lines, setLines] = useState<DraftLine[]>([]);
  const [modelQ, setModelQ] = useState('');
  const [itemQ, setItemQ] = useState('');
  const [note, setNote] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const act = useAction();
  const company = companyId || data?.companies[0]?.id || '';
  const taken = new Set(lines.map(lineKey));

  const models = useMemo(() => (data?.models ?? []).filter((m) => matchesQuery([m.brand, m.name, m.storage, m.colour].join(' '), modelQ)).slice(0, SHOWN), [data, modelQ]);
  const items = useMemo(() => (data?.items ?? []).filter((i) => matchesQuery([i.name, i.sku, i.category, i.brand].join(' '), itemQ)).slice(0, SHOWN), [data, itemQ]);

  const add = (l: DraftLine) => {
    if (taken.has(lineKey(l))) return;
    setLines((ls) => [...ls, l]);
  };
  const addModel = (m: Rec) => add({ modelId: m.id, name: modelLineName(m), qty: 1, cost: Math.round(Number(m.cost) || 0) || modelCost(m) });
  const addItem = (i: Rec) => add({ kind: 'item', itemId: i.id, name: String(i.name), category: String(i.category ?? ''), quality: String(i.quality ?? ''), qty: 1, cost: Math.round(Number(i.cost) || 0) });
  // A scanner types the barcode and Enter: an exact code adds its item at once.
  const itemEnter = () => {
    const code = foldForSearch(itemQ.trim());
    const hit = (data?.items ?? []).find((i) => String(i.sku ?? '') !== '' && foldForSearch(String(i.sku)) === code) ?? (items.length === 1 ? items[0] : null);
    if (hit) {
      addItem(hit);
      setItemQ('');
    }
  };
  const suggest = () => act.run(async () => {
    const more = await svc().suggest({
      models: lines.filter((l) => l.kind !== 'item').map((l) => String(l.modelId)),
      items: lines.filter((l) => l.kind === 'item').map((l) => String(l.itemId)),
    });
    setLines((ls) => [...ls, ...more]);
    setMessage(more.length ? tx('buy.entry.added', { n: more.length }) : tx('buy.entry.noSuggest'));
  });
  const set = (k: number, patch: Partial<DraftLine>) => setLines((ls) => ls.map((l, i) => (i === k ? { ...l, ...patch } : l)));
  const total = lines.reduce((s, l) => s + (Number(l.qty) || 0) * (Number(l.cost) || 0), 0);
  const save = () => act.run(async () => {
    await svc().create({ companyId: company, lines, note }, currentContext());
    props.onClose();
  });

  return (
    <div class="section by-screen by-entry" data-testid="purchase-entry">
      <div class="row by-head">
        <button type="button" class="btn" data-testid="entry-back" onClick={props.onClose}>{tx('buy.back')}</button>
        <h2 class="by-title">{tx('buy.entry.title')}</h2>
        <span class="grow" />
        {message ? <span class="muted" role="status" data-testid="entry-message">{message}</span> : null}
        <button type="button" class="btn" data-testid="entry-reorder" disabled={act.busy} onClick={() => void suggest()}>{tx('buy.entry.reorder')}</button>
        <Field label={tx('buy.entry.company')}>
          {data && data.companies.length === 0 ? <span class="by-warn">{tx('buy.entry.noCompany')}</span> : (
            <select class="input" value={company} data-testid="entry-company" onChange={(e) => setCompanyId((e.target as HTMLSelectElement).value)}>
              {(data?.companies ?? []).map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
            </select>
          )}
        </Field>
      </div>
      <div class="by-cols">
        <div class="by-pickers">
          <label class="by-label">{tx('buy.entry.models')}</label>
          <input class="input" type="search" value={modelQ} placeholder={tx('buy.entry.findModel')} aria-label={tx('buy.entry.findModel')}
            data-testid="entry-model-search" onInput={(e) => setModelQ((e.target as HTMLInputElement).value)} />
          <ul class="by-picks" data-testid="entry-models">
            {models.length === 0 ? <li class="muted">{tx('buy.entry.noMatch')}</li> : models.map((m) => (
              <li key={m.id}>
                <button type="button" disabled={taken.has('m:' + m.id)} data-testid={'pick-model-' + m.id} onClick={() => addModel(m)}>
                  {modelLineName(m)}{m.colour ? ' · ' + m.colour : ''}
                </button>
              </li>
            ))}
          </ul>
          <label class="by-label">{tx('buy.entry.items')}</label>
          <input class="input" type="search" value={itemQ} placeholder={tx('buy.entry.findItem')} aria-label={tx('buy.entry.findItem')}
            data-testid="entry-item-search" onInput={(e) => setItemQ((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); itemEnter(); } }} />
          <ul class="by-picks" data-testid="entry-items">
            {items.length === 0 ? <li class="muted">{tx('buy.entry.noMatch')}</li> : items.map((i) => (
              <li key={i.id}>
                <button type="button" disabled={taken.has('i:' + i.id)} data-testid={'pick-item-' + i.id} onClick={() => addItem(i)}>
                  <span>{i.name}{i.quality ? ' · ' + tx('item.quality.' + i.quality) : ''} · {tx('item.kind.' + (i.kind === 'part' ? 'part' : 'accessory'))}</span>
                  <span class="muted">{tx('buy.entry.onHand', { n: Number(i.qty) || 0 })}</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
        <div class="by-lines">
          <div class="by-line-wrap kit-scroll card">
          <table class="kit-table by-line-table" data-testid="entry-lines">
            <thead><tr><th>{tx('buy.entry.lines')}</th><th class="num">{tx('buy.entry.qty')}</th><th class="num">{tx('buy.entry.cost')}</th><th class="num">{tx('buy.col.total')}</th><th /></tr></thead>
            <tbody>
              {lines.length === 0 ? <tr><td colSpan={5} class="muted">{tx('buy.entry.empty')}</td></tr> : lines.map((l, k) => (
                <tr key={lineKey(l)} data-testid={'line-' + k}>
                  <td data-testid={'line-name-' + k}>{l.name}</td>
                  <td class="num"><AmountInput value={l.qty} onChange={(n) => set(k, { qty: n ?? 0 })} testId={'line-qty-' + k} label={tx('buy.entry.qty')} class="by-qty" /></td>
                  <td class="num"><AmountInput value={l.cost} onChange={(n) => set(k, { cost: n ?? 0 })} testId={'line-cost-' + k} label={tx('buy.entry.cost')} class="by-cost" /></td>
                  <td class="num">{money((Number(l.qty) || 0) * (Number(l.cost) || 0))}</td>
                  <td><button type="button" class="btn" data-testid={'line-remove-' + k} aria-label={tx('buy.entry.remove')} onClick={() => setLines((ls) => ls.filter((_, i) => i !== k))}>×</button></td>
                </tr>
              ))}
            </tbody>
          </table>
          </div>
          <div class="row">
            <Figure label={tx('buy.total')} value={money(total)} testId="entry-total" />
            <input class="input grow" value={note} placeholder={tx('buy.entry.note')} aria-label={tx('buy.entry.note')} onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
            <button type="button" class="btn primary lg" data-testid="entry-save" disabled={act.busy || lines.length === 0 || !company} onClick={() => void save()}>{tx('buy.entry.save')}</button>
          </div>
          <ErrorLine error={act.error} />
        </div>
      </div>
    </div>
  );
}

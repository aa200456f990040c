/*
 * Accessories and parts: the list with stock levels, the item form, goods
 * in at average cost and the blind count.
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { io } from '../../../data/io';
import { Dialog, Field, Seg, matchesQuery, t as kt, errorText } from '../../../kit';
import type { LabelRowInput } from '../../../print';
import { LabelDialog } from '../../printing';
import { can } from '../../staff';
import { ITEM_CATEGORIES, stockLevel } from '../rules';
import { catalogue } from '../service';
import type { Item, ItemKind } from '../types';
import { CountPanel } from './count';
import { currentContext, money, readMoney, Toast, tx, useBus, VirtualList } from './ui';

type Sort = 'name' | 'qtyLow' | 'priceHigh';

function ItemForm(props: { item: Partial<Item> | null; kind: ItemKind; onClose: () => void }) {
  const it = props.item ?? {};
  const [kind, setKind] = useState<ItemKind>((it.kind as ItemKind) ?? props.kind);
  const [f, setF] = useState<Record<string, string>>({
    name: it.name ?? '', category: it.category ?? 'other', brand: it.brand ?? '', quality: it.quality ?? '', sku: it.sku ?? '',
    forModel: it.forModel ?? '', cost: it.cost === undefined ? '' : String(it.cost), price: it.price === undefined ? '' : String(it.price),
    floor: it.floor === undefined ? '' : String(it.floor), reorderAt: it.reorderAt === undefined ? '' : String(it.reorderAt),
  });
  const [err, setErr] = useState<string | null>(null);
  const user = currentContext().user as never;
  const set = (k: string) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });
  const save = async () => {
    try {
      await catalogue().items.save({
        ...(it.id ? { id: it.id } : {}), kind, name: f.name, category: f.category, brand: f.brand, quality: f.quality, sku: f.sku,
        forModel: f.forModel, cost: readMoney(f.cost ?? '') ?? 0, price: readMoney(f.price ?? '') ?? '', floor: readMoney(f.floor ?? '') ?? 0,
        reorderAt: f.reorderAt,
      }, currentContext());
      props.onClose();
    } catch (e) {
      setErr(errorText(e));
    }
  };
  return (
    <Dialog title={it.id ? it.name : tx('item.new')} onClose={props.onClose} testId="item-form" size="wide"
      actions={<><button type="button" class="btn" onClick={props.onClose}>{tx('cat.cancel')}</button>
        <button type="button" class="btn primary" data-testid="item-save" onClick={() => void save()}>{tx('cat.save')}</button></>}>
      {!it.id ? <Seg value={kind} onChange={setKind} options={(['accessory', 'part'] as const).map((k) => ({ value: k, label: tx('item.kind.' + k), testId: 'item-kind-' + k }))} /> : null}
      <div class="cat-grid3">
        <Field label={tx('item.name')}><input class="input" data-autofocus data-testid="item-name" value={f.name} onInput={set('name')} /></Field>
        <Field label={tx('item.category')}>
          <select class="input" value={f.category} onChange={set('category')}>
            {ITEM_CATEGORIES[kind].map((c) => <option key={c} value={c}>{tx('item.cat.' + c)}</option>)}
          </select>
        </Field>
        <Field label={tx('item.quality')}>
          <select class="input" value={f.quality} onChange={set('quality')}>
            <option value="">—</option>
            {['original', 'good', 'copy'].map((c) => <option key={c} value={c}>{tx('item.quality.' + c)}</option>)}
          </select>
        </Field>
        {kind === 'accessory' ? <Field label={tx('cat.brand')}><input class="input" value={f.brand} onInput={set('brand')} /></Field> : null}
        {kind === 'accessory' ? <Field label={tx('item.sku')}><input class="input" value={f.sku} onInput={set('sku')} /></Field> : null}
        {kind === 'part' ? <Field label={tx('item.forModel')}><input class="input" value={f.forModel} onInput={set('forModel')} /></Field> : null}
        {can(user, 'itemCost') || !it.id ? <Field label={tx('unit.cost')}><input class="input" inputMode="numeric" value={f.cost} onInput={set('cost')} /></Field> : null}
        <Field label={tx('unit.price')}><input class="input" inputMode="numeric" data-testid="item-price" value={f.price} onInput={set('price')} /></Field>
        <Field label={tx('model.floor')} hint={tx('model.floorHint')}><input class="input" inputMode="numeric" value={f.floor} onInput={set('floor')} /></Field>
        <Field label={tx('item.reorderAt')}><input class="input" inputMode="numeric" value={f.reorderAt} onInput={set('reorderAt')} /></Field>
      </div>
      <Toast text={err} warn />
    </Dialog>
  );
}

const labelRow = (i: Item): LabelRowInput => ({ name: i.name, quality: i.quality || undefined, price: Number(i.price), sku: i.sku || undefined });

/** Goods in: find an item by name or barcode, give quantity and unit cost; then labels for what came in. */
function GoodsIn(props: { items: Item[]; onClose: () => void; user: unknown }) {
  const [received, setReceived] = useState<{ item: Item; n: number } | null>(null);
  const [labels, setLabels] = useState(false);
  const [q, setQ] = useState('');
  const [item, setItem] = useState<Item | null>(null);
  const [qty, setQty] = useState('');
  const [cost, setCost] = useState('');
  const [ref, setRef] = useState('');
  const [msg, setMsg] = useState<{ text: string; warn: boolean } | null>(null);
  const found = useMemo(() => (q.trim() ? props.items.filter((i) => i.sku === q.trim() || matchesQuery(`${i.name} ${i.sku}`, q)).slice(0, 8) : []), [q, props.items]);
  const receive = async () => {
    if (!item) return;
    const n = readMoney(qty);
    if (!n || n <= 0) {
      setMsg({ text: tx('goods.qtyRequired'), warn: true });
      return;
    }
    try {
      const c = readMoney(cost);
      const r = await catalogue().stock.receive({ lines: [{ itemId: item.id, qty: n, cost: c }], refNo: ref || null }, currentContext());
      const after = r.costs.get(item.id) ?? item.cost;
      setMsg({ text: tx('goods.done', { n, c: money(after) }), warn: false });
      setReceived({ item, n });
      setItem(null);
      setQ('');
      setQty('');
      setCost('');
    } catch (e) {
      setMsg({ text: errorText(e), warn: true });
    }
  };
  return (
    <div class="card cat-panel" data-testid="goods-in">
      <div class="row"><h2 class="cat-h2 grow">{tx('goods.title')}</h2><button type="button" class="btn" onClick={props.onClose}>{tx('cat.close')}</button></div>
      <Field label={tx('goods.pick')}>
        <input class="input" type="search" data-testid="goods-search" value={q} autoFocus onInput={(e) => { setQ((e.target as HTMLInputElement).value); setItem(null); }}
          onKeyDown={(e) => { if (e.key === 'Enter' && found[0]) setItem(found[0]); }} />
      </Field>
      {!item ? (found.length === 0 ? null : <ul class="kit-list card">
          {found.map((i) => <li key={i.id}><button type="button" data-testid="goods-pick" onClick={() => setItem(i)}><b>{i.name}</b> <span class="muted">{i.sku} · {tx('item.qty')} {i.qty}</span></button></li>)}
        </ul>
      ) : (
        <div class="cat-grid3">
          <p class="cat-picked" data-testid="goods-item"><b>{item.name}</b> · {tx('item.qty')} {item.qty}</p>
          <Field label={tx('goods.qty')}><input class="input" inputMode="numeric" data-testid="goods-qty" autoFocus value={qty} onInput={(e) => setQty((e.target as HTMLInputElement).value)} /></Field>
          <Field label={tx('goods.cost')}><input class="input" inputMode="numeric" data-testid="goods-cost" value={cost} onInput={(e) => setCost((e.target as HTMLInputElement).value)} /></Field>
          <Field label={tx('goods.ref')}><input class="input" value={ref} onInput={(e) => setRef((e.target as HTMLInputElement).value)} /></Field>
          <button type="button" class="btn primary" data-testid="goods-receive" onClick={() => void receive()}>{tx('goods.receive')}</button>
        </div>
      )}
      <Toast text={msg?.text ?? null} warn={msg?.warn} />
      {received && can(props.user as never, 'itemPrint') ? (
        <div class="row">
          <span class="grow muted">{received.item.name}</span>
          <button type="button" class="btn" data-testid="goods-label" onClick={() => setLabels(true)}>{kt('act.printLabel')}</button>
        </div>
      ) : null}
      {labels && received ? <LabelDialog rows={[labelRow(received.item)]} copies={Math.min(99, received.n)} onClose={() => setLabels(false)} /> : null}
    </div>
  );
}

export function ItemsScreen() {
  const [items, setItems] = useState<Item[] | null>(null);
  const [kind, setKind] = useState<ItemKind>('accessory');
  const [q, setQ] = useState('');
  const [sort, setSort] = useState<Sort>('name');
  const [editing, setEditing] = useState<Partial<Item> | null | false>(false);
  const [mode, setMode] = useState<'list' | 'goods' | 'count'>('list');
  const [labels, setLabels] = useState(false);
  const user = currentContext().user as never;
  const load = () => void io.list<Item>('items').then(setItems);
  useEffect(load, []);
  // "#/items?item=…" (a row of the stock overview) opens that item: its sheet, or for those who may not edit it, the list found by its name.
  const asked = new URLSearchParams(location.hash.split('?')[1] ?? '').get('item');
  useEffect(() => {
    const it = asked ? items?.find((i) => i.id === asked) : null;
    if (!it) return;
    setKind(it.kind);
    if (can(user, 'itemEdit')) setEditing(it);
    else setQ(it.name);
  }, [asked, items === null]);
  useBus(['items', 'brands'], load);
  const shown = useMemo(() => {
    const list = (items ?? []).filter((i) => i.kind === kind && matchesQuery(`${i.name} ${i.sku ?? ''} ${i.brand ?? ''} ${i.forModel ?? ''}`, q));
    if (sort === 'name') list.sort((a, b) => a.name.localeCompare(b.name));
    else if (sort === 'qtyLow') list.sort((a, b) => a.qty - b.qty);
    else list.sort((a, b) => b.price - a.price);
    return list;
  }, [items, kind, q, sort]);
  if (mode === 'goods') return <GoodsIn items={items ?? []} user={user} onClose={() => setMode('list')} />;
  if (mode === 'count') return <CountPanel scope={kind} onClose={() => setMode('list')} />;
  return (
    <div class="cat-stack" data-testid="items">
      <div class="cat-toolbar">
        <Seg value={kind} onChange={setKind} options={(['accessory', 'part'] as const).map((k) => ({ value: k, label: tx('item.kind.' + k), testId: 'items-kind-' + k }))} />
        <input class="input cat-search" type="search" value={q} data-testid="items-search" placeholder={tx('cat.searchItems')} onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        <select class="input cat-select" value={sort} aria-label={tx('cat.sort')} onChange={(e) => setSort((e.target as HTMLSelectElement).value as Sort)}>
          {(['name', 'qtyLow', 'priceHigh'] as const).map((s) => <option key={s} value={s}>{tx('cat.sort.' + s)}</option>)}
        </select>
      </div>
      <div class="cat-toolbar">
        <span class="muted grow">{tx('cat.shown', { n: shown.length })}</span>
        {can(user, 'itemAdd') ? <button type="button" class="btn" data-testid="items-new" onClick={() => setEditing(null)}>{tx('item.new')}</button> : null}
        {can(user, 'stockReceive') ? <button type="button" class="btn primary" data-testid="items-goods" onClick={() => setMode('goods')}>{tx('cat.tab.goodsIn')}</button> : null}
        {can(user, 'stockCount') ? <button type="button" class="btn" data-testid="items-count" onClick={() => setMode('count')}>{tx('cat.tab.count')}</button> : null}
        {can(user, 'itemPrint') ? (
          <button type="button" class="btn" data-testid="items-label" disabled={shown.length === 0} onClick={() => setLabels(true)}>{kt('act.printLabel')}</button>
        ) : null}
      </div>
      {labels ? <LabelDialog rows={shown.map(labelRow)} onClose={() => setLabels(false)} /> : null}
      {items === null ? <p class="muted">{tx('cat.loading')}</p> : (
        <VirtualList items={shown} rowHeight={52} itemKey={(i) => i.id} testId="items-list" empty={tx('cat.noMatch')}
          render={(i) => {
            const level = stockLevel(i);
            return (
              <button type="button" class="cat-item-row" data-item={i.id} onClick={() => can(user, 'itemEdit') && setEditing(i)}>
                <span class="grow"><b>{i.name}</b> <span class="muted">{tx('item.cat.' + i.category)}{i.brand ? ' · ' + i.brand : ''}</span></span>
                <span class="cat-qty" data-testid="item-qty">{i.qty}</span>
                {level ? <span class="pill warn">{tx('item.' + level)}</span> : <span />}
                <span class="cat-u-price">{money(i.price)}</span>
              </button>
            );
          }} />
      )}
      {editing !== false ? <ItemForm item={editing} kind={kind} onClose={() => setEditing(false)} /> : null}
    </div>
  );
}

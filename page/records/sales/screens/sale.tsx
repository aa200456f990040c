/*
 * The sale screen, the till's main screen: the cart of the current tab with
 * its parked tabs beside it, one field that takes a scan, a number or a
 * name, the totals always in view, and the function keys on screen. A
 * scanner's burst adds its line whatever field has the focus.
 *
 * The cart is a value the service edits and hands back; the screen keeps the
 * current one in a signal that outlives the route, so F6 to a return and
 * back finds the cart as it was left.
 */
import { signal } from '@preact/signals';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Dialog, Field, amount, iso, money } from '../../../kit';
import type { Cart, CartLine, CommitResult, ParkedTabs, Priced, SearchHit } from '../types';
import { createScanRouter, FUNCTION_KEYS, looksLikeCode, saleKey, type SaleAction } from './keys';
import { moduleOn } from '../../staff';
import { shifts } from '../../shifts';
import { CustomerPicker } from './customer';
import { PaymentSheet } from './payment';
import { printInvoice, printSold } from './print';
import {
  AmountInput, Figure, Kbd, can, currentContext, effectiveUser, errorText, svc, tx, txOr, typedAmount,
} from './shared';

/** The cart being sold; kept across route changes within the session. */
const current = signal<Cart | null>(null);
/** The last sale of this session, for the print key and the done banner. */
const lastSale = signal<CommitResult | null>(null);

type Note = { text: string; tone: 'ok' | 'warn' };
type DialogName = 'pay' | 'discount' | 'customer' | 'line' | 'floor' | 'clear' | null;

const isField = (el: Element | null): el is HTMLInputElement | HTMLTextAreaElement =>
  !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') && (el as HTMLInputElement).type !== 'checkbox';

function lineDetail(l: CartLine): string {
  if (l.kind === 'unit' && l.imei) return 'IMEI ' + l.imei;
  if (l.kind === 'repair') return tx('sale.ui.kind.repair');
  if (l.kind === 'service') return tx('sale.ui.kind.service');
  return l.brand ? l.brand : tx('sale.ui.kind.item');
}

const editableQty = (l: CartLine | undefined) => !!l && (l.kind === 'item' || l.kind === 'service');

export function SaleScreen() {
  const [cart, setCartState] = useState<Cart>(() => current.value ?? svc().newTab(currentContext()));
  const [tabs, setTabs] = useState<ParkedTabs>({ tabs: [], activeId: null });
  const [sel, setSel] = useState(-1);
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [hit, setHit] = useState(0);
  const [note, setNote] = useState<Note | null>(null);
  const [dialog, setDialog] = useState<DialogName>(null);
  const [done, setDone] = useState<CommitResult | null>(lastSale.value);
  const searchRef = useRef<HTMLInputElement>(null);
  const router = useMemo(() => createScanRouter(), []);
  const user = effectiveUser();
  const ctx = currentContext();
  const priced: Priced = useMemo(() => svc().priceCart(cart, currentContext()), [cart, user?.id]);

  const setCart = (c: Cart) => {
    current.value = c;
    setCartState(c);
  };
  const warn = (text: string) => setNote({ text, tone: 'warn' });
  const focusSearch = () => setTimeout(() => searchRef.current?.focus(), 0);

  useEffect(() => {
    void svc().tabs.boot().then(() => svc().tabs.load()).then(setTabs, () => {});
    focusSearch();
  }, []);

  // Keep the selection on a line that exists.
  useEffect(() => {
    if (sel >= cart.lines.length) setSel(cart.lines.length - 1);
  }, [cart.lines.length]);

  // Search as you type: names only; codes wait for Enter.
  useEffect(() => {
    const q = query.trim();
    if (q.length < 2 || looksLikeCode(q)) {
      setHits([]);
      return;
    }
    let alive = true;
    const timer = setTimeout(() => {
      svc().search(q).then((h) => { if (alive) { setHits(h.slice(0, 8)); setHit(0); } }, () => {});
    }, 120);
    return () => { alive = false; clearTimeout(timer); };
  }, [query]);

  function afterAdd(next: Cart, line: CartLine) {
    setCart(next);
    const i = next.lines.findIndex((l) => l.kind === line.kind && l.refId === line.refId);
    setSel(i >= 0 ? i : next.lines.length - 1);
    setNote({ text: tx('sale.ui.added', { name: line.name }), tone: 'ok' });
    setDone(null);
  }

  function failAdd(e: unknown) {
    const err = e as { message?: string; line?: { name?: string }; name?: string };
    if (err?.message === 'DUPLICATE_UNIT') {
      warn((err.line?.name ?? '') + ' — ' + txOr('unit.state.reserved', 'sale.ui.duplicate'));
    } else warn(errorText(e));
  }

  /** A code from the scanner or the field's Enter: an IMEI, a repair number, a barcode, else a search. */
  async function take(code: string) {
    const text = code.trim();
    if (!text) return;
    setQuery('');
    setHits([]);
    try {
      const r = await svc().scan(cart, text, currentContext());
      if (r.kind === 'added' || r.kind === 'raised') afterAdd(r.cart, r.line);
      else if (r.kind === 'hits' && r.hits.length === 1) await pick(r.hits[0]!);
      else if (r.kind === 'hits' && r.hits.length > 1) {
        setQuery(text);
        setHits(r.hits.slice(0, 8));
        setHit(0);
      } else warn(txOr('state.noResults', 'sale.ui.noResults'));
    } catch (e) {
      failAdd(e);
    }
  }

  async function pick(h: SearchHit) {
    setQuery('');
    setHits([]);
    try {
      const next = await svc().addHit(cart, h, currentContext());
      const line = next.lines.find((l) => l.kind === h.kind && l.refId === h.refId) ?? next.lines[next.lines.length - 1]!;
      afterAdd(next, line);
    } catch (e) {
      failAdd(e);
    }
    focusSearch();
  }

  function setQty(i: number, qty: number) {
    const l = cart.lines[i];
    if (!editableQty(l)) return;
    setCart(svc().setQty(cart, i, Math.max(0, qty)));
  }

  async function park() {
    if (cart.lines.length === 0) return warn(tx('sale.ui.nothingToPark'));
    try {
      const next = await svc().tabs.park(cart, currentContext());
      setTabs(next);
      setCart(svc().newTab(currentContext()));
      setSel(-1);
      setNote({ text: tx('sale.ui.parked'), tone: 'ok' });
    } catch (e) {
      warn((e as Error)?.message === 'PARK_FULL' ? txOr('sale.parkFull', 'sale.ui.parkFull') : errorText(e));
    }
    focusSearch();
  }

  async function unpark(id: string) {
    try {
      const r = await svc().tabs.unpark(id, cart.lines.length ? cart : null, currentContext());
      setTabs(r.tabs);
      setCart(r.cart);
      setSel(r.cart.lines.length - 1);
      setNote(r.retired ? { text: txOr('sale.modeRetired', 'sale.ui.modeRetired'), tone: 'warn' } : null);
    } catch (e) {
      warn(errorText(e));
    }
    focusSearch();
  }

  function startPay() {
    if (cart.lines.length === 0) return warn(tx('sale.ui.emptyCart'));
    if (priced.flags.minPrice.length && !cart.floorOverride) {
      if (!can(user, 'priceOverride')) {
        return warn(txOr('sale.underFloor', 'sale.ui.underFloor') + ' ' + txOr('deny.needApproval', 'sale.ui.needApproval'));
      }
      return setDialog('floor');
    }
    setDialog('pay');
  }

  function printLast() {
    const last = lastSale.value;
    if (!last) return warn(tx('sale.ui.noLastSale'));
    void printInvoice(last.invoice, { plan: last.plan });
  }

  function onDone(res: CommitResult) {
    lastSale.value = res;
    setDone(res);
    setDialog(null);
    setCart(svc().newTab(currentContext()));
    setSel(-1);
    setNote(null);
    printSold(res);
    focusSearch();
  }

  function act(a: SaleAction): boolean {
    switch (a) {
      case 'search': focusSearch(); return true;
      case 'park': void park(); return true;
      case 'qty': if (cart.lines.length) { if (sel < 0) setSel(cart.lines.length - 1); setDialog('line'); } return true;
      case 'discount': if (cart.lines.length) setDialog('discount'); return true;
      case 'returns': if (can(user, 'returnsAllow')) location.hash = '#/returns'; return true;
      case 'customer': if (can(user, 'saleCustomer')) setDialog('customer'); return true;
      case 'print': printLast(); return true;
      case 'pay': startPay(); return true;
      case 'newTab': void park(); return true;
      case 'up': setSel((s) => Math.max(0, (s < 0 ? cart.lines.length : s) - 1)); return true;
      case 'down': setSel((s) => Math.min(cart.lines.length - 1, s + 1)); return true;
      case 'remove': if (sel >= 0 && cart.lines[sel]) setCart(svc().removeLine(cart, sel)); return true;
      case 'plus': if (sel >= 0) setQty(sel, (cart.lines[sel]?.qty ?? 0) + 1); return true;
      case 'minus': if (sel >= 0) setQty(sel, (cart.lines[sel]?.qty ?? 0) - 1); return true;
    }
    return false;
  }

  // The screen's keyboard and the scanner, from any focused field.
  const live = useRef({ act, take, dialog });
  live.current = { act, take, dialog };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const dialogOpen = live.current.dialog !== null || document.documentElement.dataset.dialog === 'open';
      const el = document.activeElement;
      const field = isField(el) ? el : null;
      if (!dialogOpen && e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
        router.key(e.key, e.timeStamp, field, field ? field.value : null);
        return;
      }
      if (e.key === 'Enter' && !dialogOpen) {
        const v = router.enter(e.timeStamp);
        if (v.scan) {
          e.preventDefault();
          e.stopPropagation();
          if (v.field && v.restore !== null) {
            const f = v.field as HTMLInputElement;
            f.value = v.restore;
            f.dispatchEvent(new Event('input', { bubbles: true }));
          }
          void live.current.take(v.code);
        }
        return;
      }
      if (e.key !== 'Shift') router.other();
      const a = saleKey({ key: e.key, ctrl: e.ctrlKey, alt: e.altKey, meta: e.metaKey, shift: e.shiftKey, typing: !!field, dialog: dialogOpen });
      if (a && live.current.act(a)) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  const onSearchKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' && hits.length) { e.preventDefault(); setHit((h) => Math.min(hits.length - 1, h + 1)); }
    else if (e.key === 'ArrowUp' && hits.length) { e.preventDefault(); setHit((h) => Math.max(0, h - 1)); }
    else if (e.key === 'Escape' && (query || hits.length)) { e.preventDefault(); e.stopPropagation(); setQuery(''); setHits([]); }
    else if (e.key === 'Enter') {
      e.preventDefault();
      if (hits.length && !looksLikeCode(query)) void pick(hits[hit] ?? hits[0]!);
      else void take(query);
    }
  };

  // Cash goes into the drawer's shift: say so before the cashier fills a cart, not at Confirm.
  const noShift = moduleOn('drawer') && shifts.currentId() === null;
  const pl = priced.lines;
  const count = cart.lines.reduce((n, l) => n + (l.kind === 'unit' || l.kind === 'repair' ? 1 : l.qty), 0);
  const parked = tabs.tabs.filter((t) => t.id !== cart.id);

  return (
    <div class="sl-screen" data-testid="sale-screen">
      <section class="sl-main">
        <div class="sl-tabs" role="tablist" aria-label={tx('sale.ui.tabs')}>
          <button type="button" role="tab" aria-selected="true" class="sl-tab on" data-testid="tab-current">
            <b>{cart.customer?.name ?? tx('sale.walkIn')}</b>
            <span>{amount(priced.total)}</span>
          </button>
          {parked.map((p) => (
            <button type="button" role="tab" aria-selected="false" key={p.id} class="sl-tab" data-testid={'tab-' + p.id}
              onClick={() => void unpark(p.id)}>
              <b>{p.customer?.name ?? tx('sale.walkIn')}</b>
              <span>{amount(p.parkedTotal ?? 0)}</span>
            </button>
          ))}
          <button type="button" class="sl-tab add" data-testid="tab-park" onClick={() => void park()}
            title={txOr('act.park', 'sale.ui.park')}>
            + <Kbd k="F2" />
          </button>
          <span class="sl-tabcount muted">{iso(`${tabs.tabs.length}/8`)}</span>
        </div>

        <div class="sl-search">
          <input ref={searchRef} class="input" type="search" value={query} dir="auto" autoComplete="off"
            placeholder={tx('sale.ui.scanHint')} aria-label={tx('sale.ui.scanHint')} data-testid="sale-scan"
            onInput={(e) => setQuery((e.target as HTMLInputElement).value)} onKeyDown={onSearchKey} />
          <Kbd k="F1" />
          {hits.length ? (
            <ul class="sl-hits card" role="listbox" data-testid="sale-hits">
              {hits.map((h, i) => (
                <li key={h.kind + h.refId} role="option" aria-selected={i === hit ? 'true' : 'false'}>
                  <button type="button" data-testid={'hit-' + h.refId} onClick={() => void pick(h)}>
                    <span class="grow">{h.name}{h.detail ? <small class="muted"> · {h.detail}</small> : null}</span>
                    <span class="muted">{tx('sale.ui.kind.' + h.kind)}</span>
                    <b>{amount(h.price)}</b>
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>

        {note ? <p class={'sl-note ' + note.tone} role="status" data-testid="sale-note">{note.text}</p> : null}
        {noShift ? (
          <p class="sl-note warn" data-testid="sale-noshift">
            {tx('sale.ui.noShift')} <a class="btn" href="#/shift" data-testid="sale-open-shift">{tx('sale.ui.openShift')}</a>
          </p>
        ) : null}

        <div class="sl-cart card" data-testid="cart">
          {cart.lines.length === 0 ? (
            done ? <DonePanel done={done} onPrint={printLast} />
              : <p class="sl-empty muted">{tx('sale.ui.emptyHint')}</p>
          ) : (
            <table class="sl-lines">
              <thead><tr>
                <th>{tx('sale.ui.col.item')}</th>
                <th class="num">{tx('sale.ui.col.qty')}</th>
                <th class="num">{tx('sale.ui.col.price')}</th>
                <th class="num">{tx('sale.ui.col.total')}</th>
                <th />
              </tr></thead>
              <tbody>
                {cart.lines.map((l, i) => (
                  <tr key={l.kind + l.refId} class={i === sel ? 'sel' : undefined} data-testid={'line-' + i}
                    onClick={() => setSel(i)}>
                    <td>
                      <div class="sl-namecell">
                        <b class="sl-name">{l.name}</b>
                        <small class="muted" dir={l.imei ? 'ltr' : undefined}>{lineDetail(l)}</small>
                      </div>
                    </td>
                    <td class="num">
                      {editableQty(l) ? (
                        <span class="sl-step">
                          <button type="button" class="btn icon" aria-label="−" data-testid={'minus-' + i} onClick={() => setQty(i, l.qty - 1)}>−</button>
                          <b dir="ltr" data-testid={'qty-' + i}>{l.qty}</b>
                          <button type="button" class="btn icon" aria-label="+" data-testid={'plus-' + i} onClick={() => setQty(i, l.qty + 1)}>+</button>
                        </span>
                      ) : <b dir="ltr">1</b>}
                    </td>
                    <td class="num">
                      <button type="button" class="sl-price" data-testid={'price-' + i} onClick={() => { setSel(i); setDialog('line'); }}>
                        {amount(l.price)}
                      </button>
                    </td>
                    <td class="num"><b>{amount(pl[i]?.lineTotal ?? l.price * l.qty)}</b></td>
                    <td class="num">
                      <button type="button" class="btn icon ghost" aria-label={tx('sale.ui.remove')} data-testid={'remove-' + i}
                        onClick={() => setCart(svc().removeLine(cart, i))}>✕</button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>

        <div class="sl-keys" data-testid="sale-keys" aria-label={tx('sale.ui.keys')}>
          {FUNCTION_KEYS.map(([k, a]) => (
            <span key={k}><Kbd k={k} /> {tx('sale.ui.key.' + a)}</span>
          ))}
          <span><Kbd k="↑↓" /> <Kbd k="+ −" /> <Kbd k="Del" /> {tx('sale.ui.key.lines')}</span>
        </div>
      </section>

      <aside class="sl-side card" data-testid="sale-side">
        <button type="button" class="sl-customer" data-testid="sale-customer" onClick={() => act('customer')}
          disabled={!can(user, 'saleCustomer')}>
          <span class="muted">{tx('sale.ui.customer')} <Kbd k="F7" /></span>
          <b>{cart.customer ? cart.customer.name : tx('sale.walkIn')}</b>
          {cart.customer ? <small>{tx('sale.ui.debtNow')}: {money(Number(cart.customer.debt) || 0)}</small> : null}
        </button>
        <div class="sl-totals">
          <Figure label={tx('sale.ui.items')} value={iso(String(count))} />
          <Figure label={tx('sale.ui.subtotal')} value={amount(priced.subtotal)} />
          {priced.surcharge ? <Figure label={tx('sale.ui.surcharge')} value={amount(priced.surcharge)} /> : null}
          {priced.discount || priced.discountWanted ? (
            <Figure label={tx('sale.ui.discount')} value={amount(-priced.discount)} testId="sale-discount"
              tone={priced.flags.overDiscountCeiling ? 'bad' : undefined} />
          ) : null}
        </div>
        {priced.flags.overDiscountCeiling ? (
          <p class="sl-note warn" data-testid="discount-capped">
            {tx(cart.discount.approved ? 'sale.ui.discountAsked' : 'sale.ui.discountCapped', { cap: priced.discountCap ?? 0 })}
          </p>
        ) : null}
        <div class="sl-total" data-testid="sale-total">
          <span>{tx('sale.ui.total')}</span>
          <b>{money(priced.total)}</b>
        </div>
        <button type="button" class="btn primary sl-pay" data-testid="sale-pay" onClick={startPay} disabled={cart.lines.length === 0}>
          {tx('sale.ui.pay')} <Kbd k="F9" />
        </button>
        <div class="sl-side-row">
          <button type="button" class="btn" data-testid="sale-discount-open" onClick={() => act('discount')} disabled={cart.lines.length === 0}>
            {tx('sale.ui.discount')} <Kbd k="F4" />
          </button>
          <button type="button" class="btn" data-testid="sale-park" onClick={() => void park()} disabled={cart.lines.length === 0}>
            {tx('sale.ui.park')} <Kbd k="F2" />
          </button>
        </div>
        <div class="sl-side-row">
          {can(user, 'returnsAllow') ? (
            <a class="btn" href="#/returns" data-testid="sale-returns">{tx('sale.ui.returns')} <Kbd k="F6" /></a>
          ) : null}
          <button type="button" class="btn ghost" data-testid="sale-clear" onClick={() => setDialog('clear')} disabled={cart.lines.length === 0}>
            {tx('sale.ui.clear')}
          </button>
        </div>
      </aside>

      {dialog === 'pay' ? (
        <PaymentSheet cart={cart} setCart={setCart} onClose={() => { setDialog(null); focusSearch(); }} onDone={onDone} />
      ) : null}
      {dialog === 'discount' ? (
        <DiscountDialog cart={cart} priced={priced} onClose={() => { setDialog(null); focusSearch(); }}
          onSave={(pct, amt, approved) => {
            // Over the cap, the whole discount is given and an approval request goes with the sale.
            const next = svc().setDiscount(cart, pct, amt);
            setCart(approved ? { ...next, discount: { ...next.discount, approved: true } } : next);
            setDialog(null);
            focusSearch();
          }} />
      ) : null}
      {dialog === 'customer' ? (
        <CustomerPicker onClose={() => { setDialog(null); focusSearch(); }}
          onPick={(c) => { setCart(svc().setCustomer(cart, c)); setDialog(null); focusSearch(); }} />
      ) : null}
      {dialog === 'line' && cart.lines[sel] ? (
        <LineDialog line={cart.lines[sel]!} onClose={() => { setDialog(null); focusSearch(); }}
          onSave={(qty, price, months) => {
            let next = cart;
            if (editableQty(cart.lines[sel])) next = svc().setQty(next, sel, qty);
            if (qty > 0 || !editableQty(cart.lines[sel])) {
              next = svc().setPrice(next, sel, price);
              if (cart.lines[sel]!.kind === 'unit' && months !== null) next = svc().setWarranty(next, sel, months);
            }
            setCart(next);
            setDialog(null);
            focusSearch();
          }} />
      ) : null}
      {dialog === 'floor' ? (
        <FloorDialog priced={priced} onClose={() => { setDialog(null); focusSearch(); }}
          onConfirm={() => { setCart(svc().setFloorOverride(cart, true)); setDialog('pay'); }} />
      ) : null}
      {dialog === 'clear' ? (
        <Dialog title={tx('sale.ui.clearQ')} onClose={() => setDialog(null)} testId="clear-dialog"
          actions={<>
            <button type="button" class="btn" onClick={() => setDialog(null)}>{tx('sale.ui.cancel')}</button>
            <button type="button" class="btn danger" data-testid="clear-yes" data-autofocus="" onClick={() => {
              setCart(svc().newTab(currentContext()));
              setDialog(null);
              focusSearch();
            }}>{tx('sale.ui.clear')}</button>
          </>}>
          <p>{tx('sale.ui.clearHint', { n: cart.lines.length })}</p>
        </Dialog>
      ) : null}
      {ctx.readOnly ? <p class="sl-note warn">{tx('sale.ui.readOnly')}</p> : null}
    </div>
  );
}

function DonePanel(props: { done: CommitResult; onPrint: () => void }) {
  const inv = props.done.invoice;
  const pending = props.done.approvals.some((a) => a.state === 'pending');
  return (
    <div class="sl-done" data-testid="sale-done">
      <b class="sl-done-title">{txOr('sale.done', 'sale.ui.done', { no: iso(inv.no) })}</b>
      {props.done.change > 0 ? <p class="sl-change" data-testid="done-change">{tx('sale.ui.change')}: {money(props.done.change)}</p> : null}
      {inv.mode !== 'cash' ? <p class="muted">{tx('sale.ui.toDebt')}: {money(inv.total - inv.paid)}</p> : null}
      {props.done.approvals.length ? (
        <p class={'sl-note ' + (pending ? 'warn' : 'ok')} data-testid="done-approval">
          {tx(pending ? 'sale.ui.approvalPending' : 'sale.ui.approvalSelf')}
        </p>
      ) : null}
      <div class="row">
        <button type="button" class="btn" data-testid="done-print" onClick={props.onPrint}>{tx('sale.ui.print')} <Kbd k="F8" /></button>
      </div>
    </div>
  );
}

function DiscountDialog(props: { cart: Cart; priced: Priced; onClose: () => void; onSave: (pct: number, amount: number, approved: boolean) => void }) {
  const [pct, setPct] = useState(String(props.cart.discount.pct || ''));
  const [amt, setAmt] = useState(props.cart.discount.amount || 0);
  const pctNum = Math.min(100, Math.max(0, Number(pct.replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) & 0xf))) || 0));
  const trial = svc().priceCart(svc().setDiscount(props.cart, pctNum, amt), currentContext());
  const save = () => props.onSave(pctNum, Math.max(0, amt), false);
  const ask = () => props.onSave(pctNum, Math.max(0, amt), true);
  return (
    <Dialog title={tx('sale.ui.discount')} onClose={props.onClose} testId="discount-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn primary" data-testid="discount-save" onClick={save}>{tx('sale.ui.save')}</button>
      </>}>
      <form class="sl-form" onSubmit={(e) => { e.preventDefault(); save(); }}>
        <div class="sl-two">
          <Field label={tx('sale.ui.discountPct')}>
            <input class="input sl-amount" inputMode="decimal" dir="ltr" value={pct} data-autofocus="" data-testid="discount-pct"
              onInput={(e) => setPct((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('sale.ui.discountAmount')}>
            <AmountInput value={amt} onChange={setAmt} testId="discount-amount" />
          </Field>
        </div>
        <p>{tx('sale.ui.discountTaken')}: <b data-testid="discount-taken">{money(trial.discount)}</b> · {tx('sale.ui.total')}: <b>{money(trial.total)}</b></p>
        {trial.flags.overDiscountCeiling ? (
          <div class="sl-note warn" data-testid="discount-over">
            <p>{tx('sale.ui.discountCapped', { cap: trial.discountCap ?? 0 })}</p>
            <button type="button" class="btn" data-testid="discount-ask" onClick={ask}>{tx('sale.ui.discountAsk', { wanted: trial.discountWanted })}</button>
          </div>
        ) : null}
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

function LineDialog(props: { line: CartLine; onClose: () => void; onSave: (qty: number, price: number, months: number | null) => void }) {
  const l = props.line;
  const qtyOk = l.kind === 'item' || l.kind === 'service';
  const [qty, setQty] = useState(String(l.qty));
  const [price, setPrice] = useState(l.price);
  const [months, setMonths] = useState(String(l.warrantyMonths ?? ''));
  const priceRight = can(effectiveUser(), 'sellPrice') || can(effectiveUser(), 'priceOverride');
  const save = () => props.onSave(typedAmount(qty), price, months.trim() === '' ? null : typedAmount(months));
  return (
    <Dialog title={l.name} onClose={props.onClose} testId="line-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn primary" data-testid="line-save" onClick={save}>{tx('sale.ui.save')}</button>
      </>}>
      <form class="sl-form" onSubmit={(e) => { e.preventDefault(); save(); }}>
        {qtyOk ? (
          <Field label={tx('sale.ui.col.qty')} hint={tx('sale.ui.qtyZero')}>
            <input class="input sl-amount" inputMode="numeric" dir="ltr" value={qty} data-autofocus="" data-testid="line-qty"
              onFocus={(e) => (e.target as HTMLInputElement).select()}
              onInput={(e) => setQty((e.target as HTMLInputElement).value)} />
          </Field>
        ) : null}
        <Field label={tx('sale.ui.col.price')} hint={l.floor ? tx('sale.ui.floorIs', { floor: l.floor }) : undefined}>
          {priceRight ? <AmountInput value={price} onChange={setPrice} testId="line-price" autofocus={!qtyOk} />
            : <b>{money(l.price)}</b>}
        </Field>
        {l.kind === 'unit' ? (
          <Field label={tx('sale.ui.warrantyMonths')}>
            <input class="input sl-amount" inputMode="numeric" dir="ltr" value={months} data-testid="line-warranty"
              onInput={(e) => setMonths((e.target as HTMLInputElement).value)} />
          </Field>
        ) : null}
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

function FloorDialog(props: { priced: Priced; onClose: () => void; onConfirm: () => void }) {
  return (
    <Dialog title={txOr('sale.sellAnyway', 'sale.ui.sellAnyway')} onClose={props.onClose} testId="floor-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn danger" data-testid="floor-yes" data-autofocus="" onClick={props.onConfirm}>{tx('sale.ui.sellAnywayYes')}</button>
      </>}>
      <p>{txOr('sale.underFloor', 'sale.ui.underFloor')}</p>
      <ul class="sl-floor">
        {props.priced.flags.minPrice.map((m) => (
          <li key={m.refId}><b>{m.name}</b> <span>{amount(m.netUnit)}</span> <span class="muted">{tx('sale.ui.floorIs', { floor: m.floor })}</span></li>
        ))}
      </ul>
    </Dialog>
  );
}


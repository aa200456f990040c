/*
 * The sale screen, the till's main screen: the cart of the current tab with
 * its parked tabs beside it, one field that takes a scan, a number or a
 * name, the totals always in view, and the function keys on screen. A
 * scanner's burst adds its line whatever field has the focus.
 *
 * The cart is a value the service edits and hands back; it lives in a
 * signal that outlives the route (the screen reads it, nothing mirrors it),
 * so F6 to a return and back finds the cart as it was left. The lines
 * table, the search field and the dialogs are their own files beside this.
 */
import { signal } from '@preact/signals';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Figure, amount, iso, money, errorText } from '../../../kit';
import { activeAdapter } from '../../../data/io';
import { num } from '../../../data/record';
import { dropStaleApprovals } from '../counter_rules';
import type { Cart, CartLine, CommitResult, ParkedTabs, Priced, SearchHit } from '../types';
import { createScanRouter, FUNCTION_KEYS, looksLikeCode, saleKey, type SaleAction } from './keys';
import { moduleOn } from '../../staff';
import { shifts } from '../../shifts';
import { printInvoice, printSold } from './print';
import { SaleDialogs, type DialogName } from './sale_dialogs';
import { DonePanel, editableQty, SaleLines, short } from './sale_lines';
import { SaleSearch, useSearch } from './sale_search';
import { Kbd, can, currentContext, effectiveUser, svc, tx, txOr } from './shared';

/** The cart being sold; kept across route changes within the session. */
const current = signal<Cart | null>(null);
/** The last sale of this session, for the print key and the done banner. */
const lastSale = signal<CommitResult | null>(null);
/** Whose session (and which shop: a trainee's practice one, or the till's) the two above belong to. */
let heldFor: { userId: string | null; shop: object } | null = null;

/**
 * The next user starts clean: the previous user's last sale, its banner and
 * its note are not theirs to see or reprint. A cart they left with lines is
 * parked (in the same shop only: a trainee's cart never reaches the real one).
 */
function startFor(userId: string | null): void {
  const shop = activeAdapter();
  if (heldFor && heldFor.userId === userId && heldFor.shop === shop) return;
  const left = current.value;
  if (heldFor && heldFor.shop === shop && left && left.lines.length) {
    void svc().tabs.park(left, currentContext()).catch(() => {});
  }
  heldFor = { userId, shop };
  current.value = null;
  lastSale.value = null;
}

type Note = { text: string; tone: 'ok' | 'warn' };

const isField = (el: Element | null): el is HTMLInputElement | HTMLTextAreaElement =>
  !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') && (el as HTMLInputElement).type !== 'checkbox';

export function SaleScreen() {
  // The first visit of a session starts a fresh cart; later ones find the signal's.
  useState(() => {
    startFor(currentContext().stamp.userId ?? null);
    current.value ??= svc().newTab(currentContext());
  });
  const cart = current.value ?? svc().newTab(currentContext());
  const [tabs, setTabs] = useState<ParkedTabs>({ tabs: [], activeId: null });
  const [sel, setSel] = useState(-1);
  const search = useSearch();
  const [note, setNote] = useState<Note | null>(null);
  const [dialog, setDialog] = useState<DialogName>(null);
  const [done, setDone] = useState<CommitResult | null>(lastSale.value);
  const searchRef = useRef<HTMLInputElement>(null);
  const router = useMemo(() => createScanRouter(), []);
  const user = effectiveUser();
  const ctx = currentContext();
  const priced: Priced = useMemo(() => svc().priceCart(cart, currentContext()), [cart, user?.id]);

  const setCart = (c: Cart) => { current.value = dropStaleApprovals(current.value, c); };
  const warn = (text: string) => setNote({ text, tone: 'warn' });
  const focusSearch = () => setTimeout(() => searchRef.current?.focus(), 0);

  useEffect(() => {
    void svc().tabs.boot().then(() => svc().tabs.load()).then(setTabs, () => {});
    focusSearch();
  }, []);

  // A ready repair sent from the bench ("#/sale?repair=<job>") is paid here: its line goes in the cart and the payment sheet opens.
  useEffect(() => {
    const id = new URLSearchParams(location.hash.split('?')[1] ?? '').get('repair');
    if (!id) return;
    history.replaceState(null, '', '#/sale');
    svc().handOver(cart, id, currentContext()).then((next) => {
      const line = next.lines.find((l) => l.kind === 'repair' && l.refId === id);
      if (line) afterAdd(next, line);
      setDialog('pay');
    }, failAdd);
  }, []);

  // Keep the selection on a line that exists.
  useEffect(() => {
    if (sel >= cart.lines.length) setSel(cart.lines.length - 1);
  }, [cart.lines.length]);

  function afterAdd(next: Cart, line: CartLine) {
    setCart(next);
    const i = next.lines.findIndex((l) => l.kind === line.kind && l.refId === line.refId);
    setSel(i >= 0 ? i : next.lines.length - 1);
    const now = next.lines[i];
    // Selling an accessory the shelf says is gone goes on (the count may be wrong), but says so where it is decided.
    if (now && short(now)) setNote({ text: tx('sale.ui.addedNoStock', { name: line.name }), tone: 'warn' });
    else setNote({ text: tx('sale.ui.added', { name: line.name }), tone: 'ok' });
    setDone(null);
  }

  function failAdd(e: unknown) {
    const err = e as { message?: string; line?: { name?: string }; name?: string };
    if (err?.message === 'DUPLICATE_UNIT') {
      warn((err.line?.name ?? '') + ' — ' + txOr('unit.state.reserved', 'sale.ui.duplicate'));
    } else warn(errorText(e));
  }

  /**
   * A code that found nothing (or could not be sold) goes back into the
   * field, selected, beside the message: the cashier reads what was
   * scanned, and the next scan or a keystroke replaces it. A field someone
   * has typed into since is left alone.
   */
  function keepCode(text: string) {
    const f = searchRef.current;
    if (f && f.value !== '' && f.value !== text) return;
    search.show(text, []);
    setTimeout(() => {
      const el = searchRef.current;
      if (!el || el.value !== text) return;
      el.focus();
      el.select();
    }, 0);
  }

  /** A code from the scanner or the field's Enter: an IMEI, a repair number, a barcode, else a search. */
  async function take(code: string) {
    const text = code.trim();
    if (!text) return;
    // Emptied at once, so the next scan's digits never land after these ones.
    search.clear();
    try {
      const r = await svc().scan(cart, text, currentContext());
      if (r.kind === 'added' || r.kind === 'raised') afterAdd(r.cart, r.line);
      else if (r.kind === 'hits' && r.hits.length === 1) await pick(r.hits[0]!);
      else if (r.kind === 'hits' && r.hits.length > 1) search.show(text, r.hits);
      else {
        keepCode(text);
        warn(txOr('state.noResults', 'sale.ui.noResults'));
      }
    } catch (e) {
      keepCode(text);
      failAdd(e);
    }
  }

  async function pick(h: SearchHit) {
    search.clear();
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
    try {
      setCart(svc().setQty(cart, i, Math.max(0, qty)));
    } catch (e) {
      // Past a million pieces the line keeps what it had and says why.
      warn(errorText(e));
    }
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
    // Under the floor: confirmed by a user allowed to, else approved by a manager on the spot (the floor dialog offers it).
    if (priced.flags.minPrice.length && !cart.floorOverride) return setDialog('floor');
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
        // Digits alone in the scan field are taken whole by the field's own Enter: on a busy
        // till the keys of one scan may come too far apart for the router to join them all.
        if (v.scan && v.field === searchRef.current && looksLikeCode(searchRef.current?.value ?? '')) return;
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

  // Cash goes into the drawer's shift: say so before the cashier fills a cart, not at Confirm.
  const noShift = moduleOn('drawer') && shifts.currentId() === null;
  const count = cart.lines.reduce((n, l) => n + (l.kind === 'unit' || l.kind === 'repair' ? 1 : l.qty), 0);
  const parked = tabs.tabs.filter((t) => t.id !== cart.id);
  const closeDialog = () => { setDialog(null); focusSearch(); };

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

        <SaleSearch s={search} inputRef={searchRef} onTake={(q) => void take(q)} onPick={(h) => void pick(h)} />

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
            <SaleLines cart={cart} priced={priced} sel={sel} onSelect={setSel} onQty={setQty}
              onPrice={(i) => { setSel(i); setDialog('line'); }} onRemove={(i) => setCart(svc().removeLine(cart, i))} />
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
          {cart.customer ? <small>{tx('sale.ui.debtNow')}: {money(num(cart.customer.debt))}</small> : null}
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

      <SaleDialogs dialog={dialog} cart={cart} priced={priced} sel={sel} setCart={setCart} open={setDialog}
        close={closeDialog} onDone={onDone} />
      {ctx.readOnly ? <p class="sl-note warn">{tx('sale.ui.readOnly')}</p> : null}
    </div>
  );
}

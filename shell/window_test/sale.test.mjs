// One cash sale in the real till from a fresh demo shop: first run, a shift,
// a unit scanned by IMEI and an accessory by barcode, cash handed over with
// change, the receipt printed through CUPS, then the store file read back
// after the till has closed.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { removeTemps, screenshot, startTill, tempDir, until } from './lib.mjs';
import { cupsAvailable, startPrivateCups } from '../../page/records/printing/private_cups.mjs';

const root = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const QUEUE = 'Receipt80';

// No window manager here: the sale does not depend on one, and waiting for
// one to start on a loaded machine only adds a way to fail.
after(() => removeTemps());

// Runs in the page: first run with demo data, the printer chosen, a shift
// opened, and one sale paid in cash with change.
const SALE = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const wait = async (sel, ms = 30000) => {
    for (let t = 0; t < ms; t += 50) {
      const el = document.querySelector(sel);
      if (el) return el;
      await sleep(50);
    }
    const dialog = document.querySelector('[role=dialog]');
    throw new Error('no ' + sel + '; ' + (dialog ? 'dialog says: ' + dialog.innerText : 'page says: ' + document.body.innerText).slice(0, 800));
  };
  const fill = (el, value) => {
    el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const go = async (route, sel) => { location.hash = '#/' + route; return wait(sel); };
  const digits = (s) => Number(String(s ?? '').replace(/[^0-9-]/g, ''));
  const rows = (r) => (Array.isArray(r) ? r : (r && (r.rows || r.items)) || []);
  // A keyboard-wedge scanner's burst: keys a moment apart, then Enter.
  const scan = (code) => {
    const el = document.activeElement || document.body;
    for (const key of [...code, 'Enter']) el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  };

  await window.vorn.windowReady();
  await wait('[data-testid=first-run]');
  fill(document.querySelector('input[name=shopName]'), 'مۆبایلی ئاسۆ');
  fill(document.querySelector('input[name=ownerName]'), 'ئاراس کەریم');
  fill(document.querySelector('input[name=pin]'), '482916');
  fill(document.querySelector('input[name=pin2]'), '482916');
  (await wait('[data-testid=recovery-secondOwner]')).click();
  (await wait('[data-testid=profile-phoneShop]')).click();
  (await wait('[data-testid=data-demo]')).click();
  (await wait('[data-testid=finish]')).click();
  await wait('[data-testid=topbar]', 60000);
  for (let t = 0; t < 20000 && document.querySelector('[data-testid=opening]'); t += 100) await sleep(100);

  // The receipt roll is the private queue; receipts print by themselves.
  const s = JSON.parse(localStorage.getItem('vorn-settings') || '{}');
  localStorage.setItem('vorn-settings', JSON.stringify({ ...s, printer: '${QUEUE}', paperMm: 80, printAuto: true,
    previewBeforePrint: false, receiptLang: 'ku' }));

  // A unit in stock and an accessory with a barcode and at least two on hand.
  const unit = rows(await window.vorn.list('units', {})).find((u) => u.status === 'stock' && /^\\d{15}$/.test(String(u.imei)) && Number(u.price) > 0);
  const item = rows(await window.vorn.list('items', {})).find((i) => i.sku && Number(i.qty) >= 2 && Number(i.price) > 0 && i.kind !== 'service');
  if (!unit || !item) throw new Error('no demo unit or accessory: ' + JSON.stringify({ unit, item }));

  // The drawer takes the sale's cash, so a shift is opened first.
  const float = 100000;
  await go('shift', '[data-testid=shift-screen]');
  await wait('[data-testid=shift-open-form], [data-testid=shift-open]');
  if (document.querySelector('[data-testid=shift-open-form]')) {
    fill(await wait('[data-testid=open-float]'), String(float));
    (await wait('[data-testid=open-submit]')).click();
    await wait('[data-testid=shift-open]');
  }
  await go('sale', '[data-testid=sale-screen]');
  const shift = rows(await window.vorn.list('shifts', {})).find((x) => x.state === 'open');

  const field = await wait('[data-testid=sale-scan]');
  field.focus();
  scan(String(unit.imei));
  await wait('[data-testid=line-0]');
  field.focus();
  scan(String(item.sku));
  await wait('[data-testid=line-1]');
  const lines = [...document.querySelectorAll('[data-testid^=line-]')].filter((l) => /^line-\\d+$/.test(l.dataset.testid)).length;

  const before = new Set(rows(await window.vorn.list('invoices', {})).map((i) => i.id));
  (await wait('[data-testid=sale-pay]')).click();
  await wait('[data-testid=pay-sheet]');
  const payable = digits((await wait('[data-testid=pay-payable] .v')).textContent);
  const handed = Math.ceil((payable + 1) / 50000) * 50000;
  fill(await wait('[data-testid=pay-handed]'), String(handed));
  await sleep(200);
  const changeShown = digits((await wait('[data-testid=pay-change] .v')).textContent);
  const confirm = await wait('[data-testid=pay-confirm]:not([disabled])');
  confirm.click();
  await wait('[data-testid=sale-done]', 60000);
  const changeDone = digits((await wait('[data-testid=done-change]')).textContent);
  const made = rows(await window.vorn.list('invoices', {})).filter((i) => !before.has(i.id));
  if (made.length !== 1) throw new Error('one new invoice expected: ' + JSON.stringify(made));
  const invoice = made[0];
  return JSON.stringify({ unit, item, shift, float, lines, payable, handed, changeShown, changeDone, invoice });
`;

function sql(file, query) {
  const r = spawnSync('sqlite3', ['-json', file, query], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`sqlite3: ${r.stderr}`);
  return r.stdout.trim() ? JSON.parse(r.stdout) : [];
}
const doc = (file, coll, id) => {
  const row = sql(file, `SELECT doc FROM "${coll}" WHERE id = '${String(id).replace(/'/g, "''")}'`)[0];
  return row ? JSON.parse(row.doc) : null;
};

// Money and counts are whole numbers, kept as numbers or as digit strings.
function int(v) {
  assert.match(String(v), /^-?\d+$/, `a whole number: ${JSON.stringify(v)}`);
  return Number(v);
}

// Every object inside a value (segments hold their entries in some wrapper).
function objects(v, out = []) {
  if (Array.isArray(v)) v.forEach((e) => objects(e, out));
  else if (v && typeof v === 'object') { out.push(v); Object.values(v).forEach((e) => objects(e, out)); }
  return out;
}
const segmentEntries = (file, prefix) =>
  sql(file, `SELECT value FROM kv WHERE key LIKE '${prefix}.seg.%' ORDER BY key`).flatMap((r) => objects(JSON.parse(r.value)));

describe('a sale in the real till', { skip: !cupsAvailable() && 'no cupsd' }, () => {
  test('first run, shift, scan unit and accessory, cash with change, receipt printed, store file complete', async () => {
    const cups = await startPrivateCups();
    const data = tempDir('till-sale-');
    let till;
    let r;
    try {
      cups.addRollQueue(QUEUE, join(root, 'print/testdata/receipt80.ppd'));
      // A vendor identity makes the till queue every write for the vendor
      // copy; the server named answers nothing, so the queue keeps them.
      const server = 'http://127.0.0.1:9';
      writeFileSync(join(data, 'pelvar.json'), JSON.stringify({
        server, deviceId: 'dev-e2e', deviceSecret: 'secret-e2e', store: { id: 'store-e2e', name: 'e2e' },
        payload: '', sig: '', done: [], acks: [], wipedAt: 0,
      }), { mode: 0o600 });
      till = startTill({
        dataDir: data,
        script: SALE,
        env: {
          CUPS_SERVER: cups.env.CUPS_SERVER,
          KESTROVA_SERVER: server,
          KESTROVA_SERVER_PUBKEY: Buffer.alloc(32, 7).toString('base64'),
        },
      });
      r = await till.result(300000);
      await screenshot('till-sale-done.png');

      // What the page showed.
      assert.equal(r.lines, 2, 'the unit and the accessory are two lines');
      assert.ok(r.invoice, 'the invoice is in the store');
      assert.equal(r.payable, int(r.invoice.total));
      assert.equal(r.payable, int(r.unit.price) + int(r.item.price), 'one unit and one accessory at their prices');
      assert.equal(r.changeShown, r.handed - r.payable);
      assert.equal(r.changeDone, r.handed - r.payable);
      assert.ok(r.shift && r.shift.id, 'a shift is open');

      // The receipt: one page the roll wide, with something printed on it.
      const pdf = cups.out(QUEUE);
      await until(() => existsSync(pdf) && statSync(pdf).size > 0, 120000, 'the receipt PDF');
      await cups.waitForJobs();
      const info = spawnSync('pdfinfo', [pdf], { encoding: 'utf8' }).stdout;
      const m = /Pages:\s+(\d+)[\s\S]*Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
      assert.ok(m, info);
      assert.equal(m[1], '1');
      assert.ok(Math.abs(Number(m[2]) - 226.8) < 0.2, `80 mm wide: ${m[2]} pt`);
      const pgm = spawnSync('pdftoppm', ['-r', '203', '-gray', '-singlefile', pdf], { maxBuffer: 1 << 26 }).stdout;
      const head = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString('latin1'));
      assert.ok(head, 'pdftoppm gave a grey picture');
      const px = pgm.subarray(head[0].length);
      let dark = 0;
      for (const v of px) if (v < 128) dark++;
      assert.ok(dark > 5000, `the receipt is printed, not blank: ${dark} dark dots`);

      const end = await till.stop();
      assert.equal(end.code, 0, till.stderr());
    } finally {
      await till?.stop();
      await cups.stop();
    }

    // The store file itself, after the till has closed.
    const file = join(data, 'shop.sqlite');
    const inv = doc(file, 'invoices', r.invoice.id);
    assert.ok(inv, 'the invoice is in the store file');
    assert.equal(int(inv.total), r.payable);
    assert.equal(inv.mode, 'cash');
    assert.equal(int(inv.change), r.handed - r.payable);
    assert.deepEqual(inv.lines.map((l) => l.refId).sort(), [r.unit.id, r.item.id].sort());

    const unit = doc(file, 'units', r.unit.id);
    assert.equal(unit.status, 'sold');
    assert.equal(unit.statusRefId, inv.id);
    assert.equal(int(doc(file, 'items', r.item.id).qty), int(r.item.qty) - 1, 'one accessory left the stock');

    const moves = sql(file, 'SELECT id, doc FROM "stockMoves"').map((m) => ({ id: m.id, ...JSON.parse(m.doc) }))
      .filter((m) => Object.values(m).includes(inv.id));
    assert.equal(moves.length, 1, `one stock move for the sale: ${JSON.stringify(moves)}`);
    assert.equal(int(moves[0].qty), -1);
    assert.ok(Object.values(moves[0]).includes(r.item.id), JSON.stringify(moves[0]));

    const journal = segmentEntries(file, 'journal').filter((e) => e.type === 'invoices.create');
    assert.equal(journal.length, 1, 'one journal entry for the sale');
    assert.equal(journal[0].payload.id, inv.id);
    assert.equal(int(journal[0].payload.amount), int(inv.total));

    // The drawer takes the sale's total: what was handed less the change.
    const movements = segmentEntries(file, 'ledger').filter((e) => 'amount' in e && 'kind' in e);
    const sale = movements.filter((e) => e.refId === inv.id);
    assert.equal(sale.length, 1, `one drawer movement for the sale: ${JSON.stringify(sale)}`);
    assert.equal(sale[0].kind, 'sale');
    assert.equal(int(sale[0].amount), int(inv.total));
    const shift = doc(file, 'shifts', r.shift.id);
    assert.equal(int(shift.float), r.float);
    // The float is the shift's first movement; what the drawer expects is the sum of the shift's own.
    const own = movements.filter((e) => e.shiftId === shift.id);
    const expected = own.reduce((a, e) => a + int(e.amount), 0);
    assert.equal(expected, r.float + int(inv.total), `the drawer expects the float and the sale: ${JSON.stringify(own)}`);

    // Every write of the sale is queued for the vendor copy.
    const queued = sql(file, 'SELECT coll, id FROM sync_outbox');
    const has = (coll, id) => queued.some((q) => q.coll === coll && (id === undefined || q.id === id));
    for (const [coll, id] of [['invoices', inv.id], ['units', unit.id], ['items', r.item.id], ['stockMoves', moves[0].id]]) {
      assert.ok(has(coll, id), `outbox holds ${coll} ${id}`);
    }
    assert.ok(queued.some((q) => q.id.startsWith('journal.seg.')), 'outbox holds the journal segment');
    assert.ok(queued.some((q) => q.id.startsWith('ledger.seg.')), 'outbox holds the ledger segment');
  });
});

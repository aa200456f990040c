// Honest paper and figures at the counter, in Chromium at 1024x768, in
// Kurdish and in Arabic: two accessories at 5,183 sold for cash with 20,000
// handed over (the total rounded to the cash step, the change on the done
// panel and on the receipt with the sale's calendar time), one of them
// brought back (the cash paid out rounded to the step as the sale was), and
// the shift closed: the drawer's expected cash is a sum it can hold, the
// close says what the shift did and each way of paying's total, and the
// float left for the next shift is offered when the next one opens.
import { check, checkFits, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 11, 15, 8, 0); // 11:00 in Baghdad
const SHOTS = process.env.SHOT_DIR || '';
const USERS = [testAccount({ id: 'u-owner', name: 'ئاراس کەریم', role: 'owner', pin: '135790', at: START })];
const SKU = '6291041500999';

async function opened(ctx, lang) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: 'empty', shopName: 'Kestrova', printAuto: false, cashRounding: 250 }));
    }
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify(USERS), lang]);
  await page.goto(ctx.url);
  await page.click('[data-testid="user-u-owner"]', { timeout: 20000 });
  for (const k of '135790') await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
  return page;
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

const digits = (s) => Number(String(s ?? '').replace(/[^0-9-]/g, ''));
const figure = (page, id) => page.textContent(`[data-testid="${id}"] .v`).then(digits);

async function shot(page, name) {
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

function flow(lang) {
  return {
    name: `${lang}: cash change on the receipt, a refund rounded to the cash step, and a close that explains the drawer`,
    async run(ctx) {
      const page = await opened(ctx, lang);
      await go(page, 'shift', 'shift-open-form');
      await page.fill('[data-testid="open-float"]', '100000');
      await page.click('[data-testid="open-submit"]');
      await page.waitForSelector('[data-testid="shift-open"]');
      await page.evaluate(async (sku) => {
        await window.kestrovaData.io.create('items', { kind: 'accessory', name: 'Anker 20W', category: 'charger', brand: 'Anker', quality: 'original', sku,
          forModel: '', qty: 10, cost: 2000, price: 5183, floor: 0, reorderAt: 3, photo: '' }, 'i');
        // What the till hands to the printer, kept to be drawn again and read.
        window.__receipts = [];
        window.kestrovaPrint.service().printSaleReceipt = async (inv, o) => { window.__receipts.push({ inv, o }); return { state: 'cancelled' }; };
      }, SKU);

      // Two at 5,183: 10,366, taken in cash as 10,250; 20,000 handed over gives 9,750 back.
      await go(page, 'sale', 'sale-screen');
      for (let i = 0; i < 2; i++) {
        await page.fill('[data-testid="sale-scan"]', SKU);
        await page.keyboard.press('Enter');
        await page.waitForSelector('[data-testid="line-0"]');
      }
      await page.waitForFunction(() => /2/.test(document.querySelector('[data-testid="line-0"]')?.textContent ?? ''));
      await page.keyboard.press('F9');
      await page.waitForSelector('[data-testid="pay-sheet"]');
      check(digits(await page.textContent('[data-testid="pay-payable"] .v')) === 10250, 'the cash total is not rounded to the step');
      await page.fill('[data-testid="pay-handed"]', '20000');
      await page.click('[data-testid="pay-confirm"]');
      await page.waitForSelector('[data-testid="sale-done"]', { timeout: 10000 });
      check(digits(await page.textContent('[data-testid="done-change"]')) === 9750, 'the change on the done panel');
      await page.click('[data-testid="done-print"]');
      const drawn = await page.waitForFunction(async () => {
        const r = window.__receipts?.[0];
        if (!r) return null;
        const pic = await window.kestrovaPrint.service().receiptPicture(r.inv, { plan: r.o.plan, tradein: r.o.tradein });
        const ops = pic.page.ops.filter((o) => o.k === 'text');
        return { at: r.inv.at, texts: ops.map((o) => o.text), pairs: ops.map((o) => [o.text, ops.find((p) => p !== o && p.y === o.y)?.text ?? '']) };
      }, null, { timeout: 15000 }).then((h) => h.jsonValue());
      const pad = (n) => String(n).padStart(2, '0');
      const d = new Date(drawn.at);
      const when = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
      check(drawn.texts.some((t) => t.includes(when)), `the receipt does not print the sale's time ${when}: ${drawn.texts.join(' | ')}`);
      const amounts = drawn.pairs.map(([, v]) => digits(v));
      check(amounts.includes(20000) && amounts.includes(9750), `the receipt lacks the cash handed over and the change: ${drawn.texts.join(' | ')}`);
      await shot(page, `paper-${lang}-done`);

      // One comes back: 5,125 of the rounded total, paid out as 5,250.
      await go(page, 'returns', 'returns-screen');
      const no = await page.evaluate(async () => (await window.kestrovaData.io.list('invoices'))[0].no);
      await page.click(`[data-testid="pick-inv-${no}"]`);
      await page.click('[data-testid="ret-line-0"]');
      await page.click('tr:has([data-testid="ret-qty-0"]) .sl-step button >> nth=0');
      await page.waitForFunction(() => /1\/2/.test(document.querySelector('[data-testid="ret-qty-0"]')?.textContent ?? ''));
      await page.fill('[data-testid="return-reason"]', lang === 'ku' ? 'نەیویست' : 'ما رادها');
      await page.click('[data-testid="settle-cash"]');
      await page.waitForFunction(() => /5,250/.test(document.querySelector('[data-testid="return-split"]')?.textContent ?? ''), null, { timeout: 5000 })
        .catch(() => check(false, 'the refund sheet does not pay 5,250 in cash'));
      await checkFits(page, `return ${lang}`, '.kit-scroll, .kit-dialog-body, .sl-recent');
      await shot(page, `paper-${lang}-return`);
      await page.click('[data-testid="return-confirm"]');
      await page.waitForSelector('[data-testid="return-done"]');
      check(/5,250/.test(await page.textContent('[data-testid="return-done"]')), 'the refund paid out is not 5,250');

      // The drawer should hold 100,000 + 10,250 − 5,250 = 105,000: counted so, 50,000 stays for the next shift.
      await go(page, 'shift', 'shift-open');
      await page.click('[data-testid="shift-close"]');
      await page.waitForSelector('[data-testid="close-dialog"]');
      await page.fill('[data-testid="note-50000"]', '2');
      await page.fill('[data-testid="note-5000"]', '1');
      await page.fill('[data-testid="close-float-left"]', '50000');
      check(await figure(page, 'close-taken-out') === 55000, 'the close dialog does not say 55,000 is taken out');
      await checkFits(page, `close dialog ${lang}`);
      await shot(page, `paper-${lang}-count`);
      await page.click('[data-testid="close-submit"]');
      await page.waitForSelector('[data-testid="close-result"]');
      const seen = {
        expected: await figure(page, 'result-expected'), variance: await figure(page, 'result-variance'),
        sales: await figure(page, 'summary-sales'), refunds: await figure(page, 'summary-refunds'),
        takenOut: digits(await page.textContent('[data-testid="result-taken-out"]')),
        cash: digits(await page.textContent('[data-testid="summary-tender-cash"]')),
        card: digits(await page.textContent('[data-testid="summary-tender-card"]')),
      };
      check(seen.expected === 105000 && seen.variance === 0, `the drawer's expected cash is not 105,000: ${JSON.stringify(seen)}`);
      check(seen.sales === 10250 && seen.refunds === 5250 && seen.takenOut === 55000 && seen.cash === 10250 && seen.card === 0,
        `the close's figures: ${JSON.stringify(seen)}`);
      await checkFits(page, `close result ${lang}`);
      await shot(page, `paper-${lang}-close`);

      // The next shift is offered the float the close left, and says where it came from.
      await page.click('[data-testid="result-done"]');
      await page.waitForSelector('[data-testid="open-from-close"]');
      check(digits(await page.inputValue('[data-testid="open-float"]')) === 50000, 'the next float is not the one left at the close');
      check((await page.textContent('[data-testid="open-from-close"]')).includes('ئاراس'), 'the next opening does not say who left the float');
      await shot(page, `paper-${lang}-next`);
    },
  };
}

export const tests = [flow('ku'), flow('ar')];

// The catalogue in Chromium on the mock adapter, in Kurdish and in Arabic:
// three units taken in by typing their IMEIs as a keyboard-wedge scanner
// does, the trace of one of them, an accessory received at average cost,
// and a price list chosen in the file picker. Screenshots of each screen at
// 1366x768 and 1024x768 go to $ARTIFACTS/catalogue (default artifacts/).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR, testImei as imei } from '../../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'catalogue');
const OWNER_PIN = '482916';

const toArabicDigits = (s) => s.replace(/\d/g, (d) => String.fromCharCode(0x0660 + Number(d)));

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  for (const [w, h] of [[1366, 768], [1024, 768]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForTimeout(50);
    await page.screenshot({ path: join(SHOTS, `${name}-${w}.png`) });
    // Nothing the user must reach may sit below the fold or stick out sideways.
    const over = await page.evaluate(() => ({
      wide: document.documentElement.scrollWidth > window.innerWidth + 1,
      small: [...document.querySelectorAll('[data-route] button:not(.cat-unit-row):not(.cat-item-row):not(.cat-model-row), [data-route] input:not([type=file]), [data-route] select')]
        .filter((el) => el.offsetParent !== null)
        .map((el) => [el.getBoundingClientRect().height, el.getAttribute('data-testid') || el.textContent.trim().slice(0, 20)])
        .filter(([hgt]) => hgt > 0 && hgt < 43.5),
    }));
    check(!over.wide, `${name} at ${w}px is wider than the screen`);
    check(over.small.length === 0, `${name} at ${w}px has controls under 44 px: ${JSON.stringify(over.small.slice(0, 5))}`);
  }
  await page.setViewportSize({ width: 1366, height: 768 });
}

/** First run with empty data, the chosen language and every module on. */
async function openShop(ctx, language) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1366, height: 768 });
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid=first-run]');
  if (language === 'ar') await page.click('[data-testid=lang-ar]');
  await page.fill('input[name=shopName]', language === 'ar' ? 'موبايلات الرافدين' : 'مۆبایلی ئاسۆ');
  await page.fill('input[name=phone]', '0750 123 4567');
  await page.fill('input[name=ownerName]', language === 'ar' ? 'علي حسن' : 'ئاراس کەریم');
  await page.fill('input[name=pin]', OWNER_PIN);
  await page.fill('input[name=pin2]', OWNER_PIN);
  await page.click('[data-testid=recovery-secondOwner]');
  await page.click('[data-testid=profile-everything]');
  await page.click('[data-testid=data-empty]');
  await page.click('[data-testid=finish]');
  await page.waitForSelector('[data-route=models]');
  return page;
}

async function go(page, hash) {
  await page.evaluate((h) => { location.hash = h; }, hash);
}

/** Types like a wedge scanner: a burst a few milliseconds apart, then Enter. */
async function scan(page, text) {
  await page.keyboard.type(text, { delay: 4 });
  await page.keyboard.press('Enter');
}

async function addModel(page) {
  await go(page, '#/models');
  await page.click('[data-testid=models-new]');
  await page.fill('[data-testid=model-brand]', 'samsung');
  await page.fill('[data-testid=model-name]', 'Galaxy A56');
  await page.fill('[data-testid=model-price]', '٥٠٠,٠٠٠');
  await page.click('[data-testid=model-save]');
  await page.waitForSelector('[data-testid=model-form]', { state: 'detached' });
  await page.waitForSelector('[data-testid=models-list] .cat-model-row');
}

function intakeAndTrace(language) {
  return {
    name: `${language}: three units scanned in, one with a wrong check digit; the trace of one`,
    async run(ctx) {
      const page = await openShop(ctx, language);
      await addModel(page);
      await shot(page, `models-${language}`);
      check((await page.textContent('[data-testid=models-list]')).includes('Samsung Galaxy A56'), 'brand not snapped to the library spelling');

      await go(page, '#/units');
      await page.click('[data-testid=units-intake]');
      await page.click('[data-testid=intake-models] button');
      await page.waitForSelector('[data-testid=intake-imei]:not([disabled])');
      await page.focus('[data-testid=intake-imei]');
      const a = imei(111);
      const b = imei(222);
      const bad = imei(333).slice(0, 14) + String((Number(imei(333)[14]) + 1) % 10);
      await scan(page, a);
      // Arabic-Indic digits as some scanners send them under an Arabic keyboard layout.
      await scan(page, toArabicDigits(b));
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=intake-taken] li').length === 2);
      // The third arrives while focus is on a button: the wedge listener takes
      // it. Sent from inside the page so the burst keeps a scanner's pace
      // however busy the test machine is.
      await page.focus('[data-testid=intake-close]');
      await page.evaluate((text) => {
        const fire = (key) => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        for (const ch of text) fire(ch);
        fire('Enter');
      }, bad);
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=intake-taken] li').length === 3);
      const warned = await page.$$eval('[data-testid=intake-taken] li.cat-warn', (els) => els.map((e) => e.getAttribute('data-imei')));
      check(warned.length === 1 && warned[0] === bad, `check-digit warning on ${warned}`);
      // The same IMEI again is refused and names it.
      await page.focus('[data-testid=intake-imei]');
      await scan(page, a);
      await page.waitForSelector('[data-testid=cat-toast][role=alert]');
      check((await page.$$('[data-testid=intake-taken] li')).length === 3, 'a taken IMEI was added twice');
      // Typing shows the digit count and then the check digit.
      await page.fill('[data-testid=intake-imei]', a.slice(0, 10));
      check((await page.textContent('[data-testid=imei-count]')).includes('10'), 'no digit count');
      await page.fill('[data-testid=intake-imei]', a);
      await page.waitForSelector('[data-testid=imei-check].cat-ok');
      await page.fill('[data-testid=intake-imei]', '');
      await shot(page, `intake-${language}`);
      await page.click('[data-testid=intake-close]');

      await page.waitForFunction(() => document.querySelector('[data-testid=units-list]')?.getAttribute('data-count') === '3');
      await page.fill('[data-testid=units-search]', a.slice(-6));
      await page.waitForFunction(() => document.querySelector('[data-testid=units-list]')?.getAttribute('data-count') === '1');
      await shot(page, `units-${language}`);

      await go(page, '#/imei');
      await page.fill('[data-testid=trace-input]', `${b.slice(0, 2)} ${b.slice(2, 8)} / ${b.slice(8)}`);
      await page.press('[data-testid=trace-input]', 'Enter');
      await page.waitForSelector('[data-testid=trace-unit]');
      const shown = await page.textContent('[data-testid=trace-unit]');
      check(shown.includes('Samsung Galaxy A56'), `trace shows ${shown}`);
      check((await page.getAttribute('[data-testid=trace-unit] [data-status]', 'data-status')) === 'stock', 'status not shown');
      check((await page.textContent('[data-testid=trace-imei]')).replace(/[^0-9 ]/g, '').trim() === `${b.slice(0, 2)} ${b.slice(2, 8)} ${b.slice(8, 14)} ${b.slice(14)}`, 'IMEI not shown 2-6-6-1');
      await page.waitForSelector('[data-testid=trace-timeline] li');
      await shot(page, `trace-${language}`);
      // A manual move needs a note.
      await page.click('[data-testid=trace-move-lost]');
      await page.click('[data-testid=unit-move-save]');
      await page.waitForSelector('[data-testid=unit-move] [role=alert]');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid=unit-move]', { state: 'detached' });
      await page.fill('[data-testid=trace-input]', '12345');
      await page.press('[data-testid=trace-input]', 'Enter');
      await page.waitForSelector('[data-testid=trace-invalid]');
    },
  };
}

function accessoryAndImport(language) {
  return {
    name: `${language}: an accessory received at average cost; a price list from the file picker`,
    async run(ctx) {
      const page = await openShop(ctx, language);
      await go(page, '#/items');
      await page.click('[data-testid=items-new]');
      await page.fill('[data-testid=item-name]', 'بەرگی A56');
      await page.fill('[data-testid=item-price]', '7000');
      await page.click('[data-testid=item-save]');
      await page.waitForSelector('[data-testid=item-form]', { state: 'detached' });
      await page.waitForSelector('[data-testid=items-list] .cat-item-row');
      await page.click('[data-testid=items-goods]');
      await page.fill('[data-testid=goods-search]', 'A56');
      await page.click('[data-testid=goods-pick]');
      await page.fill('[data-testid=goods-qty]', '10');
      await page.fill('[data-testid=goods-cost]', '٣,٥٠٠');
      await page.click('[data-testid=goods-receive]');
      await page.waitForSelector('[data-testid=goods-in] [data-testid=cat-toast][role=status]');
      check((await page.textContent('[data-testid=cat-toast]')).includes('3,500'), 'average cost not shown');
      await shot(page, `goods-in-${language}`);
      await page.click('[data-testid=goods-in] .btn');
      await page.waitForSelector('[data-testid=items-list] [data-testid=item-qty]');
      check((await page.textContent('[data-testid=items-list] [data-testid=item-qty]')).trim() === '10', 'quantity not 10');
      await shot(page, `items-${language}`);

      await go(page, '#/models');
      await page.click('[data-testid=models-import]');
      const csv = '\uFEFFمارکە;ناوی مۆدێل;بیرگە;نرخی فرۆشتن\r\nApple;iPhone 16;128GB;"١,٢٥٠,٠٠٠"\r\nApple;iPhone 16;128gb;1300000\r\nXiaomi;Redmi Note 14;;\r\nHonor;X9c;256GB;450000\r\n';
      await page.setInputFiles('[data-testid=import-file]', { name: 'nrx.csv', mimeType: 'text/csv', buffer: Buffer.from(csv, 'utf8') });
      await page.waitForSelector('[data-testid=import-plan]');
      check((await page.textContent('[data-testid=import-creates]')) === '2', 'creates');
      check((await page.textContent('[data-testid=import-skipped]')) === '2', 'skipped');
      check((await page.$$('[data-testid=import-problems] li')).length === 2, 'problems listed');
      await shot(page, `import-${language}`);
      await page.click('[data-testid=import-apply]');
      await page.waitForSelector('[data-testid=import] [data-testid=cat-toast][role=status]');
      await page.click('[data-testid=import] .btn');
      await page.waitForFunction(() => document.querySelector('[data-testid=models-list]')?.getAttribute('data-count') === '2');
      check((await page.textContent('[data-testid=models-list]')).includes('1,250,000'), 'imported price');

      // The stock count and the brands, for their screenshots.
      await go(page, '#/units');
      await page.click('[data-testid=units-count]');
      await page.click('[data-testid=count-begin]');
      await page.waitForSelector('[data-testid=count-open]');
      check(!(await page.textContent('[data-testid=count-open]')).includes('10'), 'a blind count shows the expected quantity');
      await page.fill('[data-testid=count-list] input', '8');
      await page.press('[data-testid=count-list] input', 'Tab');
      await page.waitForFunction(() => document.querySelector('[data-testid=count-progress]')?.textContent?.includes('1'));
      await shot(page, `count-${language}`);
      await page.click('[data-testid=count-finish]');
      await page.waitForSelector('[data-testid=count-done]');
      check((await page.textContent('[data-testid=count-short]')).includes('7,000'), 'shortfall value');
      await go(page, '#/stock');
      await go(page, '#/units');
      await page.click('[data-testid=units-brands]');
      await page.waitForSelector('[data-testid=brands-list] li');
      await shot(page, `brands-${language}`);
    },
  };
}

export const tests = [intakeAndTrace('ku'), intakeAndTrace('ar'), accessoryAndImport('ku'), accessoryAndImport('ar')];

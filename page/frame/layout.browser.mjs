// Every built screen at the till's three window sizes, in both languages,
// measured the way a thumb and an eye meet it: a control under 44 px, a
// primary action or a message outside the window, text spilling out of its
// box, or a page that scrolls sideways fails the test. Screenshots of each
// screen go to $ARTIFACTS/layout (default artifacts/layout).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR } from '../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'layout');
const OWNER_PIN = '482916';
export const SIZES = [[1024, 768], [1366, 768], [1920, 1080]];

/**
 * Screens that fail a rule for a reason outside this test's reach, by route
 * and rule; each says why. Keep it short: a screen leaves the list as soon
 * as it is mended.
 */
export const ALLOW = {
  // The shop's settings are one long page of sections (identity, printers,
  // language, look); each section's own button is reached by scrolling to
  // the section, and none of them is the page's single action.
  'settings/shop': { outside: true },
};

/** Measures the screen in the page; returns one line per fault. */
export async function faults(page) {
  return page.evaluate(() => {
    const out = [];
    const W = window.innerWidth;
    const H = window.innerHeight;
    const visible = (el) => {
      if (el.closest('.sr-only, [aria-hidden="true"], [hidden]')) return false;
      const s = getComputedStyle(el);
      if (s.display === 'none' || s.visibility === 'hidden' || Number(s.opacity) === 0) return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    const name = (el) => {
      const id = el.getAttribute('data-testid');
      const text = (el.getAttribute('aria-label') || el.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 30);
      return `${el.tagName.toLowerCase()}${id ? `[${id}]` : ''}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''} "${text}"`;
    };
    // Controls: the box a finger has to hit. A check box counts by its label.
    const controls = document.querySelectorAll(
      'button, a[href], input:not([type=hidden]), select, textarea, [role=switch], [role=option], [role=tab], [role=menuitem], [role=checkbox]',
    );
    for (const el of controls) {
      if (!visible(el)) continue;
      let box = el;
      if (el.matches('input[type=checkbox], input[type=radio]')) box = el.closest('label') || el;
      const r = box.getBoundingClientRect();
      if (r.width < 43.5 || r.height < 43.5) out.push(`small control ${Math.round(r.width)}x${Math.round(r.height)}: ${name(el)}`);
    }
    // What must be seen without scrolling: primary actions and messages, at the top of the page.
    const must = document.querySelectorAll('.btn.primary, [role=alert], [role=status], .pin-message, [data-layout-must]');
    for (const el of must) {
      if (!visible(el)) continue;
      // Rows of a list or table scroll by design; their buttons are not the screen's one action.
      if (el.closest('table, .kit-list, .faces, [data-layout-scrolls]')) continue;
      const r = el.getBoundingClientRect();
      if (r.bottom > H + 0.5 || r.top < -0.5 || r.right > W + 0.5 || r.left < -0.5) {
        out.push(`outside the window (${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}): ${name(el)}`);
      }
    }
    // Text wider than its box, where nothing clips or scrolls it on purpose.
    const texts = document.querySelectorAll('button, a, label, h1, h2, h3, p, td, th, .t, .d, .label, .face-name, .pill');
    for (const el of texts) {
      if (!visible(el)) continue;
      const s = getComputedStyle(el);
      if (s.overflowX !== 'visible' || s.textOverflow === 'ellipsis') continue;
      if (el.scrollWidth > el.clientWidth + 1 && el.clientWidth > 0) {
        out.push(`text overflows ${el.scrollWidth}>${el.clientWidth}: ${name(el)}`);
      }
    }
    const doc = document.documentElement;
    if (doc.scrollWidth > W + 1) out.push(`page scrolls sideways: ${doc.scrollWidth} > ${W}`);
    return out;
  });
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/** Measures the current screen at every size; faults are collected, not thrown, so one run shows them all. */
async function survey(page, label, found, { shots = true, ready } = {}) {
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    if (ready) await ready();
    const allow = ALLOW[label.split('@')[0]] || {};
    for (const f of await faults(page)) {
      const rule = f.split(' ')[0];
      if (!allow[rule]) found.push(`${label} ${w}x${h}: ${f}`);
    }
    if (shots) await shot(page, `${label.replace(/\//g, '_')}-${w}x${h}`);
  }
}

/** The first run as a new shop with the sample data and every module, the owner signed in on home. */
export async function firstRunDemo(page) {
  await page.waitForSelector('[data-testid=first-run]', { timeout: 20000 });
  await page.fill('input[name=shopName]', 'مۆبایلی ئاسۆ');
  await page.fill('input[name=ownerName]', 'ئاراس کەریم');
  await page.fill('input[name=pin]', OWNER_PIN);
  await page.fill('input[name=pin2]', OWNER_PIN);
  await page.click('[data-testid=recovery-secondOwner]');
  await page.click('[data-testid=profile-everything]');
  await page.click('[data-testid=data-demo]');
  await page.click('[data-testid=finish]');
  await page.waitForSelector('[data-testid=tiles]', { timeout: 20000 });
}

async function goTo(page, id) {
  await page.evaluate((h) => { location.hash = h; }, '#/' + id);
  await page.waitForSelector(id === 'home' ? '[data-testid=home]' : `.page[data-route="${id}"]`, { timeout: 10000 });
  // Screens load their records after the first paint.
  await page.waitForTimeout(250);
}

export const tests = [
  {
    name: 'every built screen fits 1024x768, 1366x768 and 1920x1080 in Kurdish and Arabic',
    async run(ctx) {
      const page = await ctx.page();
      await page.setViewportSize({ width: 1366, height: 768 });
      await page.goto(ctx.url);
      await firstRunDemo(page);
      const routes = await page.evaluate(() => window.kestrovaFrame.builtRoutes());
      check(routes.length > 5, `only ${routes.length} built routes found`);
      const found = [];
      for (const l of ['ku', 'ar']) {
        await page.setViewportSize({ width: 1366, height: 768 });
        await page.click('[data-testid=account]');
        await page.click(`[data-testid=my-lang-${l}]`);
        await page.waitForFunction((tag) => document.documentElement.lang === tag, l === 'ku' ? 'ckb' : 'ar');
        for (const id of ['home', ...routes]) {
          await goTo(page, id);
          await survey(page, `${id}@${l}`, found);
        }
        // The sign-in screen, with the owner preselected.
        await page.click('[data-testid=account]');
        await page.click('[data-testid=switch-user]');
        await page.waitForSelector('[data-testid=signin-pad]');
        await survey(page, `signin@${l}`, found);
        await page.keyboard.type(OWNER_PIN);
        await page.waitForSelector('[data-testid=topbar]');
      }
      mkdirSync(SHOTS, { recursive: true });
      writeFileSync(join(SHOTS, 'faults.txt'), found.join('\n') + '\n');
      check(found.length === 0, `${found.length} layout faults (all in ${join(SHOTS, 'faults.txt')}):\n  ${found.slice(0, 40).join('\n  ')}`);
    },
  },
];

// The rights editor shows a hint under every page, action and limit, in
// Kurdish and in Arabic. Screenshots go to $ARTIFACTS.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR, testAccount } from '../../../tests/browser/harness.mjs';

const SHOTS = join(process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts'), 'staff');
const START = Date.UTC(2026, 8, 17, 7, 0);

function owner() {
  return testAccount({ id: 'u-owner', name: 'هێمن', role: 'owner', salt: 'salt-o', pin: '135790', at: START });
}

export const tests = [
  {
    name: 'the rights editor hints every key in both languages',
    async run(ctx) {
      for (const lang of ['ku', 'ar']) {
        const page = await ctx.page();
        await page.setViewportSize({ width: 1366, height: 768 });
        await page.addInitScript(([u, l]) => {
          if (!localStorage.getItem('vorn-users')) { localStorage.setItem('vorn-users', u); localStorage.setItem('vorn-lang', l); }
        }, [JSON.stringify([owner()]), lang]);
        await page.goto(ctx.url);
        await page.click('[data-testid="user-u-owner"]', { timeout: 20000 });
        for (const k of '135790') await page.keyboard.press(k);
        await page.waitForSelector('[data-testid="signin"]', { state: 'detached', timeout: 20000 });
        await page.evaluate(() => { location.hash = '#/settings/users'; });
        await page.click('.tabs a:nth-child(2)');
        await page.click('[data-testid="types-panel"] .btn.primary');
        await page.waitForSelector('[data-testid="rights-editor"]');
        const { boxes, hinted } = await page.$$eval('[data-testid^="perm-"]', (els) => ({
          boxes: els.length,
          hinted: els.filter((e) => e.closest('label')?.querySelector('small')?.textContent?.trim()).length,
        }));
        check(boxes > 10 && hinted === boxes, `${hinted} of ${boxes} actions carry a hint (${lang})`);
        mkdirSync(SHOTS, { recursive: true });
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: join(SHOTS, 'rights-hints-' + lang + '.png') });
        await page.close();
      }
    },
  },
];

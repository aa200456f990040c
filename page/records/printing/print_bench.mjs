// From the page's print call to the job accepted by CUPS, for a 40-line
// receipt: the page draws it in Chromium (canvas, PNG, HTML), and the HTML
// goes to the till's own call entry (a kestrova-call process standing in
// for the window's bridge) which prints it on a private scheduler's 80 mm
// queue. Prints medians and the share of each half.
//
//   cd page && node records/printing/print_bench.mjs   (needs build/tools/kestrova-call)
import { spawn } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { buildPage, launchChromium, PAGE_DIR, startPreview } from '../../tests/browser/harness.mjs';
import { startPrivateCups } from './private_cups.mjs';

const RUNS = Number(process.env.RUNS || 20);
const client = process.env.KESTROVA_CALL || join(PAGE_DIR, '..', 'build', 'tools', 'kestrova-call');
if (!existsSync(client)) {
  console.error(`no ${client}: build it first (scripts/build.sh main)`);
  process.exit(2);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dist = buildPage();
const server = await startPreview(dist);
const browser = await launchChromium();
const cups = await startPrivateCups();
const call = spawn(client, ['--data-dir', join(cups.dir, 'data')], { env: cups.env, stdio: ['pipe', 'pipe', 'ignore'] });
const answers = createInterface({ input: call.stdout });
const waiting = [];
answers.on('line', (l) => waiting.shift()?.(l));
try {
  cups.addRollQueue('Receipt80', join(PAGE_DIR, '..', 'print', 'testdata', 'receipt80.ppd'));
  const page = await (await browser.newContext()).newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => !!window.kestrovaPrint, null, { timeout: 20000 });
  const shellMs = [];
  let htmlBytes = 0;
  await page.exposeFunction('benchPrintHtml', async (html, opts) => {
    const t0 = performance.now();
    htmlBytes = html.length;
    const line = await new Promise((resolve) => {
      waiting.push(resolve);
      call.stdin.write('printHtml\t' + JSON.stringify([html, opts]) + '\n');
    });
    shellMs.push(performance.now() - t0);
    return JSON.parse(line);
  });
  const r = await page.evaluate(async (runs) => {
    localStorage.setItem('vorn-settings', JSON.stringify({ shopName: 'مۆبایلی ئاسۆ', phone: '0750 123 4567', address: 'هەولێر',
      printer: 'Receipt80', paperMm: 80, receiptLang: 'ku' }));
    const names = ['iPhone 14 Pro 256GB', 'پارێزەری شاشە', 'شاحنی خێرا 20W', 'Galaxy A55 256GB', 'کەیبڵی USB-C'];
    const inv = {
      no: 'S0040', day: '2026-12-15', customerId: null, customerName: null,
      lines: Array.from({ length: 40 }, (_, i) => ({ name: names[i % 5], qty: 1 + (i % 3), price: 7000 + i * 250, total: (1 + (i % 3)) * (7000 + i * 250) })),
      subtotal: 1_000_000, total: 1_000_000, paid: 1_000_000, tenders: [],
    };
    const svc = window.kestrovaPrint.withShell((html, opts) => window.benchPrintHtml(html, opts));
    const total = [];
    const draw = [];
    let height = 0;
    await svc.printSaleReceipt(inv); // fonts and the first canvas warmed up
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      const out = await svc.printSaleReceipt(inv);
      total.push(performance.now() - t0);
      if (out.state !== 'printed') throw new Error(JSON.stringify(out));
      const d0 = performance.now();
      const pic = await svc.receiptPicture(inv);
      draw.push(performance.now() - d0);
      height = pic.height;
    }
    return { total, draw, height };
  }, RUNS);
  await cups.waitForJobs();
  const total = median(r.total);
  const draw = median(r.draw);
  const shell = median(shellMs.slice(1));
  console.log(`print: 40-line receipt (576 x ${r.height} dots, ${Math.round(htmlBytes / 1024)} kB of HTML), median of ${RUNS}:`);
  console.log(`  page print call to job accepted by CUPS  ${total.toFixed(1)} ms`);
  console.log(`  drawing in the page (canvas, PNG)        ${draw.toFixed(1)} ms  (ratio ${(draw / total).toFixed(2)} of the whole)`);
  console.log(`  shell: read, PDF, CUPS accepted          ${shell.toFixed(1)} ms  (ratio ${(shell / total).toFixed(2)} of the whole)`);
} finally {
  call.stdin.end();
  await new Promise((res) => (call.exitCode !== null ? res() : call.once('exit', res)));
  await browser.close();
  await server.stop();
  await cups.stop();
  rmSync(dist, { recursive: true, force: true });
}

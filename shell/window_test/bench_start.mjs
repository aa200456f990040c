// Start-up and memory of the real till against a bare WebKitGTK window
// (build/shell/bare-view: the same page from the same archive, the engine's
// default settings, the same dispatcher answering on the main thread, no
// background services), run by turns on copies of one prepared demo shop:
//   - exec to the first screen painted (the page's "kestrova:first-screen"
//     mark) and to the page's "windowReady" call, medians of BENCH_RUNS;
//   - RSS and PSS of every process of each (the program, WebKit's web and
//     network processes) after 10 s idle, after 1,000 store calls, and
//     after a compressed day: BENCH_SALES sales through the sale screen in
//     rounds, with the invoices, customers, units and journal lists opened
//     between them; the slope per 1,000 sales is fitted over the rounds.
// Run through scripts/bench-till.sh. Not a test: it prints figures.
import { cpSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { removeTemps, sleep, startTill, tempDir, x } from './lib.mjs';

const root = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const BARE = process.env.KESTROVA_BARE || join(root, 'build/shell/bare-view');
const RUNS = Number(process.env.BENCH_RUNS || 5);
const SALES = Number(process.env.BENCH_SALES || 60);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);

const COMMON = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const wait = async (sel, ms = 60000) => {
    for (let t = 0; t < ms; t += 25) {
      const el = document.querySelector(sel);
      if (el) return el;
      await sleep(25);
    }
    throw new Error('no ' + sel + '; page says: ' + document.body.innerText.slice(0, 400));
  };
  const fill = (el, value) => { el.value = value; el.dispatchEvent(new Event('input', { bubbles: true })); };
  const rows = (r) => (Array.isArray(r) ? r : (r && (r.rows || r.items)) || []);
  const go = async (route, sel) => { location.hash = '#/' + route; return wait(sel); };
`;

// First run with the demo shop, no printing, a shift open: the shop every
// measured start opens.
const PREPARE = `${COMMON}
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
  await wait('[data-testid=topbar]', 180000);
  const s = JSON.parse(localStorage.getItem('vorn-settings') || '{}');
  localStorage.setItem('vorn-settings', JSON.stringify({ ...s, printer: '', printAuto: false, previewBeforePrint: false }));
  await go('shift', '[data-testid=shift-screen]');
  await wait('[data-testid=shift-open-form], [data-testid=shift-open]');
  if (document.querySelector('[data-testid=shift-open-form]')) {
    fill(await wait('[data-testid=open-float]'), '100000');
    (await wait('[data-testid=open-submit]')).click();
    await wait('[data-testid=shift-open]');
  }
  return JSON.stringify({ ok: true });
`;

// Waits for the first screen's mark; with work, then idles, calls the store
// and works through the day, stamping each phase's end (wall clock).
function probe(work) {
  return `${COMMON}
  const mark = (n) => performance.getEntriesByName(n)[0];
  for (let t = 0; t < 60000 && !mark('kestrova:first-screen'); t += 10) await sleep(10);
  const out = {
    origin: performance.timeOrigin,
    first: mark('kestrova:first-screen')?.startTime ?? null,
    ready: mark('kestrova:window-ready')?.startTime ?? null,
    state: document.querySelector('[data-testid=app]')?.dataset.state ?? null,
  };
  if (!${work}) return JSON.stringify(out);
  await sleep(10000);
  out.idle = Date.now();
  await window.vorn.dataWrite('bench:key', { n: 1 }, 1);
  for (let i = 0; i < 1000; i++) {
    if (i % 2) await window.vorn.dataRead('bench:key');
    else await window.vorn.count('invoices');
  }
  out.calls = Date.now();

  // The day: sign in as the owner if the till asks, then sales by scanning
  // a unit in stock, paid in cash, and the lists staff open between them.
  if (!document.querySelector('[data-testid=topbar]')) {
    const owner = JSON.parse(localStorage.getItem('vorn-users') || '[]').find((u) => u.role === 'owner' && !u.demo);
    if (!owner) throw new Error('the bench shop has no owner');
    (await wait('[data-testid="user-' + owner.id + '"]')).click();
    await wait('[data-testid=signin-pad]');
    for (const k of '482916') (await wait('[data-testid=signin-pad] button[data-key="' + k + '"]')).click();
    await wait('[data-testid=topbar]');
  }
  const stock = rows(await window.vorn.list('units', {})).filter((u) => u.status === 'stock' && /^\\d{15}$/.test(String(u.imei)) && Number(u.price) > 0);
  const per = Math.ceil(${SALES} / ${ROUNDS});
  if (stock.length < per * ${ROUNDS}) throw new Error('only ' + stock.length + ' units in stock');
  out.rounds = [];
  out.failed = [];
  let n = 0;
  for (let r = 0; r < ${ROUNDS}; r++) {
    for (let i = 0; i < per; i++) {
      const unit = stock[n++];
      // A sale the script cannot finish (a dialog it does not know) is
      // counted and left; the day goes on with the next unit.
      try {
      const field = await go('sale', '[data-testid=sale-scan]');
      await sleep(300); // the screen's scanner listens once it has settled
      field.focus();
      for (const key of [...String(unit.imei), 'Enter']) field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      await wait('[data-testid=line-0]');
      (await wait('[data-testid=sale-pay]')).click();
      await wait('[data-testid=pay-sheet]');
      const payable = Number(((await wait('[data-testid=pay-payable] .v')).textContent || '').replace(/[^0-9]/g, ''));
      fill(await wait('[data-testid=pay-handed]'), String(payable));
      (await wait('[data-testid=pay-confirm]:not([disabled])')).click();
      await wait('[data-testid=sale-done]');
      } catch (e) {
        out.failed.push(String(e && e.message || e).slice(0, 200));
        if (out.failed.length > 5) throw new Error('sales keep failing: ' + out.failed.join(' | '));
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        location.hash = '#/home';
        await sleep(500);
        continue;
      }
      if (i % 10 === 9) {
        for (const route of ['invoices', 'customers', 'units', 'journal', 'home']) {
          location.hash = '#/' + route;
          await sleep(300);
        }
      }
    }
    out.rounds.push({ sales: n - out.failed.length, at: Date.now() });
  }
  location.hash = '#/home';
  await sleep(3000);
  out.rested = Date.now();
  return JSON.stringify(out);
`;
}

function descendants(pid) {
  const all = x('ps', ['-eo', 'pid=,ppid=,comm=']).split('\n').map((l) => l.trim().split(/\s+/));
  const out = [[pid, 'program']];
  for (let i = 0; i < out.length; i++) {
    for (const [p, pp, comm] of all) if (Number(pp) === out[i][0]) out.push([Number(p), comm]);
  }
  return out;
}

// RSS and PSS in kB, per process kind.
function memory(pid) {
  const per = {};
  for (const [p, comm] of descendants(pid)) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const kind = comm === 'program' ? 'program' : /WebKitWebProces/.test(comm) ? 'web' : /WebKitNetworkPr/.test(comm) ? 'network' : comm;
      const num = (k) => Number((text.match(new RegExp(`^${k}:\\s+(\\d+) kB`, 'm')) || [])[1] || 0);
      const row = per[kind] || (per[kind] = { rss: 0, pss: 0 });
      row.rss += num('Rss');
      row.pss += num('Pss');
    } catch { /* gone meanwhile */ }
  }
  return per;
}

function startBare({ dataDir, script }) {
  const dir = tempDir('bare-run-');
  const out = join(dir, 'result.txt');
  const path = join(dir, 'script.js');
  writeFileSync(path, script);
  const child = spawn(BARE, ['--data-dir', dataDir, '--script', path, '--out', out], {
    env: { ...process.env, NO_AT_BRIDGE: '1' }, stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((res) => child.on('exit', (code) => res({ code })));
  return {
    child,
    async result(ms) {
      const until = Date.now() + ms;
      for (;;) {
        if (existsSync(out)) {
          const text = readFileSync(out, 'utf8').trim();
          if (text.startsWith('ERROR')) throw new Error(`bare view script: ${text}`);
          if (text) return JSON.parse(text);
        }
        if (Date.now() > until) throw new Error(`bare view gave no result: ${stderr}`);
        await sleep(50);
      }
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

async function one(kind, base, work) {
  const dataDir = tempDir(`bench-${kind}-`);
  cpSync(base, dataDir, { recursive: true });
  const t0 = Date.now();
  const script = probe(work);
  const run = kind === 'till'
    ? startTill({ dataDir, script, env: { VORN_LOG: '' } })
    : startBare({ dataDir, script });
  const samples = [];
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      samples.push({ at: Date.now(), mem: memory(run.child.pid) });
      await sleep(500);
    }
  })();
  try {
    const r = await run.result(work ? 1800000 : 120000);
    samples.push({ at: Date.now(), mem: memory(run.child.pid) });
    sampling = false;
    await sampler;
    const near = (at) => samples.reduce((b, s) => (Math.abs(s.at - at) < Math.abs(b.at - at) ? s : b)).mem;
    return {
      firstMs: r.origin + r.first - t0,
      readyMs: r.ready === null ? null : r.origin + r.ready - t0,
      state: r.state,
      idle: work ? near(r.idle) : null,
      calls: work ? near(r.calls) : null,
      rounds: work ? r.rounds.map((p) => ({ sales: p.sales, mem: near(p.at) })) : null,
      rested: work ? near(r.rested) : null,
      failed: work ? r.failed : [],
    };
  } finally {
    sampling = false;
    await run.stop();
  }
}

const median = (a) => { const s = [...a].sort((p, q) => p - q); return s[Math.floor(s.length / 2)]; };
const total = (mem, k) => Object.values(mem).reduce((s, r) => s + r[k], 0) / 1024;
const f = (n, d = 0) => (n === null || Number.isNaN(n) ? '-' : n.toFixed(d));

// Least-squares slope of total PSS (MB) against sales, per 1,000 sales.
function slope(rounds) {
  const xs = rounds.map((r) => r.sales), ys = rounds.map((r) => total(r.mem, 'pss'));
  const mx = xs.reduce((a, b) => a + b, 0) / xs.length, my = ys.reduce((a, b) => a + b, 0) / ys.length;
  const num = xs.reduce((s, xv, i) => s + (xv - mx) * (ys[i] - my), 0);
  const den = xs.reduce((s, xv) => s + (xv - mx) ** 2, 0);
  return den ? (num / den) * 1000 : NaN;
}

try {
  const base = tempDir('bench-shop-');
  const prep = startTill({ dataDir: base, script: PREPARE, env: { VORN_LOG: '' } });
  await prep.result(600000);
  await prep.stop();

  const starts = { till: [], bare: [] };
  for (let i = 0; i < RUNS; i++) {
    for (const kind of ['till', 'bare']) starts[kind].push(await one(kind, base, false));
  }
  console.log(`start-up, exec to the page's marks (median of ${RUNS}, runs by turns):`);
  console.log(`${''.padEnd(28)}${'till'.padStart(8)}${'bare'.padStart(8)}${'ratio'.padStart(8)}`);
  for (const [label, key] of [['first screen painted, ms', 'firstMs'], ['"windowReady" called, ms', 'readyMs']]) {
    const t = median(starts.till.map((r) => r[key])), b = median(starts.bare.map((r) => r[key]));
    console.log(`${label.padEnd(28)}${f(t).padStart(8)}${f(b).padStart(8)}${f(t / b, 2).padStart(8)}`);
  }
  console.log(`first screen: till ${starts.till[0].state}, bare ${starts.bare[0].state}`);

  if (process.env.BENCH_WORK === '0') process.exit(0);
  const work = {};
  for (const kind of ['till', 'bare']) work[kind] = await one(kind, base, true);
  console.log(`memory, MB (PSS / RSS), all processes and by process:`);
  const kinds = ['program', 'web', 'network'];
  const line = (label, get) => {
    const cells = ['till', 'bare'].map((k) => {
      const m = get(work[k]);
      return `${f(total(m, 'pss'))} / ${f(total(m, 'rss'))} (` + kinds.map((p) => f((m[p]?.pss ?? 0) / 1024)).join(' + ') + ')';
    });
    const ratio = total(get(work.till), 'pss') / total(get(work.bare), 'pss');
    console.log(`  ${label.padEnd(26)} till ${cells[0].padEnd(34)} bare ${cells[1].padEnd(34)} PSS ratio ${f(ratio, 2)}`);
  };
  line('after 10 s idle', (w) => w.idle);
  line('after 1,000 store calls', (w) => w.calls);
  line(`after ${work.till.rounds.at(-1).sales} sales`, (w) => w.rounds.at(-1).mem);
  line('at rest after the day', (w) => w.rested);
  console.log(`  (by process: program + web + network PSS)`);
  for (const k of ['till', 'bare']) if (work[k].failed.length) console.log(`  ${k}: ${work[k].failed.length} sales not finished: ${work[k].failed[0]}`);
  console.log(`  PSS slope over the day, MB per 1,000 sales: till ${f(slope(work.till.rounds), 1)}, bare ${f(slope(work.bare.rounds), 1)}`);
} finally {
  removeTemps();
}

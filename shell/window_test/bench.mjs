// Figures of the real till (developer build, under Xvfb): the bridge against
// WebKit's raw message round trip in the same run, start-up time to the
// shown window, and resident memory of all till processes when idle.
// Run through scripts/bench-till.sh. Not a test: it prints figures.
import { readFileSync } from 'node:fs';
import { sleep, startTill, startWindowManager, tempDir, removeTemps, x } from './lib.mjs';

const BRIDGE_SCRIPT = `
  const v = window.vorn;
  const raw = window.webkit.messageHandlers.vornEcho;
  await v.windowReady();
  await new Promise((r) => setTimeout(r, 1500)); // let the page settle
  const median = (a) => { const s = [...a].sort((p, q) => p - q); return s[Math.floor(s.length / 2)]; };
  // performance.now() is coarse in this engine (1 ms), so per-call times
  // come from batches of 100 sequential calls.
  // The kinds take turns batch by batch, so a busy moment of the machine
  // does not fall on one kind only.
  async function perCall(fns) {
    for (const fn of fns) for (let i = 0; i < 200; i++) await fn();
    const out = fns.map(() => []);
    for (let b = 0; b < 21; b++) {
      for (let k = 0; k < fns.length; k++) {
        const t0 = performance.now();
        for (let i = 0; i < 100; i++) await fns[k]();
        out[k].push((performance.now() - t0) / 100);
      }
    }
    return out.map(median);
  }
  async function burst(fns, n = 2000) {
    const out = fns.map(() => []);
    for (let r = 0; r < 7; r++) {
      for (let k = 0; k < fns.length; k++) {
        const t0 = performance.now();
        await Promise.all(Array.from({ length: n }, fns[k]));
        out[k].push(performance.now() - t0);
      }
    }
    return out.map(median);
  }
  const rawCall = () => raw.postMessage('[]');
  const vornCall = () => v.windowIsMaximised();
  const storeCall = () => v.dataRead('bench:key');
  await v.dataWrite('bench:key', { n: 1 }, 1);
  const [seqRawMs, seqVornMs, seqStoreMs] = await perCall([rawCall, vornCall, storeCall]);
  const [burstRawMs, burstVornMs, burstStoreMs] = await burst([rawCall, vornCall, storeCall]);
  return JSON.stringify({ seqRawMs, seqVornMs, seqStoreMs, burstRawMs, burstVornMs, burstStoreMs });
`;

function descendants(pid) {
  const all = x('ps', ['-eo', 'pid=,ppid=']).split('\n').map((l) => l.trim().split(/\s+/).map(Number));
  const out = [pid];
  for (let i = 0; i < out.length; i++) {
    for (const [p, pp] of all) if (pp === out[i]) out.push(p);
  }
  return out;
}

function rssKb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+) kB/);
    return m ? Number(m[1]) : 0;
  } catch { return 0; }
}

async function startup() {
  const t0 = performance.now();
  const till = startTill({ dataDir: tempDir(), env: { VORN_LOG: '' } });
  let shownMs = null;
  for (let i = 0; i < 1500 && shownMs === null; i++) {
    const ids = x('xdotool', ['search', '--onlyvisible', '--pid', String(till.child.pid)]);
    if (ids) shownMs = performance.now() - t0;
    else await sleep(10);
  }
  await sleep(5000); // idle
  const pids = descendants(till.child.pid);
  const kb = pids.reduce((s, p) => s + rssKb(p), 0);
  await till.stop();
  return { shownMs, processes: pids.length, rssMb: kb / 1024 };
}

const wm = await startWindowManager();
try {
  // Logging off: the figures are of the bridge, not of writing log lines.
  const till = startTill({ dataDir: tempDir(), script: BRIDGE_SCRIPT, env: { VORN_LOG: '' } });
  const b = await till.result(180000);
  await till.stop();
  const runs = [];
  for (let i = 0; i < 3; i++) runs.push(await startup());
  runs.sort((p, q) => p.shownMs - q.shownMs);
  const mid = runs[1];
  const f = (n, d = 3) => n.toFixed(d);
  console.log(`bridge sequential round trip (median of 21 x 100 calls):`);
  console.log(`  raw WebKit message   ${f(b.seqRawMs)} ms`);
  console.log(`  window.vorn parallel ${f(b.seqVornMs)} ms  (windowIsMaximised)`);
  console.log(`  window.vorn store    ${f(b.seqStoreMs)} ms  (dataRead)`);
  console.log(`2000 concurrent calls (median of 7):`);
  console.log(`  raw WebKit message   ${f(b.burstRawMs, 0)} ms  ${f(2000000 / b.burstRawMs, 0)} calls/s`);
  console.log(`  window.vorn parallel ${f(b.burstVornMs, 0)} ms  ${f(2000000 / b.burstVornMs, 0)} calls/s`);
  console.log(`  window.vorn store    ${f(b.burstStoreMs, 0)} ms  ${f(2000000 / b.burstStoreMs, 0)} calls/s (serial queue)`);
  console.log(`  throughput ratio window.vorn / raw: ${f(b.burstRawMs / b.burstVornMs, 2)} (target >= 0.80)`);
  console.log(`start-up, exec to window shown on "windowReady" (median of 3): ${f(mid.shownMs, 0)} ms`);
  console.log(`resident memory, idle, ${mid.processes} till processes: ${f(mid.rssMb, 0)} MB`);
} finally {
  wm.kill();
  removeTemps();
}

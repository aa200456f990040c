// A private CUPS scheduler for browser tests: its own folders and socket,
// file devices allowed, started and stopped by the test, so nothing of the
// machine's printing is touched. The same set-up as the C++ print tests.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const CUPSD = '/usr/sbin/cupsd';

function answers(socket) {
  return new Promise((resolve) => {
    const s = connect(socket);
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

export function cupsAvailable() {
  return existsSync(CUPSD);
}

export async function startPrivateCups() {
  const dir = mkdtempSync(join(tmpdir(), 'kv-cups-'));
  // The scheduler runs filters and backends as another user, which must reach the spool and the output.
  chmodSync(dir, 0o755);
  for (const d of ['spool', 'tmp', 'cache', 'state', 'log', 'ppd', 'out']) {
    mkdirSync(join(dir, d));
    chmodSync(join(dir, d), 0o777);
  }
  const socket = join(dir, 'cups.sock');
  writeFileSync(join(dir, 'cupsd.conf'), `Listen ${socket}\nLogLevel warn\nWebInterface No\nBrowsing No\n` +
    '<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n');
  writeFileSync(join(dir, 'cups-files.conf'), `ServerRoot ${dir}\nRequestRoot ${dir}/spool\nTempDir ${dir}/tmp\n` +
    `CacheDir ${dir}/cache\nStateDir ${dir}/state\nErrorLog ${dir}/log/error_log\nAccessLog ${dir}/log/access_log\n` +
    `PageLog ${dir}/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n`);
  const log = openSync(join(dir, 'log', 'cupsd.out'), 'a');
  const child = spawn(CUPSD, ['-f', '-c', join(dir, 'cupsd.conf'), '-s', join(dir, 'cups-files.conf')], { stdio: ['ignore', log, log] });
  const env = { ...process.env, CUPS_SERVER: socket };
  const deadline = Date.now() + 10000;
  while (!(await answers(socket))) {
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill('SIGTERM');
      throw new Error('private cupsd did not start');
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  const run = (args) => spawnSync(args[0], args.slice(1), { env, encoding: 'utf8' });
  return {
    dir,
    env,
    out: (queue) => join(dir, 'out', queue + '.pdf'),
    addRollQueue(queue, ppd) {
      const r = run(['lpadmin', '-p', queue, '-E', '-v', 'file://' + join(dir, 'out', queue + '.pdf'), '-P', ppd]);
      if (r.status !== 0) throw new Error('lpadmin: ' + r.stderr);
    },
    /** Waits until no job is left to finish. */
    async waitForJobs() {
      const until = Date.now() + 30000;
      for (;;) {
        const r = run(['lpstat', '-W', 'not-completed', '-o']);
        if (r.status === 0 && r.stdout.trim() === '') return;
        if (Date.now() > until) throw new Error('jobs did not finish: ' + r.stdout);
        await new Promise((res) => setTimeout(res, 50));
      }
    },
    stop() {
      return new Promise((resolve) => {
        const done = () => { rmSync(dir, { recursive: true, force: true }); resolve(); };
        if (child.exitCode !== null) return done();
        child.once('exit', done);
        child.kill('SIGTERM');
      });
    },
  };
}

/*
 * A page-side bridge over the real store without a window: the till's own
 * bridge script is loaded in Node with a stand-in for the shell's page entry
 * points, and each call is forwarded to `kestrova-call` in line mode, which
 * answers every "CHANNEL<TAB>BODY" line with one JSON line, in order.
 *
 * Used by the adapter conformance suite and by benchmarks of page modules
 * against the real store.
 */
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO_ROOT = resolve(HERE, '../../..');

/** The built client, or null: KESTROVA_CALL names another one. */
export function findKestrovaCall(): string | null {
  const candidates = [process.env.KESTROVA_CALL, join(REPO_ROOT, 'build/tools/kestrova-call')];
  for (const c of candidates) if (c && existsSync(c)) return c;
  return null;
}

export const BRIDGE_SCRIPT = join(REPO_ROOT, 'shell/bridge.js');

/** One `kestrova-call` process in line mode over one data folder. */
export class StoreProcess {
  private child: ChildProcessWithoutNullStreams;
  private waiting: Array<{ resolve: (line: string) => void; reject: (e: Error) => void }> = [];
  private exited: Promise<number | null>;
  private stderr = '';
  private gone: string | null = null;

  constructor(binary: string, dataDir: string, opts: { outbox?: boolean } = {}) {
    const args = ['--data-dir', dataDir, ...(opts.outbox ? ['--outbox'] : [])];
    const env = { ...process.env };
    delete env.VORN_LOG; // log lines would interleave with the answers
    this.child = spawn(binary, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.on('data', (d) => { this.stderr += String(d); });
    // A call sent to a client just killed: the exit below answers it.
    this.child.stdin.on('error', () => {});
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const w = this.waiting.shift();
      if (w) w.resolve(line);
    });
    this.exited = new Promise((res) => {
      this.child.on('exit', (code) => {
        this.gone = `kestrova-call exited (${code}): ${this.stderr}`;
        for (const w of this.waiting.splice(0)) w.reject(new Error(`kestrova-call exited (${code}): ${this.stderr}`));
        res(code);
      });
    });
  }

  /** The client's process id (benchmarks read its memory). */
  get pid(): number {
    return this.child.pid ?? 0;
  }

  /** Sends one call; resolves with the answer line (JSON text). */
  invoke(channel: string, body: string): Promise<string> {
    // A call after the client died (killed by a test) would wait forever.
    if (this.gone !== null) return Promise.reject(new Error(this.gone));
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.child.stdin.write(`${channel}\t${body}\n`);
    });
  }

  /** Kills the client at once (SIGKILL: a till that loses power); resolves once it is gone. */
  async kill(): Promise<void> {
    this.child.kill('SIGKILL');
    await this.exited;
  }

  /** Ends the input; the client closes the store and exits. */
  async close(): Promise<number | null> {
    this.child.stdin.end();
    return this.exited;
  }
}

export type VornObject = Record<string, (...args: any[]) => any>;

/**
 * Runs the bridge script against a stand-in window whose shell entry point
 * is `invoke`; returns the `window.vorn` it builds.
 */
export function loadBridge(invoke: (channel: string, body: string) => Promise<string> | string): VornObject {
  const source = readFileSync(BRIDGE_SCRIPT, 'utf8');
  const win: Record<string, any> = {
    __vornShell: { invoke, on: () => () => {}, openURL: () => {} },
  };
  const doc = { addEventListener: () => {}, createElement: () => ({}) };
  new Function('window', 'document', source)(win, doc);
  if (!win.vorn) throw new Error('bridge script built no window.vorn');
  return win.vorn as VornObject;
}

export interface StoreBridge {
  vorn: VornObject;
  dataDir: string;
  store: StoreProcess;
  close(): Promise<void>;
}

/** A fresh data folder, a client over it and the bridge in front of it. */
export function openStoreBridge(binary: string, opts: { outbox?: boolean; dataDir?: string } = {}): StoreBridge {
  const dataDir = opts.dataDir ?? mkdtempSync(join(tmpdir(), 'kv-page-'));
  const store = new StoreProcess(binary, dataDir, opts);
  const vorn = loadBridge((channel, body) => store.invoke(channel, body));
  return {
    vorn,
    dataDir,
    store,
    async close() {
      await store.close();
      if (!opts.dataDir) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

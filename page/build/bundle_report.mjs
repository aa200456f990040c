// The page's bundle, per module: builds the till's page (bridge adapter) into
// a temporary folder and prints, for each part of the code (a business
// module, the frame, kit, data, print, each npm package), how much of it the
// first script carries and how much waits in screens fetched later, then the
// first screen's JavaScript (the entry and what it imports statically)
// compressed. Not a test: it prints figures.
//   cd page && node build/bundle_report.mjs
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { build } from 'vite';

const root = resolve(fileURLToPath(new URL('.', import.meta.url)), '..');
const out = mkdtempSync(join(tmpdir(), 'kv-bundle-'));
process.env.VITE_ADAPTER = 'bridge';

function partOf(id) {
  const path = relative(root, id.split('?')[0]);
  if (path.startsWith('..') || id.startsWith('\0')) return 'bundler runtime';
  const pkg = path.match(/node_modules\/((?:@[^/]+\/)?[^/]+)/);
  if (pkg) return pkg[1];
  const rec = path.match(/^records\/([^/]+)\//);
  if (rec) return `records/${rec[1]}`;
  const top = path.match(/^([^/]+)\//);
  return top ? top[1] : path;
}

let chunks = [];
try {
  const result = await build({
    root,
    logLevel: 'error',
    build: { outDir: out, emptyOutDir: true, write: true },
  });
  const output = (Array.isArray(result) ? result[0] : result).output;
  chunks = output.filter((o) => o.type === 'chunk');
} finally {
  rmSync(out, { recursive: true, force: true });
}

const byName = new Map(chunks.map((c) => [c.fileName, c]));
const entry = chunks.find((c) => c.isEntry);
const first = new Set();
const visit = (c) => {
  if (!c || first.has(c.fileName)) return;
  first.add(c.fileName);
  for (const i of c.imports) visit(byName.get(i));
};
visit(entry);

const parts = new Map();
for (const c of chunks) {
  const where = first.has(c.fileName) ? 'first' : 'later';
  for (const [id, m] of Object.entries(c.modules)) {
    const p = partOf(id);
    const row = parts.get(p) ?? { first: 0, later: 0 };
    row[where] += m.renderedLength;
    parts.set(p, row);
  }
}
const kb = (n) => (n / 1024).toFixed(1).padStart(8);
console.log(`${'part'.padEnd(28)}${'first kB'.padStart(8)}${'later kB'.padStart(10)}`);
for (const [p, r] of [...parts].sort((a, b) => b[1].first + b[1].later - a[1].first - a[1].later)) {
  console.log(`${p.padEnd(28)}${kb(r.first)}  ${kb(r.later)}`);
}
const firstCode = [...first].map((f) => byName.get(f).code).join('\n');
const laterCode = chunks.filter((c) => !first.has(c.fileName)).map((c) => c.code).join('\n');
console.log(`first screen's JavaScript: ${first.size} file(s), ${kb(Buffer.byteLength(firstCode))} kB, ` +
  `${kb(gzipSync(firstCode, { level: 9 }).length).trim()} kB compressed (target < 300 kB)`);
console.log(`screens fetched later: ${chunks.length - first.size} file(s), ${kb(Buffer.byteLength(laterCode)).trim()} kB, ` +
  `${kb(gzipSync(laterCode, { level: 9 }).length).trim()} kB compressed`);

// Runs every *.browser.mjs test under page/ (see harness.mjs). Exit 0 only
// when all pass. Extra arguments pick files by substring.
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { PAGE_DIR, runAll } from './harness.mjs';

function find(dir, out) {
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name === 'dist' || name.startsWith('.')) continue;
    const p = join(dir, name);
    if (statSync(p).isDirectory()) find(p, out);
    else if (name.endsWith('.browser.mjs')) out.push(p);
  }
  return out;
}

const picks = process.argv.slice(2);
const files = find(PAGE_DIR, []).sort().filter((f) => picks.length === 0 || picks.some((p) => f.includes(p)));
const { failed } = await runAll(files);
process.exit(failed === 0 ? 0 : 1);

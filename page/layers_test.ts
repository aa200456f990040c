/*
 * The page's import rule, checked over the source: layers import downward
 * only, a module reaches another module only through its index.ts, only
 * main.tsx reaches the frame, and nothing imports in a circle (a circle makes
 * the order files run in depend on which one is imported first). And only
 * the data layer's bridge reaches the shell's object itself: everything else
 * calls the shell through `shellChannel`, so a missing shell, a failure and
 * "not here" come back in one shape.
 *
 *   frame/      anything below            (only main.tsx imports it)
 *   records/m/  data, kit, its own folder, other modules' index.ts
 *   kit/        data, kit
 *   data/       data
 */
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PASS_THROUGH } from './data/adapter';

const PAGE = __dirname;

function sources(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name === 'dist' || name === 'tests' || name.startsWith('.')) continue;
    const p = join(dir, name);
    if (statSync(p).isDirectory()) sources(p, out);
    else if (/\.(tsx?|css)$/.test(name) && !/_test\.tsx?$|testkit|test_util/.test(name)) out.push(relative(PAGE, p));
  }
  return out;
}

interface Edge { from: string; to: string; typeOnly: boolean }

const IMPORT = /^\s*(?:import|export)\s+(type\s+)?(?:([^;'"]*?)\s+from\s+)?['"](\.{1,2}\/[^'"]+)['"]/gm;

function edgesOf(files: readonly string[]): Edge[] {
  const known = new Set(files);
  const resolve = (from: string, spec: string): string | null => {
    const base = normalize(join(dirname(from), spec));
    for (const c of [base, base + '.ts', base + '.tsx', join(base, 'index.ts')]) if (known.has(c)) return c;
    return null; // a picture
  };
  const out: Edge[] = [];
  for (const f of files) {
    if (f.endsWith('.css')) continue;
    for (const m of readFileSync(join(PAGE, f), 'utf8').matchAll(IMPORT)) {
      const to = resolve(f, m[3]!);
      if (!to) continue;
      const typeOnly = Boolean(m[1]) || /^\{\s*type\s[^,]*\}$/.test((m[2] ?? '').trim());
      out.push({ from: f, to, typeOnly });
    }
  }
  return out;
}

const layer = (p: string) => (p.includes('/') ? p.split('/')[0]! : p);
const moduleOf = (p: string) => p.split('/')[1]!;

/** Why an import breaks the rule, or null. */
function against(e: Edge): string | null {
  const from = layer(e.from);
  const to = layer(e.to);
  if (to === 'frame' && from !== 'frame' && e.from !== 'main.tsx') return 'only main.tsx imports the frame';
  if (from === 'data' && to !== 'data') return 'data imports nothing above it';
  if (from === 'kit' && to !== 'kit' && to !== 'data') return 'kit imports only data';
  if (from === 'records' && to === 'records' && moduleOf(e.from) !== moduleOf(e.to)) {
    if (e.to !== `records/${moduleOf(e.to)}/index.ts`) return "another module only through its index.ts";
  }
  return null;
}

function cycles(edges: readonly Edge[]): string[][] {
  const next = new Map<string, string[]>();
  for (const e of edges) if (!e.typeOnly) next.set(e.from, [...(next.get(e.from) ?? []), e.to]);
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const on = new Set<string>();
  const out: string[][] = [];
  let i = 0;
  const visit = (v: string) => {
    index.set(v, i);
    low.set(v, i);
    i += 1;
    stack.push(v);
    on.add(v);
    for (const w of next.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (on.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) === index.get(v)) {
      const comp: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        on.delete(w);
        comp.push(w);
      } while (w !== v);
      if (comp.length > 1) out.push(comp.sort());
    }
  };
  for (const v of next.keys()) if (!index.has(v)) visit(v);
  return out;
}

/** The accessor and store call of the bridge, which the data layer's own store and key-value code may use. */
const BRIDGE_INSIDE = /\b(pageVorn|callShell)\b/;
const SHELL_OBJECT = /\bwindow\s*\??\.\s*vorn\b|globalThis[^;\n]*\bvorn\b/;
const CHANNEL_ON_ADAPTER = new RegExp(`\\b(?:io|activeAdapter\\(\\))\\s*(?:as [^)]*\\))?\\s*\\??\\.\\s*(?:${PASS_THROUGH.join('|')})\\b`);

/** Why a source file reaches the shell other than through `shellChannel`, or null. */
function shellUse(file: string, text: string): string | null {
  if (file === 'data/bridge.ts') return null;
  const code = text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, '');
  if (SHELL_OBJECT.test(code)) return "touches the shell's object: use shellChannel";
  if (layer(file) !== 'data' && BRIDGE_INSIDE.test(code)) return "uses the bridge's inside: use shellChannel";
  if (CHANNEL_ON_ADAPTER.test(code)) return "calls a shell channel on the store adapter: use shellChannel";
  return null;
}

describe('the way to the shell', () => {
  it('is shellChannel everywhere but the bridge', () => {
    const bad = sources(PAGE).filter((f) => !f.endsWith('.css')).map((f) => [f, shellUse(f, readFileSync(join(PAGE, f), 'utf8'))] as const).filter(([, why]) => why).map(([f, why]) => `${f}: ${why}`);
    expect(bad).toEqual([]);
  });

  it('judges the cases it is meant to', () => {
    const cases: Array<[file: string, text: string, bad: boolean]> = [
      ['records/printing/live.ts', "const r = await shellChannel('printHtml', html);", false],
      ['records/printing/live.ts', 'const v = window.vorn; v.printHtml(html);', true],
      ['records/vendorlink/link.ts', "const off = (globalThis as any).vorn?.controlOn(fn);", true],
      ['records/vendorlink/link.ts', "import { pageVorn } from '../../data/bridge';", true],
      ['frame/shell.ts', 'return pageVorn() !== undefined;', true],
      ['data/persist.ts', 'const vorn = deps.vorn ?? pageVorn;', false],
      ['records/shifts/index.ts', 'openDrawer: async () => io.openDrawer(),', true],
      ['frame/demo_data.ts', 'const res = await io.backup();', true],
      ['records/customers/service.ts', 'const fn = (io as { openExternal?: F }).openExternal;', true],
      ['records/staff/signin.ts', "async (c) => activeAdapter().controlPinSetup!(c)", true],
      ['records/sales/service.ts', "await io.list('units');", false],
      ['records/sales/service.ts', '// window.vorn is reached only by the bridge', false],
      ['data/bridge.ts', 'const g = globalThis as { window?: { vorn?: Vorn } }; return g.window?.vorn;', false],
    ];
    for (const [file, text, bad] of cases) expect(shellUse(file, text) !== null, `${file}: ${text}`).toBe(bad);
  });
});

/**
 * What is wrong with the theme tokens a style sheet uses, given every token
 * the page defines: a fallback on a defined token hides the theme (a light
 * colour stays in the dark theme), and an undefined one draws nothing or
 * its fallback in every theme.
 */
function tokenFaults(file: string, css: string, defined: ReadonlySet<string>): string[] {
  const out: string[] = [];
  for (const m of css.replace(/\/\*[\s\S]*?\*\//g, '').matchAll(/var\(\s*(--[\w-]+)\s*(,)?/g)) {
    const [, name, fallback] = m;
    if (!defined.has(name!)) out.push(`${file}: ${name} is no token`);
    else if (fallback) out.push(`${file}: ${name} has a fallback`);
  }
  return out;
}

function definedTokens(files: readonly string[]): Set<string> {
  const out = new Set<string>();
  for (const f of files) {
    const text = readFileSync(join(PAGE, f), 'utf8');
    if (f.endsWith('.css')) for (const m of text.matchAll(/(--[\w-]+)\s*:/g)) out.add(m[1]!);
    // Tokens the page writes on the root at run time (density, scale, the banner's height).
    else for (const m of text.matchAll(/['"](--[\w-]+)['"]/g)) out.add(m[1]!);
  }
  return out;
}

describe('the theme tokens', () => {
  it('are used by their names alone, and only those that exist', () => {
    const files = sources(PAGE);
    const defined = definedTokens(files);
    expect(defined.has('--success') && defined.has('--row-h')).toBe(true);
    expect(files.filter((f) => f.endsWith('.css')).flatMap((f) => tokenFaults(f, readFileSync(join(PAGE, f), 'utf8'), defined))).toEqual([]);
  });

  it('judges the cases it is meant to', () => {
    const defined = new Set(['--line', '--success', '--warning']);
    const cases: Array<[css: string, faults: number]> = [
      ['.a { color: var(--success); }', 0],
      ['.a { color: var(--ok, #0e8a5f); }', 1],
      ['.a { border: 1px solid var(--line, #d5d9e3); }', 1],
      ['.a { color: var( --warning ,var(--line)); }', 1],
      ['.a { color: var(--ok); }', 1],
      ['/* var(--ok, red) in a comment */ .a { color: var(--line); }', 0],
    ];
    for (const [css, faults] of cases) expect(tokenFaults('x.css', css, defined), css).toHaveLength(faults);
  });
});

describe('the shop settings record', () => {
  it('is named by its key in page/data/settings.ts alone; everything else reads and writes it there', () => {
    const named = sources(PAGE).filter((f) => !f.endsWith('.css')).filter((f) => /['"`]vorn-settings['"`]/.test(readFileSync(join(PAGE, f), 'utf8')));
    expect(named).toEqual(['data/settings.ts']);
  });
});

describe('the import rule', () => {
  const files = sources(PAGE);
  const edges = edgesOf(files);

  it('reads the page, its style sheets too (a rule over no imports would pass anything)', () => {
    expect(files).toContain('main.tsx');
    expect(edges.some((e) => e.from === 'main.tsx' && e.to === 'frame/app.tsx')).toBe(true);
    expect(edges.some((e) => e.from === 'kit/controls.tsx' && e.to === 'kit/kit.css')).toBe(true);
  });

  it('every import runs downward, and modules meet only at their index', () => {
    const bad = edges.map((e) => [e, against(e)] as const).filter(([, why]) => why).map(([e, why]) => `${e.from} -> ${e.to}: ${why}`);
    expect(bad).toEqual([]);
  });

  it('judges the cases it is meant to', () => {
    const cases: Array<[from: string, to: string, bad: boolean]> = [
      ['records/sales/screens/sale.tsx', 'records/catalogue/index.ts', false],
      ['records/sales/screens/sale.tsx', 'records/catalogue/rules.ts', true],
      ['records/sales/rules.ts', 'records/sales/types.ts', false],
      ['records/sales/module.ts', 'frame/registry.ts', true],
      ['records/sales/service.ts', 'data/service.ts', false],
      ['records/sales/screens/sale.tsx', 'kit/dialog.tsx', false],
      ['kit/dialog.tsx', 'records/staff/index.ts', true],
      ['kit/text.ts', 'data/storage.ts', false],
      ['data/seed.ts', 'kit/text.ts', true],
      ['data/boot.ts', 'records/staff/index.ts', true],
      ['main.tsx', 'frame/app.tsx', false],
      ['frame/registry.ts', 'records/staff/module.ts', false],
      ['records/journal/screens/journal.tsx', 'records/staff/screens/staff.css', true],
      ['records/journal/screens/journal.tsx', 'records/journal/screens/journal.css', false],
      ['records/journal/screens/journal.tsx', 'kit/kit.css', false],
    ];
    for (const [from, to, bad] of cases) expect(against({ from, to, typeOnly: false }) !== null, `${from} -> ${to}`).toBe(bad);
  });

  it('has no import cycles', () => {
    expect(cycles(edges)).toEqual([]);
    expect(cycles([
      { from: 'data/a.ts', to: 'data/b.ts', typeOnly: false },
      { from: 'data/b.ts', to: 'data/a.ts', typeOnly: false },
    ])).toEqual([['data/a.ts', 'data/b.ts']]);
  });
});

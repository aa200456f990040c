/*
 * The build step that keeps business screens out of the page's first
 * script. A module entry (records/<module>/module.ts) imports its screens
 * statically, which is what the typecheck and the unit tests want; in the
 * build, an import from './screens/...' whose names are used only as values
 * of the entry's `screens` table becomes a lazyScreen (frame/lazy_screen.tsx)
 * over a dynamic import of the same file. Anything else the entry does with
 * a name (a frame slot such as sign-in, a dialog it mounts, a function)
 * keeps its import as written, so the first screen never waits for a fetch.
 */
import type { Plugin } from 'vite';

const ENTRY_FILE = /\/records\/[^/]+\/module\.tsx?$/;
const SCREEN_IMPORT = /^import\s*\{([^}]*)\}\s*from\s*(['"])(\.\/screens\/[^'"]+)\2;?[ \t]*$/gm;

/** The values of every `screens: { ... }` table in the source, with the text each table spans. */
function screenTables(code: string): { names: string[]; text: string }[] {
  const out: { names: string[]; text: string }[] = [];
  const start = /\bscreens\s*:\s*\{/g;
  for (let m = start.exec(code); m; m = start.exec(code)) {
    let depth = 1;
    let i = m.index + m[0].length;
    for (; i < code.length && depth > 0; i++) {
      if (code[i] === '{') depth++;
      else if (code[i] === '}') depth--;
    }
    const body = code.slice(m.index + m[0].length, i - 1);
    const names: string[] = [];
    for (const part of body.split(',')) {
      const entry = part.trim();
      if (!entry) continue;
      const value = entry.includes(':') ? entry.slice(entry.lastIndexOf(':') + 1).trim() : entry;
      if (/^[A-Za-z_$][\w$]*$/.test(value)) names.push(value);
    }
    out.push({ names, text: code.slice(m.index, i) });
  }
  return out;
}

function countWord(text: string, word: string): number {
  return (text.match(new RegExp(`(?<![\\w$])${word.replace(/\$/g, '\\$')}(?![\\w$])`, 'g')) ?? []).length;
}

/**
 * The entry's source with its screens-only imports made lazy, or null when
 * nothing changes. `helper` is the module that exports lazyScreen.
 */
export function lazyScreenImports(code: string, helper: string): string | null {
  const tables = screenTables(code);
  if (tables.length === 0) return null;
  let n = 0;
  const rewritten = code.replace(SCREEN_IMPORT, (whole: string, list: string, _q: string, from: string) => {
    const locals: [imported: string, local: string][] = [];
    for (const raw of list.split(',')) {
      const spec = raw.trim();
      if (!spec) continue;
      if (spec.startsWith('type ')) return whole;
      const [imported, local = imported] = spec.split(/\s+as\s+/).map((s) => s.trim());
      locals.push([imported!, local!]);
    }
    const rest = code.replace(whole, '');
    const onlyScreens = locals.length > 0 && locals.every(([, local]) => {
      const inTables = tables.reduce((sum, t) => sum + countWord(t.text, local), 0);
      return inTables > 0 && countWord(rest, local) === inTables;
    });
    if (!onlyScreens) return whole;
    const load = `__screens${n++}`;
    return [
      `const ${load} = () => import(${JSON.stringify(from)});`,
      ...locals.map(([imported, local]) => `const ${local} = __lazyScreen(${load}, ${JSON.stringify(imported)});`),
    ].join('\n');
  });
  if (n === 0) return null;
  return `import { lazyScreen as __lazyScreen } from ${JSON.stringify(helper)};\n${rewritten}`;
}

/** The Vite plugin: applies lazyScreenImports to every module entry in a build. */
export function lazyScreens(helper: string): Plugin {
  return {
    name: 'kestrova-lazy-screens',
    apply: 'build',
    enforce: 'pre',
    transform(code, id) {
      if (!ENTRY_FILE.test(id.split('?')[0]!)) return null;
      const out = lazyScreenImports(code, helper);
      return out === null ? null : { code: out, map: null };
    },
  };
}

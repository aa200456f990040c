import { describe, expect, it } from 'vitest';
import { lazyScreenImports } from './lazy_screens';

const HELPER = '/page/frame/lazy_screen.tsx';

// What the build makes of a module entry: which screen imports turn lazy and
// which stay as written, because the entry uses the name for more than its
// screens table.
describe('lazyScreenImports', () => {
  const cases: { name: string; code: string; lazy: string[]; kept: string[] }[] = [
    {
      name: 'screens only, several tables, a quoted route and a name used twice',
      code: `import { SaleScreen } from './screens/sale';
import { InvoicesScreen, ReturnsScreen } from "./screens/invoices";
import { SALE_TEXTS } from './texts';
export const a = { id: 'sales', screens: { sale: SaleScreen, 'sales/all': SaleScreen, invoices: InvoicesScreen }, texts: SALE_TEXTS };
export const b = { id: 'returns', screens: {
  returns: ReturnsScreen,
} };`,
      lazy: ['SaleScreen', 'InvoicesScreen', 'ReturnsScreen'],
      kept: [],
    },
    {
      name: 'a name the frame draws (sign-in) keeps its import, and so does its neighbour',
      code: `import { LockScreen, SignInScreen } from './screens/signin';
import { UsersScreen } from './screens/users';
export const staff = { screens: { users: UsersScreen, lock: LockScreen }, frame: { signIn: SignInScreen } };`,
      lazy: ['UsersScreen'],
      kept: [`import { LockScreen, SignInScreen } from './screens/signin';`],
    },
    {
      name: 'functions, dialogs and type imports from a screens folder stay',
      code: `import { mountPrintHost } from './screens/host';
import { LabelDialog } from './screens/labels';
import { type ScreenProps } from './screens/props';
export const printing = { screens: {}, install() { mountPrintHost(); }, dialogs: { label: LabelDialog } };`,
      lazy: [],
      kept: [`import { mountPrintHost } from './screens/host';`, `import { LabelDialog } from './screens/labels';`,
        `import { type ScreenProps } from './screens/props';`],
    },
    {
      name: 'an alias keeps the exported name for the fetch and the local one for the table',
      code: `import { Screen as PartsScreen } from './screens/parts';
export const bench = { screens: { 'repairs/parts': PartsScreen } };`,
      lazy: ['PartsScreen'],
      kept: [],
    },
  ];

  for (const c of cases) {
    it(c.name, () => {
      const out = lazyScreenImports(c.code, HELPER);
      if (c.lazy.length === 0) {
        expect(out).toBeNull();
        return;
      }
      expect(out).not.toBeNull();
      const code = out!;
      expect(code.startsWith(`import { lazyScreen as __lazyScreen } from "${HELPER}";\n`)).toBe(true);
      for (const name of c.lazy) {
        expect(code).toMatch(new RegExp(`const ${name} = __lazyScreen\\(__screens\\d+, "\\w+"\\);`));
        expect(code).not.toMatch(new RegExp(`import \\{[^}]*\\b${name}\\b[^}]*\\} from`));
      }
      for (const line of c.kept) expect(code).toContain(line);
    });
  }

  it('fetches the file the import named, once per import, under the exported name', () => {
    const out = lazyScreenImports(`import { A, B as C } from './screens/ab';
export const m = { screens: { a: A, c: C } };`, HELPER)!;
    expect(out).toContain(`const __screens0 = () => import("./screens/ab");`);
    expect(out).toContain(`const A = __lazyScreen(__screens0, "A");`);
    expect(out).toContain(`const C = __lazyScreen(__screens0, "B");`);
    expect(out.match(/import\("/g)).toHaveLength(1);
  });

  it('leaves a file without a screens table alone', () => {
    expect(lazyScreenImports(`import { A } from './screens/a';\nexport const x = A;`, HELPER)).toBeNull();
  });
});

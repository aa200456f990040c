import { describe, expect, it } from 'vitest';
import { amountOf, amountText, createAction, dayAfter, dayOf, type ActionState } from './form';

describe('amount field reading', () => {
  it.each<[string, number | null]>([
    ['', null],
    ['۱۰', 10],
    ['١٬٠٠٠', 1000],
    ['250,000', 250000],
    ['0', 0],
    ['12.5', null],
    ['-5', null],
    ['5x', null],
  ])('%j stands for %j', (text, want) => {
    expect(amountOf(text)).toBe(want);
  });

  it('shows what it read grouped, and reads back the same', () => {
    for (const n of [0, 7, 1000, 1_250_000]) expect(amountOf(amountText(n))).toBe(n);
    expect(amountText(null)).toBe('');
  });
});

describe('one action at a time', () => {
  function fixture() {
    const seen: ActionState[] = [];
    const action = createAction((s) => seen.push(s));
    return { seen, action };
  }

  it('ignores a second press while the first runs, then takes the next', async () => {
    const { seen, action } = fixture();
    let release!: () => void;
    let ran = 0;
    const slow = () => new Promise<void>((r) => { ran += 1; release = r; });
    const first = action.run(slow);
    expect(await action.run(slow)).toBe(false);
    expect(ran).toBe(1);
    expect(seen.at(-1)).toEqual({ busy: true, error: null });
    release();
    expect(await first).toBe(true);
    expect(seen.at(-1)).toEqual({ busy: false, error: null });
    expect(await action.run(() => { ran += 1; })).toBe(true);
    expect(ran).toBe(2);
  });

  it('keeps a failure to show until the next run starts', async () => {
    const { seen, action } = fixture();
    const boom = new Error('BAD_AMOUNT');
    expect(await action.run(() => { throw boom; })).toBe(false);
    expect(seen.at(-1)).toEqual({ busy: false, error: boom });
    const again = action.run(() => undefined);
    expect(seen.at(-1)).toEqual({ busy: true, error: null });
    await again;
    // A rejection without a reason still shows as a failure.
    expect(await action.run(() => Promise.reject(undefined))).toBe(false);
    expect(seen.at(-1)!.error).toBeInstanceOf(Error);
  });
});

describe('a typed day', () => {
  it.each([
    ['as the page writes it', '2026-12-15', '2026-12-15'],
    ['Sorani digits and slashes', '۲۰۲۶/۱۲/۵', '2026-12-05'],
    ['Arabic-Indic digits and dots', '٢٠٢٦.١.٣١', '2026-01-31'],
    ['a day the month has not', '2026-02-30', null],
    ['the browser\'s month-first form is not guessed', '12/15/2026', null],
    ['half typed', '2026-1', null],
    ['nothing', '', null],
  ])('%s: %s', (_l, typed, want) => {
    expect(dayOf(typed)).toBe(want);
  });

  it('steps over months and years', () => {
    expect([dayAfter('2026-12-31', 1), dayAfter('2026-03-01', -1), dayAfter('2028-02-28', 1)]).toEqual(['2027-01-01', '2026-02-28', '2028-02-29']);
  });
});

import { describe, expect, it } from 'vitest';
import { LABEL_STOCKS, expandLabels, labelOf, parseCopies, planLabels, sheetCount, slotOf } from './labels';

describe('labels', () => {
  it('reads copies as typed and stops at 600 labels', () => {
    const cases: [unknown, number][] = [['3x', 3], ['0', 1], ['', 1], ['150', 99], [null, 1], [7, 7]];
    for (const [input, n] of cases) expect(parseCopies(input), String(input)).toBe(n);
    const rows = Array.from({ length: 30 }, (_, i) => ({ modelName: 'A55', imei: '35693803564380' + (i % 10) }));
    const ex = expandLabels(rows, '25');
    expect([ex.labels.length, ex.wanted, ex.dropped, ex.copies]).toEqual([600, 750, 150, 25]);
  });

  it('places labels on sheets column by column, row by row', () => {
    const md = LABEL_STOCKS.md;
    expect(sheetCount(22, md)).toBe(2);
    expect(slotOf(21, md)).toMatchObject({ sheet: 1, col: 0, row: 0, xMm: 7.2, yMm: 15.1 });
    expect(slotOf(4, md)).toMatchObject({ sheet: 0, col: 1, row: 1, xMm: 7.2 + 66, yMm: 15.1 + 38.1 });
  });

  it('builds unit and item labels and counts codes that will not scan', () => {
    expect(labelOf({ modelName: 'iPhone 14', storage: '128GB', colour: '', grade: 'A', price: 9, imei: '1' }))
      .toEqual({ title: 'iPhone 14 128GB', sub: 'A', price: 9, code: '1' });
    expect(labelOf({ name: 'Cable', quality: 'Original', price: 5, sku: 'C-1' }))
      .toEqual({ title: 'Cable', sub: 'Original', price: 5, code: 'C-1' });
    const plan = planLabels([{ modelName: 'A55', imei: '356938035643809' }, { name: 'Case' }], {
      stock: 'sm', copies: 1, showPrice: true, unit: 'د.ع' });
    expect([plan.noCode, plan.wontScan, plan.sheets.length]).toEqual([1, 1, 1]);
    // The IMEI does not fit small stock, so that label has no bars.
    expect(plan.sheets[0]!.ops.some((o) => o.k === 'rect')).toBe(false);
    const md = planLabels([{ modelName: 'A55', imei: '356938035643809' }], { copies: 1, showPrice: true, unit: 'د.ع' });
    expect(md.sheets[0]!.ops.filter((o) => o.k === 'rect').length).toBeGreaterThan(20);
    expect(() => planLabels([], { showPrice: true, unit: '' })).toThrow('NO_LABELS');
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { closeReportDocument, printCloseReport, printDrawerClose, setCloseReportPrinter, setDrawerClosePrinter, type CloseReportDocument } from './print';
import { closeReport } from './rules';
import type { DrawerClose } from './types';

afterEach(() => {
  setCloseReportPrinter(null);
  setDrawerClosePrinter(null);
});

describe('printing the drawer closes', () => {
  const report = closeReport([
    { id: 'd1', day: '2026-09-17', closedAt: 5, closedByName: 'دیار', expected: 30_000, counted: 29_000, diff: -1_000, voidedAt: null },
  ], 'today', '2026-09-17');

  it('hands the printer plain figures with the words beside them', async () => {
    const text = (k: string) => '«' + k + '»';
    const doc = closeReportDocument(report, text);
    expect(doc).toMatchObject({
      kind: 'drawerCloseReport', title: '«shift.report.title»', period: '«shift.report.today»', from: '2026-09-17', to: '2026-09-17',
      totals: [{ value: 1, money: false }, { value: 1_000, money: true }, { value: 1, money: false }],
      rows: [{ day: '2026-09-17', who: 'دیار', expected: 30_000, counted: 29_000, diff: -1_000, status: '«shift.result.short»' }],
      unit: '«money.unit»',
    });
    const got: CloseReportDocument[] = [];
    expect(await printCloseReport(doc)).toBe(false);
    setCloseReportPrinter(async (d) => { got.push(d); return true; });
    expect(await printCloseReport(doc)).toBe(true);
    expect(got).toEqual([doc]);
  });

  it('answers false, never throws, when no printer is there or it fails', async () => {
    const close = { id: 'd1', diff: -1_000 } as DrawerClose;
    expect(await printDrawerClose(close)).toBe(false);
    setDrawerClosePrinter(async () => { throw new Error('CUPS_DOWN'); });
    expect(await printDrawerClose(close)).toBe(false);
    setDrawerClosePrinter(async (c) => c.id === 'd1');
    expect(await printDrawerClose(close)).toBe(true);
  });
});

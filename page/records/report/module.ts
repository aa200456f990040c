/*
 * The report's entry for the frame's registry: the report screen, and the
 * home tiles' live figures that come from the shop's records (the latest
 * trading day's sales and invoices, stock, the bench, instalments due).
 * Each tile's figure is read when home opens; the sale and invoices tiles
 * and the instalments tile share one look-up of the latest trading day.
 */
import { now } from '../../data/clock';
import { io } from '../../data/io';
import type { ModuleEntry, TileFigure } from '../../kit/module';
import { iso, money, textsOf } from '../../kit/text';
import { dueSoon, type Plan } from '../customers';
import { openParkedCount } from '../shifts';
import { canOpenRoute, effectiveUser } from '../staff';
import { benchCounts, dayTakings, lowItems, type TradingDay } from './home';
import { ReportScreen } from './screens/report';
import { pageReportDeps } from './deps';
import { latestTradingDay } from './service';
import { REPORT_TEXTS } from './texts';

const tx = textsOf(REPORT_TEXTS);


let inFlight: Promise<TradingDay> | null = null;

/**
 * The latest trading day, read once for all the tiles of one drawing of
 * home: the tiles ask in the same moment and share the read in flight; the
 * next visit reads afresh, so a sale just made always shows.
 */
function tradingDayOnce(): Promise<TradingDay> {
  if (!inFlight) {
    inFlight = latestTradingDay(pageReportDeps());
    const clear = () => { inFlight = null; };
    inFlight.then(clear, clear);
  }
  return inFlight;
}

const none = <T>(n: number, v: T): T | null => (n > 0 ? v : null);

/** The latest trading day's sales; parked sales waiting are told beside them. */
const saleTile: TileFigure = async () => {
  const [d, parked] = await Promise.all([tradingDayOnce(), openParkedCount().catch(() => 0)]);
  const { sales } = dayTakings(d.invoices, d.day);
  const parts = [sales > 0 ? tx('home.todaySales', { amount: money(sales) }) : '', parked > 0 ? tx('home.fig.parked', { n: iso(parked) }) : '']
    .filter(Boolean);
  return parts.length ? { text: parts.join(' · ') } : null;
};

const invoicesTile: TileFigure = async () => {
  const d = await tradingDayOnce();
  const { count } = dayTakings(d.invoices, d.day);
  return none(count, { text: tx('home.invoicesToday', { n: iso(count) }) });
};

/** Accessories running short; when none are, the devices in stock. */
const stockTile: TileFigure = async () => {
  const low = lowItems(await io.list('items'), 'accessory').length;
  if (low > 0) return { text: tx('home.lowShort', { n: iso(low) }), warn: true };
  const units = (await io.list('units', { eq: { status: 'stock' } })).length;
  return none(units, { text: tx('home.inStock', { n: iso(units) }) });
};

/** Jobs ready to collect, else on the bench; low repair parts beside them for those who may see the parts. */
const repairsTile: TileFigure = async () => {
  const jobs = await io.list('repairs', { in: { state: ['ready', 'received', 'diagnosed', 'waiting', 'working'] } });
  const c = benchCounts(jobs);
  const parts: string[] = [];
  if (c.ready > 0) parts.push(tx('home.readyShort', { n: iso(c.ready) }));
  else if (c.bench > 0) parts.push(tx('home.benchShort', { n: iso(c.bench) }));
  let warn = false;
  if (canOpenRoute(effectiveUser(), 'repairs/parts')) {
    const low = lowItems(await io.list('items', { eq: { kind: 'part' } }), 'part').length;
    if (low > 0) {
      parts.push(tx('home.lowPartsTitle') + ' ' + tx('home.lowShort', { n: iso(low) }));
      warn = true;
    }
  }
  return parts.length ? { text: parts.join(' · '), warn } : null;
};

/** Plans owing money whose next instalment falls within a week of the latest sale, or that are late. */
const instalmentsTile: TileFigure = async () => {
  const [d, plans] = await Promise.all([tradingDayOnce(), io.list('instalments')]);
  const due = dueSoon(plans as Plan[], 7, d.at ?? now()).length;
  return none(due, { text: tx('home.dueShort', { n: iso(due) }), warn: true });
};

export const reportModule: ModuleEntry = {
  id: 'report',
  module: 'core',
  screens: { report: ReportScreen },
  texts: REPORT_TEXTS,
  figures: { sale: saleTile, invoices: invoicesTile, stock: stockTile, repairs: repairsTile, instalments: instalmentsTile },
};

/*
 * The report's public face: the period, the figures' rules and the reads,
 * for any module that wants a period's figures.
 */
export {
  addDays, addMonthsToDate, inPeriod, isDate, newPeriod, PERIOD_MODES, periodBounds, periodDays, periodLabel, rangeLength, stepPeriod,
  type Period, type PeriodMode,
} from './period';
export {
  bench, byModel, byStaff, headline, percent1, salesByDay, SECTION_RULES, SECTIONS, sectionStates, staleCost, staleUnits,
  type Bar, type BenchFigures, type DayBar, type Headline, type Section, type SectionState, type StaleUnit,
} from './rules';
export { benchCounts, dayTakings, lowItems, tradingDay, type TradingDay } from './home';
export { latestTradingDay, loadReport, readByDays, type ReportData, type ReportDeps } from './service';

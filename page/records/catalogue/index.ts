/*
 * The catalogue's public face: what sales, repairs, transfers and imports
 * may use. Pure rules, record types, the service and the library. Screens
 * are reached through the module entry, never from here.
 */
export type {
  Condition, CountLine, CountScope, CountSession, CustomBrand, Grade, ImeiReading, Item, ItemKind, LibraryEntry, Model,
  ModelKind, Quality, ServiceRec, StockLine, StockMove, StockReason, Unit, UnitStatus,
} from './types';
export {
  asciiDigits, averageCost, brandKey, checkUnitPrice, countDifferences, countNeedsApproval, DEFAULT_REORDER, floorAbovePrice,
  floorFor, imeiCheckDigit, imeiDisplay, isFresh, isSellableStatus, isStale, ITEM_CATEGORIES, lockReason, lowStockSeverity,
  modelDisplayName, modelKey, normaliseCondition, normaliseKind, parseDelimited, parsePriceList, planPriceList, readBattery,
  readImei, readListNumber, reasonRule, receiveCosts, REINTAKE_FROM, snapBrand, stockLevel, STOCK_REASONS, transitionRight,
  TRANSITIONS, UNIT_STATUSES, unitAgeDays, UnitStateError,
  type PriceListParse, type PricePlan, type PriceProblem, type PriceRow,
} from './rules';
export {
  BRANDS_KEY, catalogue, CatalogueError, createCatalogueService, setRepairWindows, STOCKTAKE_KEY,
  type CatalogueDeps, type CatalogueService, type IntakeInput, type LibraryPick, type MoveInput, type StockMoveInput,
} from './service';
export { LIBRARY, LIBRARY_BRANDS, pictureKey } from './library';
export { pictureUrl } from './pictures';
export { createWedgeBuffer, type WedgeBuffer } from './scanner';

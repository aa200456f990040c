/*
 * The registry of business modules: one line per folder under page/records/.
 * Imports are static on purpose: the build sees every screen, a missing file
 * fails the typecheck instead of quietly showing a stand-in, and the order
 * here is the order texts and hooks are taken in (the demo shop has an order
 * of its own, DEMO_ORDER).
 *
 * Adding a module: write page/records/<module>/module.ts (see kit/module.ts
 * for the entry's shape), add its line to MODULE_ENTRIES, and take its routes
 * off NOT_YET_ROUTES (and its table row off NOT_YET_MODULES). registry_test
 * fails until the two lists and the entries agree with the route and module
 * tables.
 */
import type { ComponentType } from 'preact';
import { useDemoSteps } from '../data/seed';
import type { ModuleEntry, ObligationRule, SeedStep, TileFigure } from '../kit/module';
import { addErrorTexts, addTexts } from '../kit/text';
import { branchesModule } from '../records/branches/module';
import { supplyModule, tradeInModule } from '../records/buying/module';
import { accountingModule } from '../records/accounting/module';
import { catalogueModule } from '../records/catalogue/module';
import { cashbookModule, customersModule, debtModule, instalmentsModule } from '../records/customers/module';
import { journalModule } from '../records/journal/module';
import { messagingModule } from '../records/messaging/module';
import { phoneModule } from '../records/phone/module';
import { onlineModule } from '../records/online/module';
import { networkModule, supplierOrdersModule } from '../records/network/module';
import { labelsModule, printingModule } from '../records/printing/module';
import { reportModule } from '../records/report/module';
import { returnsModule, salesModule } from '../records/sales/module';
import { benchModule, warrantyModule } from '../records/repairs/module';
import { drawerDuties } from '../records/shifts/duties';
import { cashBoxModule, expensesModule, shiftsModule } from '../records/shifts/module';
import { staffModule } from '../records/staff/module';
import { stocktakeModule } from '../records/stocktake/module';
import { vendorLinkModule } from '../records/vendorlink/module';

/**
 * The order is the order alerts are raised in before sorting (equal alerts
 * keep it), texts are merged in and `install` runs in.
 */
export const MODULE_ENTRIES: readonly ModuleEntry[] = [
  staffModule,
  journalModule,
  shiftsModule,
  expensesModule,
  cashBoxModule,
  benchModule,
  catalogueModule,
  stocktakeModule,
  warrantyModule,
  supplyModule,
  tradeInModule,
  drawerDuties,
  customersModule,
  debtModule,
  cashbookModule,
  instalmentsModule,
  messagingModule,
  printingModule,
  labelsModule,
  salesModule,
  returnsModule,
  vendorLinkModule,
  phoneModule,
  onlineModule,
  branchesModule,
  reportModule,
  accountingModule,
  networkModule,
  supplierOrdersModule,
];

/**
 * Routes in the table whose screen is not built yet: they show the
 * coming-soon card. A route with a screen must not be here, and a route
 * without one must be, so the list always says what is left.
 */
export const NOT_YET_ROUTES: readonly string[] = [];

/** Rows of the module table that no folder under page/records/ speaks for yet. */
export const NOT_YET_MODULES: readonly string[] = [];

const SCREENS: ReadonlyMap<string, ComponentType> = new Map(
  MODULE_ENTRIES.flatMap((m) => Object.entries(m.screens ?? {})),
);

/** The module screen for a route, if one is built. */
export function moduleScreen(routeId: string): ComponentType | undefined {
  return SCREENS.get(routeId);
}

/** The live figure of a route's home tile, from the first entry that gives one. */
export function tileFigure(routeId: string): TileFigure | undefined {
  for (const m of MODULE_ENTRIES) {
    const f = m.figures?.[routeId];
    if (f) return f;
  }
  return undefined;
}

type FrameSlots = NonNullable<ModuleEntry['frame']>;

/** The first module's piece of the frame under `slot` (sign-in card, lock card, banner, change-PIN card). */
export function frameSlot<K extends keyof FrameSlots>(slot: K): FrameSlots[K] | undefined {
  for (const m of MODULE_ENTRIES) {
    const c = m.frame?.[slot];
    if (c) return c;
  }
  return undefined;
}

/** The open-work rules of a row of the module table, from every entry that speaks for it, in registry order. */
export function obligationRules(module: string): ObligationRule[] {
  return MODULE_ENTRIES.filter((m) => m.module === module).flatMap((m) => m.obligations ?? []);
}

/**
 * The order the modules' parts of the demo shop run in, as [entry id, part].
 * Every part draws from one pseudo-random sequence, so this order is part of
 * what the demo shop is (a test holds its digest): a new part goes at the
 * end, or the shop every trainer knows changes. It is not the registry's
 * order because the shop's parts interleave across modules (the units come
 * after the customers, before the trade-ins).
 */
export const DEMO_ORDER: ReadonlyArray<readonly [entry: string, part: string]> = [
  ['buying', 'companies'],
  ['catalogue', 'models'],
  ['customers', 'people'],
  ['catalogue', 'units'],
  ['buying', 'tradeIns'],
  ['repairs', 'services'],
  ['catalogue', 'items'],
  ['sales', 'invoices'],
  ['sales.returns', 'returns'],
  ['repairs', 'jobs'],
  ['buying', 'purchases'],
  ['shifts.expenses', 'costs'],
  ['customers.money', 'money'],
  ['shifts.cashbox', 'bank'],
  ['shifts', 'closes'],
  ['customers', 'figures'],
];

/** The demo shop's parts in DEMO_ORDER; fails on a part no entry gives. */
export function demoSteps(entries: readonly ModuleEntry[] = MODULE_ENTRIES): SeedStep[] {
  return DEMO_ORDER.map(([id, part]) => {
    const step = entries.find((e) => e.id === id)?.seed?.[part];
    if (!step) throw new Error(`DEMO_PART_MISSING:${id}/${part}`);
    return step;
  });
}

let installed = false;

/**
 * Hands every module's texts and error table to the kit and the demo shop's
 * parts to the data layer, then runs each module's own `install`, in registry
 * order. The frame calls this at start; calling it again does nothing.
 */
export function installModules(): void {
  if (installed) return;
  installed = true;
  useDemoSteps(demoSteps());
  for (const m of MODULE_ENTRIES) {
    if (m.texts) addTexts(m.texts);
    if (m.errors) addErrorTexts(m.errors);
  }
  for (const m of MODULE_ENTRIES) m.install?.();
}

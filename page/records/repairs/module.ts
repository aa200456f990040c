/*
 * The bench and the warranties, for the frame's registry: their screens,
 * texts, the error codes their services throw, the open work shown before
 * either switch is turned off, and their alerts.
 */
import type { ErrorText, ModuleEntry } from '../../kit/module';
import { setRepairWindows } from '../catalogue';
import { repairWindows } from './rules';
import type { RepairJob } from './types';
import { benchAlerts, warrantyAlerts } from './alerts';
import { coverRunning, jobsOpen } from './obligations';
import { PartsScreen } from './screens/parts';
import { RepairsScreen } from './screens/repairs';
import { WarrantiesScreen } from './screens/warranties';
import { seedRepairs, seedServices } from './seed';
import { REPAIR_TEXTS, WARRANTY_TEXTS } from './texts';

const BENCH_ERRORS: Readonly<Record<string, ErrorText>> = {
  REPAIR_DEVICE_REQUIRED: 'repair.err.device',
  REPAIR_CUSTOMER_REQUIRED: 'repair.err.customer',
  REPAIR_PHONE_REQUIRED: 'repair.err.phone',
  REPAIR_FAULT_REQUIRED: 'repair.err.fault',
  REPAIR_AMOUNT: 'repair.err.amount',
  REPAIR_DAYS: 'repair.err.days',
  REPAIR_STATE: 'repair.err.state',
  REPAIR_CLOSED: 'repair.err.closed',
  REPAIR_NOT_COLLECTED: 'repair.err.notCollected',
  REPAIR_UNPAID: 'repair.err.unpaid',
  PART_SHORT: 'repair.err.partShort',
};

const WARRANTY_ERRORS: Readonly<Record<string, ErrorText>> = {
  WARRANTY_FAULT_REQUIRED: 'warranty.err.fault',
  WARRANTY_REASON_REQUIRED: 'warranty.err.reason',
  CLAIM_SETTLED: 'warranty.err.settled',
};

export const benchModule: ModuleEntry = {
  id: 'repairs',
  module: 'bench',
  screens: { repairs: RepairsScreen, 'repairs/parts': PartsScreen },
  texts: REPAIR_TEXTS,
  errors: BENCH_ERRORS,
  obligations: [jobsOpen, coverRunning],
  alerts: [benchAlerts],
  seed: { services: seedServices, jobs: seedRepairs },
  // The IMEI trace shows a repair's return window beside the stored warranties.
  install: () => setRepairWindows((jobs) => repairWindows(jobs as RepairJob[])),
};

export const warrantyModule: ModuleEntry = {
  id: 'repairs.warranty',
  module: 'warranty',
  screens: { warranty: WarrantiesScreen },
  texts: WARRANTY_TEXTS,
  errors: WARRANTY_ERRORS,
  obligations: [coverRunning],
  alerts: [warrantyAlerts],
};

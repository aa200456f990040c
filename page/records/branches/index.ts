/*
 * The branches module's public face: record shapes, the pure rules (the
 * transfer file and its seal among them), the service factory for tests,
 * and the page's shared service wired to the catalogue's unit moves and the
 * rights. Screens reach it through the module entry, never from here.
 */
import { shopId } from '../../data/ids';
import { services } from '../../data/services';
import { readSettings } from '../../data/settings';
import { catalogue } from '../catalogue';
import { can, type RightsUser } from '../staff';
import { createBranchesService, type BranchesService } from './service';

export * from './types';
export {
  branchList, daysOnRoad, fileName, LATE_DAYS, planReceive, PLAIN_SEAL, progress, readFile, useSeal,
  type SealCheck, type TransferFile, type TransferFileBody, type TransferSeal,
} from './rules';
export { createBranchesService, type BranchesDeps, type BranchesService, type OpenedFile } from './service';

let shared: BranchesService | null = null;

/** The page's branches service (made on first use over the active adapter). */
export function branchesService(): BranchesService {
  shared ??= createBranchesService({
    can: (u, k) => can(u as RightsUser | null, k),
    sites: services.sites,
    units: catalogue().units,
    shop: () => ({ shopId: shopId(), shopName: readSettings().shopName }),
  });
  return shared;
}

/** Replaces the shared service (tests); returns the previous one. */
export function useBranchesService(s: BranchesService | null): BranchesService | null {
  const prev = shared;
  shared = s;
  return prev;
}

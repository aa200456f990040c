/*
 * Wires the drawer-ledger postings into the collection services: every
 * document that moves cash posts its movement right after it is created
 * (and, for sales and cash trade-ins, its reversal after a void). A posting
 * that fails makes the service take the document back (ROLLBACK), so a
 * document never exists without its cash.
 */
import type { Rec } from '../../data/adapter';
import type { CollectionService } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import { POSTING_COLLECTIONS } from './rules';
import type { ShiftsService } from './service';

type Services = Partial<Record<string, CollectionService>>;

/** Installs the after-create / after-void postings on the given services. */
export function installPostings(services: Services, shifts: Pick<ShiftsService, 'postCreated' | 'postVoided' | 'postClose'>): void {
  for (const c of POSTING_COLLECTIONS) {
    services[c]?.setActions({
      afterCreate: (row: Rec, ctx: ActionContext) => shifts.postCreated(c, row, ctx),
      afterVoid: (voided: Rec, old: Rec, ctx: ActionContext) => shifts.postVoided(c, voided, old, ctx),
    });
  }
  services.drawerCloses?.setActions({ afterCreate: (row: Rec, ctx: ActionContext) => shifts.postClose(row, ctx) });
}

/*
 * Wires the drawer-ledger postings into the collection services: every
 * document that moves cash writes its movement in its own batch (and, for
 * sales and cash trade-ins, posts its reversal after a void), so a document
 * never exists without its cash.
 */
import type { Rec } from '../../data/adapter';
import type { CollectionService } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import { POSTING_COLLECTIONS } from './rules';
import type { ShiftsService } from './service';

type Services = Partial<Record<string, CollectionService>>;

/** Installs the after-create / after-void postings on the given services. */
export function installPostings(services: Services, shifts: Pick<ShiftsService, 'postingsFor' | 'postVoided'>): void {
  for (const c of POSTING_COLLECTIONS) {
    services[c]?.setActions({
      postings: shifts.postingsFor(c),
      afterVoid: (voided: Rec, old: Rec, ctx: ActionContext) => shifts.postVoided(c, voided, old, ctx),
    });
  }
  services.drawerCloses?.setActions({ postings: shifts.postingsFor('drawerCloses') });
}

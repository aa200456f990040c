/*
 * What the branch screens share: the service, the signed-in user's rights
 * and the words of a transfer's state.
 */
import { can, currentContext, effectiveUser } from '../../staff';
import { branchesService } from '../index';
import { siteError, tx } from '../tx';
import type { Transfer } from '../types';
import './branches.css';

export { can, currentContext, effectiveUser, siteError, tx };
export const svc = branchesService;

/** Who the document goes to, or for one opened from a file, where it came from. */
export function partyOf(d: Transfer): string {
  return d.sourceKey ? tx('site.col.from') + ' ' + (d.fromName || '—') : d.toName || d.toSiteId;
}

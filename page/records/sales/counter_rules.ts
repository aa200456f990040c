/*
 * Small rules of the counter screens, kept pure so they are tested as tables.
 */
import type { Cart } from './types';

/**
 * A manager approved the cart they saw: once its lines, discount, customer
 * or mode change, their on-the-spot approvals are dropped, and with them the
 * floor confirmation they gave, so a price lowered after the PIN is asked
 * about again. A change that brings approvals of its own keeps them.
 */
export function dropStaleApprovals(prev: Cart | null, next: Cart): Cart {
  if (!prev || !next.approvedNow?.length || next.approvedNow !== prev.approvedNow) return next;
  const same = next.lines === prev.lines && next.discount === prev.discount && next.customer === prev.customer && next.mode === prev.mode;
  return same ? next : { ...next, approvedNow: [], floorOverride: false };
}

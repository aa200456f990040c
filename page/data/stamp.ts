/*
 * The stamp every write carries and the action context every service
 * operation takes. The stamp always names the signed-in user, even while the
 * owner views the system as someone else: the record must say who really did
 * it. The context's `user` is whose rights apply.
 */
import type { Stamp } from './adapter';
import { now } from './clock';
import { deviceId, shopId } from './ids';

export type { Stamp } from './adapter';

/** The home site of this till. */
export const HOME_SITE = 'site-1';

/** What the data layer needs to know of a user; the staff module owns the full record. */
export interface UserRef {
  id: string;
  name: string;
  role?: string;
  perms?: Record<string, boolean>;
  pages?: string[];
  [k: string]: unknown;
}

export interface ActionContext {
  user: UserRef | null;
  stamp: Stamp;
  readOnly: boolean;
}

export const STAMP_FIELDS = ['userId', 'userName', 'shiftId', 'siteId', 'shopId', 'deviceId', 'at'] as const;

/** A stamp built now for `user`, with the open shift's id when there is one. */
export function makeStamp(user: Pick<UserRef, 'id' | 'name'> | null, shiftId: string | null = null): Stamp {
  return {
    userId: user?.id ?? null,
    userName: user?.name ?? null,
    shiftId,
    siteId: HOME_SITE,
    shopId: shopId(),
    deviceId: deviceId(),
    at: now(),
  };
}

export interface ContextInput {
  /** The user signed in at the till. */
  signedIn: UserRef | null;
  /** The user the owner is viewing the system as, if any. */
  viewAs?: UserRef | null;
  shiftId?: string | null;
  /** The user's preset is read-only. */
  readOnlyPreset?: boolean;
}

/** The action context: rights of the viewed user, stamp of the signed-in one. */
export function actionContext(input: ContextInput): ActionContext {
  const viewing = !!input.viewAs && input.viewAs.id !== input.signedIn?.id;
  return {
    user: viewing ? input.viewAs! : input.signedIn,
    stamp: makeStamp(input.signedIn, input.shiftId ?? null),
    readOnly: viewing || !!input.readOnlyPreset,
  };
}

/*
 * Records of the branches module: the shop's other sites and the transfer
 * documents that carry devices between them.
 */

/** Another branch of the shop, as this till knows it (the home site is "site-1" and has no record). */
export interface Site {
  id: string;
  name: string;
  phone: string;
  voidedAt?: number | null;
}

/** A row of the branch list: the home site first, then the others by name. */
export interface Branch {
  id: string;
  name: string;
  phone: string;
  home: boolean;
}

export type TransferState = 'open' | 'received' | 'cancelled';

/** What a transfer remembers of each unit, enough to make it again on a till that never saw it. */
export interface UnitSnapshot {
  id: string;
  imei: string;
  modelId: string;
  modelName: string;
  storage: string;
  colour: string;
  condition: string;
  grade: string | null;
  price: number;
  cost: number;
  batteryHealth: number | null;
  receivedAt: number;
}

export interface Transfer {
  id: string;
  no: string;
  day: string;
  state: TransferState;
  fromSiteId: string;
  toSiteId: string;
  /** Names as the sending till knew them, so the receiving till can show them. */
  fromName?: string;
  toName?: string;
  sentAt: number;
  receivedAt: number | null;
  receivedBy: string | null;
  carrier: string;
  note: string;
  count: number;
  value: number;
  imeis: string[];
  units: UnitSnapshot[];
  receivedImeis: string[];
  cancelledAt: number | null;
  cancelReason: string | null;
  /**
   * A document opened from another till's file: that shop and its own id,
   * joined, so the same file opened twice finds the document it made.
   */
  sourceKey?: string | null;
  /** Changes with every write: receive and cancel write only over the version they read. */
  rev?: string;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export interface SendInput {
  unitIds: string[];
  toSiteId: string;
  note?: string;
  carrier?: string;
}

export interface ReceiveInput {
  id: string;
  imeis: unknown[];
  note?: string;
}

export interface CancelInput {
  id: string;
  reason: string;
}

/*
 * The collection services and the rights each write needs. `shifts`,
 * `stockMoves` and `transfers` have none: their own modules write them
 * through `io`. The drawer-ledger module installs the after-actions of the
 * money-moving collections with `setActions`.
 */
import type { CollectionName } from './collections';
import { makeService, type CollectionService } from './service';

type Rights = [create: string | string[], update: string | string[], void: string | string[]];

const RIGHTS: Partial<Record<CollectionName, Rights>> = {
  models: ['modelEdit', 'modelEdit', 'modelEdit'],
  units: ['unitAdd', 'unitEdit', 'unitEdit'],
  items: ['itemAdd', 'itemEdit', 'itemEdit'],
  services: ['itemEdit', 'itemEdit', 'itemEdit'],
  customers: [['custAdd', 'saleCustomer'], 'custEdit', 'custEdit'],
  companies: ['compAdd', 'compEdit', 'compEdit'],
  invoices: ['page:sale', 'page:sale', 'voidOwn'],
  returns: ['returnsAllow', 'returnsAllow', 'returnsAllow'],
  purchases: ['buyAdd', 'buyEdit', 'buyEdit'],
  tradeins: ['tradeIn', 'tradeIn', 'tradeIn'],
  repairs: ['repairOpen', 'repairDiagnose', 'repairClose'],
  warranties: ['warrantyIssue', 'warrantyClaim', 'warrantyVoid'],
  instalments: ['instalmentOpen', 'instalmentCollect', 'instalmentOpen'],
  instalmentPays: ['instalmentCollect', 'instalmentWaive', 'instalmentWaive'],
  costs: ['costAdd', 'costEdit', 'costEdit'],
  money: [['recvCustomerDebt', 'sendGive'], 'sendGive', 'sendGive'],
  bank: [['bankDeposit', 'bankWithdraw'], 'bankWithdraw', 'bankWithdraw'],
  drawerCloses: ['drawerClose', 'drawerClose', 'drawerClose'],
  sites: ['siteManage', 'siteManage', 'siteManage'],
  // Receiving goods against an order updates it, so either right may.
  orders: ['orderPlace', ['orderPlace', 'orderReceive'], 'orderPlace'],
  supplierLists: ['listImport', 'listImport', 'listImport'],
};

function build(): Record<string, CollectionService> {
  const out: Record<string, CollectionService> = {};
  for (const [name, [create, update, voidKeys]] of Object.entries(RIGHTS) as [CollectionName, Rights][]) {
    out[name] = makeService({ name, create, update, void: voidKeys });
  }
  return out;
}

const all = build();

export type ServiceName = keyof typeof RIGHTS;

/** The service of a collection. */
export function service(name: ServiceName): CollectionService {
  const s = all[name];
  if (!s) throw new Error('UNKNOWN_COLLECTION:' + name);
  return s;
}

export const services = all as Readonly<Record<ServiceName, CollectionService>>;

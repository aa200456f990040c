/*
 * The supplier network for the frame's registry: the network settings
 * screen (the "network" row of the module table), and the two purchases
 * routes the supply row owns but only this module fills (the orders tab
 * and the order form), as an entry of their own. At start it begins the
 * background exchange with the relay.
 */
import type { ModuleEntry } from '../../kit/module';
import { startExchange } from './exchange';
import { NetworkScreen } from './screens/network';
import { OrderScreen } from './screens/order';
import { OrdersScreen } from './screens/orders';
import { NET_TEXTS, PO_TEXTS } from './texts';
import { NET_ERRORS } from './tx';

export const networkModule: ModuleEntry = {
  id: 'network',
  module: 'network',
  screens: { 'settings/network': NetworkScreen },
  texts: [...NET_TEXTS, ...PO_TEXTS],
  errors: NET_ERRORS,
  numericFields: { orders: ['placedAt', 'receivedAt', 'count', 'total', 'fxRate'], supplierLists: ['issuedAt', 'at', 'count'] },
  install: () => { startExchange(); },
};

export const supplierOrdersModule: ModuleEntry = {
  id: 'network.orders',
  module: 'supply',
  screens: { 'buying/orders': OrdersScreen, 'buying/order': OrderScreen },
};

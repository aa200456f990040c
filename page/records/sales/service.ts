/*
 * The selling service. Filled in behind the interface in types.ts.
 */
import type { SalesService } from './types';

export interface SalesDeps {
  [k: string]: unknown;
}

export function createSalesService(_deps: SalesDeps): SalesService {
  const todo = (): never => {
    throw new Error('NOT_READY');
  };
  return new Proxy({} as SalesService, { get: () => todo });
}

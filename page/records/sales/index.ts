/*
 * The sales module's public face: the cart and invoice shapes, the selling
 * service's interface, its texts and error table. The screens (module.ts,
 * screens/) and other modules (reports, customers' history) use only this.
 */
export * from './types';
export { SALE_TEXT_ROWS, SALE_TEXTS } from './texts';
export { SALE_ERRORS, saleError } from './errors';
export { createSalesService, type SalesDeps } from './service';

/** Wiring the frame runs once; the engine needs no hooks of its own today. */
export function installSales(): void {}

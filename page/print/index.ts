/*
 * Receipt, invoice, ticket and label drawing. Pure layout in layout.ts,
 * receipt.ts, a4.ts and labels.ts; the canvas only in render.ts.
 */
export * from './types';
export * from './units';
export * from './layout';
export * from './barcode';
export * from './qr';
export * from './receipt';
export * from './a4';
export * from './labels';
export * from './html';
export * from './send';
export * from './render';
export * from './a4_report';

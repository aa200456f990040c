/*
 * The HTML handed to the shell: the pictures and the physical width. The
 * shell reads only the img tags' data addresses and the first img rule's
 * width in mm, so both are written exactly so; a browser printing the same
 * text gets the same size.
 */
import { DPI } from './units';

/** Width in mm of `dots` at 203 dpi, two decimals (576 dots: 72.07). */
export function dotsToMm(dots: number, dpi = DPI): string {
  return ((dots / dpi) * 25.4).toFixed(2);
}

export function receiptHtml(png: string, widthDots: number, paperMm: number, copies = 1, dpi = DPI): string {
  const mm = dotsToMm(widthDots, dpi);
  const n = Math.max(1, Math.floor(copies) || 1);
  const imgs = Array.from({ length: n }, () => `<img src="${png}">`).join('');
  return '<!doctype html><html><head><meta charset="utf-8"><title>receipt</title><style>' +
    `img{display:block;width:${mm}mm;margin:0 auto;image-rendering:pixelated}` +
    `@page{size:${paperMm}mm auto;margin:0}html,body{background:#fff;margin:0;padding:0}` +
    'img+img{break-before:page;page-break-before:always}' +
    `</style></head><body>${imgs}</body></html>`;
}

export function labelsHtml(pngs: string[], paperMm = 210): string {
  if (pngs.length === 0) throw new Error('PRINT_NO_PAGES');
  const imgs = pngs.map((p) => `<img src="${p}">`).join('');
  return '<!doctype html><html><head><meta charset="utf-8"><title>labels</title><style>' +
    `img{display:block;width:${paperMm}mm;margin:0 auto;image-rendering:pixelated}` +
    `@page{size:${paperMm}mm auto;margin:0}html,body{background:#fff;margin:0;padding:0}` +
    'img+img{break-before:page;page-break-before:always}' +
    `</style></head><body>${imgs}</body></html>`;
}

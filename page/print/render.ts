/*
 * Drawing a laid-out page onto a canvas and turning it into a PNG data
 * address. Browser only; everything before this step is pure.
 */
import type { Op, Page } from './layout';

/** The faces are loaded (and every pending face awaited) before the first print draws. */
export async function ensurePrintFonts(doc: Document = document): Promise<void> {
  const fonts = doc.fonts;
  if (!fonts) return;
  await Promise.all([fonts.load("700 34px 'Vazirmatn'"), fonts.load("400 22px 'Vazirmatn'")]);
  await fonts.ready;
}

function loadImage(src: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

function drawOp(ctx: CanvasRenderingContext2D, op: Op, images: Map<string, HTMLImageElement | null>): void {
  switch (op.k) {
    case 'rect':
      ctx.fillStyle = op.color;
      ctx.fillRect(op.x, op.y, op.w, op.h);
      return;
    case 'frame':
      ctx.strokeStyle = op.color;
      ctx.lineWidth = op.line;
      ctx.strokeRect(op.x + op.line / 2, op.y + op.line / 2, op.w - op.line, op.h - op.line);
      return;
    case 'image': {
      const img = images.get(op.src);
      if (img) ctx.drawImage(img, op.x, op.y, op.w, op.h);
      return;
    }
    case 'modules':
      ctx.fillStyle = '#000';
      op.rows.forEach((row, r) => row.forEach((dark, c) => {
        if (dark) ctx.fillRect(op.x + c * op.unit, op.y + r * op.unit, op.unit, op.unit);
      }));
      return;
    case 'text':
      ctx.direction = op.dir ?? 'rtl';
      ctx.textAlign = op.align;
      ctx.font = `${op.weight} ${op.size}px ${op.font}`;
      ctx.fillStyle = op.color;
      if (op.maxWidth !== undefined) ctx.fillText(op.text, op.x, op.y, op.maxWidth);
      else ctx.fillText(op.text, op.x, op.y);
      return;
  }
}

/** The page on a white canvas of exactly its size. */
export async function pageCanvas(page: Page, doc: Document = document): Promise<HTMLCanvasElement> {
  const images = new Map<string, HTMLImageElement | null>();
  for (const op of page.ops) if (op.k === 'image' && !images.has(op.src)) images.set(op.src, await loadImage(op.src));
  const canvas = doc.createElement('canvas');
  canvas.width = page.width;
  canvas.height = page.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('PRINT_NO_DOCUMENT');
  ctx.imageSmoothingEnabled = false;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, page.width, page.height);
  ctx.textBaseline = 'top';
  for (const op of page.ops) drawOp(ctx, op, images);
  return canvas;
}

/**
 * Pure black and white, as a thermal head prints it: each dot darker than
 * the middle grey becomes black, the rest white. The picture is then a
 * fraction of the size of one with grey text edges, so it is encoded,
 * carried and decoded faster, and the printer gets what it prints.
 */
export function toMono(canvas: HTMLCanvasElement): void {
  const ctx = canvas.getContext('2d');
  if (!ctx || canvas.width === 0 || canvas.height === 0) return;
  const img = ctx.getImageData(0, 0, canvas.width, canvas.height);
  const d = img.data;
  for (let i = 0; i < d.length; i += 4) {
    const v = (d[i]! * 299 + d[i + 1]! * 587 + d[i + 2]! * 114) / 1000 < 128 ? 0 : 255;
    d[i] = v;
    d[i + 1] = v;
    d[i + 2] = v;
    d[i + 3] = 255;
  }
  ctx.putImageData(img, 0, 0);
}

/** The page as a PNG data address; `mono` for roll printers (see toMono). */
export async function renderPage(page: Page, doc: Document = document, o: { mono?: boolean } = {}): Promise<string> {
  const canvas = await pageCanvas(page, doc);
  if (o.mono) toMono(canvas);
  return canvas.toDataURL('image/png');
}

/** A browser measure for label text fitting. */
export function canvasMeasure(doc: Document = document): (text: string, font: string) => number {
  const ctx = doc.createElement('canvas').getContext('2d');
  return (text, font) => {
    if (!ctx) return text.length * 10;
    ctx.font = font;
    return ctx.measureText(text).width;
  };
}

/*
 * A printed page as a list of drawing steps. Documents are laid out first
 * and drawn after, so the page is exactly as tall as what it holds (a long
 * receipt is never cut at a fixed height) and tests read the layout without
 * a canvas.
 */
import { PRINT_FONT } from './units';

export type Align = 'left' | 'right' | 'center';

export type Op =
  | { k: 'text'; text: string; x: number; y: number; size: number; weight: number; align: Align;
      color: string; font: string; maxWidth?: number; dir?: 'rtl' | 'ltr' }
  | { k: 'rect'; x: number; y: number; w: number; h: number; color: string }
  | { k: 'frame'; x: number; y: number; w: number; h: number; color: string; line: number }
  /** A picture (the shop's logo) as a data address, fitted into the box. */
  | { k: 'image'; src: string; x: number; y: number; w: number; h: number }
  /** Square dark modules (a QR code): rows of booleans, `unit` dots each. */
  | { k: 'modules'; x: number; y: number; unit: number; rows: boolean[][] };

export interface Page {
  width: number;
  height: number;
  ops: Op[];
}

export interface TextOpts {
  size?: number;
  weight?: number;
  align?: Align;
  gap?: number;
  color?: string;
}

/** The roll receipt's column: 16 dots of margin each side, a cursor from the top. */
export class Column {
  readonly ops: Op[] = [];
  y = 0;
  constructor(readonly width: number, readonly font: string = PRINT_FONT) {}

  private x(align: Align): number {
    return align === 'left' ? 16 : align === 'center' ? this.width / 2 : this.width - 16;
  }

  text(text: string, o: TextOpts = {}): void {
    const size = o.size ?? 22;
    const align = o.align ?? 'right';
    this.ops.push({
      k: 'text', text, x: this.x(align), y: this.y, size, weight: o.weight ?? 400, align,
      color: o.color ?? '#000', font: this.font, maxWidth: this.width - 32,
    });
    this.y += size + (o.gap ?? 6);
  }

  rule(dashed: boolean): void {
    if (dashed) {
      for (let x = 16; x < this.width - 16; x += 8) this.ops.push({ k: 'rect', x, y: this.y, w: 4, h: 2, color: '#000' });
    } else {
      this.ops.push({ k: 'rect', x: 16, y: this.y, w: this.width - 32, h: 2, color: '#000' });
    }
    this.y += 10;
  }

  /**
   * Label at the right edge, value (a number, so totals line up) at the left
   * edge. Their widths leave 8 dots between them, so a long label next to a
   * big total on the narrow roll is squeezed, never drawn over the amount.
   */
  pair(label: string, value: string, o: { size?: number; weight?: number } = {}): void {
    const size = o.size ?? 20;
    const weight = o.weight ?? 400;
    const half = (this.width - 32) / 2;
    this.ops.push({ k: 'text', text: label, x: this.width - 16, y: this.y, size, weight, align: 'right',
      color: '#000', font: this.font, maxWidth: half + 4 });
    this.ops.push({ k: 'text', text: value, x: 16, y: this.y, size, weight, align: 'left',
      color: '#000', font: this.font, maxWidth: half - 12, dir: 'ltr' });
    this.y += size + 6;
  }

  /** A centred block `w` × `h` dots; the cursor moves below it by `gap`. */
  block(op: (x: number, y: number) => Op, h: number, gap = 8): void {
    this.ops.push(op(0, this.y));
    this.y += h + gap;
  }

  /** The page: its height is the cursor rounded up to a multiple of 8 dots. */
  finish(): Page {
    return { width: this.width, height: Math.max(8, Math.ceil(this.y / 8) * 8), ops: this.ops };
  }
}

/*
 * Bar charts drawn as SVG, for figures an owner would rather look at than
 * read. They take their colours from the theme's variables, run from the
 * right in a right-to-left language (the first day sits where the eye
 * starts), and are drawn at the width they are given, measured, so the
 * bars and labels stay sharp on a small till screen and a wide one alike.
 * A chart is never the only way to a figure: each bar carries its numbers
 * as a title, and the screens list the same numbers beside or below it.
 */
import { useEffect, useRef, useState } from 'preact/hooks';

export interface ColumnBar {
  key: string;
  /** Short label under the bar ("12"); empty to leave it out. */
  label: string;
  value: number;
  /** The same place in the period before, drawn lighter beside it. */
  before?: number;
  /** A point of the line over the bars (the margin). */
  line?: number;
  /** What a pointer or a reader hears for this bar, numbers included. */
  title: string;
}

export interface ColumnLayout {
  width: number;
  height: number;
  /** Left edge of each bar's slot, in drawing order of `bars`. */
  x: number[];
  slot: number;
  /** y of the value 0, and of any value. */
  zero: number;
  y: (v: number) => number;
}

const PAD_TOP = 8;
const PAD_BOTTOM = 22;

/**
 * Where each slot and value lands. Pure, so a test can check the direction
 * and the scale without a browser: in "rtl" the first bar's slot is at the
 * right edge. The scale starts at 0, reaches below it only for a negative
 * value (a day sold at a loss) and is at least 1 tall.
 */
export function columnLayout(bars: readonly ColumnBar[], width: number, height: number, dir: 'rtl' | 'ltr'): ColumnLayout {
  const n = Math.max(1, bars.length);
  const slot = width / n;
  const values = bars.flatMap((b) => [b.value, b.before ?? 0, b.line ?? 0]);
  const max = Math.max(1, ...values);
  const min = Math.min(0, ...values);
  const inner = Math.max(1, height - PAD_TOP - PAD_BOTTOM);
  const y = (v: number) => PAD_TOP + ((max - v) / (max - min)) * inner;
  const x = bars.map((_, i) => (dir === 'rtl' ? width - (i + 1) * slot : i * slot));
  return { width, height, x, slot, zero: y(0), y };
}

/** The width of the element, followed as the window or the layout changes. */
function useWidth(fallback: number): [(el: Element | null) => void, number] {
  const [width, setWidth] = useState(fallback);
  const observed = useRef<ResizeObserver | null>(null);
  useEffect(() => () => observed.current?.disconnect(), []);
  const ref = (el: Element | null) => {
    observed.current?.disconnect();
    if (!el) return;
    const read = () => {
      const w = Math.round(el.getBoundingClientRect().width);
      if (w > 0) setWidth(w);
    };
    read();
    if (typeof ResizeObserver !== 'undefined') {
      observed.current = new ResizeObserver(read);
      observed.current.observe(el);
    }
  };
  return [ref, width];
}

/** Columns (this period, the one before it lighter beside each) with a line over them. */
export function ColumnChart(props: {
  bars: readonly ColumnBar[];
  dir: 'rtl' | 'ltr';
  height?: number;
  label: string;
  testId?: string;
}) {
  const height = props.height ?? 180;
  const [ref, width] = useWidth(600);
  const L = columnLayout(props.bars, width, height, props.dir);
  const hasBefore = props.bars.some((b) => (b.before ?? 0) !== 0);
  const hasLine = props.bars.some((b) => b.line !== undefined);
  const gap = Math.min(4, L.slot * 0.15);
  const barW = Math.max(1, (L.slot - 2 * gap) / (hasBefore ? 2 : 1));
  // The line joins the middle of each slot, in the order of the days.
  const points = hasLine ? props.bars.map((b, i) => `${(L.x[i]! + L.slot / 2).toFixed(1)},${L.y(b.line ?? 0).toFixed(1)}`).join(' ') : '';
  const every = Math.max(1, Math.ceil(28 / L.slot));
  return (
    <div class="chart" ref={ref} data-testid={props.testId} data-dir={props.dir}>
      <svg role="img" aria-label={props.label} width={width} height={height} viewBox={`0 0 ${width} ${height}`} direction="ltr">
        <line x1={0} x2={width} y1={L.zero} y2={L.zero} class="chart-axis" />
        {props.bars.map((b, i) => {
          const x0 = L.x[i]! + gap;
          // In a right-to-left chart the period before stands to the right of its day, as it is read first.
          const beforeX = props.dir === 'rtl' ? x0 + barW : x0;
          const nowX = hasBefore ? (props.dir === 'rtl' ? x0 : x0 + barW) : x0;
          const top = (v: number) => Math.min(L.y(v), L.zero);
          const tall = (v: number) => Math.abs(L.zero - L.y(v));
          return (
            <g key={b.key} data-key={b.key}>
              <title>{b.title}</title>
              {hasBefore ? <rect class="chart-before" x={beforeX} y={top(b.before ?? 0)} width={barW} height={tall(b.before ?? 0)} /> : null}
              <rect class={'chart-bar' + (b.value < 0 ? ' neg' : '')} x={nowX} y={top(b.value)} width={barW} height={tall(b.value)} />
              {b.label && i % every === 0 ? (
                <text class="chart-label" x={L.x[i]! + L.slot / 2} y={height - 6} text-anchor="middle">{b.label}</text>
              ) : null}
            </g>
          );
        })}
        {hasLine ? <polyline class="chart-line" points={points} fill="none" /> : null}
      </svg>
    </div>
  );
}

export interface BarRow { key: string; label: string; value: number; text: string; marked?: boolean }

/**
 * Horizontal bars, each against the largest size in the list, with its
 * label and its figure written beside it. A negative value (a technician's
 * loss) is drawn at its size in the warning colour.
 */
export function BarList(props: { rows: readonly BarRow[]; dir: 'rtl' | 'ltr'; testId?: string }) {
  const top = Math.max(1, ...props.rows.map((r) => Math.abs(r.value)));
  return (
    <ul class="bar-list" data-testid={props.testId}>
      {props.rows.map((r) => {
        const pct = Math.max(0, Math.min(100, (Math.abs(r.value) / top) * 100));
        const x = props.dir === 'rtl' ? 100 - pct : 0;
        return (
          <li key={r.key} class={r.marked ? 'marked' : undefined} data-key={r.key}>
            <span class="bar-label">{r.label}</span>
            <svg class="bar-svg" viewBox="0 0 100 10" preserveAspectRatio="none" aria-hidden="true">
              <rect class={'chart-bar' + (r.value < 0 ? ' neg' : '')} x={x} y={0} width={pct} height={10} />
            </svg>
            <span class="bar-text">{r.text}</span>
          </li>
        );
      })}
    </ul>
  );
}

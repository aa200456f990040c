/*
 * What the catalogue's screens share: their text lookup, error texts, a
 * virtual list (only the rows in view are drawn, so 50,000 units scroll as
 * lightly as fifty), bus subscriptions and small pieces of display.
 */
import { readNumber } from '../../../data/record';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { iso, money, textsOf } from '../../../kit';
import { currentContext } from '../../staff';
import { COUNT_ROWS } from '../../stocktake';
import { CATALOGUE_ROWS } from '../texts';
import type { UnitStatus } from '../types';
import './catalogue.css';

// The count's rows belong to the stocktake entry; the count is drawn here.
export const tx = textsOf([...CATALOGUE_ROWS, ...COUNT_ROWS]);

export { currentContext, iso, money };

/** Calls `cb` whenever one of the topics is emitted, for as long as the screen is shown. */
export function useBus(topics: string[], cb: (payload: any, topic: string) => void): void {
  const ref = useRef(cb);
  ref.current = cb;
  useEffect(() => subscribe(topics, (p, t) => ref.current(p, t)), [topics.join(',')]);
}

/** Whole dinars typed with any digits and separators; null when blank or unreadable. */
export function readMoney(v: string): number | null {
  const n = readNumber(v);
  return n === null || Number.isNaN(n) ? null : Math.round(n);
}

export function StatusBadge(props: { status: UnitStatus | string }) {
  return <span class={'pill cat-st-' + props.status} data-status={props.status}>{tx('unit.state.' + props.status)}</span>;
}

/**
 * A list that draws only the rows in view plus a few around them. Rows have
 * one fixed height; the spacer keeps the scroll bar true to the whole list.
 */
export function VirtualList<T>(props: {
  items: readonly T[];
  rowHeight: number;
  render: (item: T, index: number) => ComponentChildren;
  itemKey: (item: T) => string;
  empty: ComponentChildren;
  testId?: string;
  label?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  const [height, setHeight] = useState(400);
  // The list takes the screen's height below its top, so it ends at the
  // bottom edge on any screen and nothing but its own rows scrolls.
  useEffect(() => {
    const measure = () => {
      const el = box.current;
      if (!el) return;
      const h = Math.max(200, Math.floor(window.innerHeight - el.getBoundingClientRect().top - 16));
      setHeight(h);
    };
    measure();
    window.addEventListener('resize', measure);
    const again = setTimeout(measure, 0);
    return () => {
      window.removeEventListener('resize', measure);
      clearTimeout(again);
    };
  }, [props.items.length === 0]);
  useEffect(() => {
    // A new filter starts at the top.
    if (box.current) box.current.scrollTop = 0;
    setTop(0);
  }, [props.items]);
  if (props.items.length === 0) return <p class="muted kit-empty" data-testid={props.testId ? props.testId + '-empty' : undefined}>{props.empty}</p>;
  const h = props.rowHeight;
  const first = Math.max(0, Math.floor(top / h) - 5);
  const last = Math.min(props.items.length, Math.ceil((top + height) / h) + 5);
  const rows: ComponentChildren[] = [];
  for (let i = first; i < last; i += 1) {
    const item = props.items[i]!;
    rows.push(
      <div key={props.itemKey(item)} class="cat-vrow" role="listitem" style={{ top: i * h + 'px', height: h + 'px' }}>
        {props.render(item, i)}
      </div>,
    );
  }
  return (
    <div class="card cat-vlist" ref={box} role="list" aria-label={props.label} data-testid={props.testId} style={{ height: height + 'px' }}
      data-count={props.items.length} onScroll={(e) => setTop((e.currentTarget as HTMLDivElement).scrollTop)}>
      <div style={{ height: props.items.length * h + 'px', position: 'relative' }}>{rows}</div>
    </div>
  );
}

export function Toast(props: { text: string | null; warn?: boolean }) {
  if (!props.text) return null;
  return <div class={'notice' + (props.warn ? ' warn' : '')} role={props.warn ? 'alert' : 'status'} data-testid="cat-toast">{props.text}</div>;
}

/*
 * A table and a list with search, the two ways screens show records. Rows
 * are 44 px high, the header stays on top while the body scrolls inside its
 * card (the screen itself never scrolls the header away), and numbers sit at
 * the end of their cell with even digits.
 */
import type { ComponentChildren } from 'preact';
import { useMemo, useState } from 'preact/hooks';
import './kit.css';

export interface Column<T> {
  id: string;
  label: ComponentChildren;
  cell: (row: T) => ComponentChildren;
  /** Amounts, counts, times: end-aligned with even digits. */
  num?: boolean;
}

export function Table<T>(props: {
  columns: readonly Column<T>[];
  rows: readonly T[];
  rowKey: (row: T) => string | number;
  empty: ComponentChildren;
  testId?: string;
  /** Marks a row (greyed out when disabled, and so on) through a class. */
  rowClass?: (row: T) => string | undefined;
  rowTestId?: (row: T) => string | undefined;
}) {
  if (props.rows.length === 0) return <p class="muted kit-empty">{props.empty}</p>;
  return (
    <div class="card kit-scroll">
      <table class="kit-table" data-testid={props.testId}>
        <thead><tr>
          {props.columns.map((c) => <th key={c.id} class={c.num ? 'num' : undefined}>{c.label}</th>)}
        </tr></thead>
        <tbody>
          {props.rows.map((r) => (
            <tr key={props.rowKey(r)} class={props.rowClass?.(r)} data-testid={props.rowTestId?.(r)}>
              {props.columns.map((c) => <td key={c.id} class={c.num ? 'num' : undefined}>{c.cell(r)}</td>)}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/**
 * Whether `query` is found in `text`, ignoring case, Arabic-script letter
 * variants the two keyboards give (ي/ی, ك/ک) and Arabic-Indic digits, so a
 * name typed on either keyboard finds what the other wrote.
 */
export function matchesQuery(text: string, query: string): boolean {
  const q = foldForSearch(query.trim());
  return q === '' || foldForSearch(text).includes(q);
}

export function foldForSearch(s: string): string {
  return s
    .toLocaleLowerCase()
    .replace(/[يى]/g, 'ی')
    .replace(/ك/g, 'ک')
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06f0));
}

/** A list with a search field over it; `text` gives what a row is found by. */
export function SearchList<T>(props: {
  items: readonly T[];
  itemKey: (item: T) => string | number;
  text: (item: T) => string;
  render: (item: T) => ComponentChildren;
  onPick?: (item: T) => void;
  placeholder: string;
  empty: ComponentChildren;
  testId?: string;
}) {
  const [q, setQ] = useState('');
  const shown = useMemo(() => props.items.filter((i) => matchesQuery(props.text(i), q)), [props.items, q]);
  return (
    <div class="kit-searchlist" data-testid={props.testId}>
      <input class="input" type="search" value={q} placeholder={props.placeholder} aria-label={props.placeholder}
        onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
      {shown.length === 0 ? <p class="muted kit-empty">{props.empty}</p> : (
        <ul class="kit-list card">
          {shown.map((i) => (
            <li key={props.itemKey(i)}>
              {props.onPick ? (
                <button type="button" onClick={() => props.onPick!(i)}>{props.render(i)}</button>
              ) : props.render(i)}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/*
 * The sale screen's one field: a scan, a number or a name. Names are
 * searched as they are typed; codes wait for Enter (or the scanner's burst,
 * which the screen routes here from any field). Several matches for a code
 * are shown the same way as a typed search's.
 */
import type { RefObject } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { amount, iso } from '../../../kit';
import type { SearchHit } from '../types';
import { looksLikeCode } from './keys';
import { Kbd, svc, tx } from './shared';

const SHOWN = 8;

/** The field's text, its matches and the highlighted one. */
export function useSearch() {
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [hit, setHit] = useState(0);

  useEffect(() => {
    const q = query.trim();
    if (q.length < 2 || looksLikeCode(q)) {
      setHits([]);
      return;
    }
    let alive = true;
    const timer = setTimeout(() => {
      svc().search(q).then((h) => { if (alive) { setHits(h.slice(0, SHOWN)); setHit(0); } }, () => {});
    }, 120);
    return () => { alive = false; clearTimeout(timer); };
  }, [query]);

  return {
    query, hits, hit, setQuery,
    clear() { setQuery(''); setHits([]); },
    /** Matches found for a code: shown under the field with the code left in it. */
    show(text: string, found: SearchHit[]) { setQuery(text); setHits(found.slice(0, SHOWN)); setHit(0); },
    move(by: number) { setHit((h) => Math.max(0, Math.min(hits.length - 1, h + by))); },
  };
}
export type SearchState = ReturnType<typeof useSearch>;

export function SaleSearch(props: {
  s: SearchState;
  inputRef: RefObject<HTMLInputElement | null>;
  onTake: (code: string) => void;
  onPick: (h: SearchHit) => void;
}) {
  const { s } = props;
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' && s.hits.length) { e.preventDefault(); s.move(1); }
    else if (e.key === 'ArrowUp' && s.hits.length) { e.preventDefault(); s.move(-1); }
    else if (e.key === 'Escape' && (s.query || s.hits.length)) { e.preventDefault(); e.stopPropagation(); s.clear(); }
    else if (e.key === 'Enter') {
      e.preventDefault();
      // What the field holds now, not the last drawn query: keys of a burst may not have been drawn yet.
      const held = (e.target as HTMLInputElement).value;
      if (s.hits.length && !looksLikeCode(held) && held === s.query) props.onPick(s.hits[s.hit] ?? s.hits[0]!);
      else props.onTake(held);
    }
  };
  return (
    <div class="sl-search">
      <input ref={props.inputRef} class="input" type="search" value={s.query} dir="auto" autoComplete="off"
        placeholder={tx('sale.ui.scanHint')} aria-label={tx('sale.ui.scanHint')} data-testid="sale-scan"
        onInput={(e) => s.setQuery((e.target as HTMLInputElement).value)} onKeyDown={onKey} />
      <Kbd k="F1" />
      {s.hits.length ? (
        <ul class="sl-hits card" role="listbox" data-testid="sale-hits">
          {s.hits.map((h, i) => (
            <li key={h.kind + h.refId} role="option" aria-selected={i === s.hit ? 'true' : 'false'}>
              <button type="button" data-testid={'hit-' + h.refId} onClick={() => props.onPick(h)}>
                <span class="grow">{h.name}{h.detail ? <small class="muted"> · {h.detail}</small> : null}</span>
                <span class="muted">{tx('sale.ui.kind.' + h.kind)}</span>
                {h.onHand !== undefined ? (
                  <span class={'sl-onhand' + (h.onHand > 0 ? '' : ' none')} data-testid={'onhand-' + h.refId}>
                    {h.onHand > 0 ? tx('sale.ui.onHand', { n: iso(String(h.onHand)) }) : tx('sale.ui.noStock')}
                  </span>
                ) : null}
                <b>{amount(h.price)}</b>
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

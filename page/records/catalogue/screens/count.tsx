/*
 * The blind stock count: the counter sees names, never the expected
 * quantities, types what is on the shelf, and finishes; the differences are
 * booked and shown only then.
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { io } from '../../../data/io';
import { Field, Seg, matchesQuery, errorText } from '../../../kit';
import { catalogue } from '../service';
import type { CountLine, CountScope, CountSession, Item } from '../types';
import { currentContext, money, Toast, tx, useBus, VirtualList } from './ui';

type Finished = Awaited<ReturnType<ReturnType<typeof catalogue>['count']['finish']>>;

export function CountPanel(props: { onClose: () => void; scope?: CountScope }) {
  const [session, setSession] = useState<CountSession | null | undefined>(undefined);
  const [scope, setScope] = useState<CountScope>(props.scope ?? 'accessory');
  const [items, setItems] = useState<Item[]>([]);
  const [q, setQ] = useState('');
  const [err, setErr] = useState<string | null>(null);
  const [done, setDone] = useState<Finished | null>(null);
  const reload = async () => {
    const s = await catalogue().count.current();
    setSession(s);
    if (s) setItems((await io.getMany<Item>('items', Object.keys(s.expected))));
  };
  useEffect(() => void reload(), []);
  useBus(['stocktake'], () => void reload());
  const shown = useMemo(() => items.filter((i) => matchesQuery(`${i.name} ${i.sku ?? ''} ${i.forModel ?? ''}`, q)), [items, q]);
  const run = async (fn: () => Promise<unknown>) => {
    setErr(null);
    try {
      await fn();
    } catch (e) {
      setErr(errorText(e));
    }
  };

  if (done) {
    return (
      <div class="card cat-panel" data-testid="count-done">
        <h2 class="cat-h2">{tx('count.result')}</h2>
        <p>{tx('count.short')}: <b data-testid="count-short">{money(done.shortfall)}</b> · {tx('count.net')}: <b>{money(done.net)}</b></p>
        {done.approvalId ? <p class="notice warn" data-testid="count-approval">{tx('count.approval')}</p> : done.tolerance === 0 ? <p class="muted">{tx('count.noTolerance')}</p> : null}
        {done.lines.length === 0 ? <p>{tx('count.noDiff')}</p> : (
          <table class="kit-table" data-testid="count-lines">
            <thead><tr><th>{tx('item.name')}</th><th class="num">{tx('count.expected')}</th><th class="num">{tx('count.counted')}</th><th class="num">{tx('count.diff')}</th><th class="num">{tx('count.value')}</th></tr></thead>
            <tbody>{done.lines.map((l: CountLine) => (
              <tr key={l.id}><td>{l.name}</td><td class="num">{l.expected}</td><td class="num">{l.counted}</td><td class="num">{l.diff}</td><td class="num">{money(l.value)}</td></tr>
            ))}</tbody>
          </table>
        )}
        <button type="button" class="btn" onClick={props.onClose}>{tx('cat.close')}</button>
      </div>
    );
  }
  if (session === undefined) return <p class="muted">{tx('cat.loading')}</p>;
  if (!session) {
    return (
      <div class="card cat-panel" data-testid="count-start">
        <h2 class="cat-h2">{tx('count.title')}</h2>
        <p class="muted">{tx('count.unitsNote')}</p>
        <Field label={tx('count.scope')}>
          <Seg value={scope} onChange={setScope} options={(['accessory', 'part'] as const).map((s) => ({ value: s, label: tx('item.kind.' + s), testId: 'count-scope-' + s }))} />
        </Field>
        <Toast text={err} warn />
        <div class="row">
          <button type="button" class="btn primary" data-testid="count-begin" onClick={() => void run(async () => { await catalogue().count.start(scope, currentContext()); await reload(); })}>{tx('count.start')}</button>
          <button type="button" class="btn" onClick={props.onClose}>{tx('cat.close')}</button>
        </div>
      </div>
    );
  }
  const counted = Object.keys(session.counted).length;
  return (
    <div class="cat-stack" data-testid="count-open">
      <p class="notice">{tx('count.blind')}</p>
      <div class="cat-toolbar">
        <input class="input cat-search" type="search" value={q} placeholder={tx('cat.searchItems')} onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        <span class="muted" data-testid="count-progress">{tx('count.progress', { n: counted, m: items.length })}</span>
        <button type="button" class="btn primary" data-testid="count-finish" onClick={() => void run(async () => setDone(await catalogue().count.finish(currentContext())))}>{tx('count.finish')}</button>
        <button type="button" class="btn danger" onClick={() => void run(async () => { await catalogue().count.abandon(currentContext()); props.onClose(); })}>{tx('count.abandon')}</button>
      </div>
      <Toast text={err} warn />
      <VirtualList items={shown} rowHeight={52} itemKey={(i) => i.id} testId="count-list" empty={tx('cat.noMatch')}
        render={(i) => (
          <label class="cat-count-row">
            <span class="grow">{i.name}</span>
            <input class="input cat-count-in" inputMode="numeric" value={session.counted[i.id] ?? ''} aria-label={i.name} data-item={i.id}
              onChange={(e) => void run(async () => setSession(await catalogue().count.set(i.id, (e.target as HTMLInputElement).value, currentContext())))} />
          </label>
        )} />
    </div>
  );
}

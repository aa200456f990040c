/*
 * Models: the list with pictures and pending prices, the model form, adding
 * from the starter library, and the price-list import (plan shown before
 * anything is written).
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { io } from '../../../data/io';
import { Dialog, Field, Seg, matchesQuery, errorText } from '../../../kit';
import { can } from '../../staff';
import { LIBRARY } from '../library';
import { pictureUrl } from '../pictures';
import type { PricePlan, PriceProblem } from '../rules';
import { catalogue } from '../service';
import type { LibraryEntry, Model, ModelKind, Unit } from '../types';
import { currentContext, money, readMoney, Toast, tx, useBus, VirtualList } from './ui';

function ModelForm(props: { model: Partial<Model> | null; onClose: () => void }) {
  const m = props.model ?? {};
  const [kind, setKind] = useState<ModelKind>((m.kind as ModelKind) ?? 'phone');
  const [f, setF] = useState<Record<string, string>>({
    brand: m.brand ?? '', name: m.name ?? '', storage: m.storage ?? '', colour: m.colour ?? '',
    cost: m.cost === undefined ? '' : String(m.cost), price: m.price === undefined ? '' : String(m.proposedPrice || m.price),
    floor: m.floor === undefined ? '' : String(m.floor), warrantyMonths: m.warrantyMonths === undefined ? '12' : String(m.warrantyMonths),
  });
  const [err, setErr] = useState<string | null>(null);
  const user = currentContext().user as never;
  const set = (k: string) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });
  const save = async () => {
    try {
      await catalogue().models.save({
        ...(m.id ? { id: m.id } : {}), kind, brand: f.brand, name: f.name, storage: f.storage, colour: f.colour,
        cost: readMoney(f.cost ?? '') ?? 0, price: readMoney(f.price ?? '') ?? '', floor: readMoney(f.floor ?? '') ?? 0,
        warrantyMonths: readMoney(f.warrantyMonths ?? '') ?? 12, photo: m.photo,
      }, currentContext());
      props.onClose();
    } catch (e) {
      setErr(errorText(e));
    }
  };
  return (
    <Dialog title={m.id ? `${m.brand} ${m.name}` : tx('model.new')} onClose={props.onClose} testId="model-form" size="wide"
      actions={<><button type="button" class="btn" onClick={props.onClose}>{tx('cat.cancel')}</button>
        <button type="button" class="btn primary" data-testid="model-save" onClick={() => void save()}>{tx('cat.save')}</button></>}>
      <Seg value={kind} onChange={setKind} options={(['phone', 'tablet', 'watch'] as const).map((k) => ({ value: k, label: tx('kind.' + k) }))} />
      <div class="cat-grid3">
        <Field label={tx('cat.brand')}><input class="input" value={f.brand} data-testid="model-brand" onInput={set('brand')} /></Field>
        <Field label={tx('model.name')}><input class="input" data-autofocus value={f.name} data-testid="model-name" onInput={set('name')} /></Field>
        <Field label={tx('unit.storage')}><input class="input" value={f.storage} onInput={set('storage')} /></Field>
        <Field label={tx('unit.colour')}><input class="input" value={f.colour} onInput={set('colour')} /></Field>
        {can(user, 'unitCost') || !m.id ? <Field label={tx('unit.cost')}><input class="input" inputMode="numeric" value={f.cost} onInput={set('cost')} /></Field> : null}
        <Field label={tx('unit.price')} hint={can(user, 'sellPrice') ? undefined : tx('import.proposed')}><input class="input" inputMode="numeric" data-testid="model-price" value={f.price} onInput={set('price')} /></Field>
        <Field label={tx('model.floor')} hint={tx('model.floorHint')}><input class="input" inputMode="numeric" value={f.floor} onInput={set('floor')} /></Field>
        <Field label={tx('model.warranty')}><input class="input" inputMode="numeric" value={f.warrantyMonths} onInput={set('warrantyMonths')} /></Field>
      </div>
      <Toast text={err} warn />
    </Dialog>
  );
}

function LibraryDialog(props: { onClose: () => void }) {
  const [q, setQ] = useState('');
  const [entry, setEntry] = useState<LibraryEntry | null>(null);
  const [storages, setStorages] = useState<string[]>([]);
  const [colours, setColours] = useState('');
  const [price, setPrice] = useState('');
  const [cost, setCost] = useState('');
  const [msg, setMsg] = useState<{ text: string; warn: boolean } | null>(null);
  const shown = useMemo(() => LIBRARY.filter((e) => matchesQuery(`${e.brand} ${e.name}`, q)).slice(0, 60), [q]);
  const add = async () => {
    if (!entry) return;
    try {
      const r = await catalogue().models.addFromLibrary([{
        entry, storages, colours: colours.split(/[,،]/).map((c) => c.trim()).filter(Boolean), price: readMoney(price) ?? 0, cost: readMoney(cost) ?? 0,
      }], currentContext());
      setMsg({ text: tx('lib.done', { n: r.created, s: r.skipped }), warn: false });
      setEntry(null);
    } catch (e) {
      setMsg({ text: errorText(e), warn: true });
    }
  };
  return (
    <Dialog title={tx('lib.title')} onClose={props.onClose} testId="library" size="wide"
      actions={<><button type="button" class="btn" onClick={props.onClose}>{tx('cat.close')}</button>
        {entry ? <button type="button" class="btn primary" data-testid="library-add" onClick={() => void add()}>{tx('cat.add')}</button> : null}</>}>
      {!entry ? (
        <>
          <input class="input" type="search" data-autofocus value={q} placeholder={tx('cat.search')} onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
          <ul class="cat-lib">
            {shown.map((e) => (
              <li key={e.brand + e.name}>
                <button type="button" onClick={() => { setEntry(e); setStorages(e.storages.slice(0, 1)); }}>
                  {e.photo ? <img src={pictureUrl(e.photo)!} alt="" /> : <span class="cat-nopic" />}
                  <span>{e.brand} {e.name}</span>
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : (
        <div class="cat-grid2">
          <p class="cat-picked">{entry.photo ? <img src={pictureUrl(entry.photo)!} alt="" class="cat-thumb" /> : null} <b>{entry.brand} {entry.name}</b></p>
          {entry.storages.length ? (
            <Field label={tx('unit.storage')}>
              <div class="row">
                {entry.storages.map((s) => (
                  <button key={s} type="button" class="btn" aria-pressed={storages.includes(s) ? 'true' : 'false'}
                    onClick={() => setStorages(storages.includes(s) ? storages.filter((x) => x !== s) : [...storages, s])}>{s}</button>
                ))}
              </div>
            </Field>
          ) : null}
          <Field label={tx('lib.colours')}><input class="input" value={colours} onInput={(e) => setColours((e.target as HTMLInputElement).value)} /></Field>
          <Field label={tx('unit.price')}><input class="input" inputMode="numeric" value={price} onInput={(e) => setPrice((e.target as HTMLInputElement).value)} /></Field>
          <Field label={tx('unit.cost')}><input class="input" inputMode="numeric" value={cost} onInput={(e) => setCost((e.target as HTMLInputElement).value)} /></Field>
        </div>
      )}
      <Toast text={msg?.text ?? null} warn={msg?.warn} />
    </Dialog>
  );
}

function problemText(p: PriceProblem): string {
  const line = tx('import.line', { n: p.line });
  if (p.code === 'badNumber') return `${line}: ${tx('import.p.badNumber', { f: tx(p.field === 'warrantyMonths' ? 'model.warranty' : p.field === 'floor' ? 'model.floor' : p.field === 'cost' ? 'unit.cost' : 'unit.price'), v: p.value })}`;
  if (p.code === 'dupNameInFile') return `${line}: ${tx('import.p.dupNameInFile', { n: p.firstLine })}`;
  return `${line}: ${tx('import.p.' + p.code)}`;
}

/** Price-list import: a file from the picker, the plan, then one confirmation. */
export function ImportPanel(props: { onClose: () => void }) {
  const [plan, setPlan] = useState<PricePlan | null>(null);
  const [file, setFile] = useState('');
  const [msg, setMsg] = useState<{ text: string; warn: boolean } | null>(null);
  const sell = can(currentContext().user as never, 'sellPrice');
  const read = async (f: File) => {
    setFile(f.name);
    setMsg(null);
    setPlan(await catalogue().models.planImport(await f.text()));
  };
  const apply = async () => {
    if (!plan) return;
    try {
      const r = await catalogue().models.applyImport(plan, currentContext());
      setMsg({ text: tx('import.done', { c: r.created, u: r.updated, s: r.skipped }), warn: false });
      setPlan(null);
    } catch (e) {
      setMsg({ text: errorText(e), warn: true });
    }
  };
  return (
    <div class="card cat-panel" data-testid="import">
      <div class="row"><h2 class="cat-h2 grow">{tx('import.title')}</h2><button type="button" class="btn" onClick={props.onClose}>{tx('cat.close')}</button></div>
      <label class="btn primary cat-file-btn" tabIndex={0}
        onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); (e.currentTarget.querySelector('input') as HTMLInputElement).click(); } }}>
        {tx('import.pick')}{file ? ' · ' + file : ''}
        <input class="cat-file" type="file" accept=".csv,text/csv,text/plain" data-testid="import-file"
          onChange={(e) => { const f = (e.target as HTMLInputElement).files?.[0]; if (f) void read(f); }} />
      </label>
      <p class="muted">{tx('import.consequence.3')}</p>
      {plan ? (
        <div class="cat-stack" data-testid="import-plan" data-file={file}>
          <p class="notice">{tx('import.plan')}</p>
          <div class="cat-kv">
            <span>{tx('import.create')}: <b data-testid="import-creates">{plan.creates.length}</b></span>
            <span>{tx('import.update')}: <b data-testid="import-updates">{plan.updates.length}</b></span>
            <span>{tx('import.skipped')}: <b data-testid="import-skipped">{plan.skipped}</b></span>
          </div>
          {!sell ? <p class="muted">{tx('import.proposed')}</p> : null}
          <ul class="cat-problems" data-testid="import-problems">
            {plan.problems.map((p, i) => <li key={i} class="cat-warn">{problemText(p)}</li>)}
          </ul>
          <ul class="cat-plan">
            {plan.creates.slice(0, 50).map((r) => <li key={'c' + r.line}>+ {r.brand} {r.name} {r.storage} {r.colour} · {money(r.price)}</li>)}
            {plan.updates.slice(0, 50).map((u) => <li key={'u' + u.row.line}>↻ {u.row.brand} {u.row.name} {u.row.storage} · {money(u.before.price)} → {money(u.row.price)}</li>)}
          </ul>
          {plan.creates.length + plan.updates.length > 0
            ? <button type="button" class="btn primary" data-testid="import-apply" onClick={() => void apply()}>{tx('import.apply')}</button>
            : <p class="muted">{tx('import.empty')}</p>}
        </div>
      ) : null}
      <Toast text={msg?.text ?? null} warn={msg?.warn} />
    </div>
  );
}

export function ModelsScreen() {
  const [models, setModels] = useState<Model[] | null>(null);
  const [inStock, setInStock] = useState<Map<string, number>>(new Map());
  const [q, setQ] = useState('');
  const [editing, setEditing] = useState<Partial<Model> | null | false>(false);
  const [mode, setMode] = useState<'list' | 'library' | 'import'>('list');
  const user = currentContext().user as never;
  const load = async () => {
    const [ms, units] = await Promise.all([io.list<Model>('models'), io.list<Unit>('units', { eq: { status: 'stock' } })]);
    const counts = new Map<string, number>();
    for (const u of units) counts.set(u.modelId, (counts.get(u.modelId) ?? 0) + 1);
    setInStock(counts);
    setModels(ms.sort((a, b) => `${a.brand} ${a.name}`.localeCompare(`${b.brand} ${b.name}`)));
  };
  useEffect(() => void load(), []);
  useBus(['models', 'brands'], () => void load());
  const shown = useMemo(() => (models ?? []).filter((m) => matchesQuery(`${m.brand} ${m.name} ${m.storage} ${m.colour}`, q)), [models, q]);
  if (mode === 'import') return <ImportPanel onClose={() => setMode('list')} />;
  const edit = can(user, 'modelEdit');
  return (
    <div class="cat-stack" data-testid="models">
      <div class="cat-toolbar">
        <input class="input cat-search" type="search" value={q} data-testid="models-search" placeholder={tx('cat.search')} onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        <span class="muted">{tx('cat.shown', { n: shown.length })}</span>
        {edit ? <button type="button" class="btn" data-testid="models-new" onClick={() => setEditing(null)}>{tx('model.new')}</button> : null}
        {edit ? <button type="button" class="btn" data-testid="models-library" onClick={() => setMode('library')}>{tx('model.fromLibrary')}</button> : null}
        {edit ? <button type="button" class="btn" data-testid="models-import" onClick={() => setMode('import')}>{tx('cat.tab.import')}</button> : null}
      </div>
      {models === null ? <p class="muted">{tx('cat.loading')}</p> : (
        <VirtualList items={shown} rowHeight={56} itemKey={(m) => m.id} testId="models-list" empty={models.length ? tx('cat.noMatch') : tx('model.emptyHint')}
          render={(m) => {
            const pic = pictureUrl(m.photo);
            return (
              <button type="button" class="cat-model-row" data-model={m.id} onClick={() => edit && setEditing(m)}>
                {pic ? <img src={pic} alt="" class="cat-thumb" /> : <span class="cat-thumb cat-nopic" />}
                <span class="grow"><b>{m.brand} {m.name}</b> <span class="muted">{m.storage} {m.colour}</span></span>
                {Number(m.proposedPrice) > 0 ? <span class="pill warn">{tx('model.proposed', { p: money(Number(m.proposedPrice)) })}</span> : null}
                <span class="muted">{tx('model.inStock', { n: inStock.get(m.id) ?? 0 })}</span>
                <span class="cat-u-price">{money(Number(m.price))}</span>
              </button>
            );
          }} />
      )}
      {editing !== false ? <ModelForm model={editing} onClose={() => setEditing(false)} /> : null}
      {mode === 'library' ? <LibraryDialog onClose={() => setMode('list')} /> : null}
    </div>
  );
}

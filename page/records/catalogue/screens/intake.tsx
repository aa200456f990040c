/*
 * Intake: pick a model and the terms once, then take IMEIs one after another.
 * The keyboard side only collects keystrokes (scanner.ts) and hands the text
 * to `take`, which reads and takes it in; a camera reader can call `take`
 * with the text it saw.
 */
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { io } from '../../../data/io';
import { Field, Seg, iso, errorText } from '../../../kit';
import { can } from '../../staff';
import { readImei, modelDisplayName } from '../rules';
import { createWedgeBuffer } from '../scanner';
import { catalogue } from '../service';
import type { Condition, Model, Unit } from '../types';
import { currentContext, readMoney, Toast, tx } from './ui';

interface Taken { unit: Unit; check: boolean; reused: boolean }

const isField = (el: EventTarget | null) => !!el && ['INPUT', 'TEXTAREA', 'SELECT'].includes((el as HTMLElement).tagName);

/** Live reading of the IMEI field: how many digits, and the check digit once there are 15. */
export function ImeiHint(props: { text: string }) {
  const r = readImei(props.text);
  if (r.count === 0) return <span class="hint">{tx('imei.scanHint')}</span>;
  if (r.count !== 15) return <span class="hint" data-testid="imei-count">{iso(`${r.count} / 15`)}</span>;
  return r.check
    ? <span class="hint cat-ok" data-testid="imei-check">✓ {tx('imei.checkOk')} · {iso(r.display)}</span>
    : <span class="hint cat-warn" data-testid="imei-check">{tx('imei.checkDigit')} · {tx('imei.check', { d: r.expectedCheck })}</span>;
}

export function IntakePanel(props: { onClose: () => void }) {
  const [models, setModels] = useState<Model[] | null>(null);
  const [q, setQ] = useState('');
  const [modelId, setModelId] = useState('');
  const [condition, setCondition] = useState<Condition>('new');
  const [grade, setGrade] = useState('B');
  const [battery, setBattery] = useState('');
  const [storage, setStorage] = useState('');
  const [colour, setColour] = useState('');
  const [cost, setCost] = useState('');
  const [price, setPrice] = useState('');
  const [note, setNote] = useState('');
  const [imeiText, setImeiText] = useState('');
  const [taken, setTaken] = useState<Taken[]>([]);
  const [msg, setMsg] = useState<{ text: string; warn: boolean } | null>(null);
  const imeiRef = useRef<HTMLInputElement>(null);
  const wedge = useMemo(() => createWedgeBuffer(), []);
  const busy = useRef(Promise.resolve());
  const ctx = currentContext();
  const sellPrice = can(ctx.user as never, 'sellPrice');

  useEffect(() => {
    void io.list<Model>('models').then((l) => setModels(l.filter((m) => !m.voidedAt)));
  }, []);
  const model = models?.find((m) => m.id === modelId) ?? null;
  const pick = (m: Model) => {
    setModelId(m.id);
    setStorage(m.storage ?? '');
    setColour(m.colour ?? '');
    setPrice(String(m.price ?? ''));
    setCost(String(m.cost ?? ''));
    setTimeout(() => imeiRef.current?.focus(), 0);
  };
  const shown = useMemo(() => {
    const words = q.toLowerCase().split(/\s+/).filter(Boolean);
    return (models ?? []).filter((m) => {
      const hay = `${m.brand} ${m.name} ${m.storage} ${m.colour}`.toLowerCase();
      return words.every((w) => hay.includes(w));
    }).slice(0, 400);
  }, [models, q]);

  /** Takes one IMEI in; scanning goes on whatever happens to this one. */
  function take(text: string): Promise<void> {
    const run = busy.current.then(async () => {
      if (!model) {
        setMsg({ text: tx('intake.modelFirst'), warn: true });
        return;
      }
      try {
        const r = await catalogue().units.intake({
          imei: text, modelId: model.id, modelName: modelDisplayName(model), storage, colour, condition,
          grade: condition === 'new' ? undefined : grade, batteryHealth: condition === 'new' ? undefined : battery,
          cost: readMoney(cost) ?? 0, price: readMoney(price) ?? model.price, note, source: 'supplier',
        }, currentContext());
        setTaken((l) => [{ unit: r.unit, check: r.check, reused: r.reused }, ...l]);
        setMsg(r.check ? null : { text: tx('imei.checkDigit'), warn: true });
      } catch (e) {
        const named = (e as Error)?.message === 'IMEI_TAKEN';
        setMsg({ text: named ? errorText(e) : `${iso(readImei(text).display || text)} — ${errorText(e)}`, warn: true });
      }
    });
    busy.current = run;
    return run;
  }

  // A scanner typing while focus is on a button still lands here.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isField(e.target) || e.ctrlKey || e.altKey || e.metaKey) return;
      if (e.key === 'Enter') {
        const { text, scanned } = wedge.enter(performance.now());
        if (scanned) {
          e.preventDefault();
          void take(text);
        }
      } else if (e.key.length === 1) wedge.key(e.key, performance.now());
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (models && models.length === 0) {
    return (
      <div class="card cat-panel" data-testid="intake-empty">
        <p>{tx('model.emptyHint')}</p>
        <button type="button" class="btn" onClick={props.onClose}>{tx('cat.close')}</button>
      </div>
    );
  }
  return (
    <div class="cat-intake" data-testid="intake">
      <div class="card cat-panel cat-intake-terms">
        <Field label={tx('intake.pickModel')}>
          <input class="input" type="search" value={q} placeholder={tx('cat.search')} data-testid="intake-model-search"
            onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        </Field>
        <ul class="cat-pick" data-testid="intake-models">
          {shown.map((m) => (
            <li key={m.id}>
              <button type="button" aria-pressed={m.id === modelId ? 'true' : 'false'} onClick={() => pick(m)}>
                <b>{m.brand} {m.name}</b> <span class="muted">{m.storage} {m.colour}</span>
              </button>
            </li>
          ))}
        </ul>
        <div class="cat-grid2">
          <Field label={tx('unit.condition')}>
            <Seg value={condition} onChange={(v) => setCondition(v)} label={tx('unit.condition')}
              options={(['new', 'used', 'refurb'] as const).map((c) => ({ value: c, label: tx('unit.cond.' + c), testId: 'cond-' + c }))} />
          </Field>
          {condition !== 'new' ? (
            <Field label={tx('unit.grade')}>
              <Seg value={grade} onChange={setGrade} label={tx('unit.grade')} options={['A', 'B', 'C'].map((g) => ({ value: g, label: g }))} />
            </Field>
          ) : null}
          {condition !== 'new' ? (
            <Field label={tx('unit.battery')}>
              <input class="input" inputMode="numeric" value={battery} onInput={(e) => setBattery((e.target as HTMLInputElement).value)} />
            </Field>
          ) : null}
          <Field label={tx('unit.storage')}>
            <input class="input" value={storage} onInput={(e) => setStorage((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('unit.colour')}>
            <input class="input" value={colour} onInput={(e) => setColour((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('unit.cost')}>
            <input class="input" inputMode="numeric" value={cost} data-testid="intake-cost" onInput={(e) => setCost((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('unit.price')} hint={sellPrice ? undefined : tx('unit.priceLocked')}>
            <input class="input" inputMode="numeric" value={price} disabled={!sellPrice} onInput={(e) => setPrice((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('unit.note')}>
            <input class="input" value={note} onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
          </Field>
        </div>
      </div>
      <div class="card cat-panel cat-intake-scan">
        <Field label={tx('intake.scan')} hint={<ImeiHint text={imeiText} />}>
          <input ref={imeiRef} class="input cat-imei" inputMode="numeric" autocomplete="off" value={imeiText} data-testid="intake-imei"
            disabled={!model} placeholder={model ? tx('imei.scanHint') : tx('intake.modelFirst')}
            onInput={(e) => setImeiText((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              const text = (e.target as HTMLInputElement).value;
              setImeiText('');
              if (text.trim()) void take(text);
            }} />
        </Field>
        <Toast text={msg?.text ?? null} warn={msg?.warn} />
        <p class="muted" data-testid="intake-count">{tx('intake.taken', { n: taken.length })}</p>
        <ul class="cat-taken" data-testid="intake-taken">
          {taken.map((x) => (
            <li key={x.unit.id} class={x.check ? '' : 'cat-warn'} data-imei={x.unit.imei}>
              <span class="cat-mono">{iso(readImei(x.unit.imei).display)}</span>
              <span>{x.unit.modelName}</span>
              {x.reused ? <span class="pill">{tx('intake.reused')}</span> : null}
              {!x.check ? <span class="pill warn">{tx('imei.checkDigit')}</span> : null}
            </li>
          ))}
        </ul>
        <button type="button" class="btn" onClick={props.onClose} data-testid="intake-close">{tx('cat.close')}</button>
      </div>
    </div>
  );
}

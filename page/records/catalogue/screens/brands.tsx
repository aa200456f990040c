/*
 * Brands: one row per brand with how much of the shop carries it; add a
 * brand with its logo, rename one (renaming onto another merges the two).
 */
import { useEffect, useState } from 'preact/hooks';
import { Dialog, Field, errorText } from '../../../kit';
import { brandKey, type BrandRow } from '../rules';
import { catalogue } from '../service';
import { currentContext, Toast, tx, useBus } from './ui';

function readLogo(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(new Error('BRAND_LOGO_INVALID'));
    r.readAsDataURL(file);
  });
}

export function BrandsPanel(props: { onClose: () => void }) {
  const [rows, setRows] = useState<BrandRow[]>([]);
  const [adding, setAdding] = useState(false);
  const [renaming, setRenaming] = useState<BrandRow | null>(null);
  const [name, setName] = useState('');
  const [logo, setLogo] = useState('');
  const [err, setErr] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const load = () => void catalogue().brands.list().then(setRows);
  useEffect(load, []);
  useBus(['brands', 'models', 'items'], load);
  const close = () => {
    setAdding(false);
    setRenaming(null);
    setName('');
    setLogo('');
    setErr(null);
  };
  const merging = renaming && rows.some((r) => r.key === brandKey(name) && r.key !== renaming.key);
  return (
    <div class="cat-stack" data-testid="brands">
      <div class="cat-toolbar">
        <h2 class="cat-h2 grow">{tx('brands.title')}</h2>
        <button type="button" class="btn primary" data-testid="brands-add" onClick={() => setAdding(true)}>{tx('brands.add')}</button>
        <button type="button" class="btn" onClick={props.onClose}>{tx('cat.close')}</button>
      </div>
      <Toast text={info} />
      <ul class="card cat-brands" data-testid="brands-list">
        {rows.map((b) => (
          <li key={b.key} data-brand={b.key}>
            {b.logo ? <img src={b.logo} alt="" class="cat-logo" /> : <span class="cat-logo cat-logo-blank">{b.name.slice(0, 1)}</span>}
            <b class="grow">{b.name}</b>
            <span class="muted">{tx('brands.counts', { m: b.models, i: b.items, u: b.units })}</span>
            {b.custom ? <span class="pill">{tx('brands.custom')}</span> : null}
            <button type="button" class="btn" onClick={() => { setRenaming(b); setName(b.name); }}>{tx('brands.rename')}</button>
          </li>
        ))}
      </ul>
      {adding ? (
        <Dialog title={tx('brands.add')} onClose={close} testId="brand-add"
          actions={<><button type="button" class="btn" onClick={close}>{tx('cat.cancel')}</button>
            <button type="button" class="btn primary" data-testid="brand-add-save" onClick={async () => {
              try {
                await catalogue().brands.add({ name, logo }, currentContext());
                close();
              } catch (e) { setErr(errorText(e)); }
            }}>{tx('cat.save')}</button></>}>
          <Field label={tx('brands.name')}><input class="input" data-autofocus value={name} onInput={(e) => setName((e.target as HTMLInputElement).value)} /></Field>
          <Field label={tx('brands.logo')}>
            <input class="input" type="file" accept="image/*" onChange={async (e) => {
              const f = (e.target as HTMLInputElement).files?.[0];
              if (f) setLogo(await readLogo(f));
            }} />
          </Field>
          <Toast text={err} warn />
        </Dialog>
      ) : null}
      {renaming ? (
        <Dialog title={`${tx('brands.rename')} · ${renaming.name}`} onClose={close} testId="brand-rename"
          actions={<><button type="button" class="btn" onClick={close}>{tx('cat.cancel')}</button>
            <button type="button" class="btn primary" data-testid="brand-rename-save" onClick={async () => {
              try {
                const r = await catalogue().brands.rename(renaming.name, name, currentContext());
                setInfo(tx('brands.renamed', { m: r.models, i: r.items, u: r.units }));
                close();
              } catch (e) { setErr(errorText(e)); }
            }}>{tx('cat.save')}</button></>}>
          <Field label={tx('brands.newName')} hint={merging ? tx('brands.mergeWarn') : undefined}>
            <input class="input" data-autofocus value={name} onInput={(e) => setName((e.target as HTMLInputElement).value)} />
          </Field>
          <Toast text={err} warn />
        </Dialog>
      ) : null}
    </div>
  );
}

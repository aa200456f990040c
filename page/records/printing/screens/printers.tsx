/*
 * The till's printers, as a section of the shop settings: which queue
 * prints receipts and which A4 pages, the roll's width, the receipt's
 * language and logo, printing after every sale, and adding a receipt
 * printer that the print system finds on USB or the network. The test
 * print sends the sample sale through the same path as a real receipt.
 */
import { useEffect, useState } from 'preact/hooks';
import { businessDay } from '../../../data/clock';
import { shellChannel, shellHas, type ShellAnswer } from '../../../data/bridge';
import { Dialog, Field, Seg, Switch, errorText, t } from '../../../kit';
import { currentContext } from '../../staff';
import { printNotice } from '../notice';
import { printService } from '../live';
import type { ReceiptLang } from '../service';
import { readPrintSettings, writePrintSettings } from '../settings';
import { showNotice } from './host';

interface Listed { name: string; isDefault: boolean }
interface Found { uri: string; class: string; info: string; makeModel: string }

/** Not here: no shell, or a shell without a print system. */
const notHere = (r: ShellAnswer) => !r.ok && r.error === 'BRIDGE_UNBOUND';

/** A queue name the print system accepts, from what the printer calls itself. */
export function queueName(info: string, paperMm: number): string {
  const base = info.replace(/[^A-Za-z0-9_-]+/g, '_').replace(/^_+|_+$/g, '').slice(0, 40);
  return (base || 'Receipt') + '_' + paperMm;
}

/** Receipt printers speak no page language of their own; network printers that announce IPP describe themselves. */
export function driverFor(d: Found): 'everywhere' | 'raw' {
  return /^(ipps?|dnssd):/.test(d.uri) && !/receipt|thermal|pos|tm-|rp-/i.test(d.info + ' ' + d.makeModel) ? 'everywhere' : 'raw';
}

function PrinterSelect(props: { label: string; value: string; list: Listed[]; onChange: (v: string) => void; testId: string }) {
  const known = props.value === 'unbound' || props.list.some((p) => p.name === props.value);
  return (
    <Field label={props.label}>
      <select class="input" value={props.value} data-testid={props.testId} onChange={(e) => props.onChange((e.target as HTMLSelectElement).value)}>
        <option value="unbound">{t('prn.systemDefault')}</option>
        {props.list.map((p) => (
          <option key={p.name} value={p.name} dir="ltr">{p.name}{p.isDefault ? ' · ' + t('prn.isDefault') : ''}</option>
        ))}
        {!known ? <option value={props.value} dir="ltr">{props.value}</option> : null}
      </select>
    </Field>
  );
}

function AddPrinter(props: { device: Found; paperMm: number; onDone: (name: string | null) => void }) {
  const [name, setName] = useState(queueName(props.device.info || props.device.makeModel, props.paperMm));
  const [driver, setDriver] = useState<'everywhere' | 'raw'>(driverFor(props.device));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const add = async () => {
    if (!shellHas('printerAdd')) return;
    setBusy(true);
    setError(null);
    try {
      const res = await shellChannel('printerAdd', { name: name.trim(), uri: props.device.uri, driver, paperMm: props.paperMm });
      if (notHere(res)) setError(t('prn.unbound'));
      else if (!res.ok) setError(errorText(new Error(res.error)));
      else props.onDone(name.trim());
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title={t('prn.addTitle')} onClose={() => props.onDone(null)} testId="printer-add"
      actions={<>
        <button type="button" class="btn" onClick={() => props.onDone(null)}>{t('print.cancel')}</button>
        <button type="button" class="btn primary" disabled={busy} onClick={add} data-testid="printer-add-go">{t('prn.add')}</button>
      </>}>
      <p dir="auto"><b>{props.device.info || props.device.makeModel}</b> <span class="muted" dir="ltr">{props.device.uri}</span></p>
      <Field label={t('prn.name')} hint={t('prn.name.hint')} error={error}>
        <input class="input" dir="ltr" value={name} data-testid="printer-add-name" autoFocus
          onInput={(e) => setName((e.target as HTMLInputElement).value)} />
      </Field>
      <Field label={t('prn.driver')}>
        <Seg<'everywhere' | 'raw'> value={driver} label={t('prn.driver')} onChange={setDriver}
          options={[{ value: 'raw', label: t('prn.driver.raw') }, { value: 'everywhere', label: t('prn.driver.everywhere') }]} />
      </Field>
      <p class="muted">{t('prn.paper')}: {t('prn.mm', { n: props.paperMm })}</p>
    </Dialog>
  );
}

/** Reads a picture file into a small PNG for the receipt's head: at most 384 × 160 pixels. */
async function logoFrom(file: File): Promise<{ src: string; width: number; height: number } | null> {
  if (!file.type.startsWith('image/') || file.size > 4_000_000) return null;
  const url = URL.createObjectURL(file);
  try {
    const img = await new Promise<HTMLImageElement | null>((resolve) => {
      const i = new Image();
      i.onload = () => resolve(i);
      i.onerror = () => resolve(null);
      i.src = url;
    });
    if (!img || !img.naturalWidth || !img.naturalHeight) return null;
    const scale = Math.min(1, 384 / img.naturalWidth, 160 / img.naturalHeight);
    const w = Math.max(1, Math.round(img.naturalWidth * scale));
    const h = Math.max(1, Math.round(img.naturalHeight * scale));
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const ctx = c.getContext('2d');
    if (!ctx) return null;
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, w, h);
    ctx.drawImage(img, 0, 0, w, h);
    return { src: c.toDataURL('image/png'), width: w, height: h };
  } finally {
    URL.revokeObjectURL(url);
  }
}

export function PrinterSettings() {
  const [s, setS] = useState(readPrintSettings());
  const [list, setList] = useState<Listed[]>([]);
  const [bound, setBound] = useState(true);
  const [found, setFound] = useState<Found[] | null>(null);
  const [finding, setFinding] = useState(false);
  const [adding, setAdding] = useState<Found | null>(null);
  const [msg, setMsg] = useState<string | null>(null);
  const [sample, setSample] = useState<{ src: string; width: number } | null>(null);

  const save = (change: Parameters<typeof writePrintSettings>[0]) => {
    writePrintSettings(change);
    setS(readPrintSettings());
    setSample(null);
  };

  const refresh = async () => {
    if (!shellHas('listPrinters')) { setBound(false); return; }
    const res = await shellChannel('listPrinters');
    if (res.ok && Array.isArray(res.value)) {
      setBound(true);
      setList(res.value.map((p) => ({ name: String((p as Listed).name), isDefault: (p as Listed).isDefault === true })));
    } else if (notHere(res)) {
      setBound(false);
    } else if (!res.ok) {
      setMsg(errorText(new Error(res.error)));
    }
  };
  useEffect(() => { void refresh(); }, []);

  const find = async () => {
    if (!shellHas('printerDevices')) return;
    setFinding(true);
    setFound(null);
    setMsg(null);
    try {
      const res = await shellChannel('printerDevices');
      if (res.ok && Array.isArray(res.value)) setFound(res.value as Found[]);
      else if (notHere(res)) setBound(false);
      else if (!res.ok) setMsg(errorText(new Error(res.error)));
    } finally {
      setFinding(false);
    }
  };

  const testPrint = async () => {
    let ctx = null;
    try { ctx = currentContext(); } catch { ctx = null; }
    const out = await printService().printTest({ day: businessDay(), ctx });
    const n = printNotice(out);
    if (n) showNotice(n);
  };

  const showSample = async () => {
    if (sample) { setSample(null); return; }
    const p = await printService().sample(businessDay());
    setSample({ src: p.src, width: p.width });
  };

  const pickLogo = async (e: Event) => {
    const input = e.target as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const logo = await logoFrom(file);
    if (!logo) { setMsg(t('prn.logoBad')); return; }
    setMsg(null);
    save({ receiptLogo: logo });
  };

  return (
    <section class="card section printers" data-testid="printer-settings">
      <h2>{t('prn.title')}</h2>
      {!bound ? <p class="muted" data-testid="printers-unbound">{t('prn.unbound')}</p> : null}
      <div class="form-grid">
        <PrinterSelect label={t('prn.receiptPrinter')} value={s.printer} list={list} testId="printer-receipt"
          onChange={(v) => save({ printer: v })} />
        <PrinterSelect label={t('prn.a4Printer')} value={s.a4Printer} list={list} testId="printer-a4"
          onChange={(v) => save({ a4Printer: v })} />
        <Field label={t('prn.paper')}>
          <Seg<string> value={String(s.paperMm)} label={t('prn.paper')} onChange={(v) => save({ paperMm: Number(v) })}
            options={['80', '58'].map((v) => ({ value: v, label: t('prn.mm', { n: Number(v) }), testId: 'paper-' + v }))} />
        </Field>
        <Field label={t('prn.receiptLang')} hint={t('prn.receiptLang.hint')}>
          <Seg<ReceiptLang> value={s.receiptLang} label={t('prn.receiptLang')} onChange={(v) => save({ receiptLang: v })}
            options={[{ value: 'ku', label: 'کوردی', testId: 'receipt-lang-ku' }, { value: 'ar', label: 'العربية', testId: 'receipt-lang-ar' }]} />
        </Field>
      </div>
      <Switch checked={s.printAuto} onChange={(on) => save({ printAuto: on })} label={t('prn.auto')} testId="print-auto" />
      <Switch checked={s.previewBeforePrint} onChange={(on) => save({ previewBeforePrint: on })} label={t('prn.previewFirst')} testId="print-preview-first" />
      <div class="logo-row">
        <span class="label"><b>{t('prn.logo')}</b></span>
        {s.logo ? <img src={s.logo.src} alt="" /> : null}
        <label class="btn">
          {t('prn.logoPick')}
          <input type="file" accept="image/png,image/jpeg" class="sr-only" data-testid="logo-pick" onChange={pickLogo} />
        </label>
        {s.logo ? <button type="button" class="btn ghost" onClick={() => save({ receiptLogo: null })}>{t('prn.logoRemove')}</button> : null}
      </div>
      <div class="row">
        <button type="button" class="btn primary" onClick={testPrint} data-testid="test-print">{t('shop.testPrint')}</button>
        <button type="button" class="btn" onClick={showSample} data-testid="sample-show" aria-pressed={sample ? 'true' : 'false'}>{t('shop.preview')}</button>
        {bound ? <button type="button" class="btn" onClick={refresh}>{t('prn.refresh')}</button> : null}
        {bound ? <button type="button" class="btn" disabled={finding} onClick={find} data-testid="printer-find">{finding ? t('prn.finding') : t('prn.find')}</button> : null}
        {msg ? <span class="error-text" role="alert">{msg}</span> : null}
      </div>
      {found ? (
        found.length === 0 ? <p class="muted" data-testid="printers-none">{t('prn.none')}</p> : (
          <div class="found" data-testid="printers-found">
            <b>{t('prn.found')}</b>
            {found.map((d) => (
              <button type="button" class="btn" key={d.uri} onClick={() => setAdding(d)}>
                <span class="pill">{d.class === 'network' ? t('prn.network') : t('prn.usb')}</span>
                <span dir="auto">{d.info || d.makeModel}</span>
              </button>
            ))}
          </div>
        )
      ) : null}
      {sample ? <img class="sample" src={sample.src} alt="" style={{ width: sample.width / 2 + 'px' }} data-testid="sample-picture" /> : null}
      {adding ? (
        <AddPrinter device={adding} paperMm={s.paperMm} onDone={async (name) => {
          setAdding(null);
          if (!name) return;
          setFound(null);
          await refresh();
          save({ printer: name });
          showNotice({ key: 'prn.added', tone: 'muted' });
        }} />
      ) : null}
    </section>
  );
}

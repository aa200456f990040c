/*
 * The print module's own layer over every screen: the preview dialog that
 * a print waits on, and the short notices after a print. Mounted once at
 * start into a root of its own, so any module's print shows the same way
 * without the screen that started it knowing.
 */
import { signal } from '@preact/signals';
import { render } from 'preact';
import { useEffect } from 'preact/hooks';
import { Dialog, errorText, t } from '../../../kit';
import type { PreviewKind } from '../service';
import type { PrintNotice } from '../notice';
import './print.css';

interface Asked {
  pictures: string[];
  kind: PreviewKind;
  widthDots: number;
  answer: (print: boolean) => void;
}

const asked = signal<Asked | null>(null);
const notices = signal<(PrintNotice & { id: number })[]>([]);
let nextId = 1;

/** Shows the pictures; resolves true to print, false when closed or cancelled. */
export function askPreview(pictures: string[], kind: PreviewKind, widthDots: number): Promise<boolean> {
  asked.value?.answer(false);
  return new Promise((resolve) => {
    asked.value = { pictures, kind, widthDots, answer: (print) => { asked.value = null; resolve(print); } };
  });
}

/** Shows a notice for a few seconds (a failure longer). */
export function showNotice(n: PrintNotice): void {
  const id = nextId++;
  notices.value = [...notices.value, { ...n, id }];
  setTimeout(() => { notices.value = notices.value.filter((x) => x.id !== id); }, n.tone === 'danger' ? 9000 : 4000);
}

export function noticeText(n: PrintNotice): string {
  if (n.key === 'print.failedWhy') return t('print.failedWhy', { why: errorText(new Error(n.error ?? 'PRINT_FAILED')) });
  return t(n.key, n.params ?? null);
}

export function PreviewDialog(props: Asked) {
  const a4 = props.kind === 'a4';
  const shown = a4 ? 560 : Math.min(420, Math.round(props.widthDots / 1.35));
  const many = props.pictures.length > 1;
  return (
    <Dialog title={t('print.previewTitle')} onClose={() => props.answer(false)} testId="print-preview"
      actions={<>
        <button type="button" class="btn" onClick={() => props.answer(false)} data-testid="preview-cancel">{t('print.cancel')}</button>
        <button type="button" class="btn primary" onClick={() => props.answer(true)} data-testid="preview-print" data-autofocus>{t('print.doPrint')}</button>
      </>}>
      <div class="print-preview" style={{ width: (a4 ? 660 : 520) - 48 + 'px' }}>
        {props.pictures.map((src, i) => (
          <figure key={i}>
            <img src={src} alt="" style={{ width: shown + 'px' }} />
            {many ? <figcaption class="muted">{t('print.previewPage', { n: i + 1, total: props.pictures.length })}</figcaption> : null}
          </figure>
        ))}
      </div>
    </Dialog>
  );
}

function Host() {
  const a = asked.value;
  useEffect(() => () => asked.value?.answer(false), []);
  return (
    <>
      {a ? <PreviewDialog {...a} /> : null}
      <div class="print-notices" aria-live="polite">
        {notices.value.map((n) => (
          <div key={n.id} class={'notice print-notice ' + n.tone} role={n.tone === 'danger' ? 'alert' : 'status'} data-testid="print-notice">
            {noticeText(n)}
          </div>
        ))}
      </div>
    </>
  );
}

let root: HTMLElement | null = null;

/** Mounts the layer once; without a document (tests in Node) it does nothing. */
export function mountPrintHost(): void {
  const doc = (globalThis as { document?: Document }).document;
  if (!doc || root) return;
  root = doc.createElement('div');
  root.id = 'print-host';
  doc.body.appendChild(root);
  render(<Host />, root);
}

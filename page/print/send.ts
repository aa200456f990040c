/*
 * Handing a print to the shell's silent print channel, or to the browser's
 * print dialog when the page runs without the shell, and the outcome.
 */

export type PrintStateName = 'printed' | 'failed' | 'unbound' | 'cancelled';

export interface PrintState {
  state: PrintStateName;
  error?: string;
}

/**
 * What the shell answers a channel call: its value, or why there is none
 * (BRIDGE_UNBOUND when the shell, or its printing, is not here).
 */
export type ShellAnswer = { ok: true; value: unknown } | { ok: false; error: string };

/** The silent print channel, as the page's one way to the shell gives it. */
export type PrintHtml = (html: string, options: { deviceName?: string; copies: number }) => Promise<ShellAnswer>;

export interface SendDeps {
  /** The shell's channel; undefined without the shell. */
  printHtml?: PrintHtml;
  /** Prints through the browser when there is no shell. */
  browserPrint?: (html: string) => Promise<void>;
}

/** "unbound" (or empty) names no printer: the print system's default is used. */
export function printerName(setting: unknown): string | undefined {
  const s = typeof setting === 'string' ? setting.trim() : '';
  return s && s !== 'unbound' ? s : undefined;
}

export async function sendToPrinter(html: string, printer: string | undefined, copies: number, deps: SendDeps): Promise<PrintState> {
  if (deps.printHtml) {
    try {
      const opts: { deviceName?: string; copies: number } = { copies };
      if (printer) opts.deviceName = printer;
      const answer = await deps.printHtml(html, opts);
      if (!answer.ok) return answer.error === 'BRIDGE_UNBOUND' ? { state: 'unbound' } : { state: 'failed', error: answer.error };
      const res = answer.value as Record<string, unknown> | null | undefined;
      if (res && res.ok === false) return { state: 'failed', error: String(res.reason ?? 'PRINT_FAILED') };
      return { state: 'printed' };
    } catch (e) {
      return { state: 'failed', error: e instanceof Error ? e.message : String(e) };
    }
  }
  if (!deps.browserPrint) return { state: 'unbound' };
  try {
    await deps.browserPrint(html);
    return { state: 'printed' };
  } catch (e) {
    return { state: 'failed', error: e instanceof Error ? e.message : String(e) };
  }
}

/**
 * Browser printing through a hidden frame: "printed" once the browser says
 * printing is done, or after `giveUpMs` at the latest; the frame goes
 * `removeAfterMs` later.
 */
export function frameBrowserPrint(doc: Document = document, giveUpMs = 4000, removeAfterMs = 500) {
  return (html: string): Promise<void> => new Promise((resolve, reject) => {
    const frame = doc.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.style.cssText = 'position:fixed;width:0;height:0;border:0;left:0;top:0';
    let settled = false;
    const done = (err?: unknown) => {
      if (settled) return;
      settled = true;
      setTimeout(() => frame.remove(), removeAfterMs);
      if (err) reject(err);
      else resolve();
    };
    frame.onload = () => {
      try {
        const w = frame.contentWindow!;
        w.addEventListener('afterprint', () => done());
        setTimeout(() => done(), giveUpMs);
        w.focus();
        w.print();
      } catch (e) {
        done(e);
      }
    };
    frame.srcdoc = html;
    doc.body.appendChild(frame);
  });
}

/*
 * The top bar's word on the vendor link: a dot and a short label, the longer
 * line as its tooltip, and on a tap the details with a way to check now.
 */
import { useState } from 'preact/hooks';
import { Dialog, dateTimeText, formatNumber, iso, t } from '../../../kit';
import { shellHas } from '../../../data/bridge';
import { checkNow, linkChecking, linkSettled, linkStatus } from '../link';
import { indicatorFor, type Indicator } from '../rules';
import type { ControlStatus } from '../types';
import './link.css';

function label(ind: Indicator): string {
  const n = ind.pending;
  switch (ind.state) {
    case 'unbound': return t('sync.unbound');
    case 'local': return t('sync.local');
    case 'checking': return t('sync.checking');
    case 'stopped': return t('sync.stopped');
    case 'offline': return ind.pending > 0 ? t('sync.offline.n', { n }) : t('sync.offline');
    case 'sending': return t('sync.sending', { n });
    default: return t('sync.synced');
  }
}

function hint(ind: Indicator, s: ControlStatus | null | undefined): string {
  const n = ind.pending;
  switch (ind.state) {
    case 'unbound': return t('sync.unbound.hint');
    case 'local':
      if (s?.configError) return t('control.configError', { e: iso(s.configError) });
      if (s?.off) return t('control.off');
      if (s && !s.enrolled) return t('control.notEnrolled');
      return t('sync.local.hint');
    case 'checking': return t('sync.checking');
    case 'stopped': return t('sync.stopped.hint');
    case 'offline': return t('sync.offline.hint', { n });
    case 'sending': return t('sync.sending.hint', { n });
    default: return t('sync.synced.hint');
  }
}

/** The indicator's state now, as the screens read it. */
export function currentIndicator(): Indicator {
  const ind = indicatorFor(linkStatus.value, linkChecking.value, linkSettled.value);
  // A till program without the link still keeps every record on this computer.
  return ind.state === 'unbound' && shellHas() ? { state: 'local', pending: 0 } : ind;
}

/** The link's facts as a list: the indicator's dialog and the about screen show the same. */
export function LinkFacts() {
  const s = linkStatus.value;
  const ind = currentIndicator();
  const [result, setResult] = useState<'' | 'ok' | 'failed'>('');
  const busy = linkChecking.value;
  const run = async () => {
    // Not disabled while it runs: the button keeps the focus, so Escape still closes the dialog.
    if (busy) return;
    setResult('');
    setResult((await checkNow()) ? 'ok' : 'failed');
  };
  const c = s?.contact;
  return (
    <div data-testid="link-facts">
      <p class="link-hint" data-state={ind.state} data-testid="link-hint">{hint(ind, s)}</p>
      {s?.title || s?.message ? (
        <div class="link-vendor-says" dir="auto">{s.title ? <b>{s.title}</b> : null}{s.title && s.message ? '\n' : ''}{s.message}</div>
      ) : null}
      {s ? (
        <dl class="kv">
          <dt>{t('control.store')}</dt><dd data-testid="link-store">{s.store?.name || '—'}</dd>
          <dt>{t('control.lastPush')}</dt>
          <dd data-testid="link-last-push">{s.sync.lastPushAt > 0 ? dateTimeText(s.sync.lastPushAt) : t('control.lastPush.never')}</dd>
          <dt>{t('control.pending')}</dt><dd data-testid="link-pending">{formatNumber(s.sync.pending)}</dd>
          {s.sync.dropped > 0 ? [<dt key="dk">{t('control.dropped')}</dt>, <dd key="dv" data-testid="link-dropped">{formatNumber(s.sync.dropped)}</dd>] : null}
          <dt>{t('control.device')}</dt><dd>{s.deviceName ? iso(s.deviceName) : '—'}</dd>
          <dt>{t('about.version')}</dt><dd>{s.appVersion ? iso(s.appVersion) : '—'}</dd>
          {s.server ? [<dt key="sk">{t('control.server')}</dt>, <dd key="sv" dir="ltr" data-selectable>{s.server}</dd>] : null}
          {c?.phone ? [<dt key="pk">{t('control.phone')}</dt>, <dd key="pv" dir="ltr" data-selectable data-testid="link-phone">{c.phone}</dd>] : null}
          {c?.whatsapp ? [<dt key="wk">{t('control.whatsapp')}</dt>, <dd key="wv" dir="ltr" data-selectable>{c.whatsapp}</dd>] : null}
          {c?.text ? [<dt key="tk">{t('control.contact')}</dt>, <dd key="tv" dir="auto" style={{ whiteSpace: 'pre-line' }}>{c.text}</dd>] : null}
        </dl>
      ) : null}
      {s ? (
        <div class="link-actions" style={{ marginTop: '1rem' }}>
          <button type="button" class="btn" aria-busy={busy ? 'true' : 'false'} data-testid="link-check" onClick={() => void run()}>
            {busy ? t('sync.checking') : t('control.checkNow')}
          </button>
          <span role="status" class={result === 'failed' ? 'error-text' : 'muted'} data-testid="link-check-result">
            {busy ? '' : result === 'ok' ? t('control.checked') : result === 'failed' ? t('control.checkFailed') : ''}
          </span>
        </div>
      ) : null}
    </div>
  );
}

export function LinkIndicator() {
  const [open, setOpen] = useState(false);
  const ind = currentIndicator();
  const words = label(ind);
  const title = hint(ind, linkStatus.value);
  return (
    <>
      <button type="button" class="link-ind" data-state={ind.state} data-testid="sync" title={title}
        aria-label={words + ' — ' + title} aria-haspopup="dialog" onClick={() => setOpen(true)}>
        <span class="dot" aria-hidden="true" /> <span class="label">{words}</span>
      </button>
      {open ? (
        <Dialog title={t('control.title')} onClose={() => setOpen(false)} testId="link-dialog"
          actions={<button type="button" class="btn primary" data-testid="link-dialog-close" onClick={() => setOpen(false)}>{t('control.close')}</button>}>
          <LinkFacts />
        </Dialog>
      ) : null}
    </>
  );
}

/*
 * The phone view's settings screen: switch the view on and off, show the
 * shop code and the password to type on the phone, a QR code of the till's
 * address for each network it is on (the code is in the address, so the
 * phone fills it in), the paired phones, and new code or forget them all.
 * While it is open it refreshes every few seconds, so a phone paired in
 * front of the owner shows up at once.
 */
import { useEffect, useState } from 'preact/hooks';
import { isTraining } from '../../../data/io';
import { Dialog, dateTimeText, errorText, t } from '../../../kit';
import { qrModules } from '../../../print/qr';
import { publisher, remote } from '../index';
import { pairingAddress, spaced } from '../rules';
import type { RemoteStatus } from '../types';
import './remote.css';

const REFRESH_MS = 5_000;

/** A QR code drawn as one SVG path, with the four-module quiet zone scanners need. */
export function QrCode(props: { text: string; size: number; testId?: string }) {
  const rows = qrModules(props.text);
  const n = rows.length + 8;
  let d = '';
  rows.forEach((row, y) => row.forEach((dark, x) => { if (dark) d += `M${x + 4} ${y + 4}h1v1h-1z`; }));
  return (
    <svg class="qr" viewBox={`0 0 ${n} ${n}`} width={props.size} height={props.size} role="img"
      aria-label={props.text} data-testid={props.testId} shape-rendering="crispEdges">
      <rect width={n} height={n} fill="#fff" />
      <path d={d} fill="#000" />
    </svg>
  );
}

export function RemoteScreen() {
  const [status, setStatus] = useState<RemoteStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [unbound, setUnbound] = useState(false);
  const [busy, setBusy] = useState(false);
  const [confirmForget, setConfirmForget] = useState(false);
  const last = publisher.last.value;

  const take = (s: RemoteStatus) => {
    setStatus(s);
    publisher.follow(s.on);
  };

  const act = async (run: () => Promise<RemoteStatus>) => {
    setBusy(true);
    setError(null);
    try {
      take(await run());
    } catch (e) {
      const code = e instanceof Error ? e.message : String(e);
      if (code === 'BRIDGE_UNBOUND') setUnbound(true);
      else setError(errorText(e));
      // The view may have changed anyway (a start that failed stays off).
      remote.status().then(take, () => {});
    } finally {
      setBusy(false);
    }
  };

  useEffect(() => {
    let alive = true;
    const refresh = () => remote.status().then((s) => { if (alive) take(s); }, (e) => {
      if (alive && e instanceof Error && e.message === 'BRIDGE_UNBOUND') setUnbound(true);
    });
    void refresh();
    const h = setInterval(refresh, REFRESH_MS);
    return () => { alive = false; clearInterval(h); };
  }, []);

  if (unbound) {
    return <div class="section phone-remote" data-testid="remote-screen"><p class="card muted" data-testid="remote-unbound">{t('phone.unbound')}</p></div>;
  }
  const on = status?.on === true;
  return (
    <div class="section phone-remote" data-testid="remote-screen">
      <div class="card phone-head">
        <div class="phone-state">
          <span class={'phone-dot' + (on ? ' on' : '')} aria-hidden="true" />
          <b data-testid="remote-state" data-on={on ? 'true' : 'false'}>{t(on ? 'phone.state.on' : 'phone.state.off')}</b>
          <p class="muted">{t('phone.intro')}</p>
        </div>
        {on ? (
          <button type="button" class="btn lg" disabled={busy} data-testid="remote-stop" onClick={() => act(remote.stop)}>{t('phone.stop')}</button>
        ) : (
          <button type="button" class="btn primary lg" disabled={busy || !status} data-testid="remote-start" onClick={() => act(remote.start)}>{t('phone.start')}</button>
        )}
      </div>
      {error ? <p class="phone-error" role="alert" data-testid="remote-error">{error}</p> : null}
      {!on ? <p class="muted">{t('phone.offHint')}</p> : null}
      {on && status ? (
        <div class="phone-grid">
          <div class="card phone-secret">
            <div class="phone-pair">
              <span class="muted">{t('phone.code')}</span>
              <b dir="ltr" data-testid="remote-code">{spaced(status.code)}</b>
            </div>
            <div class="phone-pair">
              <span class="muted">{t('phone.password')}</span>
              <b dir="ltr" data-testid="remote-password">{spaced(status.password)}</b>
            </div>
            <p class="muted small">{t('phone.rotate.hint')}</p>
            <div class="phone-actions">
              <button type="button" class="btn" disabled={busy} data-testid="remote-rotate" onClick={() => act(remote.rotate)}>{t('phone.rotate')}</button>
              <button type="button" class="btn danger" disabled={busy || status.devices.length === 0} data-testid="remote-forget"
                onClick={() => setConfirmForget(true)}>{t('phone.forget')}</button>
            </div>
            <p class="muted small">{t('phone.security')}</p>
          </div>
          <div class="card phone-addresses">
            <h3>{t('phone.addresses')}</h3>
            <p class="muted small">{t('phone.howTo')}</p>
            {status.addresses.length === 0 ? <p data-testid="remote-no-address">{t('phone.noAddress')}</p> : null}
            <div class="phone-qrs">
              {status.addresses.map((ip) => {
                const url = pairingAddress(ip, status.port, status.code);
                return (
                  <figure key={ip} class="phone-qr" data-testid="remote-address">
                    <QrCode text={url} size={136} testId="remote-qr" />
                    <figcaption dir="ltr" data-testid="remote-url">{url.replace(/#.*$/, '')}</figcaption>
                  </figure>
                );
              })}
            </div>
          </div>
          <div class="card phone-devices">
            <h3>{t('phone.devices')}</h3>
            {status.devices.length === 0 ? <p class="muted" data-testid="remote-no-devices">{t('phone.noDevices')}</p> : (
              <ul data-testid="remote-devices">
                {status.devices.map((d, i) => (
                  <li key={i} data-testid="remote-device">
                    <b dir="auto">{d.name}</b>
                    <span class="muted"><span dir="ltr">{d.ip}</span> · {t('phone.pairedAt', { at: dateTimeText(d.at) })}</span>
                  </li>
                ))}
              </ul>
            )}
            <p class="muted small" data-testid="remote-published">
              {isTraining() ? t('phone.training')
                : last && last.result.published ? t('phone.published', { at: dateTimeText(last.at) }) : t('phone.notPublished')}
            </p>
          </div>
        </div>
      ) : null}
      {confirmForget ? (
        <Dialog title={t('phone.forget')} onClose={() => setConfirmForget(false)} testId="remote-forget-dialog"
          actions={<>
            <button type="button" class="btn" onClick={() => setConfirmForget(false)}>{t('states.cancel')}</button>
            <button type="button" class="btn danger" data-testid="remote-forget-go" autoFocus
              onClick={() => { setConfirmForget(false); void act(remote.forget); }}>{t('phone.forget')}</button>
          </>}>
          <p>{t('phone.forget.confirm')}</p>
        </Dialog>
      ) : null}
    </div>
  );
}

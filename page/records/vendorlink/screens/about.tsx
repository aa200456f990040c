/*
 * The link's part of the about screen: the page's own update check, and the
 * vendor link's facts (the same as the top bar's dialog) when the till has it.
 */
import { useEffect, useState } from 'preact/hooks';
import { shellChannel, shellHas } from '../../../data/bridge';
import { now } from '../../../data/clock';
import { localStore } from '../../../data/storage';
import { dateTimeText, t } from '../../../kit';
import { linkStatus, openLink } from '../link';
import { isOpenableLink, type UpdateResult } from '../rules';
import { checkForUpdate, UPDATE_FEED } from '../update';
import { LinkFacts } from './indicator';
import './link.css';

async function plainGet(url: string): Promise<{ status: number; text: string }> {
  const r = await fetch(url, { cache: 'no-store' });
  return { status: r.status, text: await r.text() };
}

/** The shell's fetch, answering as the update check reads it: the shell's answer, or {error}. */
function shellFetch(): ((url: string) => Promise<unknown>) | undefined {
  if (!shellHas('fetchText')) return undefined;
  return async (url) => {
    const r = await shellChannel('fetchText', url);
    return r.ok ? r.value : { error: r.error };
  };
}

/** Opens an address in the system browser, or a new window where there is no till program. */
function openOutside(url: string): void {
  if (!isOpenableLink(url)) return;
  if (shellHas()) void openLink(url);
  else window.open(url, '_blank', 'noopener,noreferrer');
}

function UpdateCheck({ version, feed }: { version: string; feed: string }) {
  const [result, setResult] = useState<UpdateResult | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      setResult(await checkForUpdate({
        feed, current: version, now, fetchText: shellFetch(), get: plainGet, storage: localStore(),
      }));
    } finally {
      setBusy(false);
    }
  };
  useEffect(() => { void run(); }, []);
  const state = result?.state ?? (feed ? 'offline' : 'off');
  const words = state === 'available' ? t('update.available', { v: result?.latest ?? '' }) : t('update.' + state);
  const url = state === 'available' ? result?.url ?? '' : '';
  return (
    <div class="card section" data-testid="update-check">
      <h2>{t('update.title')}</h2>
      <p data-testid="update-state" data-state={state} class={state === 'available' ? '' : 'muted'}>
        <b>{busy ? t('update.checking') : words}</b>
      </p>
      {result?.critical ? <p class="error-text" data-testid="update-critical">{t('update.critical')}</p>
        : result?.notes && state === 'available' ? <p dir="auto" style={{ whiteSpace: 'pre-line' }}>{result.notes}</p> : null}
      {result?.at && state !== 'off' ? <p class="muted">{dateTimeText(result.at)}</p> : null}
      {state === 'off' ? null : <div class="link-actions">
        <button type="button" class="btn" disabled={busy} data-testid="update-check-run" onClick={() => void run()}>
          {busy ? t('update.checking') : t('update.check')}
        </button>
        {url && isOpenableLink(url) ? (
          <button type="button" class="btn primary" data-testid="update-get" onClick={() => openOutside(url)}>{t('update.get')}</button>
        ) : null}
      </div>}
    </div>
  );
}

export function LinkAbout({ version }: { version: string }) {
  const held = linkStatus.value;
  return (
    <>
      <UpdateCheck version={version} feed={UPDATE_FEED} />
      {held ? (
        <div class="card section" data-testid="about-link">
          <h2>{t('control.title')}</h2>
          <LinkFacts />
        </div>
      ) : null}
    </>
  );
}

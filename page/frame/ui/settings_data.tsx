/*
 * The data screen (owner only): a backup now and when the last one was
 * made, the sealed archive of the whole shop, the ledger check of the drawer, and clearing the demo data, which
 * turns a till set up to learn on into a real, empty shop.
 */
import { useState } from 'preact/hooks';
import { dateTimeText } from '../../kit/format';
import { Dialog } from '../../kit/dialog';
import { errorText, formatNumber, t } from '../../kit/text';
import { currentContext, signOut } from '../../records/staff';
import { LedgerCheckPanel } from '../../records/shifts/module';
import { backupNow, clearDemoData, hasDemoData, lastBackup, type LastBackup } from '../demo_data';
import { moduleActive } from '../gate';
import { ArchiveCard } from './settings_archive';

function BackupCard() {
  const [last, setLast] = useState<LastBackup | null>(lastBackup());
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const run = async () => {
    setBusy(true);
    setNote(null);
    try {
      const r = await backupNow();
      setLast(r);
      setNote(r.ok ? t('data.backupMade', { kb: formatNumber(Math.max(1, Math.round((r.bytes ?? 0) / 1024))) }) : t('data.backupFailed', { msg: r.error ?? '' }));
    } catch (e) {
      setNote(e instanceof Error && e.message === 'NO_SHELL' ? t('data.backupNoShell') : errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const lastLine = !last ? t('data.backupNever')
    : last.ok ? t('data.backupLast', { at: dateTimeText(last.at) })
      : t('data.backupLastFailed', { at: dateTimeText(last.at), msg: last.error ?? '' });
  return (
    <section class="card section" data-testid="backup-card">
      <h2>{t('data.backupTitle')}</h2>
      <p class="muted">{t('data.backupHint')}</p>
      <div class="row">
        <span class={'grow' + (last && !last.ok ? ' error-text' : '')} data-testid="last-backup">{lastLine}</span>
        <button type="button" class="btn primary" disabled={busy} onClick={run} data-testid="backup-now">{t('data.backupNow')}</button>
      </div>
      {note ? <p class="notice" role="status">{note}</p> : null}
    </section>
  );
}

function DemoCard() {
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<{ records: number; accounts: number } | null>(null);
  if (!done && !hasDemoData()) return null;
  const clear = async () => {
    setBusy(true);
    setError(null);
    try {
      setDone(await clearDemoData(currentContext()));
      setAsking(false);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section class="card section" data-testid="demo-card">
      <h2>{t('data.demoTitle')}</h2>
      {done ? (
        <>
          <p class="notice" role="status" data-testid="demo-cleared">
            {t('data.demoCleared', { records: formatNumber(done.records), accounts: formatNumber(done.accounts) })}
          </p>
          <p class="muted">{t('data.clearedReload')}</p>
          <div class="row"><span class="grow" />
            <button type="button" class="btn primary" onClick={() => { signOut(); location.reload(); }} data-testid="restart">{t('data.restartNow')}</button>
          </div>
        </>
      ) : (
        <>
          <p class="muted">{t('data.demoHint')}</p>
          <div class="row"><span class="grow" />
            <button type="button" class="btn danger" onClick={() => setAsking(true)} data-testid="clear-demo">{t('data.demoClear')}</button>
          </div>
        </>
      )}
      {error && !asking ? <p class="error-text" role="alert">{error}</p> : null}
      {asking ? (
        <Dialog title={t('data.demoClear')} onClose={() => setAsking(false)} testId="clear-demo-dialog" actions={<>
          <button type="button" class="btn danger" disabled={busy} onClick={clear} data-testid="clear-demo-confirm">{t('data.demoClearConfirm')}</button>
          <button type="button" class="btn" onClick={() => setAsking(false)}>{t('states.cancel')}</button>
        </>}>
          <p>{t('data.demoClearAsk')}</p>
          <p class="muted">{t('data.demoClearKeeps')}</p>
          {busy ? <p class="muted">{t('states.loading')}</p> : null}
          {error ? <p class="error-text" role="alert">{error}</p> : null}
        </Dialog>
      ) : null}
    </section>
  );
}

export function SettingsData() {
  return (
    <>
      <div class="page-head"><div class="grow"><h1>{t('nav.settings/data')}</h1><p>{t('desc.settings/data')}</p></div></div>
      <DemoCard />
      {/* Side by side where the window allows, so the archive's actions stay above the fold at 768 px high. */}
      <div class="data-two">
        <BackupCard />
        <ArchiveCard />
      </div>
      {moduleActive('drawer') ? <LedgerCheckPanel /> : null}
    </>
  );
}

/*
 * The archive card of the data screen: save the whole shop to a sealed file,
 * restore one (password, summary, confirmation, restart), and drop restored
 * data that waits under the "archive" key.
 */
import { useEffect, useRef, useState } from 'preact/hooks';
import { activeAdapter, isTraining } from '../../data/io';
import { shopId } from '../../data/ids';
import { persist } from '../../data/persist';
import { checkContext } from '../../data/service';
import { readSettings } from '../../data/settings';
import { Field } from '../../kit/controls';
import { Dialog } from '../../kit/dialog';
import { saveTextFile } from '../../kit/file';
import { dateTimeText } from '../../kit/format';
import { errorText, formatNumber, t } from '../../kit/text';
import { currentContext } from '../../records/staff';
import {
  applyArchive, archiveStoreFor, checkArchive, dropRestoredData, exportArchive, hasRestoredData, openArchive,
  passwordProblem, recordExport, summarise, tillShopFor, type CheckedFile, type Refusal, type Summary, type TillShop,
} from '../archive';
import type { Progress, Staged } from '../archive_store';
import { canSeal } from '../../data/seal';

const RELOAD_AFTER_MS = 900;

function refusalText(r: Refusal): string {
  if (r.reason === 'otherShop' && r.shopName) return t('archive.bad.otherShopNamed', { name: r.shopName });
  return t('archive.bad.' + r.reason);
}

function stepText(step: Parameters<Progress>[0], done: number, total: number): string {
  return t('archive.step.' + step, { done: formatNumber(done), total: formatNumber(total) });
}

function shopName(): string | null {
  return readSettings().shopName?.trim() || null;
}

function ExportDialog(props: { onClose: () => void; onSaved: (name: string) => void }) {
  const [pw, setPw] = useState('');
  const [pw2, setPw2] = useState('');
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [step, setStep] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const problem = tried ? passwordProblem(pw, pw2) : null;
  const save = async () => {
    setTried(true);
    if (passwordProblem(pw, pw2)) return;
    setBusy(true);
    setError(null);
    try {
      const ctx = currentContext();
      checkContext(ctx, 'shopData');
      const file = await exportArchive({
        password: pw, confirm: pw2, ctx, store: archiveStoreFor(activeAdapter(), persist),
        shop: { id: shopId(), name: shopName() }, progress: (s, d, n) => setStep(stepText(s, d, n)),
      });
      setStep(stepText('saving', 1, 1));
      saveTextFile(file.name, file.parts);
      recordExport(file.header.savedAt);
      props.onSaved(file.name);
    } catch (e) {
      const msg = e instanceof Error && e.message === 'ARCHIVE_NO_CRYPTO' ? t('archive.noCrypto') : errorText(e);
      setError(t('archive.exportFailed', { msg }));
    } finally {
      setBusy(false);
      setStep(null);
    }
  };
  return (
    <Dialog title={t('archive.export')} onClose={props.onClose} testId="archive-export-dialog" actions={<>
      <button type="button" class="btn primary" disabled={busy} onClick={save} data-testid="archive-save">{t('archive.save')}</button>
      <button type="button" class="btn" onClick={props.onClose}>{t('states.cancel')}</button>
    </>}>
      <p class="notice">{t('archive.holdsPins')}</p>
      <form onSubmit={(e) => { e.preventDefault(); void save(); }}>
        <Field label={t('archive.password')} error={problem === 'archive.passwordShort' ? t(problem) : null}>
          <input class="input" type="password" autoComplete="new-password" autoFocus value={pw}
            onInput={(e) => setPw((e.target as HTMLInputElement).value)} data-testid="archive-password" />
        </Field>
        <Field label={t('archive.passwordAgain')} error={problem === 'archive.passwordMismatch' ? t(problem) : null}>
          <input class="input" type="password" autoComplete="new-password" value={pw2}
            onInput={(e) => setPw2((e.target as HTMLInputElement).value)} data-testid="archive-password2" />
        </Field>
        <button type="submit" hidden />
      </form>
      <p class="muted">{t('archive.passwordNoRecovery')}</p>
      {step ? <p class="muted" role="status" data-testid="archive-step">{step}</p> : null}
      {error ? <p class="error-text" role="alert" data-testid="archive-error">{error}</p> : null}
    </Dialog>
  );
}

type Restore =
  | { phase: 'password'; file: CheckedFile; name: string; till: TillShop }
  | { phase: 'confirm'; header: Record<string, unknown>; staged: Staged; summary: Summary }
  | { phase: 'done' };

function ConfirmDialog(props: { header: Record<string, unknown>; staged: Staged; summary: Summary; onClose: () => void; onDone: () => void }) {
  const s = props.summary;
  const [busy, setBusy] = useState(false);
  const [step, setStep] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const shell = activeAdapter().name === 'bridge';
  const apply = async () => {
    setBusy(true);
    setError(null);
    try {
      checkContext(currentContext(), 'shopData');
      setStep(stepText('writing', 0, 1));
      await applyArchive(props.header, props.staged, undefined, (st, d, n) => setStep(stepText(st, d, n)));
      props.onDone();
    } catch (e) {
      setError(t('archive.restoreFailed', { msg: errorText(e) }));
      setBusy(false);
      setStep(null);
    }
  };
  return (
    <Dialog title={t('archive.restoreTitle')} onClose={busy ? () => {} : props.onClose} testId="archive-confirm" actions={<>
      <button type="button" class="btn danger" disabled={busy} onClick={apply} data-testid="archive-restore-confirm">{t('archive.restoreConfirm')}</button>
      <button type="button" class="btn" disabled={busy} onClick={props.onClose}>{t('states.cancel')}</button>
    </>}>
      <p><strong>{t('archive.restoreMessage')}</strong></p>
      <p>{t('archive.restoreFrom', { shop: s.shopName ?? '—', at: s.savedAt ? dateTimeText(s.savedAt) : '—' })}</p>
      <p class="muted">{t('archive.restoreBy', { user: s.savedBy ?? '—', device: s.deviceName ?? '—' })}</p>
      <ul data-testid="archive-consequences">
        <li>{t('archive.restoreRows', { n: formatNumber(s.rows) })}</li>
        <li>{t('archive.restoreReplaces')}</li>
        {s.hasUsers ? <li>{t('archive.restoreUsers')}</li> : null}
        {s.olderSchema ? <li>{t('archive.restoreOlder')}</li> : null}
        {s.adoptsShop ? <li>{t('archive.restoreAdopts', { name: s.shopName ?? '—' })}</li> : null}
        {shell ? <li>{t('archive.restoreBackup')}</li> : null}
      </ul>
      <p class="notice">{t('archive.holdsPins')}</p>
      {step ? <p class="muted" role="status" data-testid="archive-step">{step}</p> : null}
      {error ? <p class="error-text" role="alert" data-testid="archive-error">{error}</p> : null}
    </Dialog>
  );
}

function PasswordDialog(props: { name: string; busy: boolean; step: string | null; error: string | null; onOpen: (pw: string) => void; onClose: () => void }) {
  const [pw, setPw] = useState('');
  return (
    <Dialog title={t('archive.restore')} onClose={props.onClose} testId="archive-open-dialog" actions={<>
      <button type="button" class="btn primary" disabled={props.busy} onClick={() => props.onOpen(pw)} data-testid="archive-open">{t('archive.open')}</button>
      <button type="button" class="btn" onClick={props.onClose}>{t('states.cancel')}</button>
    </>}>
      <form onSubmit={(e) => { e.preventDefault(); props.onOpen(pw); }}>
        <Field label={t('archive.passwordFor', { name: props.name })}>
          <input class="input" type="password" autoComplete="off" autoFocus value={pw}
            onInput={(e) => setPw((e.target as HTMLInputElement).value)} data-testid="archive-open-password" />
        </Field>
        <button type="submit" hidden />
      </form>
      {props.step ? <p class="muted" role="status" data-testid="archive-step">{props.step}</p> : null}
      {props.error ? <p class="error-text" role="alert" data-testid="archive-error">{props.error}</p> : null}
    </Dialog>
  );
}

export function ArchiveCard() {
  const [exporting, setExporting] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [restore, setRestore] = useState<Restore | null>(null);
  const [busy, setBusy] = useState(false);
  const [step, setStep] = useState<string | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const [restored, setRestored] = useState(false);
  const [dropAsk, setDropAsk] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const training = isTraining();

  useEffect(() => {
    let live = true;
    void hasRestoredData(persist).then((has) => { if (live) setRestored(has); }).catch(() => undefined);
    return () => { live = false; };
  }, []);

  const stage = async (file: CheckedFile, password: string, till: TillShop) => {
    setBusy(true);
    setOpenError(null);
    try {
      const opened = await openArchive(file, password, till, archiveStoreFor(activeAdapter(), persist), (s, d, n) => setStep(stepText(s, d, n)));
      if (!opened.ok) {
        // A wrong password may be typed again; any other reason ends the attempt.
        if (opened.reason === 'password' && file.sealed) setOpenError(refusalText(opened));
        else {
          setRestore(null);
          setError(refusalText(opened));
        }
        return;
      }
      setRestore({ phase: 'confirm', header: opened.header, staged: opened.staged, summary: summarise(opened.header, opened.staged.outline, till) });
    } catch (e) {
      setRestore(null);
      setError(t('archive.restoreFailed', { msg: errorText(e) }));
    } finally {
      setBusy(false);
      setStep(null);
    }
  };

  const picked = async (e: Event) => {
    const input = e.target as HTMLInputElement;
    const chosen = input.files?.[0];
    input.value = '';
    if (!chosen) return;
    setError(null);
    setNote(null);
    try {
      checkContext(currentContext(), 'shopData');
      const till = await tillShopFor(activeAdapter(), shopId());
      const checked = checkArchive(await chosen.text(), till);
      if (!checked.ok) {
        setError(refusalText(checked));
        return;
      }
      if (checked.sealed) setRestore({ phase: 'password', file: checked, name: chosen.name, till });
      else await stage(checked, '', till);
    } catch (err) {
      setError(t('archive.restoreFailed', { msg: errorText(err) }));
    }
  };

  const drop = async () => {
    try {
      await dropRestoredData(persist);
      setRestored(false);
      setNote(t('archive.dropped'));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setDropAsk(false);
    }
  };

  const cancelRestore = () => {
    if (restore?.phase === 'confirm') void restore.staged.cancel().catch(() => undefined);
    setRestore(null);
    setOpenError(null);
  };

  return (
    <section class="card section" data-testid="archive-card">
      <h2>{t('archive.title')}</h2>
      <p class="muted">{t('archive.hint')}</p>
      {training ? <p class="notice">{t('archive.training')}</p> : (
        <div class="row wrap">
          <span class="grow" />
          <button type="button" class="btn primary" disabled={!canSeal()} onClick={() => { setNote(null); setExporting(true); }} data-testid="archive-export">{t('archive.export')}</button>
          <button type="button" class="btn" onClick={() => picker.current?.click()} data-testid="archive-restore">{t('archive.restore')}</button>
          {restored ? <button type="button" class="btn danger" onClick={() => setDropAsk(true)} data-testid="archive-drop">{t('archive.drop')}</button> : null}
          <input ref={picker} type="file" accept=".json,application/json" hidden onChange={picked} data-testid="archive-file" />
        </div>
      )}
      {!canSeal() && !training ? <p class="muted">{t('archive.noCrypto')}</p> : null}
      {note ? <p class="notice" role="status" data-testid="archive-note">{note}</p> : null}
      {error ? <p class="error-text" role="alert" data-testid="archive-refused">{error}</p> : null}
      {exporting ? <ExportDialog onClose={() => setExporting(false)} onSaved={(name) => { setExporting(false); setNote(t('archive.saved', { name })); }} /> : null}
      {restore?.phase === 'password' ? (
        <PasswordDialog name={restore.name} busy={busy} step={step} error={openError} onClose={cancelRestore}
          onOpen={(pw) => void stage(restore.file, pw, restore.till)} />
      ) : null}
      {restore?.phase === 'confirm' ? (
        <ConfirmDialog header={restore.header} staged={restore.staged} summary={restore.summary} onClose={cancelRestore}
          onDone={() => { setRestore({ phase: 'done' }); setTimeout(() => location.reload(), RELOAD_AFTER_MS); }} />
      ) : null}
      {restore?.phase === 'done' ? <p class="notice" role="status" data-testid="archive-restored">{t('archive.restored')}</p> : null}
      {dropAsk ? (
        <Dialog title={t('archive.drop')} onClose={() => setDropAsk(false)} testId="archive-drop-dialog" actions={<>
          <button type="button" class="btn danger" onClick={drop} data-testid="archive-drop-confirm">{t('archive.drop')}</button>
          <button type="button" class="btn" onClick={() => setDropAsk(false)}>{t('states.cancel')}</button>
        </>}>
          <p>{t('archive.dropConfirm')}</p>
        </Dialog>
      ) : null}
    </section>
  );
}

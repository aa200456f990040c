/*
 * The ledger check for the data screen: what the check found, and for the
 * owner the repair, after a confirmation (it writes movements that can
 * never be taken back).
 */
import { useState } from 'preact/hooks';
import { Dialog, errorText } from '../../../kit';
import { money } from '../../../kit/text';
import { currentContext, effectiveUser } from '../../staff';
import { shifts } from '../index';
import type { LedgerCheck } from '../types';
import { tx } from '../tx';

export function LedgerCheckPanel() {
  const [check, setCheck] = useState<LedgerCheck | null>(null);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const owner = effectiveUser()?.role === 'owner';
  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      setCheck(await shifts.ledgerCheck());
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const fix = async () => {
    setAsking(false);
    setBusy(true);
    setError(null);
    try {
      const r = await shifts.ledgerFix(currentContext());
      setNote(tx('fix.done', { n: r.written }));
      setCheck(await shifts.ledgerCheck());
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section class="card sh-check" data-testid="ledger-check">
      <h2>{tx('fix.title')}</h2>
      <p class="muted">{tx('fix.hint')}</p>
      <div class="row">
        <button type="button" class="btn" disabled={busy} data-testid="fix-run" onClick={run}>{tx('fix.run')}</button>
        {note ? <span class="sh-ok" role="status">{note}</span> : null}
      </div>
      {check ? (
        <ul class="sh-findings" data-testid="fix-findings">
          <li class="muted">{tx('fix.checked', { n: check.checked })}</li>
          {check.clean ? <li class="sh-ok">{tx('fix.clean')}</li> : (
            <>
              <li><b>{tx('fix.found', { n: check.gaps.length })}</b></li>
              <li>{tx('fix.foundDays', { n: check.days.length, days: check.days.join('، ') })}</li>
              <li>{tx('fix.delta', { amount: money(check.delta) })}</li>
            </>
          )}
          {check.mismatched.length > 0 ? <li>{tx('fix.mismatch', { n: check.mismatched.length })}</li> : null}
          {check.inClosedShift.length > 0 ? <li data-testid="fix-closed-shift">{tx('fix.inClosedShift', { n: check.inClosedShift.length })}</li> : null}
          {check.skippedVoided.length > 0 ? <li class="muted">{tx('fix.voided', { n: check.skippedVoided.length })}</li> : null}
          {check.unplaceable.length > 0 ? <li class="muted">{tx('fix.unplaceable', { n: check.unplaceable.length })}</li> : null}
        </ul>
      ) : null}
      {check && !check.clean ? (
        owner ? (
          <button type="button" class="btn primary" disabled={busy} data-testid="fix-repair" onClick={() => setAsking(true)}>{tx('fix.repair')}</button>
        ) : <p class="muted">{tx('fix.ownerOnly')}</p>
      ) : null}
      {error ? <p class="error-text" role="alert">{error}</p> : null}
      {asking ? (
        <Dialog title={tx('fix.repair')} onClose={() => setAsking(false)} testId="fix-confirm"
          actions={<>
            <button type="button" class="btn" onClick={() => setAsking(false)}>{tx('shift.cancel')}</button>
            <button type="button" class="btn primary" data-testid="fix-confirm-yes" onClick={fix}>{tx('shift.confirm')}</button>
          </>}>
          <p>{tx('fix.confirm')}</p>
        </Dialog>
      ) : null}
    </section>
  );
}

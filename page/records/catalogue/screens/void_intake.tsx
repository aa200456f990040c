/*
 * Undoing a device taken in by mistake (an IMEI typed wrong): the unit is
 * voided with a reason the journal keeps. The catalogue service decides
 * whether it still can be; the dialog only collects the reason.
 */
import { useState } from 'preact/hooks';
import { Dialog, Field, errorText, iso } from '../../../kit';
import { readImei } from '../rules';
import { catalogue } from '../service';
import type { Unit } from '../types';
import { currentContext, Toast, tx } from './ui';

export function VoidIntakeDialog(props: { unit: Unit; onClose: () => void; onDone: () => void }) {
  const [reason, setReason] = useState('');
  const [err, setErr] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await catalogue().units.voidIntake(props.unit.id, reason, currentContext());
      props.onDone();
    } catch (e) {
      setErr(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title={tx('unit.voidIntake')} onClose={props.onClose} testId="unit-void-intake"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('cat.cancel')}</button>
        <button type="button" class="btn danger" disabled={busy || !reason.trim()} onClick={() => void save()} data-testid="unit-void-save">{tx('unit.voidIntake')}</button>
      </>}>
      <p>{tx('unit.voidIntakeHint')}</p>
      <p class="cat-mono" dir="ltr">{iso(readImei(props.unit.imei).display)}</p>
      <form onSubmit={(e) => { e.preventDefault(); void save(); }}>
        <Field label={tx('unit.voidReason')}>
          <input class="input" value={reason} data-autofocus="" data-testid="unit-void-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
        </Field>
      </form>
      <Toast text={err} warn />
    </Dialog>
  );
}

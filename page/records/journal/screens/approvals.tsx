/*
 * The approvals screen: requests with who, what, amount, ceiling, document
 * and state; pending ones can be approved (after a confirmation that says
 * what a decision does and does not do) or reversed (with a reason).
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { approvals, type ApprovalRequest } from '../../../data/journal_approvals';
import { Dialog } from '../../../kit/dialog';
import { amount as amountText, iso } from '../../../kit/format';
import { errorText } from '../../../kit/text';
import { can, currentContext, effectiveUser, permKey } from '../../staff';
import { tt } from '../tt';
import './journal.css';

function useApprovals(): [ApprovalRequest[], () => void] {
  const [list, setList] = useState<ApprovalRequest[]>([]);
  const load = () => void approvals.list().then((l) => setList(l.reverse())).catch(() => setList([]));
  useEffect(() => {
    load();
    return subscribe(['approvals', 'journal'], load);
  }, []);
  return [list, load];
}

/** A limit's or flag's own label; the key itself when it has none. */
function whatText(key: string): string {
  const label = permKey(key)?.labelKey ?? 'limit.' + key;
  const text = tt(label);
  return text === label ? key : text;
}

type Pending = { kind: 'approve' | 'reverse'; req: ApprovalRequest } | null;

export function ApprovalsScreen() {
  const [list] = useApprovals();
  const [onlyPending, setOnlyPending] = useState(true);
  const [dialog, setDialog] = useState<Pending>(null);
  const [reason, setReason] = useState('');
  const [err, setErr] = useState<string | null>(null);
  const mayDecide = can(effectiveUser(), 'approve');
  const shown = onlyPending ? list.filter((r) => r.state === 'pending') : list;

  const decide = async () => {
    if (!dialog) return;
    try {
      const ctx = currentContext();
      if (dialog.kind === 'approve') await approvals.approve(dialog.req.id, ctx);
      else await approvals.reverse(dialog.req.id, reason, ctx);
      setDialog(null);
      setReason('');
      setErr(null);
    } catch (x) {
      setErr(errorText(x));
    }
  };

  return (
    <div class="section" data-testid="approvals">
      <div class="row">
        <div class="seg" role="group">
          <button type="button" aria-pressed={onlyPending ? 'true' : 'false'} onClick={() => setOnlyPending(true)}>{tt('approvals.pendingOnly')}</button>
          <button type="button" aria-pressed={!onlyPending ? 'true' : 'false'} onClick={() => setOnlyPending(false)}>{tt('approvals.all')}</button>
        </div>
        <div class="grow" />
        {!mayDecide ? <span class="muted">{tt('approvals.denied')}</span> : null}
      </div>
      {shown.length === 0 ? <p class="muted">{tt('approvals.empty')}</p> : (
        <div class="card st-scroll" style={{ padding: 0 }}>
          <table class="st-table">
            <thead><tr>
              <th>{tt('approvals.who')}</th><th>{tt('approvals.what')}</th><th class="num">{tt('approvals.amount')}</th>
              <th class="num">{tt('approvals.ceiling')}</th><th>{tt('approvals.document')}</th><th>{tt('approvals.state')}</th><th />
            </tr></thead>
            <tbody>
              {shown.map((r) => (
                <tr key={r.id} data-testid={'approval-' + r.id}>
                  <td>{r.userName ?? '—'}</td>
                  <td>{whatText(r.key)}</td>
                  <td class="num">{amountText(r.amount)}</td>
                  <td class="num">{amountText(r.ceiling)}</td>
                  <td>{r.refNo ? iso(r.refNo) : '—'}</td>
                  <td><span class={'sev' + (r.state === 'pending' ? ' pending' : r.state === 'reversed' ? ' warn' : '')}>{tt('approvals.state.' + r.state)}</span></td>
                  <td>{r.state === 'pending' ? (
                    <div class="actions">
                      <button type="button" class="btn primary" disabled={!mayDecide} title={mayDecide ? undefined : tt('approvals.denied')}
                        onClick={() => setDialog({ kind: 'approve', req: r })}>{tt('approvals.approve')}</button>
                      <button type="button" class="btn" disabled={!mayDecide} title={mayDecide ? undefined : tt('approvals.denied')}
                        onClick={() => setDialog({ kind: 'reverse', req: r })}>{tt('approvals.reverse')}</button>
                    </div>
                  ) : null}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {dialog ? (
        <Dialog title={tt(dialog.kind === 'approve' ? 'approvals.approve' : 'approvals.reverse')} testId="approval-dialog"
          onClose={() => { setDialog(null); setErr(null); }}
          actions={<>
            <button type="button" class="btn" onClick={() => { setDialog(null); setErr(null); }}>{tt('users.cancel')}</button>
            <button type="button" class={'btn ' + (dialog.kind === 'approve' ? 'primary' : 'danger')}
              disabled={dialog.kind === 'reverse' && !reason.trim()} onClick={() => void decide()}>
              {tt(dialog.kind === 'approve' ? 'approvals.approve' : 'approvals.reverse')}
            </button>
          </>}>
          <p>{tt('approvals.consequence.record')}</p>
          <p>{tt('approvals.consequence.final')}</p>
          <p class="muted">{tt('approvals.notUndo')}</p>
          {dialog.kind === 'reverse' ? (
            <input class="input" value={reason} placeholder={tt('approvals.reasonHint')} aria-label={tt('approvals.reasonHint')} autoFocus
              onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
          ) : null}
          {err ? <p class="error-text" role="alert">{err}</p> : null}
        </Dialog>
      ) : null}
    </div>
  );
}

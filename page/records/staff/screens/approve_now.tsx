/*
 * "A manager approves now": the one dialog every limit offers where it would
 * stop or defer the work. A holder of the right types their PIN here, on the
 * cashier's screen (waiting out the device's lock-out like any approver
 * PIN), and the caller gets the token its service checks.
 */
import type { ComponentChildren } from 'preact';
import { Dialog } from '../../../kit/dialog';
import { now } from '../../../data/clock';
import { managerApproves, type ApprovedNow } from '../approve_now';
import { readGuard } from '../signin';
import { tt } from '../tt';
import type { User } from '../types';
import { GuardedPad } from './signin';

export function ManagerApproval(props: {
  /** The right or limit being passed. */
  approvalKey: string;
  /** Who is asking (they cannot approve themselves). */
  requester: Pick<User, 'id'>;
  /** What is approved, shown above the pad. */
  children?: ComponentChildren;
  onApproved: (approval: ApprovedNow, approver: User) => void;
  onClose: () => void;
}) {
  return (
    <Dialog title={tt('approveNow.title')} onClose={props.onClose} testId="approve-now"
      actions={<button type="button" class="btn" data-testid="approve-now-cancel" onClick={props.onClose}>{tt('approveNow.cancel')}</button>}>
      {props.children}
      <p class="muted">{tt('approveNow.prompt')}</p>
      <GuardedPad length={6} record={readGuard} testId="approve-now-pad" onPin={async (pin) => {
        const res = await managerApproves(pin, { key: props.approvalKey, requester: props.requester, now: now() });
        if (res.ok) {
          props.onApproved(res.approval, res.approver);
          return null;
        }
        return res.reason === 'locked' ? null : { kind: 'bad', text: tt('approveNow.wrong') };
      }} />
    </Dialog>
  );
}

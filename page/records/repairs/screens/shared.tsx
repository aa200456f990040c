/*
 * What the bench and warranty screens share: their text lookup, the
 * service, the action context and a form's two buttons (the form pieces
 * are the kit's).
 */
import { textsOf } from '../../../kit';
import { can, currentContext, effectiveUser } from '../../staff';
import { repairsService } from '../service';
import { ROWS } from '../texts';

export const tx = textsOf(ROWS);
export const svc = () => repairsService();
export { can, currentContext, effectiveUser };
export const MASK = '•••';


export function Actions(props: { onClose: () => void; form: string; busy?: boolean; label: string; danger?: boolean; testId?: string }) {
  return (
    <>
      <button type="button" class="btn" onClick={props.onClose}>{tx('states.cancel')}</button>
      <button type="submit" form={props.form} class={'btn ' + (props.danger ? 'danger' : 'primary')} disabled={props.busy}
        data-testid={props.testId}>{props.label}</button>
    </>
  );
}

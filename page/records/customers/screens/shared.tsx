/*
 * What the customers, money and instalment screens share: their text
 * lookup, the service and the current action context (the form pieces are
 * the kit's).
 */
import { textsOf } from '../../../kit';
import { can, currentContext, effectiveUser } from '../../staff';
import { customersService } from '../service';
import { ROWS } from '../texts';

export const tx = textsOf(ROWS);
export const svc = () => customersService();
export { can, currentContext, effectiveUser };

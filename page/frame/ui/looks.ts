/** The pictures of the three login looks (the page's own drawings). */
import lookA from '../../assets/looks/look-a.svg';
import lookB from '../../assets/looks/look-b.svg';
import lookC from '../../assets/looks/look-c.svg';
import type { LoginLook } from '../theme';

export const LOOK_PICTURES: Readonly<Record<LoginLook, string>> = { a: lookA, b: lookB, c: lookC };

/*
 * The staff module's entry for the frame's registry: the users screen, the
 * sign-in and lock cards, the view-as banner, the change-PIN card, its texts
 * and what its error codes say.
 */
import type { ModuleEntry } from '../../kit/module';
import { installRights } from './rights';
import { ChangePinScreen } from './screens/change_pin';
import { LockScreen, SignInScreen } from './screens/signin';
import { UsersScreen, ViewAsBanner } from './screens/users';
import { STAFF_TEXTS } from './texts';
import { STAFF_ERRORS } from './tt';

export const staffModule: ModuleEntry = {
  id: 'staff',
  module: 'staff',
  screens: { 'settings/users': UsersScreen },
  texts: STAFF_TEXTS,
  errors: STAFF_ERRORS,
  install: installRights,
  frame: { signIn: SignInScreen, lock: LockScreen, banner: ViewAsBanner, changePin: ChangePinScreen },
};

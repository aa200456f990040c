/*
 * The staff module's public face: accounts, PINs, the session (who is signed
 * in, the lock) and the rights check. Other modules and the frame import
 * these from here, never from the files behind them.
 */
export { allowed, approvalTier, can, canOpenRoute, installRights, limit, moduleOn, needsApproval, setRightsGate, type RightsUser } from './rights';
export { permKey } from './keys';
export { chooseLanguage, languageFor, showLanguageOf, userLanguage } from './language';
export { normaliseDigits, pinUnique } from './pin';
export { buildUser, clearAll, getUser, isDemoAccount, listUsers, resumeHint, saveUsers, setResumeHint } from './users';
export { userService } from './user_service';
export {
  currentContext, currentUser, effectiveUser, goToStart, keepsScreen, lock, locked, setShiftProvider, setStartLanding, setVendorOnline,
  signedInId, signIn, signOut, startSession, unlock,
} from './session';
export { checkSignIn, setOwnerCodeChannel } from './signin';
export type { User } from './types';
export { approverOf, managerApproves, mayApproveNow, type ApprovedNow } from './approve_now';
export { ManagerApproval } from './screens/approve_now';

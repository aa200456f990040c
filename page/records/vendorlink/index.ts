/*
 * The vendor link's public face. Other modules and the link's own jobs use
 * only what is exported here:
 *
 *   linkStatus     the held status as a signal: undefined until the first
 *                  read answers, null without the link.
 *   controlOn      the link is on (a status, enrolled, not off).
 *   linkDeps       the deps a background job of the link runs on in the page.
 *   linkAvailable  the shell offers the link at all.
 *   checkNow, closeMessage, dismissUpdate, openLink, pinSetup
 *                  the context's actions.
 *   linkChecking, linkMessage, linkOffer
 *                  what the screens show, as computed signals.
 *
 * Importing starts nothing; the module's install does.
 */
export {
  checkNow, closeMessage, controlOn, dismissUpdate, linkAvailable, linkChecking, linkDeps, linkMessage, linkOffer,
  linkStatus, openLink, pinSetup,
} from './link';
export { compareVersions, isLinkOn } from './rules';
export type { ControlStatus, HeldStatus, LinkDeps, Stop, SyncStatus, UiCommand } from './types';

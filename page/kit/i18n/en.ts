/*
 * English holds only the vendor-link texts: the vendor's messages and
 * notices may be read by the vendor's own staff on a till in service.
 * It is not a selectable language.
 */
export const en: Readonly<Record<string, string>> = {
  'app.name': 'Kestrova',
  'control.sender': 'Message from Kestrova support',
  'control.ok': 'OK',
  'control.notice.info': 'Notice',
  'control.notice.warning': 'Warning',
  'control.banner.update': 'Version {v} is available.',
  'control.banner.get': 'Get it',
  'control.banner.dismiss': 'Not now',
  'control.err.server': 'The service answered with an error. Try again later.',
  'update.title': 'Updates',
  'update.check': 'Check for updates',
  'update.checking': 'Checking…',
  'update.available': 'Version {v} is available',
  'update.current': 'This is the latest version',
  'update.off': 'Update checks are off',
  'update.offline': 'Could not reach the update service',
  'update.bad': 'The update service sent an unreadable answer',
  'update.critical': 'This update fixes a serious problem. Install it soon.',
  'update.get': 'Download',
  'control.window.controls': 'Window controls',
  'control.window.minimise': 'Minimise',
  'control.window.maximise': 'Full screen',
  'control.window.restore': 'Leave full screen',
  'control.window.close': 'Close',
};

/*
 * The phone view's entry for the frame's registry: the settings screen of
 * the "phone" row of the module table, and at start the publishing loop of
 * a view that is already on.
 */
import type { ModuleEntry } from '../../kit/module';
import { resumePublishing } from './index';
import { RemoteScreen } from './screens/remote';
import { PHONE_TEXTS } from './texts';

export const phoneModule: ModuleEntry = {
  id: 'phone',
  module: 'phone',
  screens: { 'settings/remote': RemoteScreen },
  texts: PHONE_TEXTS,
  errors: {
    // "REMOTE_LISTEN:17287: Address already in use": the port is the first detail.
    REMOTE_LISTEN: (e) => ({ key: 'phone.err.listen', params: { port: String(e instanceof Error ? e.message : e).split(':')[1] ?? '' } }),
  },
  install: () => { void resumePublishing(); },
};

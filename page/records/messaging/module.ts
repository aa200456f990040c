/*
 * Messaging, for the frame's registry: the reminder sheet's tabs for ready
 * repairs, instalments due and warranties ending. The customers screen owns
 * the sheet; this module fills its tabs slot when installed, and the sheet
 * shows them while the messaging switch is on.
 */
import type { ModuleEntry } from '../../kit/module';
import { fillSlot } from '../../kit/slots';
import { ReminderTabs } from './screens/tabs';
import { MESSAGING_TEXTS } from './texts';

export const messagingModule: ModuleEntry = {
  id: 'messaging',
  module: 'messaging',
  texts: MESSAGING_TEXTS,
  install: () => fillSlot('reminderTabs', ReminderTabs),
};

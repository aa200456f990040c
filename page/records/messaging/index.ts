/*
 * Messaging's public face: the rows of the reminder sheet's tabs and the
 * words they send, for a report or another screen that lists them.
 */
export { instalmentRows, readyRows, warrantyRows, INSTALMENT_SOON_DAYS, WARRANTY_ENDING_DAYS } from './rules';
export { loadMessages, messageLink, messageText, type MessageTabs, type Words } from './service';
export type { MessageRow, MessageTab } from './types';

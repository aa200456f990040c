/*
 * Shapes of the reminder sheet's messages: one row per person to remind,
 * with the words the shop would send and the link that sends them.
 */

export type MessageTab = 'ready' | 'instalments' | 'warranties';

export interface MessageRow {
  /** The record the message is about (a job, a plan, a warranty). */
  id: string;
  tab: MessageTab;
  /** The text key of the message (and of the row's kind). */
  key: 'msg.ready' | 'msg.instalmentDue' | 'msg.instalmentLate' | 'msg.warrantyEnding';
  name: string;
  phone: string;
  /** What the row is about, as shown: the device, or the plan's number. */
  about: string;
  /** Whole dinars asked (instalments), else 0. */
  amount: number;
  /** Days late (instalments) or days left (warranties), else 0. */
  days: number;
  /** The day that matters: the instalment's due day, the warranty's end, the job's ready day (ms). */
  at: number;
  /** The number the link goes to, or null when the number is not usable. */
  number: string | null;
}

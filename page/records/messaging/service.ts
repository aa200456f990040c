/*
 * The reminder sheet's messages: the records read once, the rows the rules
 * make of them, and each row's words in the language of the screens (or the
 * one asked for) with the link that sends them.
 */
import type { Rec } from '../../data/adapter';
import { now as clockNow } from '../../data/clock';
import { io } from '../../data/io';
import { readSettings } from '../../data/settings';
import { t } from '../../kit/text';
import { groupThousands, localDate, waLink, type Plan } from '../customers';
import { repairsService, type RepairJob } from '../repairs';
import { instalmentRows, readyRows, warrantyRows } from './rules';
import type { MessageRow, MessageTab } from './types';

export type Words = (key: string, params?: Record<string, unknown>) => string;

/** The message a row sends: its key's words with the person, the shop, the device or amount and the day. */
export function messageText(r: MessageRow, shop: string, words: Words): string {
  return words(r.key, {
    name: r.name || words('msg.noName'), shop, device: r.about,
    amount: `${groupThousands(r.amount)} ${words('money.unit')}`,
    // The calendar day the customer reads on their own phone.
    date: localDate(r.at), days: r.days,
  });
}

/** The link that sends a row's message, or null when its number is not usable. */
export function messageLink(r: MessageRow, message: string): string | null {
  return r.number ? waLink(r.number, message) : null;
}

export type MessageTabs = Record<MessageTab, MessageRow[]>;

/** Every tab's rows now. */
export async function loadMessages(at: number = clockNow()): Promise<MessageTabs> {
  const [customers, jobs, plans, covers] = await Promise.all([
    io.list<Rec>('customers'), io.list<RepairJob>('repairs'), io.list<Plan>('instalments'), repairsService().warranties.list(),
  ]);
  const byId = new Map(customers.map((c) => [String(c.id), c]));
  return {
    ready: readyRows(jobs, byId),
    instalments: instalmentRows(plans, byId, at),
    warranties: warrantyRows(covers, byId, at),
  };
}

/** The shop's name as its messages sign them. */
export function shopName(): string {
  return String(readSettings().shopName ?? '');
}

/** A row's words in the screens' language. */
export const screenWords: Words = (key, params) => t(key, params ?? null);

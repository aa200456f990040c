/*
 * Named places where one module's screen shows a piece another module
 * draws, without either importing the other: the piece's module fills the
 * slot when the frame installs it, the host screen asks for it when it
 * draws. A module that is not installed leaves its slot empty and the host
 * draws without it. (Records may import each other only downward through
 * public faces; this keeps a host free of a module that depends on it.)
 */
import type { ComponentChildren, ComponentType } from 'preact';

/** The reminder sheet's extra tabs: the host hands the debts tab's body and how a message is sent. */
export interface ReminderTabsProps {
  debts: ComponentChildren;
  onSend: (m: { name: string; text: string; link: string | null }) => void;
}

interface Slots {
  reminderTabs: ComponentType<ReminderTabsProps>;
}

const filled = new Map<keyof Slots, unknown>();

/** Fills a slot (the module's install does this once; a test may fill and empty it). */
export function fillSlot<K extends keyof Slots>(name: K, piece: Slots[K] | null): void {
  if (piece) filled.set(name, piece);
  else filled.delete(name);
}

/** What fills a slot, or undefined while nothing does. */
export function slotOf<K extends keyof Slots>(name: K): Slots[K] | undefined {
  return filled.get(name) as Slots[K] | undefined;
}

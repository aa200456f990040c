/*
 * The small rules every module applies to the records it reads and the
 * numbers staff type, kept once so the modules cannot drift apart:
 *
 *   num        a stored value as a number (numbers and numeric text)
 *   isLive     a record not voided (the store's own rule: voidedAt is NULL)
 *   DAY        one day in milliseconds
 *   addMonths  calendar months in local time, the day kept or clipped
 *   CodedError an error whose message is a code the screens translate
 *   ServiceDeps what every module's service may be handed
 *   imeiCheckDigit, foldDigits, readWhole, readNumber
 */
import type { Adapter } from './adapter';

export const DAY = 86_400_000;

/**
 * A stored value as a number: a finite number as it is, text that reads as a
 * finite number (" 5 " is 5), anything else `d`. Text counts because older
 * records and imported rows carry amounts as text, and a receipt must print
 * the figure the sale added up, not 0. Booleans are not numbers here.
 */
export function num(v: unknown, d = 0): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : d;
  if (typeof v !== 'string' || v.trim() === '') return d;
  const n = Number(v);
  return Number.isFinite(n) ? n : d;
}

/**
 * Whether a record is live. The store lists a record as live when its
 * `voidedAt` binds NULL, so only null and a missing member count; a
 * `voidedAt` of 0 is voided (at the epoch) on the page as in the store.
 */
export function isLive(r: object | null | undefined): boolean {
  if (!r) return false;
  const v = (r as { voidedAt?: unknown }).voidedAt;
  return v === null || v === undefined;
}

/**
 * `t` plus `months` calendar months in local time, the time of day kept and
 * the day of the month kept, or the month's last day when the target month is
 * shorter (31 January + 1 is 28 or 29 February; 29 February + 12 is 28 February).
 */
export function addMonths(t: number, months: number): number {
  const d = new Date(t);
  const target = new Date(d.getFullYear(), d.getMonth() + months, 1, d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds());
  const last = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate();
  target.setDate(Math.min(d.getDate(), last));
  return target.getTime();
}

// ------------------------------------------------------------------ errors

/**
 * A failure whose message is a code (the screens turn it into words through
 * `errorText`), with the details its text may name riding on the error
 * itself (`e.units`, `e.ceiling`).
 */
export class CodedError extends Error {
  [detail: string]: unknown;
  /** The code alone: a message may carry details after ":" ("NOT_FOUND:items:i-4"). */
  readonly code: string;
  constructor(code: string, details?: Record<string, unknown> | null) {
    super(code);
    this.code = code.split(':')[0] ?? code;
    if (details) Object.assign(this, details);
  }
}

/** A coded error; throw it. */
export function codeError(code: string, details?: Record<string, unknown> | null): CodedError {
  return new CodedError(code, details);
}

/** The code of a failure: a coded error's code, else the part of its message before ":". */
export function errorCode(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e ?? '');
  return msg.split(':')[0] ?? msg;
}

// ------------------------------------------------------------------ services

/** The journal's append as a service is handed it. */
export type JournalAppend = (entry: {
  type: string;
  severity?: string;
  payload?: Record<string, unknown>;
  stamp: Record<string, unknown> | object;
}) => Promise<unknown>;

/**
 * What any module's service may be handed; each module's deps extend it
 * (and may make a member required). Left out, a service takes the page's
 * own: the active adapter, the page clock, the bus, the training switch.
 */
export interface ServiceDeps {
  io?: Adapter;
  now?: () => number;
  businessDay?: (at: number) => string;
  /** Marks when the shop last wrote (the clock's guard against a clock set back). */
  markWrite?: (at?: number) => unknown;
  emit?: (topic: string, payload: unknown) => void;
  /** True while a trainee practises: nothing may reach the real shop. */
  training?: () => boolean;
}

// ------------------------------------------------------------------ digits

const EASTERN_DIGITS = /[\u0660-\u0669\u06F0-\u06F9]/g;

/**
 * Arabic-Indic (U+0660..0669, the Arabic keyboard) and Extended Arabic-Indic
 * (U+06F0..06F9, the Sorani keyboard) digits as 0..9. Both sets keep the
 * digit's value in the low four bits of the code, so one mask serves both.
 */
export function foldDigits(text: string): string {
  return text.replace(EASTERN_DIGITS, (c) => String(c.charCodeAt(0) & 0x0f));
}

/** The Luhn check digit over the first 14 digits of an IMEI (ASCII digits). */
export function imeiCheckDigit(body14: string): number {
  let sum = 0;
  for (let i = 0; i < 14; i += 1) {
    let d = body14.charCodeAt(i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return (10 - (sum % 10)) % 10;
}

/** 14 digits followed by their check digit. */
export function withImeiCheck(body14: string): string {
  return body14 + String(imeiCheckDigit(body14));
}

// Group separators a till types or pastes: comma, Arabic thousands sign and
// comma, and every kind of space (a pasted "1 000" may carry a thin one).
const GROUPS = /[,\u066C\u060C\s\u00A0\u2009\u202F]/g;
// Decimal marks: the point and the Arabic decimal separator.
const DECIMAL = /\u066B/g;

/**
 * A typed number in any of the shop's keyboards: Western, Arabic-Indic or
 * Extended digits, with group separators, an optional minus and one
 * decimal mark. Blank is null; text that is not such a number is NaN, so
 * a caller can tell "nothing typed" from "typed wrong".
 */
export function readNumber(text: unknown): number | null {
  if (typeof text === 'number') return Number.isFinite(text) ? text : NaN;
  const s = foldDigits(String(text ?? '')).replace(GROUPS, '').replace(DECIMAL, '.').replace(/^\u2212/, '-');
  if (s === '') return null;
  if (!/^-?(\d+(\.\d*)?|\.\d+)$/.test(s)) return NaN;
  return Number(s);
}

/**
 * A typed whole number (dinars, a count, a percent of whole points): as
 * `readNumber`, and NaN when it has a fraction, so "1.5" is never read as
 * 15 or quietly rounded; "10.0" is 10.
 */
export function readWhole(text: unknown): number | null {
  const n = readNumber(text);
  if (n === null) return null;
  return Number.isInteger(n) ? (n === 0 ? 0 : n) : NaN;
}

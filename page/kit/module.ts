/*
 * The shape of a business module's entry: everything the frame needs from
 * one folder page/records/<module>/, handed over in one object by its
 * module.ts and listed once in page/frame/registry.ts.
 *
 * Why an entry and not central tables: about twenty modules are to come, and
 * each used to mean edits in the router's screen list, the dictionaries, the
 * module table's rules, the alert rules and the one big demo seed. The
 * declarative rows stay central, where they are easy to compare side by side
 * (routes and their rights in frame/routes.ts, the module table in
 * frame/modules.ts, collections in data/collections.ts); the behaviour hung
 * on them lives here, with the module that owns it.
 *
 * Types only, so any layer may name it without pulling screens in.
 */
import type { ComponentType } from 'preact';
import type { Rec } from '../data/adapter';
import type { CollectionName } from '../data/collections';
import type { AlertRule } from '../data/journal_alerts';
import type { SeedStep } from '../data/seed';
import type { ErrorText, TextRow } from './text';

/** Open work a module still carries: shown before it is switched off. */
export interface Obligation {
  /** Stable code, also the text key's tail: "module.ob." + code. */
  code: string;
  count: number;
  /** Whole dinars still owed, where the work is money. */
  amount?: number;
  labelKey: string;
}

/** The shop's records an obligation is computed over, by collection. */
export type RecordsOf = (collection: CollectionName) => Rec[];

/** One kind of open work a module counts before it is switched off. */
export interface ObligationRule {
  /** The collections it counts over; the frame loads exactly these before calling `count`. */
  reads: readonly CollectionName[];
  /** Counts over the shop's records at `now` (pure: no reads of its own). An obligation with count 0 is dropped. */
  count: (records: RecordsOf, now: number) => Obligation;
}

export type { AlertRule, ErrorText, Rec, SeedStep, TextRow };

/**
 * A live figure on a home tile: a short line such as the drawer's expected
 * cash, or null when there is nothing worth saying. Read when home opens;
 * a failure shows no figure rather than a broken tile.
 */
export type TileFigure = () => Promise<{ text: string; warn?: boolean } | null>;

export interface ModuleEntry {
  /** The folder's name under page/records/, unique among entries. */
  id: string;

  /**
   * The row of the module table (frame/modules.ts) it belongs to, which says
   * what it owns and whether the shop has it on. Folders are named for what a
   * shopkeeper calls them, the table for the switch: records/repairs belongs
   * to "bench", records/journal to "audit", and the always-on parts of the
   * shop (catalogue, customers, sales) to "core".
   */
  module: string;

  /**
   * Its screens, by route id. Each route must belong to `module` in the route
   * table; the frame checks the route's rights and the module switch before
   * showing it, so a screen never re-checks whether it may open.
   */
  screens?: Readonly<Record<string, ComponentType>>;

  /**
   * Its texts as `[key, ku, ar]` rows (texts.ts), merged under the shared
   * dictionaries at start. Keys start with the module's own prefix
   * (its `i18n` in the module table) so two modules never collide.
   */
  texts?: readonly TextRow[];

  /**
   * What its services' error codes say to the user: code -> text key (or a
   * key with parameters read off the error). `errorText` in the kit reads it.
   */
  errors?: Readonly<Record<string, ErrorText>>;

  /**
   * Open work shown before `module` is switched off (open repair jobs,
   * instalment plans still owed), in this order. Several modules may share a
   * rule: a live warranty holds back both the bench and the warranty switch.
   */
  obligations?: readonly ObligationRule[];

  /** Live figures on the home tiles of its routes, by route id. */
  figures?: Readonly<Record<string, TileFigure>>;

  /** Its alerts on the notifications screen; run only while `module` is on. */
  alerts?: readonly AlertRule[];

  /**
   * Its parts of the demo shop, by name (its seed.ts). The frame's demo order
   * says when each part runs: all parts draw from one pseudo-random sequence,
   * so moving a part, or a part drawing one number more or less, changes
   * every record after it. A module whose records are made between another
   * module's gives each run its own part.
   */
  seed?: Readonly<Record<string, SeedStep>>;

  /**
   * Fields of its collections it reads as numbers. They must be listed in
   * data/collections.ts (the store keeps the same list), which a test checks,
   * so a module cannot quietly rely on a field that crosses the bridge as text.
   */
  numericFields?: Partial<Readonly<Record<CollectionName, readonly string[]>>>;

  /**
   * Screens the frame draws around every route rather than on one: the
   * sign-in and lock cards, a banner over the working area, the change-PIN
   * card of the account menu (the staff module's); the top bar's status
   * word, what is drawn over every screen, and a section of the about
   * screen (the vendor link's).
   */
  frame?: {
    signIn?: ComponentType;
    lock?: ComponentType;
    banner?: ComponentType;
    changePin?: ComponentType<{ onDone?: () => void }>;
    /** The top bar's status word, in place of the plain "saved here" one. */
    status?: ComponentType;
    /**
     * Drawn over every screen, sign-in and first run included. Whatever it
     * pins at the top of the window it measures into the root's CSS
     * variable --top-banner-h; the frame starts its screens below that.
     */
    overlay?: ComponentType;
    /** A section of the about screen; `version` is the page's own version. */
    about?: ComponentType<{ version: string }>;
  };

  /**
   * Runs once when the frame starts, after the texts are merged: subscribe to
   * the bus, hand a hook to the data layer. Nothing in a module may do this
   * at import time; the frame calls it explicitly, so a test that imports a
   * file gets no hidden wiring.
   */
  install?: () => void;
}

/*
 * page/data: the one layer through which the shop application reads and
 * writes its records. Business modules (page/records/*) and screens import
 * from here and never talk to window.vorn or browser storage directly.
 *
 * Module map
 *   collections.ts  the 24 collection names, their id prefixes and the numeric
 *                   fields that travel as text.
 *   values.ts       the script-value rules the shell's store applies to raw
 *                   values (truthiness, text form, number value), so the
 *                   in-memory store can compare exactly as the real one does.
 *   wire.ts         numbers on the wire: records to the store's text form and
 *                   back (commas, Arabic-Indic digits).
 *   memstore.ts     an in-memory document store with the shell store's rules
 *                   (queries, writes, batch, nextSeq, seedFrom).
 *   adapter.ts      the Adapter interface, queries and batch operations.
 *   adapter_shared.ts  what both adapters do alike: batch wire conversion,
 *                   getMany's order, seed arrays to wire form.
 *   bridge.ts       the bridge adapter over window.vorn (the till build).
 *   memory.ts       the mock and training adapters over a MemStore.
 *   io.ts           `io`, `activeAdapter()`: the adapter chosen at build time
 *                   (VITE_ADAPTER=bridge for the till, mock otherwise).
 *   storage.ts      browser local storage with an in-memory stand-in.
 *   persist.ts      key-value store: shell / IndexedDB / memory back ends,
 *                   envelopes, adoptLocal.
 *   bus.ts          in-page event bus (`emit`, `subscribe`).
 *   clock.ts        guarded clock (never runs behind the last write) and the
 *                   business day.
 *   ids.ts          device id, shop id, drawer-ledger movement ids.
 *   seglog.ts       append-only logs stored as bounded segments under their
 *                   own keys (journal and drawer ledger), and the safe move
 *                   of an old single-value log into them.
 *   ledger.ts       the drawer ledger: append, appendAll, replay, list,
 *                   byRef, expected, count.
 *   stamp.ts        the stamp every write carries and the action context.
 *   hooks.ts        injectable hooks the services call: permission check
 *                   (`can`), journal append, boot steps owned by other modules.
 *   defaults.ts     shape defaults merged under new sales, returns, etc.
 *   service.ts      the collection service pattern (create / update / void
 *                   with rights, journal, ledger actions, bus events).
 *   services.ts     the configured services for each collection.
 *   migrations.ts   key-value schema migrations run at boot.
 *   mirror.ts       mirroring of shop-wide local settings into the store,
 *                   with secret fields stripped.
 *   seed.ts         makeSeed: the deterministic demo shop.
 *   boot.ts         bootAdapter / lastBoot (also starts the settings mirror).
 *   devhandle.ts    window.kestrovaData in plain-browser builds only.
 *
 * Tests sit beside the code (foo_test.ts, Vitest, TZ=Asia/Baghdad).
 * adapter_conformance_test.ts runs one suite against the in-memory adapter
 * and against the bridge adapter over the real store: page/tests/harness/
 * store_harness.ts loads the till's bridge script in Node and forwards each
 * call to build/tools/kestrova-call in line mode. Browser tests are
 * *.browser.mjs files anywhere under page/, run by tests/browser/run.mjs
 * (the mock build, vite preview on loopback, Debian Chromium).
 *
 * Others add beside these: journal* (the hash-chained journal), ledger*
 * (the drawer ledger). page/records/<part>/ hold the business modules,
 * page/print/ receipt and label drawing, page/frame/ the application frame.
 */
export * from './adapter';
export { COLLECTIONS, ID_PREFIX, COMMON_TIME_FIELDS, isCollection, numericFields, type CollectionName } from './collections';
export { toWire, fromWire, readWireNumber } from './wire';
export { MemStore } from './memstore';
export { createBridgeAdapter, pageVorn, UNBOUND, WHERE_DROPPED, type Vorn } from './bridge';
export { createMemoryAdapter, TRAINING_REFUSED } from './memory';
export { io, activeAdapter, setActiveAdapter, isTraining, BUILD_ADAPTER } from './io';
export { localStore, setLocalStore, memoryStorage, hasLocalStorage, readSetting, type KeyStore } from './storage';
export { persist, createPersist, usePersist, wrap, unwrap, KV_SCHEMA_VERSION, type Persist, type BackendName } from './persist';
export { emit, subscribe, type Topic, type Listener } from './bus';
export {
  now, markWrite, businessDay, clockDay, clockTime, getSkew, onSkew, setBusinessDayStart,
  DEFAULT_BUSINESS_DAY_START, createClock, useClock, type Clock, type Skew,
} from './clock';
export { deviceId, deviceName, shopId, adoptShopId, movementId, deviceTag } from './ids';
export { makeStamp, actionContext, HOME_SITE, STAMP_FIELDS, type ActionContext, type UserRef, type ContextInput } from './stamp';
export { hooks, setHooks, resetHooks, type Hooks, type JournalEntryInput, type ChainState } from './hooks';
export { applyShapeDefaults, cashTender } from './defaults';
export { makeService, checkContext, type CollectionService, type ServiceConfig, type AfterCreate, type AfterVoid } from './service';
export { services, service, type ServiceName } from './services';
export {
  ledger, createLedger, useLedger, convertLedger, migrateLedgerIds, signedAmount, isMovementKind,
  MOVEMENT_SIGN, MOVEMENT_KINDS, LEDGER_KEY, LEDGER_ANCHOR_KEY, LEDGER_SEGMENT_PREFIX, LEDGER_SEGMENT_SIZE, DEFAULT_REPLAY_REASON,
  type Ledger, type Movement, type MovementKind, type MovementInput, type ReplayInput, type LedgerFilter, type Expected, type LedgerAnchor,
} from './ledger';
export { segmentKey, SegmentLog, convertToSegments, type SegmentFields } from './seglog';
export { runMigrations, migrateValue, MIGRATED_KEYS } from './migrations';
export { settingsMirror, startSettingsMirror, createSettingsMirror, isMirroredKey, stripSecrets, mergeKeepingSecrets, MIRROR_PREFIX } from './mirror';
export { makeSeed, mulberry32, SEED_NOW, SCALE, SEED_COLLECTIONS, type SeedSet } from './seed';
export { bootAdapter, lastBoot, type BootInfo } from './boot';

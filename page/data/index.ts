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
 *   boot.ts         bootAdapter / lastBoot.
 *
 * Others add beside these: journal* (the hash-chained journal), ledger*
 * (the drawer ledger). page/records/<part>/ hold the business modules,
 * page/print/ receipt and label drawing, page/frame/ the application frame.
 */
export {};

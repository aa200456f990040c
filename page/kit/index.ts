/*
 * page/kit: what every screen shares, below the frame and the business
 * modules. It may use page/data and nothing above it; records and the frame
 * import it.
 *
 *   text.ts      the one text lookup (`t`), the language, `errorText`, and
 *                `addTexts` / `addErrorTexts` through which the registry
 *                merges each module's rows and error codes
 *   i18n/        the shared dictionaries (Sorani Kurdish, Iraqi Arabic, and
 *                the English of the vendor-link notices)
 *   format.ts    numbers, amounts and dates, isolated for right-to-left text
 *   dialog.tsx   the modal dialog (focus, Tab kept inside, Escape, the mark
 *                the frame reads for Backspace)
 *   controls.tsx Switch, Seg (segmented choice), Field, RowMenu (a row's actions)
 *   table.tsx    Table, SearchList, and the search matching they use
 *   form.tsx     AmountInput, Figure, ErrorLine, Tabs, useAction (one
 *                action at a time, its failure kept to show)
 *   loaded.ts    useLoaded: a store read that follows the bus
 *   file.ts      saving a text as a file, reading a picked file as text, safe file names
 *   csv.ts       spreadsheet text: cells quoted and kept from running as formulas
 *   chart.tsx    bar charts as SVG that follow the theme and the direction
 *   module.ts    the shape of a module's entry for the frame's registry
 *   slots.ts     places where one module's screen shows another's piece
 *   kit.css      the look of all of these; every target 44 px or more
 */
export * from './text';
export { amount, dateTimeText } from './format';
export { Dialog, dialogIsOpen, type DialogProps } from './dialog';
export { Field, RowMenu, Seg, Switch, type MenuItem } from './controls';
export { foldForSearch, matchesQuery, SearchList, Table, type Column } from './table';
export { AmountInput, amountOf, amountText, createAction, DateInput, dayAfter, dayOf, ErrorLine, Figure, Tabs, useAction, type ActionState } from './form';
export { useLoaded } from './loaded';
export { MAX_TEXT_FILE, readTextFile, safeFileName, saveTextFile } from './file';
export { csvCell, csvText, formulaSafe, type CsvValue } from './csv';
export type { ModuleEntry, Obligation, ObligationRule, RecordsOf, TileFigure } from './module';
export { fillSlot, slotOf, type ReminderTabsProps } from './slots';
export { BarList, ColumnChart, columnLayout, type BarRow, type ColumnBar, type ColumnLayout } from './chart';

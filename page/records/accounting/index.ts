/*
 * The accounting module's public face: the summary and export rules, and the
 * card the report shows while the module is on.
 */
export {
  BOOK_ROWS, BOOKS_COLUMNS, CASH_IN_KINDS, CASH_OUT_KINDS, bookDocuments, books, booksCsv, booksFileName, invoiceCost,
  lineCost, lineQty, rowTone, unpriced, within,
  type BookDoc, type BookLine, type BookRow, type BooksInput, type BooksText, type DocKind,
} from './rules';
export { BooksCard, type BooksData } from './screens/books';
export { ACCOUNTING_TEXTS } from './texts';

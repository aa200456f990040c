/*
 * The stock count's public face: its texts and what its error codes say.
 * The count's service and screens live with the catalogue (they count its
 * items), which reads these rows; this folder speaks for the "stocktake"
 * switch, whose right `stockCount` hides the count while it is off.
 */
export { COUNT_ERRORS, COUNT_ROWS } from './texts';

/* The vendor link's own texts; the message, notice and offer words are in the shared dictionaries. */
import type { TextRow } from '../../kit/text';

export const LINK_TEXT_ROWS: readonly TextRow[] = [
];

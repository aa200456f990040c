/*
 * Text lookup for the journal and approvals screens: the merged
 * dictionaries first, then this module's own rows.
 */
import { textsOf, type ErrorText } from '../../kit/text';
import { JOURNAL_TEXTS } from './texts';

export const tt = textsOf(JOURNAL_TEXTS);

/** What the approvals' error codes say; the registry hands this to the kit's `errorText`. */
export const JOURNAL_ERRORS: Readonly<Record<string, ErrorText>> = {
  SELF_APPROVAL: 'approvals.selfApproval',
  ALREADY_DECIDED: 'approvals.alreadyDecided',
  REVERSE_NEEDS_REASON: 'approvals.reasonRequired',
};

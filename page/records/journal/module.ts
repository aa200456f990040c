/*
 * The journal's entry for the frame's registry: the journal screen (with the
 * approvals as its third tab), its texts and what the approvals' error codes
 * say. The hash chain itself stays in page/data (journal*.ts): every module's
 * service appends to it through the common write path.
 */
import { installJournal } from '../../data/journal';
import type { ModuleEntry } from '../../kit/module';
import { JournalScreen } from './screens/journal';
import { JOURNAL_TEXTS } from './texts';
import { JOURNAL_ERRORS } from './tt';

export const journalModule: ModuleEntry = {
  id: 'journal',
  module: 'audit',
  screens: { journal: JournalScreen },
  texts: JOURNAL_TEXTS,
  errors: JOURNAL_ERRORS,
  install: installJournal,
};

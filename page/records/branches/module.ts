/*
 * Branches and transfers, for the frame's registry: the transfers screen,
 * the branch list in the settings, and the open work shown before the
 * switch is turned off.
 *
 * Units in transit when the module is switched off stay in transit: a
 * device on the road is neither in stock to sell nor gone. Moving them back
 * to stock would sell, here, devices that are in the carrier's bag or on
 * the other branch's shelf; they stay in the units list under "in transit"
 * and in their IMEI trace with the document's number, and switching the
 * module on again finds every document as it was. Open transfers are
 * counted before the switch so the owner decides knowingly.
 */
import type { ModuleEntry, ObligationRule } from '../../kit/module';
import { isLive } from '../../data/record';
import { SitesScreen } from './screens/sites';
import { TransfersScreen } from './screens/transfers';
import { SITE_TEXTS } from './texts';
import { SITE_ERRORS } from './tx';

export const transfersOpen: ObligationRule = {
  reads: ['transfers'],
  count: (records) => ({
    code: 'TRANSFERS_OPEN',
    count: records('transfers').filter((t) => isLive(t) && t.state === 'open').length,
    labelKey: 'module.ob.TRANSFERS_OPEN',
  }),
};

export const branchesModule: ModuleEntry = {
  id: 'branches',
  module: 'multisite',
  screens: { transfers: TransfersScreen, 'settings/sites': SitesScreen },
  texts: SITE_TEXTS,
  errors: SITE_ERRORS,
  obligations: [transfersOpen],
  numericFields: { transfers: ['sentAt', 'receivedAt', 'count', 'value'] },
};

/*
 * The bench and the warranties, for the frame's registry. The screens are
 * not built yet; what is here is the behaviour the module table carried for
 * them: the open work shown before either switch is turned off, and their
 * alerts. The folder's owner adds screens, texts, errors and a seed step to
 * these entries.
 */
import type { ModuleEntry } from '../../kit/module';
import { benchAlerts, warrantyAlerts } from './alerts';
import { coverLive, jobsOpen } from './obligations';

export const benchModule: ModuleEntry = {
  id: 'repairs',
  module: 'bench',
  obligations: [jobsOpen, coverLive],
  alerts: [benchAlerts],
};

export const warrantyModule: ModuleEntry = {
  id: 'repairs.warranty',
  module: 'warranty',
  obligations: [coverLive],
  alerts: [warrantyAlerts],
};

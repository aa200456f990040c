/*
 * The vendor link's entry for the frame's registry. It has no route of its
 * own: it is part of the always-on shop and shows itself through the frame's
 * slots (the top bar's indicator, the banners and the message dialog drawn
 * over every screen) and the about screen.
 */
import type { ModuleEntry } from '../../kit/module';
import { startLinkJobs } from './jobs';
import { startLink } from './link';
import { LinkAbout } from './screens/about';
import { LinkIndicator } from './screens/indicator';
import { LinkOverlay } from './screens/overlay';
import { LINK_TEXT_ROWS } from './texts';

export const vendorLinkModule: ModuleEntry = {
  id: 'vendorlink',
  module: 'core',
  texts: LINK_TEXT_ROWS,
  frame: { status: LinkIndicator, overlay: LinkOverlay, about: LinkAbout },
  install: () => {
    startLink();
    startLinkJobs();
  },
};

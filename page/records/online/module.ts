/*
 * The storefront, for the frame's registry: the "online" screen of the core
 * module, its texts, the home tile's count of orders waiting for the shop,
 * and the jobs that keep that count and the listed quantities current.
 */
import type { ModuleEntry } from '../../kit/module';
import { t } from '../../kit/text';
import { installOnline, online } from './live';
import { OnlineScreen } from './screens/online';
import { TEXTS } from './texts';

export const onlineModule: ModuleEntry = {
  id: 'online',
  module: 'core',
  screens: { online: OnlineScreen },
  texts: TEXTS,
  figures: {
    online: async () => {
      const n = online.pending.value;
      return n > 0 ? { text: t('home.newShort', { n }), warn: true } : null;
    },
  },
  install: installOnline,
};

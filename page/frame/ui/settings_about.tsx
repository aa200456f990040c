/*
 * About: the application's own facts and, on the till, the shell's
 * application information shown whole (paths of the store and backups help
 * whoever supports the shop).
 */
import { useEffect, useState } from 'preact/hooks';
import { lastBoot } from '../../data/boot';
import { activeAdapter } from '../../data/io';
import { iso, t } from '../../kit/text';
import { frameSlot } from '../registry';
import { shellChannel, hasShell } from '../shell';
import { APP_VERSION } from '../version';

/** Where the records live and what the shop started with, in words rather than the code's names. */
function placeWords(name: string): string {
  const key = 'about.adapter.' + name;
  const text = t(key);
  return text === key ? iso(name) : text;
}

function seedWords(mode: string | undefined): string {
  if (mode === 'demo') return t('firstRun.data.demo');
  if (mode === 'empty') return t('firstRun.data.empty');
  return mode ? iso(mode) : '—';
}

function show(v: unknown): string {
  if (v === null || v === undefined) return '—';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

const LinkAbout = frameSlot('about');

export function SettingsAbout() {
  const [info, setInfo] = useState<Record<string, unknown> | null>(null);
  useEffect(() => {
    if (!hasShell()) return;
    void shellChannel('appInfo').then((a) => {
      if (a.ok && a.value && typeof a.value === 'object') setInfo(a.value as Record<string, unknown>);
    });
  }, []);
  const boot = lastBoot();
  return (
    <>
      <div class="page-head"><div class="grow"><h1>{t('nav.settings/about')}</h1><p>{t('desc.settings/about')}</p></div></div>
      <div class="card section">
        <h2 class="latin">{t('app.name')}</h2>
        <dl class="kv">
          <dt>{t('about.version')}</dt><dd>{iso(APP_VERSION)}</dd>
          <dt>{t('about.adapter')}</dt><dd data-testid="about-place">{placeWords(activeAdapter().name)}</dd>
          <dt>{t('about.seed')}</dt><dd data-testid="about-seed">{seedWords(boot?.seed.mode)}</dd>
        </dl>
      </div>
      {LinkAbout ? <LinkAbout version={APP_VERSION} /> : null}
      <div class="card section" data-testid="app-info">
        <h2>{t('about.shell')}</h2>
        {info ? (
          <dl class="kv" dir="ltr" data-selectable>
            {Object.entries(info).map(([k, v]) => [<dt key={k + ':k'}>{k}</dt>, <dd key={k + ':v'}>{show(v)}</dd>])}
          </dl>
        ) : (
          <p class="muted">{t('about.noShell')}</p>
        )}
      </div>
    </>
  );
}

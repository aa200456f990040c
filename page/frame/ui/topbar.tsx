/*
 * The bar over every working screen. It doubles as the window's drag strip:
 * a double click on its empty parts toggles full screen, and every control
 * on it is marked as not dragging.
 */
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { hasShell, shellChannel } from '../shell';
import { back, canGoBack, navigate, route } from '../nav';
import { ROUTES } from '../routes';
import { readSettings } from '../../data/settings';
import { canOpenRoute, chooseLanguage, currentUser, lock, signOut } from '../../records/staff';
import { frameSlot } from '../registry';
import { routeHidden } from '../gate';
import { lang, t } from '../../kit/text';
import { activeTheme, glareOn, themeSignal, toggle } from '../theme';
import { Icon, iconFor } from './icons';
import { WindowControls } from './window_controls';
import { followUnread, unread } from '../alerts_view';

function matches(text: string, query: string): boolean {
  return text.toLocaleLowerCase().includes(query.toLocaleLowerCase());
}

function Search() {
  const [q, setQ] = useState('');
  const [active, setActive] = useState(0);
  const user = currentUser();
  const found = useMemo(() => {
    const query = q.trim();
    if (!query) return [];
    return ROUTES.filter((r) => !routeHidden(r.id) && canOpenRoute(user, r))
      .filter((r) => matches(t(r.labelKey), query) || matches(r.id, query))
      .slice(0, 7);
  }, [q, user]);
  const open = (id: string) => {
    setQ('');
    navigate(id);
  };
  return (
    <div class="search" data-nodrag role="search">
      <span class="s-icon"><Icon name="search" size={18} /></span>
      <input
        type="search" value={q} placeholder={t('search.placeholder')} aria-label={t('search.placeholder')}
        data-testid="search"
        onInput={(e) => {
          setQ((e.target as HTMLInputElement).value);
          setActive(0);
        }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') setActive((a) => Math.min(a + 1, found.length - 1));
          else if (e.key === 'ArrowUp') setActive((a) => Math.max(a - 1, 0));
          else if (e.key === 'Enter' && found[active]) open(found[active]!.id);
          else if (e.key === 'Escape') setQ('');
        }}
      />
      {q.trim() ? (
        <div class="results" role="listbox">
          {found.length === 0 ? <div class="muted" style={{ padding: '.6rem .8rem' }}>{t('search.none')}</div> : null}
          {found.map((r, i) => (
            <button type="button" role="option" key={r.id} data-active={i === active ? 'true' : 'false'} onClick={() => open(r.id)}>
              <Icon name={iconFor(r.id)} size={18} /> {t(r.labelKey)}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

const ChangePin = frameSlot('changePin');
const LinkStatus = frameSlot('status');

function Account() {
  const [open, setOpen] = useState(false);
  const [changing, setChanging] = useState(false);
  const user = currentUser();
  const initial = (user?.name ?? '?').trim().charAt(0);
  return (
    <>
      <button type="button" class="tb-btn account" data-testid="account" aria-haspopup="menu" aria-expanded={open}
        onClick={() => setOpen(!open)}>
        <span class="avatar">{initial}</span>
        <span>{user?.name}</span>
      </button>
      {open ? (
        <div class="menu" role="menu" data-nodrag onMouseLeave={() => setOpen(false)}
          onKeyDown={(e) => { if (e.key === 'Escape') { e.stopPropagation(); setOpen(false); } }}>
          <div class="who">
            <b>{user?.name}</b>
            <div class="muted">{user ? t('role.' + user.role) : ''}</div>
          </div>
          <div class="menu-lang" role="group" aria-label={t('shop.language')}>
            {(['ku', 'ar'] as const).map((v) => (
              <button type="button" key={v} lang={v === 'ku' ? 'ckb' : 'ar'} aria-pressed={lang.value === v ? 'true' : 'false'}
                data-testid={'my-lang-' + v} onClick={() => { setOpen(false); chooseLanguage(user?.id, v); }}>
                {v === 'ku' ? 'کوردی' : 'العربية'}
              </button>
            ))}
          </div>
          <button type="button" role="menuitem" data-testid="lock" onClick={() => { setOpen(false); lock(); }}>
            <Icon name="lock" size={18} /> {t('frame.lock')}
          </button>
          {ChangePin ? (
            <button type="button" role="menuitem" data-testid="change-pin-open" onClick={() => { setOpen(false); setChanging(true); }}>
              <Icon name="lock" size={18} /> {t('users.changePin')}
            </button>
          ) : null}
          <button type="button" role="menuitem" data-testid="switch-user" onClick={() => { setOpen(false); signOut(); }}>
            <Icon name="user" size={18} /> {t('frame.switchUser')}
          </button>
        </div>
      ) : null}
      {changing && ChangePin ? <ChangePin onDone={() => setChanging(false)} /> : null}
    </>
  );
}

/** The bell: how many alerts the signed-in user has not seen; it opens the alerts screen. */
function Unread() {
  const user = currentUser();
  const id = user?.id ?? null;
  useEffect(() => followUnread(() => id), [id]);
  if (!user || routeHidden('notifications') || !canOpenRoute(user, 'notifications')) return null;
  const n = unread.value;
  const label = n > 0 ? t('notif.unread', { n }) : t('nav.notifications');
  return (
    <button type="button" class="tb-btn" style={{ position: 'relative' }} data-testid="unread" aria-label={label} title={label}
      onClick={() => navigate('notifications')}>
      <Icon name="notifications" />
      {n > 0 ? <span class="unread-badge" data-testid="unread-count">{n > 99 ? '99+' : n}</span> : null}
    </button>
  );
}

export function TopBar() {
  const here = route.value.id;
  void themeSignal.value;
  const shop = readSettings().shopName;
  const shell = hasShell();
  const dark = activeTheme() === 'dark';
  const strip = useRef<HTMLElement>(null);
  return (
    <header
      class="topbar" ref={strip} data-testid="topbar" data-drag
      onDblClick={(e) => {
        const target = e.target as HTMLElement;
        if (target.closest('[data-nodrag], button, input, a')) return;
        void shellChannel('windowToggleMaximise');
      }}
    >
      <WindowControls />
      {canGoBack() && here !== 'home' ? (
        <button type="button" class="tb-btn" aria-label={t('frame.back')} title={t('frame.back')} data-testid="back" onClick={back}>
          <Icon name="back" />
        </button>
      ) : null}
      <button type="button" class="tb-btn" aria-label={t('nav.home')} title={t('nav.home')} data-testid="home" onClick={() => navigate('home')}>
        <Icon name="home" />
      </button>
      <div class="brand">
        <span class="name latin">{t('app.name')}</span>
        <span class="shop">{shop}</span>
      </div>
      <div class="spacer" />
      <Search />
      {LinkStatus ? <LinkStatus /> : (
        <span class="sync" data-state={shell ? 'local' : 'unbound'} data-testid="sync" title={t(shell ? 'sync.local' : 'sync.unbound')}>
          <span class="dot" /> <span>{t(shell ? 'sync.local' : 'sync.unbound')}</span>
        </span>
      )}
      <Unread />
      {glareOn() ? null : (
        <button type="button" class="tb-btn" data-testid="theme-toggle" aria-label={t('theme.toggle')} title={t('theme.toggle')}
          onClick={() => toggle()}>
          <Icon name={dark ? 'sun' : 'moon'} />
        </button>
      )}
      <Account />
    </header>
  );
}

/*
 * What the vendor says over every screen, sign-in included: the notice and
 * the update offer pinned at the top, and a waiting message as a dialog.
 * The banners' height goes on the document root as --top-banner-h, so the
 * frame starts its screens below them instead of under them.
 *
 * Nothing here in training mode: a trainee must not take the vendor's word
 * for the real shop's.
 */
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { isTraining } from '../../../data/io';
import { Dialog, t } from '../../../kit';
import { currentUser } from '../../staff';
import { closeMessage, dismissUpdate, linkMessage, linkOffer, linkStatus, openLink } from '../link';
import { isOpenableLink, noticeFor } from '../rules';
import './link.css';

export const BANNER_HEIGHT_VAR = '--top-banner-h';

function publishHeight(px: number): void {
  document.documentElement.style.setProperty(BANNER_HEIGHT_VAR, Math.ceil(px) + 'px');
}

function Banners() {
  const box = useRef<HTMLDivElement>(null);
  const notice = noticeFor(linkStatus.value);
  const offer = linkOffer.value;
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) {
      publishHeight(0);
      return;
    }
    publishHeight(el.getBoundingClientRect().height);
    if (typeof ResizeObserver !== 'function') return;
    const watch = new ResizeObserver(() => publishHeight(el.getBoundingClientRect().height));
    watch.observe(el);
    return () => watch.disconnect();
  }, [!!notice, !!offer]);
  useLayoutEffect(() => () => publishHeight(0), []);
  if (!notice && !offer) return null;
  return (
    <div class="link-banners" ref={box} data-testid="link-banners" data-nodrag>
      {notice ? (
        <div class="link-banner" data-kind={notice.kind} role="status" data-testid="link-notice">
          <span class="kind">{t('control.notice.' + notice.kind)}</span>
          <span class="text" dir="auto" data-selectable>{notice.text}</span>
        </div>
      ) : null}
      {offer ? (
        <div class="link-banner" data-kind="offer" role="status" data-testid="link-offer">
          <span class="text">{t('control.banner.update', { v: offer.latest })}</span>
          {offer.url && isOpenableLink(offer.url) ? (
            <button type="button" class="btn primary" data-testid="link-offer-get"
              onClick={() => { void openLink(offer.url); dismissUpdate(offer.latest); }}>
              {t('control.banner.get')}
            </button>
          ) : null}
          <button type="button" class="btn" data-testid="link-offer-dismiss" onClick={() => dismissUpdate(offer.latest)}>
            {t('control.banner.dismiss')}
          </button>
        </div>
      ) : null}
    </div>
  );
}

/**
 * The till's opening animation has ended: it hides the application while it
 * plays, and a dialog opened under it could neither be read nor take the focus.
 */
function useOnView(): boolean {
  const root = document.documentElement;
  const [shown, setShown] = useState(root.dataset.opening === undefined);
  useEffect(() => {
    if (shown) return;
    const watch = new MutationObserver(() => setShown(root.dataset.opening === undefined));
    watch.observe(root, { attributes: true, attributeFilter: ['data-opening'] });
    setShown(root.dataset.opening === undefined);
    return () => watch.disconnect();
  }, [shown]);
  return shown;
}

function Message() {
  const m = linkMessage.value;
  const shown = useOnView();
  if (!m || !shown) return null;
  // Closing it any way (the button, Escape, a tap beside it) counts as read: it would only open again at once.
  const done = () => void closeMessage(m.id);
  return (
    <Dialog key={m.id} title={t('control.sender')} onClose={done} testId="link-message"
      actions={<button type="button" class="btn primary lg" data-autofocus data-testid="link-message-ok" onClick={done}>{t('control.ok')}</button>}>
      <p class="link-message" dir="auto" data-selectable data-testid="link-message-text">{m.text ?? ''}</p>
    </Dialog>
  );
}

export function LinkOverlay() {
  // Training follows the signed-in account; reading it redraws this on every sign-in and sign-out.
  void currentUser();
  if (!linkStatus.value || isTraining()) return <NoBanners />;
  return (
    <>
      <Banners />
      <Message />
    </>
  );
}

function NoBanners() {
  useLayoutEffect(() => publishHeight(0), []);
  return null;
}

/*
 * The one modal dialog of the page. It takes focus when it opens and gives
 * it back when it closes, keeps Tab inside itself, closes on Escape and on a
 * tap beside it, and marks the document while open: the frame reads that
 * mark to leave focus alone on a route change and to keep Backspace from
 * going back a screen under the dialog. Its body scrolls and its action row
 * stays in view, so on a 768-pixel-high till a long form never pushes the
 * buttons out of reach.
 */
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import './kit.css';

/** Open dialogs, newest last; the mark stays until the last one closes (a confirmation over a form). */
const open: { box: HTMLElement | null; close: () => void }[] = [];

/** Whether any kit dialog is open (the frame's Backspace and focus rules read this mark). */
export function dialogIsOpen(): boolean {
  const doc = (globalThis as { document?: Document }).document;
  return doc?.documentElement.dataset.dialog === 'open';
}

/**
 * Escape that reaches the document from outside every dialog: the focus fell
 * to the page when the field or button holding it went away (a save button
 * that leaves with the form it sent). The top dialog still closes.
 */
function strayEscape(e: KeyboardEvent): void {
  if (e.key !== 'Escape' || e.defaultPrevented || open.length === 0) return;
  const from = e.target instanceof Element ? e.target : null;
  if (from?.closest('[role="dialog"]')) return;
  e.preventDefault();
  open[open.length - 1]!.close();
}

function markOpen(entry: (typeof open)[number]): void {
  if (open.length === 0) document.addEventListener('keydown', strayEscape);
  open.push(entry);
  document.documentElement.dataset.dialog = 'open';
}

function markClosed(entry: (typeof open)[number]): void {
  const at = open.indexOf(entry);
  if (at >= 0) open.splice(at, 1);
  if (open.length === 0) {
    delete document.documentElement.dataset.dialog;
    document.removeEventListener('keydown', strayEscape);
  }
}

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hasAttribute('inert'));
}

export interface DialogProps {
  /** The heading; when absent, `label` names the dialog for screen readers. */
  title?: ComponentChildren;
  label?: string;
  children: ComponentChildren;
  /** The buttons, kept in view below the scrolling body. */
  actions?: ComponentChildren;
  onClose: () => void;
  testId?: string;
  /** "wide" for forms with two columns (the rights editor). */
  size?: 'normal' | 'wide';
}

export function Dialog(props: DialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;
  // A layout effect, not a passive one: Preact runs a passive clean-up only
  // after the next paint, so for a frame or more the dialog would be gone
  // from the screen while its mark still held the keyboard, and a cashier's
  // F9 pressed the moment a picker closed went nowhere. Taking the focus at
  // commit likewise lets a key typed the moment the dialog shows land in it.
  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const el = box.current;
    const entry = { box: el, close: () => close.current() };
    markOpen(entry);
    // An autofocus field wins (a reason to type); else the dialog itself, so Escape and Tab work at once.
    const wanted = el?.querySelector<HTMLElement>('[autofocus], [data-autofocus]');
    (wanted ?? el)?.focus();
    return () => {
      markClosed(entry);
      // Back to where the focus was; when that is gone, to the dialog beneath, so its keys still work.
      const beneath = open[open.length - 1]?.box;
      if (before && before !== document.body && document.contains(before) && !before.closest('[inert]')) before.focus();
      else if (beneath && document.contains(beneath)) beneath.focus();
    };
  }, []);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close.current();
      return;
    }
    if (e.key !== 'Tab' || !box.current) return;
    const list = focusables(box.current);
    if (list.length === 0) {
      e.preventDefault();
      return;
    }
    const first = list[0]!;
    const last = list[list.length - 1]!;
    const here = document.activeElement;
    if (e.shiftKey && (here === first || here === box.current)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && here === last) {
      e.preventDefault();
      first.focus();
    }
  };
  return (
    <div class="backdrop" data-nodrag onClick={(e) => e.target === e.currentTarget && close.current()}>
      <div class={'card dialog kit-dialog' + (props.size === 'wide' ? ' wide' : '')} role="dialog" aria-modal="true"
        aria-label={props.title ? undefined : props.label} tabIndex={-1} ref={box} data-testid={props.testId}
        onKeyDown={onKeyDown}>
        {props.title ? <h2 class="kit-dialog-title">{props.title}</h2> : null}
        <div class="kit-dialog-body">{props.children}</div>
        {props.actions ? <div class="kit-dialog-actions">{props.actions}</div> : null}
      </div>
    </div>
  );
}

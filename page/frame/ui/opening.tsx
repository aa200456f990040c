/*
 * The opening animation of the till: the mark, its braces, the name, then a
 * flood of the bar colour that the application appears under. It plays once
 * per page load, only on the till (or when the address asks with
 * "opening=1"). While it runs the window is glass and the page transparent;
 * at the end the page asks the shell to make the window opaque.
 */
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { t } from '../../kit/text';
import { shellChannel, hasShell } from '../shell';
import { Mark } from './common';

export type Phase = 'mark' | 'braces' | 'words' | 'fill' | 'flood' | 'swap' | 'end';

/** When each phase starts, in milliseconds from the start. */
export const PHASES: readonly [Phase, number][] = [
  ['mark', 0], ['braces', 700], ['words', 900], ['fill', 1200], ['flood', 1800], ['swap', 2500], ['end', 3400],
];
export const FLOOD_HOLD_MAX_MS = 6000;
export const REDUCED_MS = 300;
const IGNORED_KEYS = new Set(['Alt', 'Control', 'Shift', 'Meta', 'AltGraph', 'OS']);

export function openingRequested(loc: Pick<Location, 'search' | 'hash'> = window.location): boolean {
  if (hasShell()) return true;
  const hashQuery = loc.hash.includes('?') ? loc.hash.slice(loc.hash.indexOf('?') + 1) : '';
  return new URLSearchParams(loc.search).get('opening') === '1' || new URLSearchParams(hashQuery).get('opening') === '1';
}

/** The application has drawn its first look: the sign-in stage, the top bar or the first-run form. */
function appDrawn(): boolean {
  return !!document.querySelector('[data-testid="topbar"], [data-testid="signin"], [data-testid="locked"], [data-testid="first-run"]');
}

function reducedMotion(): boolean {
  try {
    return matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}

function Opening(props: { onEnd: () => void }) {
  const reduced = reducedMotion();
  const [phase, setPhase] = useState<Phase>(reduced ? 'words' : 'mark');

  useEffect(() => {
    const root = document.documentElement;
    let ended = false;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const end = () => {
      if (ended) return;
      ended = true;
      timers.forEach(clearTimeout);
      setPhase('end');
      props.onEnd();
    };
    const onKey = (e: KeyboardEvent) => {
      if (!IGNORED_KEYS.has(e.key)) end();
    };
    window.addEventListener('keydown', onKey, true);

    if (reduced) {
      root.dataset.opening = 'swap';
      timers.push(setTimeout(end, REDUCED_MS));
    } else {
      const start = performance.now();
      const at = (p: Phase) => PHASES.find(([x]) => x === p)![1];
      for (const [p, ms] of PHASES) {
        if (p === 'mark' || p === 'swap' || p === 'end') continue;
        timers.push(setTimeout(() => !ended && setPhase(p), ms));
      }
      // Hold on the flood until the application has drawn, but never too long.
      const swapAt = at('swap');
      const afterSwap = at('end') - swapAt;
      const trySwap = () => {
        if (ended) return;
        if (appDrawn() || performance.now() - start >= FLOOD_HOLD_MAX_MS) {
          setPhase('swap');
          root.dataset.opening = 'swap';
          timers.push(setTimeout(end, afterSwap));
        } else {
          timers.push(setTimeout(trySwap, 50));
        }
      };
      timers.push(setTimeout(trySwap, swapAt));
    }
    return () => {
      timers.forEach(clearTimeout);
      window.removeEventListener('keydown', onKey, true);
    };
  }, []);

  if (phase === 'end') return null;
  return (
    <div class={'opening' + (reduced ? ' reduced' : '')} data-phase={phase} data-testid="opening" aria-hidden="true">
      <div class="flood" />
      <div class="lockup">
        <span class="brace">{'{'}</span>
        <Mark />
        <span class="word latin">{t('app.name')}</span>
        <span class="brace">{'}'}</span>
      </div>
    </div>
  );
}

/** Starts the animation when it should play; resolves when it has ended (at once when it does not play). */
export function playOpening(): Promise<void> {
  if (!openingRequested()) return Promise.resolve();
  const root = document.documentElement;
  root.dataset.opening = 'yes';
  const host = document.createElement('div');
  document.body.appendChild(host);
  return new Promise((resolve) => {
    render(<Opening onEnd={() => {
      delete root.dataset.opening;
      render(null, host);
      host.remove();
      void shellChannel('windowOpaque');
      resolve();
    }} />, host);
  });
}

/*
 * Minimise, full screen and close for the frameless till window. Drawn only
 * when the shell offers every window channel. The full-screen button's state
 * is read when the group appears and again shortly after the window stops
 * resizing, since the shell changes it asynchronously.
 */
import { useEffect, useState } from 'preact/hooks';
import { t } from '../../kit/text';
import { shellChannel, isMaximised, windowControlsAvailable } from '../shell';
import { Icon } from './icons';

export const RESIZE_SETTLE_MS = 120;

export function WindowControls() {
  const [max, setMax] = useState(false);
  const available = windowControlsAvailable();

  useEffect(() => {
    if (!available) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const read = () => void isMaximised().then(setMax);
    read();
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(read, RESIZE_SETTLE_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [available]);

  if (!available) return null;
  const toggle = async () => {
    await shellChannel('windowToggleMaximise');
    setMax(await isMaximised());
  };
  return (
    <div class="win-controls" role="group" aria-label={t('control.window.controls')} data-nodrag>
      <button type="button" aria-label={t('control.window.minimise')} title={t('control.window.minimise')}
        onClick={() => void shellChannel('windowMinimise')}>
        <Icon name="minimise" size={18} />
      </button>
      <button type="button" aria-label={t(max ? 'control.window.restore' : 'control.window.maximise')}
        title={t(max ? 'control.window.restore' : 'control.window.maximise')} data-testid="win-max" onClick={toggle}>
        <Icon name={max ? 'restore' : 'maximise'} size={16} />
      </button>
      <button type="button" class="close" aria-label={t('control.window.close')} title={t('control.window.close')}
        onClick={() => void shellChannel('windowClose')}>
        <Icon name="close" size={18} />
      </button>
    </div>
  );
}

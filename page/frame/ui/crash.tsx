/*
 * Catches a failing screen so the rest of the till keeps working: the top
 * bar stays, and the card offers home, a retry and a report to copy for
 * whoever supports the shop.
 */
import { Component, type ComponentChildren } from 'preact';
import { t } from '../../kit/text';
import { navigate, route } from '../nav';
import { Icon } from './icons';

interface State { error: Error | null; copied: boolean }

/** The text copied for support: where it happened, what, and on which browser. */
export function crashReport(error: Error, routeId: string): string {
  const agent = typeof navigator !== 'undefined' ? navigator.userAgent : '';
  return [`route: ${routeId}`, `error: ${error.message}`, `stack: ${error.stack ?? ''}`, `browser: ${agent}`].join('\n');
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    document.body.appendChild(area);
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    return ok;
  }
}

export class CrashBoundary extends Component<{ children: ComponentChildren }, State> {
  override state: State = { error: null, copied: false };

  static override getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)), copied: false };
  }

  override componentDidCatch(error: unknown): void {
    console.error('[frame] screen failed', error);
  }

  override render() {
    const { error, copied } = this.state;
    if (!error) return this.props.children;
    const here = route.value.id;
    return (
      <div class="page">
        <div class="card crash section" role="alert" data-testid="crash">
          <div class="row">
            <Icon name="info" size={28} />
            <h2>{t('crash.title')}</h2>
          </div>
          <p class="muted">{t('crash.hint')}</p>
          <pre data-selectable>{error.message}</pre>
          <div class="row">
            <button type="button" class="btn primary" onClick={() => { this.setState({ error: null }); navigate('home'); }}>
              <Icon name="home" size={18} /> {t('crash.home')}
            </button>
            <button type="button" class="btn" onClick={() => this.setState({ error: null })}>
              <Icon name="refresh" size={18} /> {t('crash.retry')}
            </button>
            <button type="button" class="btn" onClick={async () => this.setState({ copied: await copyText(crashReport(error, here)) })}>
              <Icon name="copy" size={18} /> {copied ? t('crash.copied') : t('crash.copy')}
            </button>
          </div>
        </div>
      </div>
    );
  }
}

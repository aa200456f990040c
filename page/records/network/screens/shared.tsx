/*
 * What the network screens share: picking a file and reading its text, a
 * one-line notice of what the last action did, and the signed-in user's
 * context and rights.
 */
import type { ComponentChildren } from 'preact';
import { readTextFile } from '../../../kit';
import { can, currentContext, effectiveUser } from '../../staff';
import { tx } from '../tx';
import './network.css';

export { can, currentContext, effectiveUser, tx };

/** A button that opens the file picker and hands the chosen file's text over. */
export function FilePick(props: { label: ComponentChildren; onText: (text: string, name: string) => void; onError?: (e: unknown) => void; accept?: string; testId: string; disabled?: boolean }) {
  return (
    <span class={'btn net-file' + (props.disabled ? ' disabled' : '')}>
      {props.label}
      <input type="file" accept={props.accept ?? '.json,application/json'} data-testid={props.testId} disabled={props.disabled}
        aria-label={typeof props.label === 'string' ? props.label : undefined}
        onChange={async (e) => {
          const input = e.target as HTMLInputElement;
          const f = input.files?.[0];
          input.value = '';
          if (!f) return;
          let text: string;
          try { text = await readTextFile(f); } catch (err) { props.onError?.(err); return; }
          props.onText(text, f.name);
        }} />
    </span>
  );
}

export type Notice = { tone: 'good' | 'warn' | 'bad'; text: string } | null;

export function NoticeLine(props: { notice: Notice; testId?: string }) {
  if (!props.notice) return null;
  return <p class={'net-' + props.notice.tone} role="status" data-testid={props.testId ?? 'net-notice'}>{props.notice.text}</p>;
}

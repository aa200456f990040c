/*
 * The sign-in and lock screens, set on the shop's login look. The staff
 * module draws the cards; the frame only provides the stage behind them.
 */
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../data/bus';
import { t } from '../../kit/text';
import { frameSlot } from '../registry';
import { loginLook } from '../theme';
import { Mark } from './common';
import { LOOK_PICTURES } from './looks';

function Stage(props: { children: ComponentChildren; testId: string }) {
  const [look, setLook] = useState(loginLook());
  useEffect(() => subscribe('loginLook', () => setLook(loginLook())), []);
  return (
    <div class="stage" data-testid={props.testId} data-look={look} style={{ backgroundImage: `url("${LOOK_PICTURES[look]}")` }}>
      <div class="brandline"><Mark width={40} height={40} /> <span class="latin">{t('app.name')}</span></div>
      {props.children}
    </div>
  );
}

export function SignInStage() {
  const Screen = frameSlot('signIn');
  return <Stage testId="signin">{Screen ? <Screen /> : null}</Stage>;
}

export function LockStage() {
  const Screen = frameSlot('lock');
  return <Stage testId="locked">{Screen ? <Screen /> : null}</Stage>;
}

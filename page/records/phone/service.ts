/*
 * The phone view's channels as the settings screen uses them: each answers
 * the till's status, read through readStatus, or fails with the till's
 * error code (REMOTE_LISTEN:... when the port is taken, BRIDGE_UNBOUND in a
 * plain browser).
 */
import type { ShellAnswer } from '../../data/bridge';
import { readStatus } from './rules';
import type { RemoteStatus } from './types';

export interface RemoteDeps {
  call: (channel: string, ...args: unknown[]) => Promise<ShellAnswer>;
}

export interface RemoteService {
  status(): Promise<RemoteStatus>;
  start(): Promise<RemoteStatus>;
  stop(): Promise<RemoteStatus>;
  rotate(): Promise<RemoteStatus>;
  forget(): Promise<RemoteStatus>;
}

export function createRemoteService(deps: RemoteDeps): RemoteService {
  const run = async (channel: string): Promise<RemoteStatus> => {
    const r = await deps.call(channel);
    if (!r.ok) throw new Error(r.error);
    return readStatus(r.value);
  };
  return {
    status: () => run('remoteStatus'),
    start: () => run('remoteStart'),
    stop: () => run('remoteStop'),
    rotate: () => run('remoteRotate'),
    forget: () => run('remoteForget'),
  };
}

import { describe, expect, it } from 'vitest';
import { DaemonRefusal, DaemonUnreachable, type DaemonStatus } from '../client/wire';
import { isStale, staleWhenFailed, switcherChanged } from './status-changes';

const at = '2026-01-01T00:00:00Z';
const simulated: DaemonStatus = { mode: 'mock', connection: 'connected', updatedAt: at };
const offline: DaemonStatus = { mode: 'mock', connection: 'disconnected', updatedAt: at };
const connecting: DaemonStatus = { mode: 'connected', connection: 'connecting', updatedAt: at };
const studio: DaemonStatus = {
  mode: 'connected',
  connection: 'connected',
  productIdentifier: 'Studio',
  updatedAt: at,
};

describe('a new status', () => {
  it.each<[string, DaemonStatus | null, DaemonStatus, boolean]>([
    ['the first one, which the page reads with everything else', null, simulated, false],
    ['the same again', simulated, { ...simulated, updatedAt: '2026-01-01T00:00:01Z' }, false],
    ['the daemon answering again', offline, simulated, true],
    ['the daemon gone', simulated, offline, false],
    ['a switcher on the network chosen', simulated, connecting, true],
    ['that switcher connected', connecting, studio, true],
    ['another model at the same address', studio, { ...studio, productIdentifier: 'Large' }, true],
    ['the switcher lost', studio, connecting, true],
  ])('%s: read the switcher again %s', (_, previous, next, changed) => {
    expect(switcherChanged(previous, next)).toBe(changed);
  });

  it.each<[string, DaemonStatus, boolean, boolean]>([
    ['offline', offline, false, false],
    ['the simulated switcher', simulated, true, true],
    ['a switcher being reached', connecting, true, false],
    ['a switcher connected', studio, true, true],
  ])(
    '%s makes stale: the daemon not answering %s, the switcher not answering %s',
    (_, status, daemon, switcher) => {
      expect(isStale('daemon answers', status)).toBe(daemon);
      expect(isStale('switcher connected', status)).toBe(switcher);
    },
  );

  it.each<[string, unknown, ReturnType<typeof staleWhenFailed>]>([
    [
      'the daemon not answering',
      new DaemonUnreachable('The daemon at 127.0.0.1:8090 is not answering'),
      'daemon answers',
    ],
    [
      'the same as the cause of another',
      new Error('cannot', { cause: new DaemonUnreachable('gone') }),
      'daemon answers',
    ],
    ['the switcher not answering', new DaemonRefusal('No switcher answered', 504), 'switcher connected'],
    [
      'a live recall without the switcher',
      new DaemonRefusal('The switcher is not answering', 502),
      'switcher connected',
    ],
    ['bad input', new DaemonRefusal('x must be from -4800 to 4800', 400), null],
    ['anything else', new Error('Preset box 1 has no valid "x"'), null],
  ])('the message of %s goes stale when: %s', (_, error, when) => {
    expect(staleWhenFailed(error)).toBe(when);
  });
});

// What a new status tells the page: that the switcher it reads is another one now (so inputs, names and settings
// are read again), and which messages it makes stale.
import { isOfflineStatus } from '../client/client';
import { DaemonRefusal, DaemonUnreachable, type DaemonStatus } from '../client/wire';

/** When a message stops being true: once the daemon answers again, or once a switcher is connected again. */
export type StaleWhen = 'daemon answers' | 'switcher connected';

export function isStale(when: StaleWhen, status: DaemonStatus): boolean {
  if (isOfflineStatus(status)) return false;
  return when === 'daemon answers' || status.connection === 'connected';
}

/**
 * Whether the page must read the switcher's inputs and the settings again: the daemon answers after it did not,
 * or it drives another switcher, or the same one is connected again or lost. The first status comes with the page's
 * own first reads.
 */
export function switcherChanged(previous: DaemonStatus | null, next: DaemonStatus): boolean {
  if (previous === null || isOfflineStatus(next)) return false;
  if (isOfflineStatus(previous)) return true;
  return (
    previous.mode !== next.mode ||
    previous.connection !== next.connection ||
    (previous.productIdentifier ?? null) !== (next.productIdentifier ?? null)
  );
}

/** An error of a request to the daemon, also one passed on as the cause of another. */
function inCauses<T>(error: unknown, test: (error: unknown) => error is T): T | null {
  for (let seen = error, depth = 0; seen !== undefined && depth < 8; depth++) {
    if (test(seen)) return seen;
    seen = seen instanceof Error ? seen.cause : undefined;
  }
  return null;
}

const unreachable = (error: unknown): error is DaemonUnreachable => error instanceof DaemonUnreachable;
const refused = (error: unknown): error is DaemonRefusal => error instanceof DaemonRefusal;

/**
 * When the message of a failed request goes stale: the daemon not answering, once it does; the switcher not
 * answering (502, 504), once it is connected; anything else stays until the next operation.
 */
export function staleWhenFailed(error: unknown): StaleWhen | null {
  if (inCauses(error, unreachable)) return 'daemon answers';
  const refusal = inCauses(error, refused);
  return refusal && (refusal.status === 502 || refusal.status === 504) ? 'switcher connected' : null;
}

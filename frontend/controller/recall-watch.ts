// Following a recall from its answer to its outcome, which the daemon tells in the status's `recall`.
import type { RecallOutcome } from '../model';
import type { RecallResult } from '../client/wire';

export interface RecallWatch {
  presetId: string | null;
  live: boolean;
  /** The boxes the daemon's plan changes. */
  changed: number;
  /** Only status reads started after this one were answered after the recall began. */
  afterRead: number;
  /** When the daemon began it, once a status has told. */
  startedAt: string | null;
}

/** Where a followed recall stands, and what the preset panel says of it. */
export type RecallProgress =
  | { state: 'running'; startedAt: string }
  | { state: 'completed'; summary: string; warnings: string[] }
  | { state: 'failed'; message: string };

export function changedBoxes(result: RecallResult): number {
  return result.plan.actions.filter((entry) => entry.action !== 'unchanged').length;
}

const kind = (watch: Pick<RecallWatch, 'live'>) => (watch.live ? 'Live' : 'Mock');
const boxes = (n: number) => `${n} box${n === 1 ? '' : 'es'}`;

export function recallRunningText(watch: Pick<RecallWatch, 'live' | 'changed'>): string {
  return `${kind(watch)} recall running: ${boxes(watch.changed)} changing`;
}

/** A recall that failed while the switcher was not answering, once it answers again. */
export function recallInterruptedText(watch: Pick<RecallWatch, 'live'>): string {
  return `${kind(watch)} recall did not complete while the switcher was not answering. It answers again: Re-apply sends the same layout.`;
}

export function recallCompletedText(watch: Pick<RecallWatch, 'live' | 'changed'>): string {
  return `${kind(watch)} recall completed: ${boxes(watch.changed)} changed`;
}

/**
 * What a status read after the recall's answer says of it. The daemon keeps only its latest recall, so another
 * preset's recall, or one that began at another time, replaced the followed one; none at all means the daemon
 * started afresh.
 */
export function recallProgress(
  watch: RecallWatch,
  outcome: RecallOutcome | null | undefined,
): RecallProgress {
  if (!outcome) {
    return {
      state: 'failed',
      message: `${kind(watch)} recall stopped: the daemon restarted before it completed`,
    };
  }
  if (outcome.presetId !== watch.presetId || (watch.startedAt ?? outcome.startedAt) !== outcome.startedAt) {
    return {
      state: 'failed',
      message: `${kind(watch)} recall stopped: a newer recall replaced it before it completed`,
    };
  }
  if (outcome.state === 'completed') {
    return { state: 'completed', summary: recallCompletedText(watch), warnings: outcome.warnings ?? [] };
  }
  if (outcome.state === 'failed') {
    return {
      state: 'failed',
      message: `${kind(watch)} recall failed: ${outcome.error ?? 'no reason given'}`,
    };
  }
  return { state: 'running', startedAt: outcome.startedAt };
}

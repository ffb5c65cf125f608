// Motion timing, easing and the off-screen targets of entering and leaving boxes.
import { round } from './numbers';
import type { EditorSnapshot } from './records';

export interface BoxTiming {
  delayMs: number;
  durationMs: number;
}

/// Delay and duration in milliseconds of box i's own window inside the master duration.
export function boxTiming(state: EditorSnapshot, index: number): BoxTiming {
  const master = state.transitionDurationMs;
  const start = state.transitionStarts[index] ?? 0;
  const end = state.transitionEnds[index] ?? 1;
  return { delayMs: round(master * start), durationMs: round(master * Math.max(0, end - start)) };
}

// Motion timing, easing, the off-screen targets of entering and leaving boxes, and the timeline edits of the
// selected box with the texts and shading the inspector shows for them.
import { MIN_SIZE, X_EDGE, Y_EDGE } from './mapping';
import { clamp, round } from './numbers';
import { copyPose, type BoxPose, type EditorState, type EditorSnapshot } from './records';
import { markChanged } from './saved';

export interface Option {
  value: string;
  label: string;
}

/** The easings in the order of the selector. */
export const EASING_OPTIONS: readonly Option[] = [
  { value: 'ease-in-out-quadratic', label: 'Quadratic' },
  { value: 'ease-in-out-cubic', label: 'Bicubic' },
  { value: 'ease-in-out-quartic', label: 'Quartic' },
  { value: 'ease-in-out-quintic', label: 'Quintic' },
  { value: 'linear', label: 'Linear' },
];

/** The entry and exit behaviours in the order of the selectors. */
export const BEHAVIOR_OPTIONS: readonly Option[] = [
  { value: 'top-left', label: 'Top left' },
  { value: 'top-centre', label: 'Top centre' },
  { value: 'top-right', label: 'Top right' },
  { value: 'bottom-left', label: 'Bottom left' },
  { value: 'bottom-centre', label: 'Bottom centre' },
  { value: 'bottom-right', label: 'Bottom right' },
  { value: 'left-centre', label: 'Left centre' },
  { value: 'right-centre', label: 'Right centre' },
  { value: 'left', label: 'Left' },
  { value: 'right', label: 'Right' },
  { value: 'top', label: 'Top' },
  { value: 'bottom', label: 'Bottom' },
  { value: 'nearest-edge', label: 'Nearest edge' },
  { value: 'nearest-corner', label: 'Nearest corner' },
  { value: 'nearest-centre', label: 'Nearest centre' },
];

export const CUT_MIDPOINT = 'cut-midpoint';
export const ZERO_SCALE_SWAP = 'zero-scale-swap';

export interface BoxTiming {
  delayMs: number;
  durationMs: number;
}

/** Delay and duration in milliseconds of box i's own window inside the master duration. */
export function boxTiming(state: EditorSnapshot, index: number): BoxTiming {
  const master = state.transitionDurationMs;
  const start = state.transitionStarts[index] ?? 0;
  const end = state.transitionEnds[index] ?? 1;
  return { delayMs: round(master * start), durationMs: round(master * Math.max(0, end - start)) };
}

const EXPONENTS: Readonly<Record<string, number>> = {
  'ease-in-out-quadratic': 2,
  'ease-in-out-cubic': 3,
  'ease-in-out-quartic': 4,
  'ease-in-out-quintic': 5,
};

/** Eased progress for p from 0 to 1; an unknown easing behaves as cubic. */
export function ease(p: number, easing: string): number {
  if (easing === 'linear') return p;
  const n = Object.hasOwn(EXPONENTS, easing) ? EXPONENTS[easing]! : 3;
  return p < 0.5 ? 2 ** (n - 1) * p ** n : 1 - (2 - 2 * p) ** n / 2;
}

/**
 * A copy of the pose moved just off the frame by the behaviour, at size 70 when `scale` is set. The position is
 * computed from the pose's own size, so a box that also shrinks ends farther out. Not rounded.
 */
export function offscreenTarget(pose: BoxPose, behavior: string, scale: boolean): BoxPose {
  const { x, y } = pose;
  const k = 1 + pose.size / 1000;
  const xl = -X_EDGE * k;
  const xr = X_EDGE * k;
  const yt = Y_EDGE * k;
  const yb = -Y_EDGE * k;
  const sx = x < 0 ? xl : xr;
  const sy = y < 0 ? yb : yt;
  const sideways = Math.abs(x / X_EDGE) > Math.abs(y / Y_EDGE);
  const targets: Record<string, [number, number]> = {
    'top-left': [xl, yt],
    'top-centre': [0, yt],
    'top-right': [xr, yt],
    'bottom-left': [xl, yb],
    'bottom-centre': [0, yb],
    'bottom-right': [xr, yb],
    'left-centre': [xl, 0],
    'right-centre': [xr, 0],
    left: [xl, y],
    right: [xr, y],
    top: [x, yt],
    bottom: [x, yb],
    'nearest-edge': sideways ? [sx, y] : [x, sy],
    'nearest-corner': [sx, sy],
    'nearest-centre': sideways ? [sx, 0] : [0, sy],
  };
  const target = copyPose(pose);
  const position = Object.hasOwn(targets, behavior) ? targets[behavior] : undefined;
  if (position) [target.x, target.y] = position;
  if (scale) target.size = MIN_SIZE;
  return target;
}

export type TransitionPoint = 'start' | 'end';

/**
 * A timeline handle or a typed Start or End: kept within the transition (0 to 1), the start stopping at the end and
 * the end at the start. Then the caller's commit.
 */
export function setTransitionPoint(
  state: EditorState,
  which: TransitionPoint,
  value: number,
  commit: () => void,
): void {
  const box = state.selectedBox;
  if (box === null) return;
  if (which === 'start')
    state.transitionStarts[box] = Math.max(0, Math.min(value, 1, state.transitionEnds[box]!));
  else state.transitionEnds[box] = Math.min(1, Math.max(value, 0, state.transitionStarts[box]!));
  commit();
}

/** What a press on the timeline window remembers. */
export interface TransitionWindowDrag {
  box: number;
  start0: number;
  end0: number;
}

export function beginTransitionWindowDrag(state: EditorState): TransitionWindowDrag | null {
  const box = state.selectedBox;
  if (box === null) return null;
  return { box, start0: state.transitionStarts[box]!, end0: state.transitionEnds[box]! };
}

/**
 * Moves the window by d, the pointer's offset since the press as a fraction of the timeline width, keeping its span
 * and stopping at either end. Then the caller's commit.
 */
export function dragTransitionWindow(
  state: EditorState,
  drag: TransitionWindowDrag,
  d: number,
  commit: () => void,
): void {
  const span = drag.end0 - drag.start0;
  const start = Math.max(0, Math.min(1 - span, drag.start0 + d));
  state.transitionStarts[drag.box] = start;
  state.transitionEnds[drag.box] = start + span;
  commit();
}

/**
 * "Scale to zero during cut": flips the selected, enabled box between a cut and a zero-scale swap, hands over to the
 * caller's history record and sets `dirty`. The canvas is not redrawn. Returns whether it flipped.
 */
export function toggleSourceTransition(state: EditorState, recordHistory: () => void): boolean {
  const box = state.selectedBox;
  if (box === null || !state.poses[box]?.enabled) return false;
  state.sourceTransitions[box] =
    state.sourceTransitions[box] === ZERO_SCALE_SWAP ? CUT_MIDPOINT : ZERO_SCALE_SWAP;
  recordHistory();
  markChanged(state);
  return true;
}

/** Length of the window as a share of the master duration: "50%". */
export function durationPercentText(start: number, end: number): string {
  return `${Math.max(0, round((end - start) * 100))}%`;
}

/** "Start: 250 ms · End: 750 ms". */
export function transitionTimesText(start: number, end: number, masterMs: number): string {
  return `Start: ${round(start * masterMs)} ms \u00b7 End: ${round(end * masterMs)} ms`;
}

export function milliseconds(ms: number): string {
  return `${ms} ms`;
}

/** Where the window lies on the timeline, in percent: from the clamped start to no less than it. */
export function timelineWindow(start: number | null | undefined, end: number | null | undefined) {
  const from = clamp(start ?? 0, 0, 1) * 100;
  const to = Math.max(from / 100, Math.min(1, end ?? 1)) * 100;
  return { startPercent: from, widthPercent: to - from };
}

const GRADIENT_STOPS: Readonly<Record<string, readonly [string, number][]>> = {
  linear: [
    ['.3', 0],
    ['.3', 100],
  ],
  'ease-in-out-quadratic': [
    ['.1', 0],
    ['.36', 50],
    ['.1', 100],
  ],
  'ease-in-out-cubic': [
    ['.06', 0],
    ['.45', 50],
    ['.06', 100],
  ],
  'ease-in-out-quartic': [
    ['.03', 0],
    ['.55', 50],
    ['.03', 100],
  ],
  'ease-in-out-quintic': [
    ['.02', 0],
    ['.65', 50],
    ['.02', 100],
  ],
};

/** Colour stops of the window's shading: the steeper the easing, the stronger its middle. */
export function gradientStops(easing: string): string {
  const stops = GRADIENT_STOPS[Object.hasOwn(GRADIENT_STOPS, easing) ? easing : 'ease-in-out-quintic']!;
  return stops.map(([opacity, at]) => `rgba(247, 200, 92, ${opacity}) ${at}%`).join(', ');
}

/** The timeline's inline style: the three custom properties that place and shade its window. */
export function timelineStyle(
  start: number | null | undefined,
  end: number | null | undefined,
  easing: string,
): string {
  const { startPercent, widthPercent } = timelineWindow(start, end);
  return (
    `--transition-start: ${startPercent}%; --transition-width: ${widthPercent}%; ` +
    `--transition-velocity: linear-gradient(90deg, ${gradientStops(easing)})`
  );
}

// The transition preview as pure rules: the tracks from the switcher's layout to the editor's, and what the canvas
// draws at a time s after the start. The frame loop and the drawing live with the canvas.
import {
  artPlacementText,
  borderDrawing,
  mixArt,
  mixBorder,
  mixBoxBorder,
  mixOptional,
  readArt,
  readBorder,
  readBoxBorder,
  type BorderDrawing,
} from './art';
import { requireNumber, poseFromBox, toWireBox, type IncomingBox } from './editor';
import {
  CANVAS_HEIGHT,
  CANVAS_WIDTH,
  poseToOutlineRect,
  poseToVisibleRect,
  MIN_SIZE,
  type Rect,
} from './mapping';
import { ease, offscreenTarget, ZERO_SCALE_SWAP } from './motion';
import { clamp, round } from './numbers';
import {
  BOX_COUNT,
  copyPose,
  type BoxBorder,
  type BoxPose,
  type EditorState,
  type PageState,
  type SuperSourceArt,
  type SuperSourceBorder,
} from './records';
import { sourceLabel } from './sources';

/** Nothing moves for this long after the start, so the operator sees the switcher's current layout first. */
export const PREVIEW_HOLD_MS = 150;
export const UNAVAILABLE_MESSAGE = 'Current SuperSource state is unavailable';

export interface PreviewTrack {
  from: BoxPose;
  to: BoxPose;
  /** Not rounded. */
  delayMs: number;
  durationMs: number;
  easing: string;
  zeroScaleSwap: boolean;
}

/** The part of the switcher state the preview reads. */
export interface SuperSourceState {
  superSources?: { id: number; boxes: IncomingBox[]; art?: unknown; border?: unknown }[];
}

/** Art and borders of a SuperSource: null where there are none to draw or to move. */
export interface SuperSourceLook {
  art: SuperSourceArt | null;
  border: SuperSourceBorder | null;
  boxBorders: (BoxBorder | null)[];
}

/** What the editor's layout holds of art and borders. */
export function editorLook(state: EditorState): SuperSourceLook {
  return { art: state.art, border: state.border, boxBorders: [...state.boxBorders] };
}

// A member the switcher reported, or null when it did not or reported it in a shape the page cannot draw.
function reported<T>(value: unknown, read: (value: unknown, where: string) => T): T | null {
  try {
    return value === undefined || value === null ? null : read(value, 'The switcher');
  } catch {
    return null;
  }
}

/** Art and borders of the switcher's SuperSource `id`, as far as it reports them. */
export function liveLook(switcher: SuperSourceState, id = 0): SuperSourceLook {
  const superSource = Array.isArray(switcher.superSources)
    ? switcher.superSources.find((candidate) => candidate.id === id)
    : undefined;
  const boxes = Array.isArray(superSource?.boxes) ? superSource.boxes : [];
  return {
    art: reported(superSource?.art, readArt),
    border: reported(superSource?.border, readBorder),
    boxBorders: Array.from({ length: BOX_COUNT }, (_, n) =>
      reported(boxes.find((box) => box.id === n)?.border, readBoxBorder),
    ),
  };
}

/**
 * Art and borders at a time of the recall: the SuperSource's move linearly over the whole transition (`overall`);
 * each box's border follows its box (`boxes`, its eased progress and whether its time is past the middle).
 */
export function lookAt(
  from: SuperSourceLook,
  to: SuperSourceLook,
  overall: number,
  boxes: readonly { f: number; pastMiddle: boolean }[],
): SuperSourceLook {
  return {
    art: mixOptional(from.art, to.art, mixArt, overall),
    border: mixOptional(from.border, to.border, mixBorder, overall),
    boxBorders: from.boxBorders.map((border, n) =>
      mixOptional(border, to.boxBorders[n] ?? null, mixBoxBorder, boxes[n]!.f, boxes[n]!.pastMiddle),
    ),
  };
}

/** The border drawn round a box shown with this pose, or null. */
export function boxBorderDrawing(pose: BoxPose, look: SuperSourceLook, n: number): BorderDrawing | null {
  return borderDrawing(
    poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT),
    look.border,
    look.boxBorders[n] ?? null,
  );
}

/**
 * Starts a preview unless one runs: clears the preset panel's message. Returns whether the caller should go on.
 */
export function beginPreview(page: PageState): boolean {
  if (page.previewRunning) return false;
  page.presetError = '';
  page.previewRunning = true;
  return true;
}

/** Ends a preview, after its last frame or with the failure that stopped it. */
export function endPreview(page: PageState, error?: unknown): void {
  page.previewRunning = false;
  if (error !== undefined) page.presetError = error instanceof Error ? error.message : String(error);
}

/**
 * One pose per editor box from the switcher's SuperSource `id`; a box the switcher does not list keeps the editor's
 * pose.
 */
export function livePoses(switcher: SuperSourceState, editorPoses: readonly BoxPose[], id = 0): BoxPose[] {
  const superSource = Array.isArray(switcher.superSources)
    ? switcher.superSources.find((candidate) => candidate.id === id)
    : undefined;
  if (!superSource || !Array.isArray(superSource.boxes)) throw new Error(UNAVAILABLE_MESSAGE);
  return editorPoses.map((pose, n) => {
    const box = superSource.boxes.find((candidate) => candidate.id === n);
    return box ? poseFromBox(box) : copyPose(pose);
  });
}

/**
 * A track per box from its live pose to the editor's, with the entry or exit movement of a box that appears or
 * leaves. Fails, naming the field, when an emptied editor field leaves no number to animate to.
 */
export function buildPreviewTracks(state: EditorState, live: readonly BoxPose[]): PreviewTrack[] {
  const master = requireNumber(state.transitionDurationMs, 'The transition duration');
  return state.poses.map((editorPose, r) => {
    const target = poseFromBox(toWireBox(editorPose, r));
    const current = live[r]!;
    const start = requireNumber(state.transitionStarts[r]!, `Box ${r + 1} transition start`);
    const end = requireNumber(state.transitionEnds[r]!, `Box ${r + 1} transition end`);
    const easing = state.transitionEasings[r]!;
    const timing = { delayMs: master * start, durationMs: master * Math.max(0, end - start), easing };
    if (!current.enabled && target.enabled) {
      const from = offscreenTarget(target, state.entryBehaviors[r]!, state.entryScaleFromZero[r]!);
      return { from, to: target, ...timing, zeroScaleSwap: false };
    }
    if (current.enabled && !target.enabled) {
      const to = {
        ...offscreenTarget(current, state.exitBehaviors[r]!, state.exitScaleToZero[r]!),
        enabled: false,
      };
      return { from: copyPose(current), to, ...timing, zeroScaleSwap: false };
    }
    const swap =
      current.enabled &&
      target.enabled &&
      current.source !== target.source &&
      state.sourceTransitions[r] === ZERO_SCALE_SWAP;
    return { from: copyPose(current), to: target, ...timing, zeroScaleSwap: swap };
  });
}

function withSize(pose: BoxPose, size: number): BoxPose {
  return { ...copyPose(pose), size };
}

/**
 * The pose drawn at a box's own progress p between `from` and `to`. With the swap the box shrinks to size 70 in
 * place in the first half and grows into `to` in the second. The source changes at the middle; a box counts as
 * enabled while it is enabled at either end, and takes `to`'s flag at the end.
 */
export function drawnPose(
  from: BoxPose,
  to: BoxPose,
  easing: string,
  zeroScaleSwap: boolean,
  p: number,
): BoxPose {
  let f: number;
  let p0 = from;
  let p1 = to;
  if (!zeroScaleSwap) {
    f = ease(p, easing);
  } else if (p <= 0.5) {
    f = ease(2 * p, easing);
    p1 = withSize(from, MIN_SIZE);
  } else {
    f = ease(2 * (p - 0.5), easing);
    p0 = withSize(from, MIN_SIZE);
  }
  const mix = (a: number, b: number) => round(a + (b - a) * f);
  return {
    enabled: p >= 1 ? to.enabled : from.enabled || to.enabled,
    source: p >= 0.5 ? to.source : from.source,
    x: mix(p0.x, p1.x),
    y: mix(p0.y, p1.y),
    size: mix(p0.size, p1.size),
    crop: {
      top: mix(p0.crop.top, p1.crop.top),
      right: mix(p0.crop.right, p1.crop.right),
      bottom: mix(p0.crop.bottom, p1.crop.bottom),
      left: mix(p0.crop.left, p1.crop.left),
    },
  };
}

/**
 * A box's own progress at s milliseconds after the start; a window of no length jumps from 0 to 1 at its start.
 */
export function trackProgress(track: PreviewTrack, s: number): number {
  const elapsed = s - PREVIEW_HOLD_MS - track.delayMs;
  if (!(track.durationMs > 0)) return elapsed >= 0 ? 1 : 0;
  return clamp(elapsed / track.durationMs, 0, 1);
}

/**
 * The whole preview's progress; it ends when this reaches 1. A duration of 0 or less ends it right after the hold.
 */
export function overallProgress(s: number, masterMs: number): number {
  if (!(masterMs > 0)) return s < PREVIEW_HOLD_MS ? 0 : 1;
  return clamp((s - PREVIEW_HOLD_MS) / masterMs, 0, 1);
}

export interface PreviewBox {
  pose: BoxPose;
  /** The geometry of the box's outline object, at scale 1. */
  outline: Rect;
  shown: boolean;
  numberLabel: string;
  sourceLabel: string;
  border: BorderDrawing | null;
}

export interface PreviewFrame {
  boxes: PreviewBox[];
  /** Where the art lies at this time, as the canvas notes it. */
  artText: string;
  /** The last frame: the caller ends the preview and redraws the editor's layout. */
  finished: boolean;
}

/**
 * What the canvas shows s milliseconds after the start. During the hold it shows the switcher's layout (only its
 * enabled boxes), art and borders; then every box follows its own track, and art and borders move as a recall moves
 * them from `liveLookNow` to the editor's. Reads the editor's enabled flags at the time of the frame.
 */
export function previewFrame(
  tracks: readonly PreviewTrack[],
  live: readonly BoxPose[],
  state: EditorState,
  inputShortNames: Record<number, string>,
  s: number,
  liveLookNow: SuperSourceLook = editorLook(state),
): PreviewFrame {
  const hold = s < PREVIEW_HOLD_MS;
  const look = lookAt(
    liveLookNow,
    editorLook(state),
    hold ? 0 : overallProgress(s, state.transitionDurationMs),
    tracks.map((track) => {
      const p = hold ? 0 : trackProgress(track, s);
      return { f: ease(p, track.easing), pastMiddle: p >= 0.5 };
    }),
  );
  const boxes = tracks.map((track, t): PreviewBox => {
    const current = live[t]!;
    const p = trackProgress(track, s);
    const still = hold && current.enabled;
    const pose = drawnPose(
      still ? current : track.from,
      still ? current : track.to,
      track.easing,
      track.zeroScaleSwap && !hold,
      p,
    );
    return {
      pose,
      outline: poseToOutlineRect(pose),
      shown: hold ? current.enabled : current.enabled || state.poses[t]!.enabled,
      numberLabel: `Box ${t + 1}`,
      sourceLabel: sourceLabel(pose.source, inputShortNames),
      border: boxBorderDrawing(pose, look, t),
    };
  });
  return {
    boxes,
    artText: artPlacementText(look.art),
    finished: overallProgress(s, state.transitionDurationMs) >= 1,
  };
}

// Crop and aspect-ratio rules: the canvas's side handles, the locked aspect, the inspector's crop editor (handles and
// window), the aspect controls and the resolution readouts. Rules that end in a commit take the caller's commit.
import {
  CANVAS_HEIGHT,
  CANVAS_WIDTH,
  CROP_HEIGHT_UNITS,
  CROP_WIDTH_UNITS,
  MAX_SIZE,
  MIN_SIZE,
  X_EDGE,
  Y_EDGE,
  poseToRect,
  poseToVisibleRect,
} from './mapping';
import { clamp, isFiniteNumber, round } from './numbers';
import { copyCrop, copyPose, type BoxGeometry, type Crop, type EditorState } from './records';
import { gridColumns, gridRows, snapValue, type Edge, type Guides } from './snap';

const isHorizontal = (side: Edge) => side === 'left' || side === 'right';
const fullUnits = (side: Edge) => (isHorizontal(side) ? CROP_WIDTH_UNITS : CROP_HEIGHT_UNITS);

/** The visible shape of a box as a ratio of a number with two decimals to 9: 16 : 9 for an uncropped box. */
export function unlockedAspect(pose: BoxGeometry): { width: number; height: number } {
  const visible = poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT);
  return { width: round((visible.width / visible.height) * 900) / 100, height: 9 };
}

/** Follows the visible shape in the box's aspect fields unless its aspect is locked. */
export function refreshUnlockedAspect(state: EditorState, box: number, pose: BoxGeometry): void {
  if (state.cropAspectLinked[box]) return;
  const { width, height } = unlockedAspect(pose);
  state.cropAspectWidths[box] = width;
  state.cropAspectHeights[box] = height;
}

// The ratio in force for the selected box, or null when it is unlocked or its typed numbers are not numbers.
function lockedRatio(state: EditorState): number | null {
  const box = state.selectedBox;
  if (box === null || !state.cropAspectLinked[box]) return null;
  const width = state.cropAspectWidths[box];
  const height = state.cropAspectHeights[box];
  if (!isFiniteNumber(width) || !isFiniteNumber(height)) return null;
  return Math.max(0.01, width) / Math.max(0.01, height);
}

/**
 * Adjusts the pose's crops so that its visible part has the selected box's locked ratio. The dragged side keeps its
 * crop; an axis recomputed without it is centred. Nothing happens while unlocked or while a crop or the size of the
 * pose is not a number (an emptied field), so one empty field does not spread to the others.
 */
export function applyAspectLock(state: EditorState, pose: BoxGeometry, side: Edge | null): void {
  const ratio = lockedRatio(state);
  const { crop } = pose;
  if (ratio === null || ![pose.size, crop.left, crop.right, crop.top, crop.bottom].every(isFiniteNumber))
    return;
  const { width: Wo, height: Ho } = poseToRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT);
  if (!(Wo > 0 && Ho > 0)) return;
  const visibleWidth = Wo * (1 - (crop.left + crop.right) / CROP_WIDTH_UNITS);
  const visibleHeight = Ho * (1 - (crop.top + crop.bottom) / CROP_HEIGHT_UNITS);
  const horizontalTotal = (w: number) => clamp((1 - w / Wo) * CROP_WIDTH_UNITS, 0, CROP_WIDTH_UNITS);
  const verticalTotal = (h: number) => clamp((1 - h / Ho) * CROP_HEIGHT_UNITS, 0, CROP_HEIGHT_UNITS);

  // Divides an axis's total between its sides: the dragged side keeps its crop, else the total is centred.
  const divide = (total: number, first: 'left' | 'top', second: 'right' | 'bottom') => {
    if (side === first || side === second) {
      const other = side === first ? second : first;
      crop[side] = Math.min(crop[side], total);
      crop[other] = round(total - crop[side]);
    } else {
      crop[first] = round(total / 2);
      crop[second] = round(total - crop[first]);
    }
  };

  if (side !== null && isHorizontal(side)) {
    const neededHeight = visibleWidth / ratio;
    if (neededHeight <= Ho) {
      divide(verticalTotal(neededHeight), 'top', 'bottom');
    } else {
      crop.top = 0;
      crop.bottom = 0;
      divide(horizontalTotal(Ho * ratio), 'left', 'right');
    }
    return;
  }
  // The top or bottom side, or the aspect controls: the visible height stays.
  const neededWidth = visibleHeight * ratio;
  if (neededWidth <= Wo) {
    divide(horizontalTotal(neededWidth), 'left', 'right');
  } else {
    crop.left = 0;
    crop.right = 0;
    divide(verticalTotal(Wo / ratio), 'top', 'bottom');
  }
}

/**
 * Scales and moves `after` so that its visible part keeps the width and the canvas centre it had `before`.
 */
export function keepVisibleSize(before: BoxGeometry, after: BoxGeometry): void {
  const b = poseToVisibleRect(before, CANVAS_WIDTH, CANVAS_HEIGHT);
  const a = poseToVisibleRect(after, CANVAS_WIDTH, CANVAS_HEIGHT);
  after.size = clamp(round(after.size * (b.width / Math.max(1, a.width))), MIN_SIZE, MAX_SIZE);
  const moved = poseToVisibleRect(after, CANVAS_WIDTH, CANVAS_HEIGHT);
  after.x += round(((b.left + b.width / 2 - (moved.left + moved.width / 2)) / (CANVAS_WIDTH / 2)) * X_EDGE);
  after.y -= round(((b.top + b.height / 2 - (moved.top + moved.height / 2)) / (CANVAS_HEIGHT / 2)) * Y_EDGE);
}

/**
 * What a canvas crop movement asks of the canvas: nothing, hiding the guides, or showing these after a commit.
 */
export type CanvasCropResult =
  { kind: 'ignored' } | { kind: 'outside' } | { kind: 'cropped'; guides: Guides };

/**
 * A side handle of the selected box dragged on the canvas to `point` (canvas units). The first movement of a drag
 * only arms it (`gesture.cropArmed`). A handle of an uncropped side pulled outward changes nothing ("outside": the
 * caller hides the guides). Otherwise the side's crop follows the (snapped) pointer, the pose and a copy of it in the
 * inspector are stored and `commitEdit` runs; the caller shows the returned guides.
 */
export function cropFromCanvasHandle(
  state: EditorState,
  gesture: { cropArmed: boolean },
  side: Edge,
  point: { x: number; y: number },
  commitEdit: () => void,
): CanvasCropResult {
  const box = state.selectedBox;
  if (box === null) return { kind: 'ignored' };
  if (!gesture.cropArmed) {
    gesture.cropArmed = true;
    return { kind: 'ignored' };
  }
  const pose = copyPose(state.poses[box]!);
  const outer = poseToRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT);
  const right = outer.left + outer.width;
  const bottom = outer.top + outer.height;
  const { crop } = pose;
  const outside =
    (side === 'left' && crop.left === 0 && point.x <= outer.left) ||
    (side === 'right' && crop.right === 0 && point.x >= right) ||
    (side === 'top' && crop.top === 0 && point.y <= outer.top) ||
    (side === 'bottom' && crop.bottom === 0 && point.y >= bottom);
  if (outside) return { kind: 'outside' };

  const snap = state.snapEnabled;
  const px = snap ? snapValue(point.x, CANVAS_WIDTH, gridColumns(state)) : point.x;
  const py = snap ? snapValue(point.y, CANVAS_HEIGHT, gridRows(state)) : point.y;
  const toWidthUnits = (canvas: number) =>
    clamp(round((canvas * CROP_WIDTH_UNITS) / outer.width), 0, CROP_WIDTH_UNITS);
  const toHeightUnits = (canvas: number) =>
    clamp(round((canvas * CROP_HEIGHT_UNITS) / outer.height), 0, CROP_HEIGHT_UNITS);
  if (side === 'left') crop.left = toWidthUnits(px - outer.left);
  else if (side === 'right') crop.right = toWidthUnits(right - px);
  else if (side === 'top') crop.top = toHeightUnits(py - outer.top);
  else crop.bottom = toHeightUnits(bottom - py);

  applyAspectLock(state, pose, side);
  refreshUnlockedAspect(state, box, pose);
  state.poses[box] = pose;
  state.inspectorPose = copyPose(pose);
  commitEdit();
  const guides: Guides = !snap
    ? { xs: [], ys: [] }
    : isHorizontal(side)
      ? { xs: [px], ys: [] }
      : { xs: [], ys: [py] };
  return { kind: 'cropped', guides };
}

/**
 * The common end of every inspector crop edit: the locked aspect, the visible size kept for the crop editor's
 * handles (given the pose before the change) while locked, the unlocked aspect followed, then the caller's commit.
 */
export function applyCropEdit(
  state: EditorState,
  side: Edge | null,
  before: BoxGeometry | null,
  commitInspectorPose: () => void,
): void {
  const box = state.selectedBox;
  if (box === null) return;
  const pose = state.inspectorPose;
  applyAspectLock(state, pose, side);
  if (before && state.cropAspectLinked[box]) keepVisibleSize(before, pose);
  refreshUnlockedAspect(state, box, pose);
  commitInspectorPose();
}

/** The crop a crop-editor handle sets from the pointer's fraction across the editor's frame (not clamped). */
export function cropFromEditorHandle(side: Edge, fraction: number): number {
  const full = fullUnits(side);
  const v = side === 'left' || side === 'top' ? fraction * full : (1 - fraction) * full;
  return clamp(round(v), 0, full);
}

/**
 * A press or movement of a crop-editor handle: sets that side from the pointer and ends in `applyCropEdit`.
 */
export function dragCropEditorHandle(
  state: EditorState,
  side: Edge,
  fraction: number,
  commitInspectorPose: () => void,
): void {
  if (state.selectedBox === null) return;
  const before: BoxGeometry = { ...state.inspectorPose, crop: copyCrop(state.inspectorPose.crop) };
  state.inspectorPose.crop[side] = cropFromEditorHandle(side, fraction);
  applyCropEdit(state, side, before, commitInspectorPose);
}

/** What a press on the crop window remembers. */
export interface CropPan {
  x0: number;
  y0: number;
  crop0: Crop;
}

export function beginCropPan(pose: BoxGeometry): CropPan {
  return { x0: pose.x, y0: pose.y, crop0: copyCrop(pose.crop) };
}

/**
 * Moves the crop window across the picture by the pointer's offset since the press (fractions of the frame),
 * keeping the crop totals, and shifts x and y so that the visible part stays in place. Then the caller's commit.
 */
export function panCropWindow(
  state: EditorState,
  pan: CropPan,
  dx: number,
  dy: number,
  commitInspectorPose: () => void,
): void {
  const pose = state.inspectorPose;
  const { crop0 } = pan;
  const i = Math.max(-crop0.left, Math.min(crop0.right, round(dx * CROP_WIDTH_UNITS)));
  const j = Math.max(-crop0.top, Math.min(crop0.bottom, round(dy * CROP_HEIGHT_UNITS)));
  pose.crop = { top: crop0.top + j, right: crop0.right - i, bottom: crop0.bottom - j, left: crop0.left + i };
  pose.x = round(pan.x0 - (pose.size * i) / 10000);
  pose.y = round(pan.y0 + (pose.size * j) / 10000);
  commitInspectorPose();
}

/** Typing into an aspect field: locks the selected box's aspect and fits the inspector pose's crops to it. */
export function lockAspect(state: EditorState, commitInspectorPose: () => void): void {
  const box = state.selectedBox;
  if (box === null) return;
  state.cropAspectLinked[box] = true;
  applyAspectLock(state, state.inspectorPose, null);
  commitInspectorPose();
}

/** The "16:9", "4:3" and "1:1" buttons. */
export function setAspectShortcut(
  state: EditorState,
  width: number,
  height: number,
  commitInspectorPose: () => void,
): void {
  const box = state.selectedBox;
  if (box === null) return;
  state.cropAspectWidths[box] = width;
  state.cropAspectHeights[box] = height;
  state.cropAspectLinked[box] = true;
  lockAspect(state, commitInspectorPose);
}

/** The link button. Locking changes no crop; unlocking shows the visible shape again. */
export function toggleAspectLock(state: EditorState, commitEdit: () => void): void {
  const box = state.selectedBox;
  if (box === null) return;
  state.cropAspectLinked[box] = !state.cropAspectLinked[box];
  if (!state.cropAspectLinked[box]) refreshUnlockedAspect(state, box, state.inspectorPose);
  commitEdit();
}

/** A shortcut shows as active while the box is locked at exactly its two numbers. */
export function isAspectShortcutActive(
  state: EditorState,
  box: number,
  width: number,
  height: number,
): boolean {
  return (
    !!state.cropAspectLinked[box] &&
    state.cropAspectWidths[box] === width &&
    state.cropAspectHeights[box] === height
  );
}

export function aspectLockLabel(locked: boolean): string {
  return locked ? 'Unlock crop aspect ratio' : 'Lock crop aspect ratio';
}

const percent = (c: number, full: number) => clamp((c / full) * 100, 0, 100);

/** Placement of the crop editor's window and handles, in percent of its frame. */
export function cropEditorGeometry(crop: Crop) {
  const left = percent(crop.left, CROP_WIDTH_UNITS);
  const right = percent(crop.right, CROP_WIDTH_UNITS);
  const top = percent(crop.top, CROP_HEIGHT_UNITS);
  const bottom = percent(crop.bottom, CROP_HEIGHT_UNITS);
  const across = left + (100 - percent(crop.left + crop.right, CROP_WIDTH_UNITS)) / 2;
  const down = top + (100 - percent(crop.top + crop.bottom, CROP_HEIGHT_UNITS)) / 2;
  return {
    window: { left, right, top, bottom },
    handles: {
      top: { top, left: across },
      bottom: { bottom, left: across },
      left: { left, top: down },
      right: { right, top: down },
    },
  };
}

/** Pixel size of the part of a W by H input picture that the crop leaves: "2880 x 2160". */
export function cropResolution(crop: Crop, W: number, H: number): string {
  const n = clamp((crop.left + crop.right) / CROP_WIDTH_UNITS, 0, 1);
  const m = clamp((crop.top + crop.bottom) / CROP_HEIGHT_UNITS, 0, 1);
  return `${Math.max(1, round(W * (1 - n)))} x ${Math.max(1, round(H * (1 - m)))}`;
}

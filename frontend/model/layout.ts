// Layout tools: align, distribute, mirror, swap and copy size and crop. They work on the boxes' visible rectangles
// on the canvas and give new poses, rounded and clamped to the switcher's range as every other edit; boxes they do
// not act on are returned as they were.
import { CANVAS_HEIGHT, CANVAS_WIDTH, poseToRect, poseToVisibleRect, rectToPose, type Rect } from './mapping';
import { copyCrop, copyPose, type BoxPose, type EditorState } from './records';

export type AlignTo = 'left' | 'centre' | 'right' | 'top' | 'middle' | 'bottom';
export type DistributeAxis = 'across' | 'down';
export type MirrorAxis = 'left-right' | 'top-bottom';
/** What a tool acts on: the selected box, or every enabled box. */
export type ToolScope = 'selected' | 'enabled';

const FRAME: Rect = { left: 0, top: 0, width: CANVAS_WIDTH, height: CANVAS_HEIGHT };

const visible = (pose: BoxPose) => poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT);

/**
 * The boxes a tool acts on: the selected box (none without a selection), or the enabled boxes in index order.
 */
export function toolBoxes(poses: readonly BoxPose[], scope: ToolScope, selected: number | null): number[] {
  if (scope === 'selected') return selected !== null && poses[selected] ? [selected] : [];
  return poses.flatMap((pose, i) => (pose.enabled ? [i] : []));
}

// The pose moved by (dx, dy) canvas units; its size and crop stay, its position is rounded and clamped.
function movedBy(pose: BoxPose, dx: number, dy: number): BoxPose {
  const outer = poseToRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT);
  const moved = { ...outer, left: outer.left + dx, top: outer.top + dy };
  const { x, y } = rectToPose(moved, CANVAS_WIDTH, CANVAS_HEIGHT, pose.crop);
  return { ...copyPose(pose), x: dx === 0 ? pose.x : x, y: dy === 0 ? pose.y : y };
}

function bounds(rects: readonly Rect[]): Rect {
  const left = Math.min(...rects.map((r) => r.left));
  const top = Math.min(...rects.map((r) => r.top));
  const right = Math.max(...rects.map((r) => r.left + r.width));
  const bottom = Math.max(...rects.map((r) => r.top + r.height));
  return { left, top, width: right - left, height: bottom - top };
}

// Where a rectangle's aligned edge or centre lies on its axis.
function alignedValue(r: Rect, to: AlignTo): number {
  switch (to) {
    case 'left':
      return r.left;
    case 'centre':
      return r.left + r.width / 2;
    case 'right':
      return r.left + r.width;
    case 'top':
      return r.top;
    case 'middle':
      return r.top + r.height / 2;
    case 'bottom':
      return r.top + r.height;
  }
}

const isHorizontal = (to: AlignTo) => to === 'left' || to === 'centre' || to === 'right';

/**
 * Aligns the visible edges or centres of `boxes`: a single box to the frame, several to the rectangle around all
 * of them (align left: each box to the left-most left edge).
 */
export function alignBoxes(poses: readonly BoxPose[], boxes: readonly number[], to: AlignTo): BoxPose[] {
  const result = poses.map(copyPose);
  if (boxes.length === 0) return result;
  const reference = boxes.length === 1 ? FRAME : bounds(boxes.map((i) => visible(poses[i]!)));
  const target = alignedValue(reference, to);
  for (const i of boxes) {
    const shift = target - alignedValue(visible(poses[i]!), to);
    result[i] = isHorizontal(to) ? movedBy(poses[i]!, shift, 0) : movedBy(poses[i]!, 0, shift);
  }
  return result;
}

/**
 * Spaces three or more boxes evenly across (or down): the two outer ones, by their centres, stay, and the others
 * move so that the gaps between neighbouring visible rectangles are equal. Fewer boxes are left as they are.
 */
export function distributeBoxes(
  poses: readonly BoxPose[],
  boxes: readonly number[],
  axis: DistributeAxis,
): BoxPose[] {
  const result = poses.map(copyPose);
  if (boxes.length < 3) return result;
  const across = axis === 'across';
  const start = (r: Rect) => (across ? r.left : r.top);
  const length = (r: Rect) => (across ? r.width : r.height);
  const order = boxes
    .map((i) => ({ i, r: visible(poses[i]!) }))
    .sort((a, b) => start(a.r) + length(a.r) / 2 - (start(b.r) + length(b.r) / 2) || a.i - b.i);
  const first = order[0]!.r;
  const last = order.at(-1)!.r;
  const span = start(last) + length(last) - start(first);
  const gap = (span - order.reduce((sum, { r }) => sum + length(r), 0)) / (order.length - 1);
  let next = start(first) + length(first) + gap;
  for (const { i, r } of order.slice(1, -1)) {
    const shift = next - start(r);
    result[i] = across ? movedBy(poses[i]!, shift, 0) : movedBy(poses[i]!, 0, shift);
    next += length(r) + gap;
  }
  return result;
}

/**
 * Mirrors the visible rectangles of `boxes` about the frame's vertical (left-right) or horizontal (top-bottom)
 * centre line. The picture is not flipped: each box keeps its crop.
 */
export function mirrorBoxes(
  poses: readonly BoxPose[],
  boxes: readonly number[],
  axis: MirrorAxis,
): BoxPose[] {
  const result = poses.map(copyPose);
  for (const i of boxes) {
    const r = visible(poses[i]!);
    result[i] =
      axis === 'left-right'
        ? movedBy(poses[i]!, CANVAS_WIDTH - 2 * r.left - r.width, 0)
        : movedBy(poses[i]!, 0, CANVAS_HEIGHT - 2 * r.top - r.height);
  }
  return result;
}

/**
 * Boxes `a` and `b` trade places: each takes the other's position, size and crop, so that the two shapes on the
 * frame trade places exactly. Sources, the enabled flags and the motion settings stay with their boxes.
 */
export function swapBoxes(poses: readonly BoxPose[], a: number, b: number): BoxPose[] {
  const result = poses.map(copyPose);
  const pa = poses[a];
  const pb = poses[b];
  if (!pa || !pb || a === b) return result;
  result[a] = { ...result[a]!, x: pb.x, y: pb.y, size: pb.size, crop: copyCrop(pb.crop) };
  result[b] = { ...result[b]!, x: pa.x, y: pa.y, size: pa.size, crop: copyCrop(pa.crop) };
  return result;
}

/**
 * Gives each box of `to` the size and crop of box `from`; each keeps its position (the centre of its uncropped
 * box, its X and Y).
 */
export function copySizeAndCrop(poses: readonly BoxPose[], from: number, to: readonly number[]): BoxPose[] {
  const result = poses.map(copyPose);
  const source = poses[from];
  if (!source) return result;
  for (const i of to) {
    if (i === from || !result[i]) continue;
    result[i] = { ...result[i], size: source.size, crop: copyCrop(source.crop) };
  }
  return result;
}

/**
 * Puts a tool's poses into the editor and refreshes the inspector's copy of the selected box. Returns whether any
 * pose changed; the caller then commits the change as one edit.
 */
export function applyLayoutTool(state: EditorState, poses: readonly BoxPose[]): boolean {
  if (JSON.stringify(poses.map(copyPose)) === JSON.stringify(state.poses.map(copyPose))) return false;
  state.poses = poses.map(copyPose);
  if (state.selectedBox !== null && state.poses[state.selectedBox])
    state.inspectorPose = copyPose(state.poses[state.selectedBox]!);
  return true;
}

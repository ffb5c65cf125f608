// Switcher units and their mapping onto a canvas (origin top left, y downwards). Canvas values are never rounded;
// switcher values computed here are rounded and clamped to the switcher's limits (limits.ts).
import { SWITCHER_LIMITS } from './limits';
import { clamp, round } from './numbers';
import type { BoxGeometry, Crop, SuperSourceBox } from './records';

/** x of a box centre on the frame's right edge; -X_EDGE is the left edge. */
export const X_EDGE = 1600;
/** y of a box centre on the frame's top edge; -Y_EDGE is the bottom edge. */
export const Y_EDGE = 900;
/**
 * The switcher's range of each number of a box, by its name on the wire: what a commit clamps to and what an
 * imported preset must keep to.
 */
export const BOX_RANGES = SWITCHER_LIMITS.box;
export const X_LIMIT = BOX_RANGES.x.max;
export const Y_LIMIT = BOX_RANGES.y.max;
export const MIN_SIZE = BOX_RANGES.size.min;
export const MAX_SIZE = BOX_RANGES.size.max;
/** Crop units of the whole box width (left and right crops) and height (top and bottom crops). */
export const CROP_WIDTH_UNITS = BOX_RANGES.cropLeft.max;
export const CROP_HEIGHT_UNITS = BOX_RANGES.cropTop.max;
/** The highest input id a box can show. */
export const MAX_SOURCE_ID = BOX_RANGES.source.max;

export const CANVAS_WIDTH = 960;
export const CANVAS_HEIGHT = 540;
/**
 * Room drawn around the frame on every side, in canvas units: the handles of a box that sits partly off the
 * frame stay within reach.
 */
export const FRAME_MARGIN = 40;
export const THUMBNAIL_WIDTH = 160;
export const THUMBNAIL_HEIGHT = 90;
/** Width of a box's outline on the editor canvas. */
export const OUTLINE_STROKE = 3;

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Outer rectangle of the uncropped box. */
export function poseToRect(pose: Pick<BoxGeometry, 'x' | 'y' | 'size'>, W: number, H: number): Rect {
  const r = pose.size / 1000;
  const width = W * r;
  const height = H * r;
  return {
    left: W / 2 + (pose.x / X_EDGE) * (W / 2) - width / 2,
    top: H / 2 - (pose.y / Y_EDGE) * (H / 2) - height / 2,
    width,
    height,
  };
}

/**
 * Position and size of the box whose outer rectangle this is; the height is not used, the crop passes through.
 */
export function rectToPose(rect: Rect, W: number, H: number, crop: Crop): BoxGeometry {
  const { left: l, top: t, width: w, height: h } = rect;
  return {
    x: clamp(round(((l + w / 2 - W / 2) / (W / 2)) * X_EDGE), BOX_RANGES.x.min, BOX_RANGES.x.max),
    y: clamp(round(-((t + h / 2 - H / 2) / (H / 2)) * Y_EDGE), BOX_RANGES.y.min, BOX_RANGES.y.max),
    size: clamp(round((w / W) * 1000), MIN_SIZE, MAX_SIZE),
    crop,
  };
}

/** Crop per side as a fraction of the box, each clamped to 0..1 by itself. */
export function cropFractions(crop: Crop): Crop {
  return {
    top: clamp(crop.top / CROP_HEIGHT_UNITS, 0, 1),
    right: clamp(crop.right / CROP_WIDTH_UNITS, 0, 1),
    bottom: clamp(crop.bottom / CROP_HEIGHT_UNITS, 0, 1),
    left: clamp(crop.left / CROP_WIDTH_UNITS, 0, 1),
  };
}

/** The visible rectangle after the crop; at least 1 unit wide and high. */
export function poseToVisibleRect(pose: BoxGeometry, W: number, H: number): Rect {
  const outer = poseToRect(pose, W, H);
  const c = cropFractions(pose.crop);
  return {
    left: outer.left + outer.width * c.left,
    top: outer.top + outer.height * c.top,
    width: Math.max(1, outer.width * (1 - c.left - c.right)),
    height: Math.max(1, outer.height * (1 - c.top - c.bottom)),
  };
}

/**
 * The pose whose visible rectangle under this crop is the given one. A box cropped away across one axis shows
 * a 1-unit sliver there, which says nothing of its size: the size then comes from the other axis (a box keeps the
 * frame's proportions), or from `size` when both are cropped away.
 */
export function visibleRectToPose(visible: Rect, W: number, H: number, crop: Crop, size = 1000): BoxGeometry {
  const c = cropFractions(crop);
  const shownX = 1 - c.left - c.right;
  const shownY = 1 - c.top - c.bottom;
  const fullWidth =
    shownX > 0.0001
      ? visible.width / shownX
      : shownY > 0.0001
        ? ((visible.height / shownY) * W) / H
        : (size / 1000) * W;
  const fullHeight = shownY > 0.0001 ? visible.height / shownY : (fullWidth * H) / W;
  const outer = {
    left: visible.left - fullWidth * c.left,
    top: visible.top - fullHeight * c.top,
    width: fullWidth,
    height: fullHeight,
  };
  return rectToPose(outer, W, H, crop);
}

/** Geometry of the box's outline object: the visible rectangle inset by half the stroke. */
export function toOutlineRect(visible: Rect): Rect {
  const half = OUTLINE_STROKE / 2;
  return {
    left: visible.left + half,
    top: visible.top + half,
    width: Math.max(1, visible.width - OUTLINE_STROKE),
    height: Math.max(1, visible.height - OUTLINE_STROKE),
  };
}

/** The visible rectangle of an outline object whose width and height already carry its scale factors. */
export function fromOutlineRect(outline: Rect): Rect {
  const half = OUTLINE_STROKE / 2;
  return {
    left: outline.left - half,
    top: outline.top - half,
    width: outline.width + OUTLINE_STROKE,
    height: outline.height + OUTLINE_STROKE,
  };
}

/** Where the canvas draws a pose: the outline of its visible rectangle on the editor canvas. */
export function poseToOutlineRect(pose: BoxGeometry): Rect {
  return toOutlineRect(poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT));
}

/** Geometry of a wire box, with its flat crop keys gathered. */
export function wireBoxGeometry(box: SuperSourceBox): BoxGeometry {
  return {
    x: box.x,
    y: box.y,
    size: box.size,
    crop: { top: box.cropTop, right: box.cropRight, bottom: box.cropBottom, left: box.cropLeft },
  };
}

/** The rectangle of a preset list entry's box on its 160 by 90 thumbnail. */
export function thumbnailRect(box: SuperSourceBox): Rect {
  return poseToVisibleRect(wireBoxGeometry(box), THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
}

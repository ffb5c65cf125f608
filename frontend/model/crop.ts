// Crop and aspect-ratio rules.
import { round } from './numbers';
import { CANVAS_HEIGHT, CANVAS_WIDTH, poseToVisibleRect } from './mapping';
import type { BoxGeometry } from './records';

/// The visible shape of a box as a ratio of a number with two decimals to 9: 16 : 9 for an uncropped box.
export function unlockedAspect(pose: BoxGeometry): { width: number; height: number } {
  const visible = poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT);
  return { width: round((visible.width / visible.height) * 900) / 100, height: 9 };
}

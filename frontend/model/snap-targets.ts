// The lines besides the grid that a box snaps to: the other enabled boxes' edges and centres, the frame's centre
// lines and the edges of the action and title safe areas, as the editor's snapping toggles choose them.
import { CANVAS_HEIGHT, CANVAS_WIDTH, poseToVisibleRect, type Rect } from './mapping';
import type { BoxPose, EditorState } from './records';
import type { SnapTargets } from './snap';

/** The safe areas as fractions of the frame, centred on it: action 93 %, title 90 %. */
export const SAFE_AREAS = { action: 0.93, title: 0.9 } as const;

/** A safe area's rectangle on a W by H frame. */
export function safeAreaRect(fraction: number, W: number, H: number): Rect {
  const width = W * fraction;
  const height = H * fraction;
  return { left: (W - width) / 2, top: (H - height) / 2, width, height };
}

type SnapToggles = Pick<EditorState, 'snapToBoxes' | 'snapToCentre' | 'snapToSafeAreas'>;

/** The target lines for moving or resizing box `moving`; the box itself and disabled boxes give none. */
export function snapTargets(poses: readonly BoxPose[], moving: number, toggles: SnapToggles): SnapTargets {
  const xs: number[] = [];
  const ys: number[] = [];
  const add = (r: Rect, centre: boolean) => {
    xs.push(r.left, r.left + r.width);
    ys.push(r.top, r.top + r.height);
    if (centre) {
      xs.push(r.left + r.width / 2);
      ys.push(r.top + r.height / 2);
    }
  };
  if (toggles.snapToBoxes) {
    poses.forEach((pose, i) => {
      if (i !== moving && pose.enabled) add(poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT), true);
    });
  }
  if (toggles.snapToCentre) {
    xs.push(CANVAS_WIDTH / 2);
    ys.push(CANVAS_HEIGHT / 2);
  }
  if (toggles.snapToSafeAreas) {
    for (const fraction of [SAFE_AREAS.action, SAFE_AREAS.title]) {
      add(safeAreaRect(fraction, CANVAS_WIDTH, CANVAS_HEIGHT), false);
    }
  }
  return { xs, ys };
}

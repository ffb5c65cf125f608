import { describe, expect, it } from 'vitest';
import {
  applyAspectLock,
  beginCropPan,
  cropEditorGeometry,
  cropFromCanvasHandle,
  cropFromEditorHandle,
  cropResolution,
  dragCropEditorHandle,
  isAspectShortcutActive,
  lockAspect,
  panCropWindow,
  setAspectShortcut,
  toggleAspectLock,
  unlockedAspect,
} from './crop';
import { poseToVisibleRect } from './mapping';
import { copyPose, createEditorState, type Crop, type EditorState } from './records';
import type { Edge } from './snap';

const crop = (c: Partial<Crop> = {}): Crop => ({ top: 0, right: 0, bottom: 0, left: 0, ...c });

// The default box (outer rectangle 288, 162, 384 by 216) selected, snapping off unless a case turns it on.
function editor(lock?: [number, number]): EditorState {
  const state = createEditorState();
  state.snapEnabled = false;
  state.inspectorPose = copyPose(state.poses[0]!);
  if (lock)
    [state.cropAspectWidths[0], state.cropAspectHeights[0], state.cropAspectLinked[0]] = [...lock, true];
  return state;
}

// An armed canvas crop drag: the first movement only arms it.
function canvasCrop(state: EditorState, side: Edge, point: { x: number; y: number }) {
  const gesture = { cropArmed: false };
  let commits = 0;
  expect(cropFromCanvasHandle(state, gesture, side, point, () => commits++)).toEqual({ kind: 'ignored' });
  expect(commits).toBe(0);
  const result = cropFromCanvasHandle(state, gesture, side, point, () => commits++);
  return { result, commits };
}

describe('cropFromCanvasHandle', () => {
  it.each([
    {
      name: 'left handle',
      side: 'left' as Edge,
      point: { x: 336, y: 0 },
      snap: false,
      expected: crop({ left: 4000 }),
    },
    {
      name: 'left handle, snapped to 360',
      side: 'left' as Edge,
      point: { x: 336, y: 0 },
      snap: true,
      expected: crop({ left: 6000 }),
    },
    {
      name: 'top handle rounds 3166.67',
      side: 'top' as Edge,
      point: { x: 0, y: 200 },
      snap: false,
      expected: crop({ top: 3167 }),
    },
  ])('$name', ({ side, point, snap, expected }) => {
    const state = editor();
    state.snapEnabled = snap;
    const { result, commits } = canvasCrop(state, side, point);
    expect(state.poses[0]!.crop).toEqual(expected);
    expect(state.inspectorPose).toEqual(state.poses[0]);
    expect(state.inspectorPose).not.toBe(state.poses[0]);
    expect(commits).toBe(1);
    expect(result).toEqual({ kind: 'cropped', guides: snap ? { xs: [360], ys: [] } : { xs: [], ys: [] } });
    expect(state.cropAspectWidths[0]).toBe(unlockedAspect(state.poses[0]!).width);
  });

  it.each([
    {
      side: 'right' as Edge,
      point: { x: 624, y: 0 },
      snap: false,
      expected: crop({ right: 4000 }),
      guides: [[], []],
    },
    {
      side: 'bottom' as Edge,
      point: { x: 0, y: 360 },
      snap: false,
      expected: crop({ bottom: 1500 }),
      guides: [[], []],
    },
    // 360 snaps to 371.25 (cells of 33.75): 6.75 of 216 is 562.5 units, rounded up.
    {
      side: 'bottom' as Edge,
      point: { x: 0, y: 360 },
      snap: true,
      expected: crop({ bottom: 563 }),
      guides: [[], [371.25]],
    },
  ])('$side handle, snapping $snap', ({ side, point, snap, expected, guides: [xs, ys] }) => {
    const state = editor();
    state.snapEnabled = snap;
    const { result } = canvasCrop(state, side, point);
    expect(state.poses[0]!.crop).toEqual(expected);
    expect(result).toEqual({ kind: 'cropped', guides: { xs, ys } });
  });

  it.each([
    { side: 'left' as Edge, point: { x: 288, y: 0 } }, // on the edge counts as outward
    { side: 'left' as Edge, point: { x: 250, y: 0 } },
    { side: 'top' as Edge, point: { x: 0, y: 150 } },
    { side: 'top' as Edge, point: { x: 0, y: 162 } },
    { side: 'bottom' as Edge, point: { x: 0, y: 378 } },
    { side: 'right' as Edge, point: { x: 672, y: 0 } },
  ])('the uncropped $side side pulled outward to $point changes nothing', ({ side, point }) => {
    const state = editor();
    const before = JSON.stringify(state);
    expect(canvasCrop(state, side, point).result).toEqual({ kind: 'outside' });
    expect(JSON.stringify(state)).toBe(before);
  });

  it('a cropped side pulled past the box edge uncrops it fully', () => {
    const state = editor();
    state.poses[0]!.crop = crop({ right: 4000, bottom: 1500 });
    canvasCrop(state, 'right', { x: 700, y: 0 });
    canvasCrop(state, 'bottom', { x: 0, y: 400 });
    expect(state.poses[0]!.crop).toEqual(crop());
  });

  it('pulling an uncropped side outward changes nothing', () => {
    const state = editor();
    const before = JSON.stringify(state);
    const { result, commits } = canvasCrop(state, 'right', { x: 700, y: 0 });
    expect(result).toEqual({ kind: 'outside' });
    expect(commits).toBe(0);
    expect(JSON.stringify(state)).toBe(before);
  });

  it.each([
    {
      name: 'locked 16:9, left handle: vertical crops centred',
      lock: [16, 9],
      side: 'left',
      point: { x: 336, y: 0 },
      expected: crop({ left: 4000, top: 1125, bottom: 1125 }),
    },
    {
      name: 'locked 1:1, left handle: too tall, the right side gives way',
      lock: [1, 1],
      side: 'left',
      point: { x: 300, y: 0 },
      expected: crop({ left: 1000, right: 13000 }),
    },
    {
      name: 'locked 4:3, top handle: horizontal crops centred',
      lock: [4, 3],
      side: 'top',
      point: { x: 0, y: 180 },
      expected: crop({ top: 1500, left: 5000, right: 5000 }),
    },
  ] as const)('$name', ({ lock, side, point, expected }) => {
    const state = editor([...lock]);
    canvasCrop(state, side, point);
    expect(state.poses[0]!.crop).toEqual(expected);
    expect(state.cropAspectWidths[0]).toBe(lock[0]); // a locked aspect is not followed
  });
});

describe('aspect controls', () => {
  it.each([
    { w: 4, h: 3, expected: crop({ left: 4000, right: 4000 }) },
    { w: 1, h: 1, expected: crop({ left: 7000, right: 7000 }) },
    { w: 16, h: 9, expected: crop() },
    { w: 9, h: 16, expected: crop({ left: 10938, right: 10937 }) }, // 21875 halved, the half rounded up on the left
    { w: 21, h: 9, expected: crop({ top: 2143, bottom: 2143 }) }, // too wide: the vertical crops give way
  ])('the $w:$h shortcut on an uncropped box', ({ w, h, expected }) => {
    const state = editor();
    let commits = 0;
    setAspectShortcut(state, w, h, () => commits++);
    expect(state.inspectorPose.crop).toEqual(expected);
    expect([state.cropAspectLinked[0], commits]).toEqual([true, 1]);
    expect(isAspectShortcutActive(state, 0, w, h)).toBe(true);
  });

  it('counts the crops a box already has on both sides of an axis', () => {
    // 162 of 216 visible in height: 4:3 needs 216 of 384 across, 14000 off in all.
    const shortcut = editor();
    shortcut.inspectorPose.crop = crop({ top: 2250, bottom: 2250 });
    setAspectShortcut(shortcut, 4, 3, () => {});
    expect(shortcut.inspectorPose.crop).toEqual(crop({ top: 2250, bottom: 2250, left: 7000, right: 7000 }));
    // 288 of 384 visible across after the left handle: 16:9 needs 162 of 216 in height.
    const handle = editor([16, 9]);
    handle.poses[0]!.crop = crop({ right: 4000 });
    canvasCrop(handle, 'left', { x: 336, y: 0 });
    expect(handle.poses[0]!.crop).toEqual(crop({ left: 4000, right: 4000, top: 2250, bottom: 2250 }));
  });

  it('a shortcut is active only at exactly its numbers while locked', () => {
    const state = editor([32, 18]);
    expect(isAspectShortcutActive(state, 0, 16, 9)).toBe(false);
    state.cropAspectWidths[0] = 16;
    state.cropAspectHeights[0] = 9;
    expect(isAspectShortcutActive(state, 0, 16, 9)).toBe(true);
    state.cropAspectLinked[0] = false;
    expect(isAspectShortcutActive(state, 0, 16, 9)).toBe(false);
  });

  it('locking by the link button changes no crop; unlocking shows the visible shape', () => {
    const state = editor();
    state.inspectorPose.crop.left = 8000;
    state.cropAspectWidths[0] = 4;
    toggleAspectLock(state, () => {});
    expect([state.cropAspectLinked[0], state.inspectorPose.crop.left, state.cropAspectWidths[0]]).toEqual([
      true,
      8000,
      4,
    ]);
    toggleAspectLock(state, () => {});
    expect([state.cropAspectLinked[0], state.cropAspectWidths[0], state.cropAspectHeights[0]]).toEqual([
      false,
      12,
      9,
    ]);
  });

  it('does nothing without a selected box', () => {
    const state = editor();
    state.selectedBox = null;
    const fail = () => expect.unreachable();
    setAspectShortcut(state, 4, 3, fail);
    lockAspect(state, fail);
    toggleAspectLock(state, fail);
    expect(state.cropAspectLinked).toEqual([false, false, false, false]);
  });

  it('an emptied aspect or crop field does not spread to the other crops', () => {
    const state = editor([16, 9]);
    state.cropAspectWidths[0] = null as never;
    state.inspectorPose.crop.left = 8000;
    applyAspectLock(state, state.inspectorPose, 'left');
    expect(state.inspectorPose.crop).toEqual(crop({ left: 8000 }));
    state.cropAspectWidths[0] = 16;
    state.inspectorPose.crop.left = null as never;
    applyAspectLock(state, state.inspectorPose, 'left');
    expect(state.inspectorPose.crop.top).toBe(0);
  });
});

describe('unlockedAspect', () => {
  it.each([
    { crop: crop(), width: 16 },
    { crop: crop({ left: 8000 }), width: 12 },
    { crop: crop({ left: 1000 }), width: 15.5 },
  ])('of a box cropped $crop is $width : 9', ({ crop: c, width }) => {
    expect(unlockedAspect({ x: 0, y: 0, size: 400, crop: c })).toEqual({ width, height: 9 });
  });
});

describe('the crop editor', () => {
  it.each([
    { side: 'left' as Edge, fraction: 0.25, value: 8000 },
    { side: 'right' as Edge, fraction: 0.25, value: 24000 },
    { side: 'bottom' as Edge, fraction: 1.2, value: 0 },
    { side: 'top' as Edge, fraction: -0.1, value: 0 },
  ])('a $side handle at $fraction sets $value', ({ side, fraction, value }) => {
    expect(cropFromEditorHandle(side, fraction)).toBe(value);
  });

  it('while locked, a handle keeps the visible part the same width at the same place', () => {
    const state = editor([16, 9]);
    const before = poseToVisibleRect(state.inspectorPose, 960, 540);
    let commits = 0;
    dragCropEditorHandle(state, 'left', 0.25, () => commits++);
    expect(state.inspectorPose).toMatchObject({
      x: -213,
      y: 0,
      size: 533,
      crop: crop({ left: 8000, top: 2250, bottom: 2250 }),
    });
    const after = poseToVisibleRect(state.inspectorPose, 960, 540);
    expect(after.width).toBeCloseTo(before.width, 0);
    expect(after.left + after.width / 2).toBeCloseTo(480, 0);
    expect(commits).toBe(1);
  });

  it('while locked, a top handle keeps the visible part the same height at the same place', () => {
    // 16:9 with a quarter off the top: 288 by 162 visible, so 4000 off each side; size 533 brings the height back
    // to about 216 and y 120 puts the visible top back at about 162.
    const state = editor([16, 9]);
    dragCropEditorHandle(state, 'top', 0.25, () => {});
    expect(state.inspectorPose).toMatchObject({
      x: 0,
      y: 120,
      size: 533,
      crop: crop({ top: 4500, left: 4000, right: 4000 }),
    });
    const after = poseToVisibleRect(state.inspectorPose, 960, 540);
    expect(after.top).toBeCloseTo(162, 0);
    expect(after.height).toBeCloseTo(216, 0);
  });

  it('while unlocked, a handle only crops and the aspect follows', () => {
    const state = editor();
    dragCropEditorHandle(state, 'left', 0.25, () => {});
    expect(state.inspectorPose).toMatchObject({ x: 0, size: 400, crop: crop({ left: 8000 }) });
    expect(state.cropAspectWidths[0]).toBe(12);
  });

  it.each([
    {
      name: 'sideways',
      start: crop({ left: 4000, right: 4000 }),
      dx: 0.1,
      dy: 0,
      crop: crop({ left: 7200, right: 800 }),
      x: -128,
      y: 0,
    },
    {
      name: 'down, stopped at the bottom',
      start: crop({ top: 2000, bottom: 2000 }),
      dx: 0,
      dy: 0.2,
      crop: crop({ top: 4000 }),
      x: 0,
      y: 80,
    },
    {
      name: 'up and left, stopped at the left',
      start: crop({ left: 4000, right: 4000, top: 2000, bottom: 2000 }),
      dx: -0.2,
      dy: -0.05,
      crop: crop({ left: 0, right: 8000, top: 1100, bottom: 2900 }),
      x: 160,
      y: -36,
    },
    {
      name: 'down and right, stopped at the right',
      start: crop({ left: 4000, right: 4000, top: 2000, bottom: 2000 }),
      dx: 0.2,
      dy: 0.05,
      crop: crop({ left: 8000, right: 0, top: 2900, bottom: 1100 }),
      x: -160,
      y: 36,
    },
  ])('panning the window $name keeps the visible rectangle in place', ({ start, dx, dy, crop: c, x, y }) => {
    const state = editor();
    state.inspectorPose.crop = start;
    const visible = poseToVisibleRect(state.inspectorPose, 960, 540);
    panCropWindow(state, beginCropPan(state.inspectorPose), dx, dy, () => {});
    expect(state.inspectorPose).toMatchObject({ x, y, crop: c });
    expect(poseToVisibleRect(state.inspectorPose, 960, 540).left).toBeCloseTo(visible.left, 0);
  });

  it('places the window and the handles in percent of the frame', () => {
    expect(cropEditorGeometry(crop({ left: 8000, top: 4500, bottom: 9000 }))).toEqual({
      window: { left: 25, right: 0, top: 25, bottom: 50 },
      handles: {
        top: { top: 25, left: 62.5 },
        bottom: { bottom: 50, left: 62.5 },
        left: { left: 25, top: 37.5 },
        right: { right: 0, top: 37.5 },
      },
    });
  });

  it.each([
    { crop: crop(), uhd: '3840 x 2160', hd: '1920 x 1080' },
    { crop: crop({ left: 8000 }), uhd: '2880 x 2160', hd: '1440 x 1080' },
    { crop: crop({ left: 16000, right: 16000 }), uhd: '1 x 2160', hd: '1 x 1080' },
    { crop: crop({ top: 4500, bottom: 4500 }), uhd: '3840 x 1080', hd: '1920 x 540' },
    { crop: crop({ top: 9000, bottom: 10000 }), uhd: '3840 x 1', hd: '1920 x 1' },
  ])('reads the resolution left by $crop', ({ crop: c, uhd, hd }) => {
    expect([cropResolution(c, 3840, 2160), cropResolution(c, 1920, 1080)]).toEqual([uhd, hd]);
  });
});

import { describe, expect, it } from 'vitest';
import {
  alignBoxes,
  applyLayoutTool,
  copySizeAndCrop,
  distributeBoxes,
  mirrorBoxes,
  swapBoxes,
  toolBoxes,
  type AlignTo,
} from './layout';
import { createEditorState, type BoxPose, type Crop } from './records';

// Canvas 960 by 540; x 1600 and y 900 reach the frame's edges, so one canvas unit is 10/3 in x and 10/3 in y.
const NO_CROP: Crop = { top: 0, right: 0, bottom: 0, left: 0 };
const pose = (x: number, y: number, size: number, enabled = true, crop: Crop = NO_CROP): BoxPose => ({
  enabled,
  source: 1,
  x,
  y,
  size,
  crop,
});
const xy = (poses: BoxPose[]) => poses.map((p) => [p.x, p.y]);
// A disabled box in the last slot that every tool on the enabled boxes must leave alone.
const parked = pose(1000, -500, 250, false);

describe('alignBoxes', () => {
  // One box aligns to the frame. Size 400 is 384 by 216: left edge at 0 puts its centre at 192, x -960.
  it.each([
    { to: 'left', from: pose(0, 0, 400), x: -960, y: 0 },
    { to: 'centre', from: pose(500, 100, 400), x: 0, y: 100 },
    { to: 'right', from: pose(0, 0, 400), x: 960, y: 0 },
    { to: 'top', from: pose(0, 0, 400), x: 0, y: 540 },
    { to: 'middle', from: pose(100, 500, 400), x: 100, y: 0 },
    { to: 'bottom', from: pose(0, 0, 400), x: 0, y: -540 },
    // The visible edge goes to the frame: a left crop of a quarter (96 units) puts the uncropped centre at 96.
    { to: 'left', from: pose(0, 0, 400, true, { ...NO_CROP, left: 8000 }), x: -1280, y: 0 },
  ] as const)('one box, $to, to the frame', ({ to, from, x, y }) => {
    const [aligned] = alignBoxes([from], [0], to);
    expect(aligned).toEqual({ ...from, x, y });
  });

  // Several boxes align to the rectangle round them. A: left 0 to 384, top 162 to 378. B: x 800, y 450, size 250
  // is 240 by 135, left 600 to 840, top 67.5 to 202.5.
  const a = pose(-960, 0, 400);
  const b = pose(800, 450, 250);
  it.each<{ to: AlignTo; a: number[]; b: number[] }>([
    { to: 'left', a: [-960, 0], b: [-1200, 450] }, // B's left to 0: centre 120
    { to: 'centre', a: [-200, 0], b: [-200, 450] }, // both centres to 420, the middle of 0 to 840
    { to: 'right', a: [560, 0], b: [800, 450] }, // A's right to 840: centre 648
    { to: 'top', a: [-960, 315], b: [800, 450] }, // A's top to 67.5: centre 175.5
    { to: 'middle', a: [-960, 158], b: [800, 158] }, // centres to 222.75: y 157.5 rounds up
    { to: 'bottom', a: [-960, 0], b: [800, -135] }, // B's bottom to 378: centre 310.5
  ])('the enabled boxes, $to, to the rectangle round them; a disabled box stays', ({ to, a: ea, b: eb }) => {
    const poses = [a, b, parked];
    const aligned = alignBoxes(poses, toolBoxes(poses, 'enabled', 0), to);
    expect(xy(aligned)).toEqual([ea, eb, [1000, -500]]);
    expect(aligned.map((p) => p.size)).toEqual([400, 250, 250]);
  });

  it('several boxes away from the frame edges centre on their own rectangle', () => {
    // 240 wide from 48 to 288 and from 672 to 912: the rectangle round them is centred on 480.
    const poses = [pose(-1040, 0, 250), pose(1040, 0, 250)];
    expect(xy(alignBoxes(poses, [0, 1], 'centre'))).toEqual([
      [0, 0],
      [0, 0],
    ]);
  });

  it('clamps a position beyond the switcher range', () => {
    // A size 70 box at x -4800 reaches left to -993.6. The other box, size 1000 with 31000 of 32000 cropped from
    // the left, would need its uncropped centre at -1443.6, x -6412: it stops at -4800.
    const far = pose(-4800, 0, 70);
    const sliver = pose(0, 0, 1000, true, { ...NO_CROP, left: 31000 });
    expect(xy(alignBoxes([far, sliver], [0, 1], 'left'))).toEqual([
      [-4800, 0],
      [-4800, 0],
    ]);
  });
});

describe('distributeBoxes', () => {
  it.each([
    {
      name: 'equal boxes across: the middle one to the centre',
      // size 250 is 240 wide: lefts 0 and 720 stay, gaps of 120 put the middle one at 360 to 600
      poses: [pose(-1200, 0, 250), pose(-600, 0, 250), pose(1200, 0, 250)],
      axis: 'across',
      expected: [
        [-1200, 0],
        [0, 0],
        [1200, 0],
      ],
    },
    {
      name: 'boxes of different widths across: equal gaps, not equal centres',
      // 192, 384 and 96 wide from 0 to 960: gaps of 144 put the middle one at 336, centre 528
      poses: [pose(-1280, 0, 200), pose(0, 0, 400), pose(1440, 0, 100)],
      axis: 'across',
      expected: [
        [-1280, 0],
        [160, 0],
        [1440, 0],
      ],
    },
    {
      name: 'equal boxes down, given out of order',
      // 135 high from 0 to 540: gaps of 67.5 put the middle one's centre at 270
      poses: [pose(0, -675, 250), pose(0, 300, 250), pose(0, 675, 250)],
      axis: 'down',
      expected: [
        [0, -675],
        [0, 0],
        [0, 675],
      ],
    },
    {
      name: 'four boxes of different widths across, given out of order, away from the frame edges',
      // By centre: A (240 wide, 48 to 288), C (192), B (96), D (240, 672 to 912). Gaps of (864 - 768) / 3 = 32
      // put C at 320 (centre 416, x -213.3) and B at 544 (centre 592, x 373.3).
      poses: [pose(1040, 0, 250), pose(200, 0, 100), pose(-1040, 0, 250), pose(-280, 0, 200)],
      axis: 'across',
      expected: [
        [1040, 0],
        [373, 0],
        [-1040, 0],
        [-213, 0],
      ],
    },
  ] as const)('$name; a disabled box stays', ({ poses, axis, expected }) => {
    const all = [...poses, parked];
    const spread = distributeBoxes(all, toolBoxes(all, 'enabled', null), axis);
    expect(xy(spread)).toEqual([...expected, [1000, -500]]);
  });

  it('leaves two boxes as they are', () => {
    const poses = [pose(-1200, 0, 250), pose(-600, 0, 250)];
    expect(distributeBoxes(poses, [0, 1], 'across')).toEqual(poses);
  });
});

describe('mirrorBoxes', () => {
  it.each([
    { name: 'left-right', from: pose(500, 300, 400), axis: 'left-right', x: -500, y: 300 },
    { name: 'top-bottom', from: pose(500, 300, 400), axis: 'top-bottom', x: 500, y: -300 },
    // Visible 384 to 672 mirrors to 288 to 576; the crop stays, so the uncropped centre goes to 384.
    {
      name: 'left-right, the visible rectangle of a cropped box',
      from: pose(0, 0, 400, true, { ...NO_CROP, left: 8000 }),
      axis: 'left-right',
      x: -320,
      y: 0,
    },
  ] as const)('$name about the frame centre', ({ from, axis, x, y }) => {
    const mirrored = mirrorBoxes([from, parked], toolBoxes([from, parked], 'enabled', null), axis);
    expect(mirrored).toEqual([{ ...from, x, y }, parked]);
  });
});

describe('swapBoxes and copySizeAndCrop', () => {
  const cropA: Crop = { top: 1000, right: 2000, bottom: 3000, left: 4000 };
  const a: BoxPose = { ...pose(-800, 200, 300, true, cropA), source: 5 };
  const b: BoxPose = { ...pose(600, -100, 500, false), source: 6 };
  const c: BoxPose = { ...pose(100, 100, 700), source: 7 };

  it('swaps position, size and crop; source and enabled stay with each box', () => {
    expect(swapBoxes([a, b, c], 0, 1)).toEqual([
      { ...b, enabled: true, source: 5 },
      { ...a, enabled: false, source: 6 },
      c,
    ]);
  });

  it('copies size and crop to the given boxes, each keeping its position', () => {
    expect(copySizeAndCrop([a, b, c, parked], 0, [1, 2])).toEqual([
      a,
      { ...b, size: 300, crop: cropA },
      { ...c, size: 300, crop: cropA },
      parked,
    ]);
  });
});

describe('toolBoxes and applyLayoutTool', () => {
  it.each([
    { scope: 'selected', selected: 2, boxes: [2] }, // also a disabled selected box
    { scope: 'selected', selected: null, boxes: [] },
    { scope: 'enabled', selected: 2, boxes: [0, 1] },
  ] as const)('$scope with box $selected selected acts on $boxes', ({ scope, selected, boxes }) => {
    expect(toolBoxes([pose(0, 0, 400), pose(0, 0, 400), parked], scope, selected)).toEqual(boxes);
  });

  it('writes changed poses and the inspector copy of the selected box, and reports no change as such', () => {
    const state = createEditorState();
    state.selectedBox = 0;
    expect(
      applyLayoutTool(
        state,
        state.poses.map((p) => ({ ...p })),
      ),
    ).toBe(false);
    const moved = alignBoxes(state.poses, [0], 'left');
    expect(applyLayoutTool(state, moved)).toBe(true);
    expect(state.poses[0]!.x).toBe(-960);
    expect(state.inspectorPose).toEqual(moved[0]);
  });
});

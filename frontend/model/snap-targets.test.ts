import { describe, expect, it } from 'vitest';
import type { Rect } from './mapping';
import { createEditorState, type BoxPose } from './records';
import { HANDLE_EDGES, moveGuides, resizeGuides, snapMove, snapResize, type SnapTargets } from './snap';
import { safeAreaRect, snapTargets } from './snap-targets';

const rect = (left: number, top: number, width: number, height: number): Rect => ({
  left,
  top,
  width,
  height,
});
const targets = (xs: number[], ys: number[] = []): SnapTargets => ({ xs, ys });

describe('snapMove with target lines (16 by 16 grid, cells 60 by 33.75)', () => {
  // rect(100, 50, 210, 100) alone snaps by the grid to left 90 (right 310 is 10 from 300) and top 35.
  it.each([
    {
      name: 'an edge nearer to a line than to the grid',
      r: rect(100, 50, 210, 100),
      t: targets([312]),
      left: 102,
      top: 35,
    },
    // centre 360 is 5 from 365; the grid's best is 20 away
    {
      name: 'the centre onto a line',
      r: rect(260, 100, 200, 100),
      t: targets([365]),
      left: 265,
      top: 101.25,
    },
    {
      name: 'a tie with the grid keeps the grid',
      r: rect(100, 50, 210, 100),
      t: targets([320]),
      left: 90,
      top: 35,
    },
    {
      name: 'a line farther than the grid is ignored',
      r: rect(100, 50, 210, 100),
      t: targets([330]),
      left: 90,
      top: 35,
    },
    {
      name: 'the vertical axis on its own lines',
      r: rect(100, 50, 210, 100),
      t: targets([], [152]),
      left: 90,
      top: 52,
    },
  ])('$name', ({ r, t, left, top }) => {
    expect(snapMove(r, 960, 540, 16, 16, t)).toEqual({ ...r, left, top });
  });
});

describe('snapResize with target lines', () => {
  it('snaps the nearest active edge to a line and keeps the proportions from a corner', () => {
    // Bottom right corner: right 688 is 2 from the line at 690, nearer than the bottom's 15.75 from the grid.
    const snapped = snapResize(rect(288, 162, 400, 225), 960, 540, 16, HANDLE_EDGES.br, 16, targets([690]));
    expect(snapped.left).toBe(288);
    expect(snapped.top).toBe(162);
    expect(snapped.width).toBe(402);
    expect(snapped.height).toBeCloseTo(226.125, 9); // 402 / (400 / 225)
  });

  it('guides the edge to its line and shows inactive edges that lie on a line', () => {
    expect(resizeGuides(rect(288, 162, 400, 225), HANDLE_EDGES.br, 16, 16, targets([690], [162]))).toEqual({
      xs: [690],
      ys: [162],
    });
  });
});

describe('moveGuides with target lines', () => {
  it.each([
    {
      name: 'the line an edge lies on',
      r: rect(102, 33.75, 210, 100),
      t: targets([312]),
      xs: [312],
      ys: [33.75],
    },
    {
      name: 'the line the centre lies on',
      r: rect(265, 101.25, 200, 100),
      t: targets([365]),
      xs: [365],
      ys: [101.25],
    },
    {
      name: 'a line on a grid line once',
      r: rect(300, 168.75, 384, 216),
      t: targets([300]),
      xs: [300],
      ys: [168.75],
    },
    {
      name: 'lines before grid edges',
      r: rect(300, 135, 360, 202.5),
      t: targets([480]),
      xs: [480, 300, 660],
      ys: [135, 337.5],
    },
  ])('$name', ({ r, t, xs, ys }) => {
    expect(moveGuides(r, 16, 16, t)).toEqual({ xs, ys });
  });
});

describe('snapTargets', () => {
  const pose = (enabled: boolean, x: number, y: number, size: number): BoxPose => ({
    enabled,
    source: 1,
    x,
    y,
    size,
    crop: { top: 0, right: 0, bottom: 0, left: 0 },
  });
  // Box 1: the default box (288, 162, 384 by 216). Box 2: x 800, size 250: 240 by 135 centred on (720, 270).
  // Box 3 is disabled, box 4 has a left crop of a quarter: its visible left lies at 360 + 60.
  const poses = [
    pose(true, 0, 0, 400),
    pose(true, 800, 0, 250),
    pose(false, -800, 450, 250),
    { ...pose(true, 0, 0, 250), crop: { top: 0, right: 0, bottom: 0, left: 8000 } },
  ];
  const toggles = (boxes: boolean, centre: boolean, safe: boolean) => ({
    ...createEditorState(),
    snapToBoxes: boxes,
    snapToCentre: centre,
    snapToSafeAreas: safe,
  });

  it.each([
    { name: 'nothing while every toggle is off', on: toggles(false, false, false), xs: [], ys: [] },
    {
      name: 'the other enabled boxes, visible edges and centres',
      on: toggles(true, false, false),
      xs: [600, 840, 720, 420, 600, 510],
      ys: [202.5, 337.5, 270, 202.5, 337.5, 270],
    },
    { name: "the frame's centre lines", on: toggles(false, true, false), xs: [480], ys: [270] },
  ])('$name (moving box 1)', ({ on, xs, ys }) => {
    expect(snapTargets(poses, 0, on)).toEqual({ xs, ys });
  });

  it('the safe areas: action 93 %, title 90 % of the frame, centred', () => {
    const { xs, ys } = snapTargets(poses, 0, toggles(false, false, true));
    const expected = { xs: [33.6, 926.4, 48, 912], ys: [18.9, 521.1, 27, 513] };
    xs.forEach((x, i) => expect(x).toBeCloseTo(expected.xs[i]!, 9));
    ys.forEach((y, i) => expect(y).toBeCloseTo(expected.ys[i]!, 9));
    expect([xs.length, ys.length]).toEqual([4, 4]);
    expect(safeAreaRect(0.9, 960, 540)).toEqual({ left: 48, top: 27, width: 864, height: 486 });
  });
});

import { describe, expect, it } from 'vitest';
import type { Rect } from './mapping';
import { poseToVisibleRect, visibleRectToPose } from './mapping';
import { createEditorState } from './records';
import {
  HANDLE_EDGES,
  gridColumns,
  gridLines,
  gridRows,
  moveGuides,
  nearestSnapEdge,
  nudgeRect,
  resizeGuides,
  setGridCount,
  setSquareGrid,
  snapMove,
  snapPoint,
  snapResize,
  snapValue,
} from './snap';

const rect = (left: number, top: number, width: number, height: number): Rect => ({
  left,
  top,
  width,
  height,
});
const defaultBox = rect(288, 162, 384, 216);

describe('snapValue', () => {
  it.each([
    [100, 120],
    [90, 120], // 1.5 cells rounds up
    [-90, -60], // -1.5 cells rounds toward positive infinity
  ])('snaps %d to %d on 16 columns', (v, expected) => {
    expect(snapValue(v, 960, 16)).toBe(expected);
  });
});

describe('snapPoint', () => {
  it.each([
    { name: 'a target line nearer than the grid wins', v: 100, lines: [103, 500], expected: 103 },
    { name: 'the nearest of several target lines wins', v: 100, lines: [110, 98, 90], expected: 98 },
    { name: 'the grid wins over farther lines', v: 100, lines: [70, 500], expected: 120 },
    { name: 'a line as near as the grid loses to it', v: 110, lines: [100], expected: 120 },
  ])('$name', ({ v, lines, expected }) => {
    expect(snapPoint(v, 960, 16, lines)).toBe(expected);
  });
});

describe('snapMove', () => {
  it.each([
    { name: 'the nearer edge of each axis wins', rect: rect(100, 50, 210, 100), rows: 16, left: 90, top: 35 },
    { name: 'a tie goes to the left edge', rect: rect(90, 50, 240, 100), rows: 16, left: 120, top: 35 },
    { name: 'the default box on the 16:9 grid', rect: defaultBox, rows: 16, left: 300, top: 168.75 },
    { name: 'the default box on the square grid', rect: defaultBox, rows: 9, left: 300, top: 180 },
  ])('$name', ({ rect: r, rows, left, top }) => {
    expect(snapMove(r, 960, 540, 16, rows)).toEqual({ ...r, left, top });
  });
});

describe('snapResize', () => {
  it('from the bottom right corner snaps the nearer bottom edge and keeps the proportions', () => {
    const r = rect(288, 162, 400, 225);
    expect(nearestSnapEdge(r, 960, 540, 16, HANDLE_EDGES.br, 16)).toBe('bottom');
    const snapped = snapResize(r, 960, 540, 16, HANDLE_EDGES.br, 16);
    expect(snapped.left).toBe(288);
    expect(snapped.top).toBe(162);
    expect(snapped.width).toBeCloseTo(372, 9);
    expect(snapped.height).toBeCloseTo(209.25, 9);
  });

  it('from the top left corner keeps the bottom right corner in place', () => {
    const snapped = snapResize(rect(290, 160, 380, 213.75), 960, 540, 16, HANDLE_EDGES.tl, 16);
    expect(snapped.top).toBe(168.75);
    expect(snapped.height).toBeCloseTo(205, 9);
    expect(snapped.width).toBeCloseTo(364.44, 2);
    expect(snapped.left).toBeCloseTo(305.56, 2);
    expect(snapped.left + snapped.width).toBeCloseTo(670, 9);
  });

  it('from the top left corner snaps a nearer left edge and keeps the proportions', () => {
    // left 115 is 5 from 120 (cells of 60); top 160 is 8.75 from 168.75 (cells of 33.75)
    const r = rect(115, 160, 200, 112.5);
    expect(nearestSnapEdge(r, 960, 540, 16, HANDLE_EDGES.tl, 16)).toBe('left');
    const snapped = snapResize(r, 960, 540, 16, HANDLE_EDGES.tl, 16);
    expect(snapped.left).toBe(120);
    expect(snapped.width).toBe(195);
    expect(snapped.height).toBeCloseTo(109.6875, 9);
    expect(snapped.top + snapped.height).toBeCloseTo(272.5, 9);
  });

  it('from a single edge moves only that edge', () => {
    expect(snapResize(rect(100, 50, 210, 100), 960, 540, 16, HANDLE_EDGES.ml, 16)).toEqual(
      rect(120, 50, 190, 100),
    );
  });

  // A box a few units wide or high (a small, heavily cropped box) whose nearest edge snaps across the opposite
  // edge: it shrinks to 1 unit where the opposite edge was, never to a negative size that would move its centre.
  it.each([
    // Right edge 315 is 15 from 300, nearer than bottom 185 (16.25 from 168.75); the top left corner stays.
    { handle: 'br', edge: 'right', r: rect(305, 180, 10, 5), snapped: rect(305, 180, 1, 0.5) },
    // Bottom 185 is 16.25 from 168.75, nearer than right 325 (25 from 300); 4 by 1 keeps the 20 : 5 shape.
    { handle: 'br', edge: 'bottom', r: rect(305, 180, 20, 5), snapped: rect(305, 180, 4, 1) },
    { handle: 'mr', edge: 'right', r: rect(305, 180, 10, 5), snapped: rect(305, 180, 1, 5) },
    { handle: 'mb', edge: 'bottom', r: rect(305, 180, 10, 5), snapped: rect(305, 180, 10, 1) },
  ] as const)('from $handle, the $edge edge snapped across the opposite one leaves 1 unit', (c) => {
    expect(snapResize(c.r, 960, 540, 16, HANDLE_EDGES[c.handle], 16)).toEqual(c.snapped);
  });

  it('breaks a distance tie toward the earlier edge', () => {
    // left 70 is 10 from 60, top 77.5 is 10 from 67.5
    const r = rect(70, 77.5, 100, 100);
    expect(nearestSnapEdge(r, 960, 540, 16, HANDLE_EDGES.tl, 16)).toBe('left');
  });
});

describe('guides', () => {
  it('show the edges on the grid during a move', () => {
    expect(moveGuides(rect(300, 168.75, 384, 216), 16, 16)).toEqual({ xs: [300], ys: [168.75] });
    expect(moveGuides(rect(300, 135, 360, 202.5), 16, 16)).toEqual({ xs: [300, 660], ys: [135, 337.5] });
  });

  it('show the snap point of the nearest active edge and inactive edges on the grid during a resize', () => {
    // Bottom right corner: the bottom edge will snap to 371.25; the left edge at 300 is on the grid.
    expect(resizeGuides(rect(300, 162, 400, 225), HANDLE_EDGES.br, 16, 16)).toEqual({
      xs: [300],
      ys: [371.25],
    });
  });
});

describe('nudgeRect', () => {
  const pose = (r: Rect) => visibleRectToPose(r, 960, 540, { top: 0, right: 0, bottom: 0, left: 0 });
  it.each([
    {
      name: 'one cell right with snapping',
      dir: [1, 0] as const,
      grid: { columns: 16, rows: 16 },
      left: 360,
      x: 240,
      y: -22,
    },
    {
      name: 'one cell left with snapping',
      dir: [-1, 0] as const,
      grid: { columns: 16, rows: 16 },
      left: 240,
      x: -160,
      y: -22,
    },
    { name: 'one unit right without', dir: [1, 0] as const, grid: null, left: 289, x: 3, y: 0 },
  ])('$name', ({ dir, grid, left, x, y }) => {
    const moved = nudgeRect(defaultBox, dir, grid);
    expect(moved.left).toBe(left);
    expect(moved.width).toBe(384);
    expect(pose(moved)).toMatchObject({ x, y });
  });

  it('steps down one cell with snapping and up one unit without', () => {
    // left 288 snaps to 300; top 162 snaps to 168.75 (cells of 33.75) and goes one cell down to 202.5
    expect(nudgeRect(defaultBox, [0, 1], { columns: 16, rows: 16 })).toEqual({
      ...defaultBox,
      left: 300,
      top: 202.5,
    });
    expect(nudgeRect(defaultBox, [0, -1], null)).toEqual({ ...defaultBox, top: 161 });
  });

  it('a second unsnapped step goes from the drawn pose, 3 units further', () => {
    const once = poseToVisibleRect({ ...pose(nudgeRect(defaultBox, [1, 0], null)) }, 960, 540);
    expect(pose(nudgeRect(once, [1, 0], null)).x).toBe(6);
  });
});

describe('grid settings', () => {
  it('the square grid of 20 has 11.25 rows of 48 and ten horizontal lines', () => {
    const state = createEditorState();
    state.squareSubdivisions = 20;
    setSquareGrid(state, true);
    expect([gridColumns(state), gridRows(state)]).toEqual([20, 11.25]);
    const { xs, ys } = gridLines(gridColumns(state), gridRows(state));
    expect(xs).toHaveLength(19);
    expect(ys).toEqual([48, 96, 144, 192, 240, 288, 336, 384, 432, 480]);
    expect(snapValue(530, 540, 11.25)).toBe(528);
  });

  it('each grid remembers its own count', () => {
    const state = createEditorState();
    setGridCount(state, 24);
    expect(setSquareGrid(state, true)).toBe(true);
    expect([state.gridSubdivisionValue, gridRows(state)]).toEqual([16, 9]);
    setGridCount(state, 32);
    expect(setSquareGrid(state, true)).toBe(false);
    setSquareGrid(state, false);
    expect([state.gridSubdivisionValue, state.widescreenSubdivisions, state.squareSubdivisions]).toEqual([
      24, 24, 32,
    ]);
    expect(gridLines(16, 16).xs[0]).toBe(60);
  });
});

import { describe, expect, it } from 'vitest';
import {
  fromOutlineRect,
  poseToRect,
  poseToVisibleRect,
  rectToPose,
  thumbnailRect,
  toOutlineRect,
  visibleRectToPose,
  type Rect,
} from './mapping';
import type { BoxGeometry, Crop } from './records';
import { box } from '../testing/boxes';

const noCrop: Crop = { top: 0, right: 0, bottom: 0, left: 0 };
const pose = (x: number, y: number, size: number, crop: Partial<Crop> = {}): BoxGeometry => ({
  x,
  y,
  size,
  crop: { ...noCrop, ...crop },
});
const rect = (left: number, top: number, width: number, height: number): Rect => ({
  left,
  top,
  width,
  height,
});

function expectRect(actual: Rect, expected: Rect) {
  for (const key of ['left', 'top', 'width', 'height'] as const)
    expect(actual[key]).toBeCloseTo(expected[key], 9);
}

describe('pose to canvas', () => {
  it.each([
    {
      name: 'the default pose',
      pose: pose(0, 0, 400),
      outer: rect(288, 162, 384, 216),
      visible: rect(288, 162, 384, 216),
    },
    {
      name: 'size 1000 covers the canvas',
      pose: pose(0, 0, 1000),
      outer: rect(0, 0, 960, 540),
      visible: rect(0, 0, 960, 540),
    },
    {
      name: 'centre on the top right corner',
      pose: pose(1600, 900, 400),
      outer: rect(768, -108, 384, 216),
      visible: rect(768, -108, 384, 216),
    },
    {
      name: 'cropped left and bottom',
      pose: pose(800, -450, 500, { left: 8000, bottom: 4500 }),
      outer: rect(480, 270, 480, 270),
      visible: rect(600, 270, 360, 202.5),
    },
    {
      name: 'cropped top and right',
      pose: pose(-1200, 300, 250, { top: 1800, right: 4000 }),
      outer: rect(0, 112.5, 240, 135),
      visible: rect(0, 126, 210, 121.5),
    },
    {
      name: 'crops adding up to more than the box leave 1 unit',
      pose: pose(0, 0, 400, { left: 20000, right: 20000 }),
      outer: rect(288, 162, 384, 216),
      visible: rect(528, 162, 1, 216),
    },
    {
      name: 'top and bottom crops adding up to more than the box leave 1 unit',
      pose: pose(0, 0, 400, { top: 10000, bottom: 10000 }),
      outer: rect(288, 162, 384, 216),
      visible: rect(288, 282, 384, 1),
    },
    // Crops outside the switcher's range (a box read from elsewhere) count as the whole side or as none.
    {
      name: 'a left crop beyond the box and a negative top crop',
      pose: pose(0, 0, 400, { left: 40000, top: -1800 }),
      outer: rect(288, 162, 384, 216),
      visible: rect(672, 162, 1, 216),
    },
    {
      name: 'negative right and bottom crops',
      pose: pose(0, 0, 400, { right: -3200, bottom: -1800 }),
      outer: rect(288, 162, 384, 216),
      visible: rect(288, 162, 384, 216),
    },
  ])('$name', ({ pose: p, outer, visible }) => {
    expectRect(poseToRect(p, 960, 540), outer);
    expectRect(poseToVisibleRect(p, 960, 540), visible);
  });

  it('draws the outline inset by half the stroke, and reads it back', () => {
    expect(toOutlineRect(poseToVisibleRect(pose(0, 0, 400), 960, 540))).toEqual(rect(289.5, 163.5, 381, 213));
    expect(toOutlineRect(rect(10, 10, 2, 2))).toEqual(rect(11.5, 11.5, 1, 1));
    expect(fromOutlineRect(rect(11.5, 11.5, 1, 1))).toEqual(rect(10, 10, 4, 4)); // not reversible below 4
  });

  it.each([
    { pose: pose(0, 0, 400), thumb: rect(48, 27, 64, 36) },
    { pose: pose(-1200, 300, 250, { top: 1800, right: 4000 }), thumb: rect(0, 21, 35, 20.25) },
  ])('puts a summary box on its thumbnail', ({ pose: { x, y, size, crop }, thumb }) => {
    const { top: cropTop, right: cropRight, bottom: cropBottom, left: cropLeft } = crop;
    const summary = box(0, { source: 1, x, y, size, cropTop, cropRight, cropBottom, cropLeft });
    expectRect(thumbnailRect(summary), thumb);
  });
});

describe('canvas to pose', () => {
  it.each([
    { visible: rect(600, 270, 360, 202.5), pose: pose(800, -450, 500, { left: 8000, bottom: 4500 }) },
    { visible: rect(0, 126, 210, 121.5), pose: pose(-1200, 300, 250, { top: 1800, right: 4000 }) },
  ])('finds the cropped pose back from its visible rectangle', ({ visible, pose: p }) => {
    expect(visibleRectToPose(visible, 960, 540, p.crop)).toEqual(p);
  });

  it('gives a box cropped to nothing across a position, the centre of its 1-unit sliver, and keeps its size', () => {
    // Cropped away left to right: the 100 units of height shown uncropped make the size 100 / 540 of the frame.
    const acrossWidth = { ...noCrop, left: 16000, right: 16000 };
    expect(visibleRectToPose(rect(480, 200, 1, 100), 960, 540, acrossWidth)).toEqual({
      x: 0,
      y: 67,
      size: 185,
      crop: acrossWidth,
    });
    // Cropped away top to bottom: the width tells, 192 units shown of 256 with a quarter cropped off the left.
    const acrossHeight = { ...noCrop, top: 9000, bottom: 9000, left: 8000 };
    expect(visibleRectToPose(rect(480, 270, 192, 1), 960, 540, acrossHeight)).toEqual({
      x: 213,
      y: 0,
      size: 267,
      crop: acrossHeight,
    });
    // Cropped away both ways: nothing shown tells the size, which stays as given.
    const everything = { ...noCrop, top: 9000, bottom: 9000, left: 16000, right: 16000 };
    expect(visibleRectToPose(rect(480, 270, 1, 1), 960, 540, everything, 400).size).toBe(400);
  });

  it.each([
    { name: 'x exactly -2.5 rounds to -2', rect: rect(479.25 - 192, 162, 384, 216), x: -2, y: 0, size: 400 },
    { name: 'x exactly 2.5 rounds to 3', rect: rect(480.75 - 192, 162, 384, 216), x: 3, y: 0, size: 400 },
    {
      name: 'size exactly 70.5 rounds to 71',
      rect: rect(480 - 33.84, 270 - 19, 67.68, 38),
      x: 0,
      y: 0,
      size: 71,
    },
    { name: 'size below the limit becomes 70', rect: rect(465, 255, 30, 30), x: 0, y: 0, size: 70 },
    {
      name: 'far outside clamps to the limits',
      rect: rect(5000, -5000, 384, 216),
      x: 4800,
      y: 3400,
      size: 400,
    },
  ])('$name', ({ rect: r, x, y, size }) => {
    expect(rectToPose(r, 960, 540, noCrop)).toEqual({ x, y, size, crop: noCrop });
  });
});

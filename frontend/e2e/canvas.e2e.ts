import { describe, expect, test } from 'vitest';
import type { PresetRecord } from '../model';
import { canvasUnitsPerPixel, click, colorsAt, drag, type Point } from './canvas';
import { useOrbitcast } from './fixture';
import {
  button,
  heading,
  inspectorPose,
  markedUnsaved,
  newPreset,
  numberField,
  selectTab,
  settled,
  updatePreset,
} from './operator';

const app = useOrbitcast();

// Box 1 starts at x 0, y 0, size 400: on the canvas 288..672 by 162..378. The 16:9 grid of 16 has cells of 60 by
// 33.75 units, the square grid of 16 cells of 60 by 60.
const cases: {
  gesture: string;
  grid: 'off' | '16:9' | 'square';
  from: Point;
  to: Point;
  expected: { x: number; y: number; size: number; cropRight: number };
}[] = [
  // Dropped at left 388, top 212: the right edge snaps from 772 to 780 and the top from 212 to 202.5, so the
  // box's centre lands on 588, 310.5.
  {
    gesture: 'a drag',
    grid: '16:9',
    from: { x: 480, y: 270 },
    to: { x: 580, y: 320 },
    expected: { x: 360, y: -135, size: 400, cropRight: 0 },
  },
  // Without snapping the box lands where it was dropped: centre 580, 320 is x 333.3, y -166.7.
  {
    gesture: 'a drag without snapping',
    grid: 'off',
    from: { x: 480, y: 270 },
    to: { x: 580, y: 320 },
    expected: { x: 333, y: -167, size: 400, cropRight: 0 },
  },
  // The same drop on the square grid: the top edge snaps from 212 to 240 or the bottom from 428 to 420, and the
  // bottom is nearer, so the box's centre lands on 588, 312.
  {
    gesture: 'a drag on the square grid',
    grid: 'square',
    from: { x: 480, y: 270 },
    to: { x: 580, y: 320 },
    expected: { x: 360, y: -140, size: 400, cropRight: 0 },
  },
  // The bottom right corner pulled out by about an eighth: the bottom edge snaps to 405 and the box keeps 16:9 and
  // its top left corner, so it is 432 wide (size 450) with its centre on 504, 283.5.
  {
    gesture: 'a corner resize',
    grid: '16:9',
    from: { x: 672, y: 378 },
    to: { x: 722, y: 406 },
    expected: { x: 80, y: -45, size: 450, cropRight: 0 },
  },
  // The right edge's crop handle pulled in to 600: 72 of the box's 384 units, 6000 of 32000, box in place.
  {
    gesture: 'an edge crop',
    grid: '16:9',
    from: { x: 672, y: 270 },
    to: { x: 600, y: 270 },
    expected: { x: 0, y: 0, size: 400, cropRight: 6000 },
  },
];

describe('gestures on the canvas', () => {
  test.each(cases)('$gesture leaves box 1 where it belongs, and Update stores exactly that', async (c) => {
    const page = await app.open();
    await newPreset(page);
    if (c.grid === 'off') {
      await page.locator('label.grid-snapping').click();
      expect(await page.locator('label.grid-snapping input').isChecked()).toBe(false);
    }
    if (c.grid === 'square') {
      await button(page, 'Square grid').click();
      expect(await button(page, 'Square grid').getAttribute('aria-pressed')).toBe('true');
      expect(await button(page, '16:9 grid').getAttribute('aria-pressed')).toBe('false');
    }
    // Grid settings are no edit: nothing to undo, and the preset stays clean.
    expect(await heading(page, 'Presets').isVisible()).toBe(true);
    expect(await button(page, 'Undo').isDisabled()).toBe(true);

    await drag(page, c.from, c.to);

    await markedUnsaved(page);
    expect(await heading(page, 'Box 1').isVisible()).toBe(true);
    const shown = {
      ...(await inspectorPose(page)),
      cropRight: Number(await numberField(page, 'Right crop value').inputValue()),
    };
    // Snapped results are exact; a free drop lands within one screen pixel of the pointer.
    const slack = c.grid !== 'off' ? 0 : (await canvasUnitsPerPixel(page)) * (10 / 3) + 0.5;
    for (const key of ['x', 'y', 'size', 'cropRight'] as const) {
      expect(Math.abs(shown[key] - c.expected[key]), `${key} is ${shown[key]}`).toBeLessThanOrEqual(slack);
    }

    await updatePreset(page);
    const [stored] = (await app.daemon.storedPresets()) as PresetRecord[];
    expect(stored?.superSource.boxes[0]).toEqual({
      id: 0,
      enabled: true,
      source: 1,
      ...shown,
      cropTop: 0,
      cropBottom: 0,
      cropLeft: 0,
    });
    expect(stored?.squareGrid).toBe(c.grid === 'square');
    expect(await button(page, 'Update preset').isDisabled()).toBe(true);
  });

  test('a click on empty canvas clears the selection; a click near a handle keeps it; a click on a box selects it', async () => {
    const page = await app.open();
    await click(page, { x: 100, y: 480 });
    await heading(page, 'No selection').waitFor();
    expect(await page.getByRole('checkbox', { name: 'Enabled' }).count()).toBe(0);
    await click(page, { x: 400, y: 200 });
    await heading(page, 'Box 1').waitFor();
    // 10 units right of the right edge's middle handle (672, 270), outside the box.
    await click(page, { x: 682, y: 270 });
    await settled(page);
    expect(await heading(page, 'Box 1').isVisible()).toBe(true);
    expect(await heading(page, 'Presets').isVisible()).toBe(true);
  });

  test('a whole move and a whole corner resize are one undo step each', async () => {
    const page = await app.open();
    await drag(page, { x: 480, y: 270 }, { x: 580, y: 320 });
    // The moved box's bottom right corner is at 396 + 384, 202.5 + 216.
    await drag(page, { x: 780, y: 418.5 }, { x: 830, y: 446 });
    const resized = await inspectorPose(page);
    expect(resized.size).toBeGreaterThan(400);

    await button(page, 'Undo').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 360, y: -135, size: 400 });
    await button(page, 'Undo').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    expect(await button(page, 'Undo').isDisabled()).toBe(true);
    await button(page, 'Redo').click();
    await button(page, 'Redo').click();
    await expect.poll(() => inspectorPose(page)).toEqual(resized);
  });

  test('box 1 lies over box 4 as on air: drawn in front, taken first by a click, and last in the thumbnail', async () => {
    const page = await app.open();
    // Box 4 enabled 480 to the right of box 1: on the canvas box 1 covers 288..672, box 4 432..816, both 162..378.
    await selectTab(page, 4);
    await page.getByRole('checkbox', { name: 'Enabled' }).check();
    await numberField(page, 'X value').fill('480');
    await click(page, { x: 100, y: 480 }); // no selection border over the outlines
    await heading(page, 'No selection').waitFor();
    await settled(page);

    // Below the labels: box 1's right outline (672 - 1.5) inside box 4 shows pure, box 4's left outline
    // (432 + 1.5) inside box 1 shows through box 1's fill (18% of rgb(139, 94, 60) over rgb(215, 185, 75)).
    const [box1Outline, box4Outline] = await colorsAt(page, [
      { x: 670.5, y: 340 },
      { x: 433.5, y: 340 },
    ]);
    const near = (actual: number[] | undefined, expected: number[]) =>
      expected.every((v, i) => Math.abs((actual?.[i] ?? NaN) - v) <= 3);
    expect(near(box1Outline, [139, 94, 60]), `box 1's outline is ${box1Outline}`).toBe(true);
    expect(near(box4Outline, [201, 169, 72]), `box 4's outline is ${box4Outline}`).toBe(true);

    // Where they overlap a click takes box 1, the next click box 4, the next box 1 again.
    for (const shown of ['Box 1', 'Box 4', 'Box 1']) {
      await click(page, { x: 550, y: 340 });
      await heading(page, shown).waitFor();
    }

    await newPreset(page);
    const drawn = await page
      .locator('.preset-thumbnail rect')
      .evaluateAll((rects) => rects.map((rect) => rect.getAttribute('class')));
    expect(drawn).toEqual(['preset-thumbnail-box box-four', 'preset-thumbnail-box box-one']);
  });
});

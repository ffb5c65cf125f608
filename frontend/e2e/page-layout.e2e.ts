import { describe, expect, test } from 'vitest';
import { FRAME_MARGIN, type PresetRecord, type SuperSourceBox } from '../model';
import { freshBoxes, layoutOf } from '../testing/boxes';
import { drag } from './canvas';
import { daemonUrl } from './daemon-process';
import { useOrbitcast } from './fixture';
import { button, heading, markedUnsaved, numberField, updatePreset } from './operator';
import type { Locator, Page } from 'playwright-core';

const app = useOrbitcast();

async function storePreset(name: string, first: Partial<SuperSourceBox> = {}): Promise<PresetRecord> {
  const answer = await fetch(`${daemonUrl}/api/v1/presets`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ name, superSource: layoutOf(...freshBoxes(first)) }),
  });
  expect(answer.status).toBe(201);
  return (await answer.json()) as PresetRecord;
}

interface Area {
  x: number;
  y: number;
  width: number;
  height: number;
}

async function area(locator: Locator): Promise<Area> {
  const found = await locator.boundingBox();
  if (!found) throw new Error(`${locator.toString()} is not on screen`);
  return found;
}

const inside = (inner: Area, outer: Area) =>
  inner.x >= outer.x - 0.5 &&
  inner.y >= outer.y - 0.5 &&
  inner.x + inner.width <= outer.x + outer.width + 0.5 &&
  inner.y + inner.height <= outer.y + outer.height + 0.5;

/** The control is whole inside the preset panel and the window, and a click at its middle reaches it. */
async function expectInReach(page: Page, control: Locator, panel: Area): Promise<void> {
  const at = await area(control);
  const viewport = page.viewportSize()!;
  const name = (await control.getAttribute('aria-label')) ?? (await control.textContent());
  expect(inside(at, panel), `${name} lies inside the preset panel`).toBe(true);
  expect(inside(at, { x: 0, y: 0, ...viewport }), `${name} lies inside the window`).toBe(true);
  const hit = await control.evaluate(
    (element, { x, y }) => element.contains(document.elementFromPoint(x, y)),
    {
      x: at.x + at.width / 2,
      y: at.y + at.height / 2,
    },
  );
  expect(hit, `a click on the middle of ${name} reaches it`).toBe(true);
}

/** A text cut short with an ellipsis that shows the whole text on hover. */
async function expectShortened(text: Locator, whole: string): Promise<void> {
  expect(await text.getAttribute('title')).toBe(whole);
  const shown = await text.evaluate((element) => ({
    cut: element.scrollWidth > element.clientWidth,
    overflow: getComputedStyle(element).textOverflow,
  }));
  expect(shown).toEqual({ cut: true, overflow: 'ellipsis' });
}

describe('the page in the window', () => {
  // The rename field takes up to 80 characters.
  const longName = 'Studio wide two-shot with the guest on the left and the host on the right side';

  test.each([1280, 1600, 1920, 2560])(
    'at %i px a long preset name is shortened, shown whole on hover, and pushes no control out of reach',
    async (width) => {
      expect(longName.length).toBeLessThanOrEqual(80);
      await storePreset('Layout 10:20:30');
      await storePreset(longName);
      const page = await app.open({ width, height: 1000 });
      const row = page.locator('.preset-row', { hasText: longName });
      await row.locator('.preset-name').click();
      await page.locator('.current-preset-name').waitFor();

      const panel = await area(page.locator('.preset-panel'));
      for (const name of ['New', 'Capture', 'Import', 'Update preset', 'Export preset']) {
        await expectInReach(page, button(page, name), panel);
      }
      for (const name of [`Copy recall URL of ${longName}`, `Delete ${longName}`]) {
        await expectInReach(page, button(page, name), panel);
      }
      await expectShortened(page.locator('.current-preset-name'), longName);
      await expectShortened(row.locator('.preset-name-main > span'), longName);
    },
  );

  test('the canvas grows with the window at 16:9, and the canvas and the presets stay in view', async () => {
    // More presets than the panel has room for: its list scrolls, not the page.
    for (let i = 1; i <= 14; i += 1) await storePreset(`Layout ${i}`);
    const page = await app.open({ width: 1280, height: 720 });
    await page.locator('.preset-row').nth(13).waitFor();
    const frameWidths: number[] = [];
    for (const [width, height] of [
      [1280, 720],
      [1920, 1080],
      [2560, 1440],
    ] as const) {
      await page.setViewportSize({ width, height });
      const viewport = { x: 0, y: 0, width, height };
      // The drawing is the frame with the margin around it.
      const stage = await area(page.locator('.stage canvas').last());
      await expect
        .poll(async () => (await area(page.locator('.stage canvas').last())).width)
        .toBe(stage.width);
      const frame = {
        width: stage.width - (2 * FRAME_MARGIN * stage.width) / (960 + 2 * FRAME_MARGIN),
        height: stage.height - (2 * FRAME_MARGIN * stage.height) / (540 + 2 * FRAME_MARGIN),
      };
      expect(
        Math.abs(frame.width / frame.height - 16 / 9),
        `frame ${frame.width} by ${frame.height}`,
      ).toBeLessThan(0.01);
      frameWidths.push(frame.width);

      expect(inside(await area(page.locator('.canvas-panel')), viewport), `canvas panel at ${width}`).toBe(
        true,
      );
      expect(inside(await area(page.locator('.preset-panel')), viewport), `preset panel at ${width}`).toBe(
        true,
      );
      expect(await page.evaluate(() => [window.scrollX, window.scrollY])).toEqual([0, 0]);
      const list = await page
        .locator('.preset-list')
        .evaluate((element) => ({ scrolls: element.scrollHeight > element.clientHeight }));
      if (height === 720) expect(list.scrolls).toBe(true);
    }
    // At 1280 px the preset panel and the inspector take most of the width; wider windows give the canvas the rest.
    expect(frameWidths[0]).toBeGreaterThan(550);
    expect(frameWidths[1]).toBeGreaterThan(frameWidths[0]! * 1.5);
    expect(frameWidths[2]).toBeGreaterThan(frameWidths[1]! * 1.3);

    // The last preset is reached by scrolling the list; the page stays where it is.
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.locator('.preset-row').last().locator('.preset-name-main > span').click();
    // Presets are listed in the order they were stored, the last made last.
    await expect.poll(() => page.locator('.current-preset-name').textContent()).toBe('Layout 14');
    expect(await page.evaluate(() => window.scrollY)).toBe(0);
  });

  test('the handles of a box that sits partly off the frame are grabbed in the margin around it', async () => {
    // Box 1, 384 units wide, centred 308.1 units right of the frame's centre: its right edge lies at 980.1, in
    // the margin beyond the frame's right edge at 960.
    const stored = await storePreset('Off the edge', { x: 1027 });
    const page = await app.open({ width: 1280, height: 720 });
    await page.locator('.preset-name', { hasText: 'Off the edge' }).click();
    await heading(page, 'Box 1').waitFor();
    await expect.poll(() => numberField(page, 'X value').inputValue()).toBe('1027');

    // The right edge's crop handle, pulled in to the grid line at 900.
    await drag(page, { x: 980, y: 270 }, { x: 900, y: 270 });
    await markedUnsaved(page);
    const cropRight = Number(await numberField(page, 'Right crop value').inputValue());
    // The edge at 480 + 1027 * 0.3 + 192 = 980.1 comes in to 900: 80.1 of the box's 384 units, 6675 of 32000.
    expect(cropRight).toBe(6675);
    await updatePreset(page);
    const answer = await fetch(`${daemonUrl}/api/v1/presets/${stored.id}`);
    expect(((await answer.json()) as PresetRecord).superSource.boxes[0]).toMatchObject({
      x: 1027,
      cropRight,
    });
    expect(await button(page, 'Update preset').isDisabled()).toBe(true);
  });

  test('the corner handle of a box that sits partly off the frame resizes it from the margin', async () => {
    // Box 1 as above: its bottom right corner lies at 980.1, 378, beyond the frame's right edge.
    const stored = await storePreset('Off the edge', { x: 1027 });
    const page = await app.open({ width: 1280, height: 720 });
    await page.locator('.preset-name', { hasText: 'Off the edge' }).click();
    await heading(page, 'Box 1').waitFor();
    await expect.poll(() => numberField(page, 'X value').inputValue()).toBe('1027');

    // Pulled in towards the box's middle: the box shrinks about its top left corner at 596.1, 162.
    await drag(page, { x: 980, y: 378 }, { x: 900, y: 333 });
    await markedUnsaved(page);
    const size = Number(await numberField(page, 'Size value').inputValue());
    const x = Number(await numberField(page, 'X value').inputValue());
    const y = Number(await numberField(page, 'Y value').inputValue());
    expect(size).toBeGreaterThan(300);
    expect(size).toBeLessThan(340);
    const left = 480 + x * 0.3 - (size * 0.96) / 2;
    const top = 270 - y * 0.3 - (size * 0.54) / 2;
    expect(Math.abs(left - 596.1), `left edge at ${left}`).toBeLessThan(1);
    expect(Math.abs(top - 162), `top edge at ${top}`).toBeLessThan(1);
    await updatePreset(page);
    const answer = await fetch(`${daemonUrl}/api/v1/presets/${stored.id}`);
    expect(((await answer.json()) as PresetRecord).superSource.boxes[0]).toMatchObject({ x, y, size });
  });
});

// What the switcher shows now, on the canvas under the edited boxes, and Take from air.
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { canvasImage, colorsAt, differingShare, drag, keepPictures, type Point } from './canvas';
import { daemonApi, useOrbitcast } from './fixture';
import {
  button,
  inspectorPose,
  markedUnsaved,
  numberField,
  selectTab,
  settled,
  updatePreset,
} from './operator';
import { startSecondDaemon } from './second-daemon';
import { startSwitcherEmulator } from './switcher-emulator';
import { box } from '../testing/boxes';

const app = useOrbitcast();

// The outlines' cyan, also seen through a box's translucent fill.
const isAirColor = ([r, g, b]: [number, number, number]) => r < 120 && g > 150 && b > 180;

/**
 * How many points along the horizontal edge at y from x1 to x2 (a unit above and below included) show the cyan.
 */
async function airAlong(page: Page, y: number, x1: number, x2: number): Promise<number> {
  const points: Point[] = [];
  for (let k = 0; k <= 24; k++) {
    for (const dy of [-1, 0, 1]) points.push({ x: x1 + ((x2 - x1) * k) / 24, y: y + dy });
  }
  return (await colorsAt(page, points)).filter(isAirColor).length;
}

// The factory quad's box 4 (x 800, y -450, size 500) covers 480..960 by 270..540: its bottom edge lies on the
// frame's, where no other box of the quad reaches.
const quadBoxFourBottom = (page: Page) => airAlong(page, 540, 500, 940);
const airToggle = (page: Page) => page.locator('label.on-air-toggle');
const liveRow = (page: Page) => page.locator('.preset-row.live-preset');

describe('a switcher on the network', () => {
  test('another control program moves a box: the outline follows; Take from air loads it, the row matches the air again, and undo restores the edit before it', async () => {
    const emulator = await startSwitcherEmulator('studio');
    let other: Awaited<ReturnType<typeof startSecondDaemon>> | undefined;
    try {
      await app.daemon.stop();
      await app.daemon.start({ ORBITCAST_SWITCHER_PORT: String(emulator.port) });
      const page = await app.open();
      const host = page.getByRole('textbox', { name: 'Switcher address' });
      await host.fill('127.0.0.1');
      await host.press('Enter');
      await page.getByText(/^Connected: /).waitFor();
      // The switcher's state dump may still be coming in when the page says connected.
      await expect
        .poll(async () => (await daemonApi.state()).superSources[0]?.boxes[3], { timeout: 5000 })
        .toMatchObject({ x: 800, y: -450, size: 500 });
      await expect.poll(() => quadBoxFourBottom(page), { timeout: 5000 }).toBeGreaterThan(3);

      // A preset of what is on air is marked live, and stays so with the outline over it.
      await button(page, 'Capture').click();
      await expect.poll(() => liveRow(page).count(), { timeout: 5000 }).toBe(1);

      other = await startSecondDaemon(emulator.port);
      const moved = box(3, { x: 800, y: -450, size: 250 });
      await other.send('POST', '/recalls', {
        presetId: null,
        live: true,
        superSource: { id: 0, boxes: [moved] },
        motion: null,
      });
      // Size 250 centred at 720, 405: 600..840 by 337.5..472.5.
      await expect.poll(() => airAlong(page, 337.5, 610, 830), { timeout: 10_000 }).toBeGreaterThan(3);
      await expect.poll(() => quadBoxFourBottom(page), { timeout: 5000 }).toBe(0);
      await expect.poll(() => liveRow(page).count(), { timeout: 5000 }).toBe(0);

      await selectTab(page, 1);
      await numberField(page, 'X value').fill('-1000');
      await numberField(page, 'X value').press('Enter');
      // The picture once it stops changing: the edit drawn and the latest read of the switcher outlined.
      let beforeTake = '';
      await expect
        .poll(
          async () => {
            const last = beforeTake;
            await settled(page);
            beforeTake = await canvasImage(page);
            return beforeTake === last;
          },
          { timeout: 10_000 },
        )
        .toBe(true);
      const take = button(page, 'Take from air');
      expect(await take.getAttribute('title')).toBe(
        'Load the layout SuperSource 1 shows now into the editor',
      );
      await take.click();
      // The take reads the switcher first.
      await expect.poll(() => inspectorPose(page)).toEqual({ x: -800, y: 450, size: 500 });
      await selectTab(page, 4);
      expect(await inspectorPose(page)).toEqual({ x: 800, y: -450, size: 250 });
      // The measure below sees the take: two boxes moved.
      await settled(page);
      expect(await differingShare(page, beforeTake)).toBeGreaterThan(0.01);

      await updatePreset(page);
      await expect.poll(() => liveRow(page).count(), { timeout: 5000 }).toBe(1);

      await selectTab(page, 1);
      await button(page, 'Undo').click();
      await expect.poll(() => inspectorPose(page)).toEqual({ x: -1000, y: 450, size: 500 });
      await selectTab(page, 4);
      expect(await inspectorPose(page)).toEqual({ x: 800, y: -450, size: 500 });
      await selectTab(page, 1);
      await settled(page);
      // The picture before the take once the page has drawn the undone edit and its latest read of the switcher:
      // the air's box 4 outlined at size 250 and the edited box 1 back at x -1000. The take (two boxes moved)
      // changed a fifth of the pixels; on a loaded machine 0.4 % (about one outline's worth) was seen to differ
      // after a settled redraw.
      await expect.poll(() => airAlong(page, 337.5, 610, 830), { timeout: 5000 }).toBeGreaterThan(3);
      try {
        await expect.poll(() => differingShare(page, beforeTake), { timeout: 5000 }).toBeLessThan(0.02);
      } catch (error) {
        await keepPictures('on-air-undo', { before: beforeTake, after: await canvasImage(page) });
        throw error;
      }
      await markedUnsaved(page);

      // Off, the outline goes and stays gone while the switcher changes; on again, it shows what is on air now.
      await airToggle(page).click();
      await settled(page);
      expect(await airAlong(page, 337.5, 610, 830)).toBe(0);
      await other.send('POST', '/recalls', {
        presetId: null,
        live: true,
        superSource: { id: 0, boxes: [{ ...moved, size: 500 }] },
        motion: null,
      });
      await expect
        .poll(async () => (await daemonApi.state()).superSources[0]!.boxes[3]!.size, { timeout: 10_000 })
        .toBe(500);
      await new Promise((done) => setTimeout(done, 1000)); // two polls of the page
      expect(await quadBoxFourBottom(page)).toBe(0);
      await airToggle(page).click();
      await expect.poll(() => quadBoxFourBottom(page), { timeout: 5000 }).toBeGreaterThan(3);
    } finally {
      await other?.stop();
      await emulator.stop();
    }
  });
});

describe('the simulated switcher', () => {
  test('its layout is outlined when asked for, the outline never takes the pointer from the edited box, and without a switcher Take from air says why it is off', async () => {
    const page = await app.open();
    // Off by default with the simulated switcher; shown when asked for.
    expect(await airToggle(page).locator('input').isChecked()).toBe(false);
    await airToggle(page).click();
    await expect.poll(() => quadBoxFourBottom(page), { timeout: 5000 }).toBeGreaterThan(3);

    // The edited box 1 (288..672 by 162..378) lies over the quad's middle lines: a drag there moves it.
    await drag(page, { x: 400, y: 270 }, { x: 460, y: 330 });
    const moved = await inspectorPose(page);
    expect(moved.x).toBeGreaterThan(0);
    expect(moved.y).toBeLessThan(0);

    await app.daemon.stop();
    await page.getByText('Disconnected', { exact: true }).waitFor({ timeout: 5000 });
    const take = button(page, 'Take from air');
    expect(await take.isDisabled()).toBe(true);
    expect(await take.getAttribute('title')).toBe('No switcher state: no switcher is connected');
    await expect.poll(() => quadBoxFourBottom(page), { timeout: 5000 }).toBe(0);
  });
});

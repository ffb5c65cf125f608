import { describe, expect, test } from 'vitest';
import type { PresetRecord } from '../model';
import { drag, editorReady } from './canvas';
import { daemonApi, useOrbitcast } from './fixture';
import { box, layoutOf } from '../testing/boxes';
import {
  button,
  inspectorPose,
  loadPreset,
  markedUnsaved,
  numberField,
  selectTab,
  updatePreset,
} from './operator';
import type { Page } from 'playwright-core';

const app = useOrbitcast();

interface BoxAt {
  enabled: boolean;
  x: number;
  y: number;
  size: number;
}

/** Stores a preset of these four boxes through the daemon, before the page is opened. */
async function storePreset(name: string, boxes: BoxAt[]): Promise<PresetRecord> {
  const superSource = layoutOf(...boxes.map((at, id) => box(id, at)));
  return daemonApi.send<PresetRecord>('POST', '/presets', { name, superSource });
}

const stored = async (id: string) =>
  (await daemonApi.preset(id)).superSource.boxes.map((box) => [box.x, box.y]);

const tool = (page: Page, name: string) =>
  page.getByRole('toolbar', { name: 'Layout tools' }).getByRole('button', { name, exact: true });

describe('layout tools', () => {
  test('distribute and align the enabled boxes to exact numbers; undo takes back one tool', async () => {
    // Size 250 is 240 by 135 on the 960 by 540 canvas; box 4 is disabled and must stay where it is.
    const three = await storePreset('Three', [
      { enabled: true, x: -1200, y: 0, size: 250 },
      { enabled: true, x: -600, y: 300, size: 250 },
      { enabled: true, x: 1200, y: -300, size: 250 },
      { enabled: false, x: 1000, y: -500, size: 250 },
    ]);
    const page = await app.open();
    await loadPreset(page, 'Three');

    await tool(page, 'All enabled').click();
    // Lefts 0 and 720 stay; gaps of 120 put box 2 at 360 to 600, centred: x 0.
    await tool(page, 'Distribute across').click();
    // Every top edge to box 2's, the top-most (112.5): y 300 for all.
    await tool(page, 'Align top').click();
    await markedUnsaved(page);
    await updatePreset(page);
    expect(await stored(three.id)).toEqual([
      [-1200, 300],
      [0, 300],
      [1200, 300],
      [1000, -500],
    ]);

    await button(page, 'Undo').click();
    await updatePreset(page);
    expect(await stored(three.id)).toEqual([
      [-1200, 0],
      [0, 300],
      [1200, -300],
      [1000, -500],
    ]);

    // One box aligns to the frame: its right edge to 960 puts its centre at 840, x 1200.
    await selectTab(page, 2);
    await tool(page, 'Selected box').click();
    await tool(page, 'Align right').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 1200, y: 300, size: 250 });
  });

  test.each([
    // Box 1 dropped at left 165, right 549 (box 2's left edge is at 552), its middle on box 2's middle line.
    { toggle: true, expected: { x: -400, y: 0, size: 400 } }, // right edge onto 552, middle stays at 270
    { toggle: false, expected: { x: -440, y: -22, size: 400 } }, // the grid: right 549 to 540, top 162 to 168.75
  ])('a drag snaps to another box edge while Boxes is on ($toggle)', async ({ toggle, expected }) => {
    await storePreset('Pair', [
      { enabled: true, x: -960, y: 0, size: 400 }, // 0 to 384 by 162 to 378
      { enabled: true, x: 640, y: 0, size: 250 }, // 552 to 792 by 202.5 to 337.5
      { enabled: false, x: 0, y: 0, size: 400 },
      { enabled: false, x: 0, y: 0, size: 400 },
    ]);
    const page = await app.open();
    await loadPreset(page, 'Pair');
    const boxes = page.getByRole('group', { name: 'Snap also to' }).getByRole('checkbox', { name: 'Boxes' });
    if (toggle) await boxes.check({ force: true });
    expect(await boxes.isChecked()).toBe(toggle);
    await drag(page, { x: 192, y: 270 }, { x: 357, y: 270 });
    await expect.poll(() => inspectorPose(page)).toEqual(expected);
  });
});

describe('autosave', () => {
  test('edits left unsaved by a reload are offered back, and restore gives the exact numbers in one undo step', async () => {
    const page = await app.open();
    await numberField(page, 'X value').fill('123');
    await numberField(page, 'Size value').fill('357');
    await markedUnsaved(page);
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem('orbitcast.unsaved-layout')))
      .toContain('"size":357');

    page.on('dialog', (dialog) => void dialog.accept());
    await page.reload();
    await editorReady(page);
    expect(await inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });

    await button(page, 'Restore unsaved layout').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 123, y: 0, size: 357 });
    await markedUnsaved(page);
    await button(page, 'Undo').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    await button(page, 'Redo').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 123, y: 0, size: 357 });

    // Dismissed, the offer is gone after the next reload too, once the editor is clean.
    await page.reload();
    await button(page, 'Dismiss').click();
    await button(page, 'Restore unsaved layout').waitFor({ state: 'detached' });
    await page.reload();
    await editorReady(page);
    expect(await button(page, 'Restore unsaved layout').count()).toBe(0);
  });
});

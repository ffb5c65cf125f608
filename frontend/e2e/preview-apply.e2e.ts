import { describe, expect, test } from 'vitest';
import { canvasImage, colorsAt } from './canvas';
import { daemonApi, useOrbitcast } from './fixture';
import { button, heading, newPreset, numberField, settled, updatePreset } from './operator';
import { quadBoxes } from '../testing/boxes';

const app = useOrbitcast();

describe('the canvas actions', () => {
  test('Preview plays from the switcher layout on the canvas, then shows the editor layout again', async () => {
    const page = await app.open();
    await numberField(page, 'Preset transition duration').fill('2000');
    await settled(page);
    const before = await canvasImage(page);
    // Inside the switcher's box 4 (x 800, y -450, size 500: 480..960 by 270..540), outside the editor's box 1 and
    // off the grid lines.
    const probe = { x: 850, y: 490 };
    const [background] = await colorsAt(page, [probe]);

    await button(page, 'Preview').click();
    await expect.poll(() => button(page, 'Preview').isDisabled()).toBe(true);
    await expect
      .poll(async () => (await colorsAt(page, [probe]))[0], { timeout: 2000 })
      .not.toEqual(background);
    // The duration edit made the editor dirty; the preview itself records nothing.
    expect(await heading(page, 'Presets *').isVisible()).toBe(true);

    await expect.poll(() => button(page, 'Preview').isEnabled(), { timeout: 10_000 }).toBe(true);
    await settled(page);
    expect(await canvasImage(page)).toBe(before);
    await button(page, 'Undo').click();
    expect(await numberField(page, 'Preset transition duration').inputValue()).toBe('1000');
  });

  test('Apply recalls the editor layout, unsaved edits included, on the simulated switcher', async () => {
    const page = await app.open();
    await newPreset(page);
    await numberField(page, 'X value').fill('-400');
    await numberField(page, 'Size value').fill('300');
    const apply = button(page, 'Apply');
    const [created] = await daemonApi.presets();
    expect(await apply.getAttribute('title')).toBe(
      `Apply the editor's layout, with its unsaved changes to "${created!.name}", to the simulated switcher`,
    );

    await numberField(page, 'Preset transition duration').fill('2000');
    await apply.click();
    // Box 1 moves and the switcher's other three boxes leave; the line says so while the daemon plays it, and
    // says it completed only once the daemon does.
    const line = page.locator('.recall-summary');
    await line.getByText('Mock recall running: 4 boxes changing', { exact: true }).waitFor();
    expect((await daemonApi.status()).recall).toMatchObject({ presetId: created!.id, state: 'running' });
    await line
      .getByText('Mock recall completed: 4 boxes changed', { exact: true })
      .waitFor({ timeout: 10_000 });
    expect((await daemonApi.status()).recall).toMatchObject({ presetId: created!.id, state: 'completed' });
    await expect
      .poll(async () => (await daemonApi.state()).superSources.find((s) => s.id === 0)?.boxes, {
        timeout: 5000,
      })
      .toEqual([
        {
          id: 0,
          enabled: true,
          source: 1,
          x: -400,
          y: 0,
          size: 300,
          cropTop: 0,
          cropRight: 0,
          cropBottom: 0,
          cropLeft: 0,
        },
        expect.objectContaining({ id: 1, enabled: false }),
        expect.objectContaining({ id: 2, enabled: false }),
        expect.objectContaining({ id: 3, enabled: false }),
      ]);
    expect((await daemonApi.preset(created!.id)).superSource.boxes[0]).toMatchObject({ x: 0, size: 400 });
    expect(await heading(page, 'Presets *').isVisible()).toBe(true);

    // Once stored, the preset equals what the switcher shows, and its row is marked live.
    await updatePreset(page);
    await expect
      .poll(() => page.locator('.preset-row').first().getAttribute('class'), { timeout: 5000 })
      .toContain('live-preset');
  });
  test('A preset with box borders says before Apply that this switcher shows none, and the completed line says so too', async () => {
    const border = {
      enabled: true,
      outerVertical: 800,
      outerHorizontal: 800,
      innerLeft: 0,
      innerRight: 0,
      innerTop: 0,
      innerBottom: 0,
      hue: 1200,
      saturation: 1000,
      luma: 500,
    };
    const boxes = quadBoxes((id) => (id === 0 ? { size: 300, border } : {}));
    await daemonApi.send('POST', '/presets', { name: 'Framed', superSource: { id: 0, boxes } });
    await daemonApi.send('POST', '/presets', {
      name: 'Plain',
      superSource: { id: 0, boxes: boxes.map(({ border: _, ...box }) => box) },
    });
    const page = await app.open();
    // The simulated switcher has no border on each box: the row says so, and only that row.
    const note = page.locator('.preset-unshown');
    await expect.poll(() => note.count()).toBe(1);
    expect(await note.textContent()).toBe('Not shown on this switcher: box borders');
    expect(await note.getAttribute('title')).toBe(
      "This switcher has no border on each box: the boxes' borders are not shown",
    );
    await page.getByRole('button', { name: 'Load Framed' }).first().click();
    await button(page, 'Apply').click();
    await page
      .locator('.recall-summary')
      .getByText(/^Mock recall completed: /)
      .waitFor({ timeout: 10_000 });
    const warnings = page.getByRole('list', { name: 'Recall warnings' }).getByRole('listitem');
    expect(await warnings.allTextContents()).toEqual([
      "This switcher has no border on each box: the boxes' borders are not shown",
    ]);
    expect((await daemonApi.status()).recall?.warnings).toEqual(await warnings.allTextContents());

    await page.getByRole('button', { name: 'Load Plain' }).first().click();
    await button(page, 'Apply').click();
    await page
      .locator('.recall-summary')
      .getByText(/^Mock recall completed: /)
      .waitFor({ timeout: 10_000 });
    expect(await warnings.count()).toBe(0);
  });
});

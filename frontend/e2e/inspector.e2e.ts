import { describe, expect, test } from 'vitest';
import { click } from './canvas';
import { daemonApi, useOrbitcast } from './fixture';
import {
  button,
  focusNothing,
  heading,
  inspectorPose,
  newPreset,
  numberField,
  selectTab,
  updatePreset,
} from './operator';

const app = useOrbitcast();

describe('the inspector', () => {
  test('every control of a box reaches the stored preset', async () => {
    const page = await app.open();
    await newPreset(page);

    // Box 2 starts disabled: enabling it brings Source, Enter from and Scale & Crop.
    await selectTab(page, 2);
    await page.getByRole('checkbox', { name: 'Enabled' }).check();
    const sourceSelect = page
      .locator('.field-group', { has: page.getByText('Source', { exact: true }) })
      .locator('select');
    await sourceSelect.selectOption('5');
    await numberField(page, 'X value').fill('1200');
    await numberField(page, 'Y value').fill('-300');
    await numberField(page, 'Size value').fill('300');
    await numberField(page, 'Box transition start').fill('0.25');
    await numberField(page, 'Box transition end').fill('0.75');
    await page.getByRole('combobox', { name: 'Box transition easing' }).selectOption('linear');
    await page.getByRole('combobox', { name: 'Enter from' }).selectOption('top-left');
    await button(page, 'Scale up from zero').click();
    await button(page, 'Scale to zero during cut').click();
    expect(await page.locator('.duration-value').textContent()).toBe('50%');

    // The crop editor's left handle pulled to a quarter of the frame crops a quarter of the width.
    const frame = await page.getByLabel('Crop editor').boundingBox();
    const handle = await button(page, 'Adjust left crop').boundingBox();
    if (!frame || !handle) throw new Error('the crop editor is not on screen');
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(frame.x + frame.width / 4, handle.y + handle.height / 2, { steps: 5 });
    await page.mouse.up();
    const dragged = Number(await numberField(page, 'Left crop value').inputValue());
    expect(Math.abs(dragged - 8000)).toBeLessThanOrEqual(32000 / frame.width); // one screen pixel
    await numberField(page, 'Left crop value').fill('8000');
    expect(await page.getByText('HD: 1440 x 1080', { exact: true }).isVisible()).toBe(true);

    // 4:3 of the full height (162 of 288 by 162 units) needs 216 units of width: 8000 cropped, split evenly.
    await button(page, '4:3').click();
    expect(await button(page, 'Unlock crop aspect ratio').isVisible()).toBe(true);
    expect(await numberField(page, 'Right crop value').inputValue()).toBe('4000');

    // Box 3 stays disabled: it is asked how it leaves.
    await selectTab(page, 3);
    await page.getByRole('combobox', { name: 'Exit to' }).selectOption('bottom');
    await button(page, 'Scale down to zero').click();

    await updatePreset(page);
    const id = (await daemonApi.presets())[0]!.id;
    const stored = await daemonApi.preset(id);
    expect(stored.superSource.boxes[1]).toEqual({
      id: 1,
      enabled: true,
      source: 5,
      x: 1200,
      y: -300,
      size: 300,
      cropTop: 0,
      cropRight: 4000,
      cropBottom: 0,
      cropLeft: 4000,
    });
    expect(stored.motion?.boxes[1]).toMatchObject({
      delayMs: 250,
      durationMs: 500,
      easing: 'linear',
      sourceTransition: 'zero-scale-swap',
      entryBehavior: 'top-left',
      entryScaleFromZero: true,
      cropAspect: { width: 4, height: 3, linked: true },
    });
    expect(stored.motion?.boxes[2]).toMatchObject({ exitBehavior: 'bottom', exitScaleToZero: true });
    expect(stored.superSource.boxes[2]?.enabled).toBe(false);
  });

  test('undo and redo by the buttons and by Ctrl+Z and Ctrl+Shift+Z', async () => {
    const page = await app.open();
    expect(await button(page, 'Undo').isDisabled()).toBe(true);
    await numberField(page, 'Size value').fill('300');
    expect(await button(page, 'Redo').isDisabled()).toBe(true);

    await button(page, 'Undo').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    // Back where it started, the editor is unchanged again.
    expect(await heading(page, 'Presets').isVisible()).toBe(true);
    await button(page, 'Redo').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 300 });
    expect(await heading(page, 'Presets *').isVisible()).toBe(true);

    // One arrow key with snapping on: the box (336, 189, 288 by 162) snaps to 360, 202.5, then moves one column
    // of 60: its centre lands on 564, 283.5.
    await focusNothing(page);
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 280, y: -45, size: 300 });
    await page.keyboard.press('Control+z');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 300 });
    await page.keyboard.press('Control+z');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    await page.keyboard.press('Control+Shift+Z');
    await page.keyboard.press('Control+Shift+Z');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 280, y: -45, size: 300 });
    expect(await button(page, 'Redo').isDisabled()).toBe(true);

    // A number field has no undo of its own: Ctrl+Z there steps the editor back, here over the nudge.
    await numberField(page, 'X value').focus();
    await page.keyboard.press('Control+z');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 300 });
  });

  test('the lit tab is always the box the heading names: after a preset load and a click on no box', async () => {
    const page = await app.open();
    const litTabs = () =>
      page
        .locator('.box-tabs button.active-preset')
        .evaluateAll((tabs) => tabs.map((tab) => tab.textContent?.trim()));
    await newPreset(page);
    await selectTab(page, 4);
    expect(await litTabs()).toEqual(['4']);

    // Loading a preset selects its box 1.
    await page.locator('.preset-row .preset-name').first().click();
    await heading(page, 'Box 1').waitFor();
    await expect.poll(litTabs).toEqual(['1']);

    await click(page, { x: 100, y: 480 });
    await heading(page, 'No selection').waitFor();
    await expect.poll(litTabs).toEqual([]);
  });

  test('values beyond a field are clamped, and text that is no number is marked and stores nothing', async () => {
    const page = await app.open();
    await newPreset(page);
    const field = (name: string) => numberField(page, name);

    await field('X value').fill('-99999999');
    await field('Y value').fill('99999');
    await field('Box transition end').fill('0.6');
    await field('Box transition start').fill('0.8'); // later than the end
    await field('Preset transition duration').fill('99999999');
    for (const text of ['12abc', '1,5e3']) {
      await field('Size value').fill(text);
      expect(await field('Size value').getAttribute('aria-invalid')).toBe('true');
    }
    await focusNothing(page);
    expect(await field('Size value').getAttribute('aria-invalid')).toBeNull();
    expect({
      ...(await inspectorPose(page)),
      start: await field('Box transition start').inputValue(),
      duration: await field('Preset transition duration').inputValue(),
    }).toEqual({ x: -4800, y: 3400, size: 400, start: '0.6', duration: '60000' });

    await updatePreset(page);
    const id = (await daemonApi.presets())[0]!.id;
    const stored = await daemonApi.preset(id);
    expect(stored.superSource.boxes[0]).toMatchObject({ x: -4800, y: 3400, size: 400 });
    expect(stored.motion?.masterDurationMs).toBe(60000);
    expect(stored.motion?.boxes[0]).toMatchObject({ delayMs: 36000, durationMs: 0 }); // 0.6 of 60 s, no length
  });

  test('one undo step per completed edit: typing up to Enter or a pause, one slide, one field drag', async () => {
    const page = await app.open();
    await newPreset(page);
    const x = numberField(page, 'X value');
    const size = numberField(page, 'Size value');
    const undo = () => button(page, 'Undo').click();
    const shows = (pose: { x: number; size: number }) =>
      expect
        .poll(async () => ({ x: (await inspectorPose(page)).x, size: (await inspectorPose(page)).size }))
        .toEqual(pose);

    // Ctrl+Z in the field undoes the editor's step, not the field's last keystroke.
    await x.press('Control+a');
    await x.pressSequentially('1234');
    await shows({ x: 1234, size: 400 });
    await x.press('Control+z');
    await shows({ x: 0, size: 400 });
    expect(await x.inputValue()).toBe('0');
    expect(await button(page, 'Undo').isDisabled()).toBe(true);
    await x.press('Control+Shift+z');
    await shows({ x: 1234, size: 400 });
    expect(await x.inputValue()).toBe('1234');

    // A pause while typing ends a step, and so does Enter; the pause is what is tested, so it is waited out.
    await x.press('Control+a');
    await x.pressSequentially('12');
    await page.waitForTimeout(1500);
    await x.pressSequentially('3');
    await x.press('Enter');
    await x.press('Control+a');
    await x.pressSequentially('56');
    await shows({ x: 56, size: 400 });
    await undo();
    await shows({ x: 123, size: 400 });
    await undo();
    await shows({ x: 12, size: 400 });
    await undo();
    await shows({ x: 1234, size: 400 });

    // One slide of the Size slider, through many values.
    const slider = page.locator('.range-control input[type="range"]');
    const track = await slider.boundingBox();
    if (!track) throw new Error('the size slider is not on screen');
    await page.mouse.move(track.x + track.width * 0.6, track.y + track.height / 2);
    await page.mouse.down();
    await page.mouse.move(track.x + track.width * 0.9, track.y + track.height / 2, { steps: 6 });
    await page.mouse.up();
    expect((await inspectorPose(page)).size).toBeGreaterThan(700);
    await page.keyboard.press('Control+z'); // the slider keeps the focus
    await shows({ x: 1234, size: 400 });

    // One drag of the Size field, 30 pixels up: six steps of 1.
    const field = await size.boundingBox();
    if (!field) throw new Error('the size field is not on screen');
    await page.mouse.move(field.x + field.width / 2, field.y + field.height / 2);
    await page.mouse.down();
    await page.mouse.move(field.x + field.width / 2, field.y + field.height / 2 - 30, { steps: 6 });
    await page.mouse.up();
    await shows({ x: 1234, size: 406 });
    await undo();
    await shows({ x: 1234, size: 400 });

    // Only the typed 1234 is left to undo.
    await undo();
    await shows({ x: 0, size: 400 });
    expect(await button(page, 'Undo').isDisabled()).toBe(true);
    await button(page, 'Redo').click();
    await updatePreset(page);
    const stored = await daemonApi.preset((await daemonApi.presets())[0]!.id);
    expect(stored.superSource.boxes[0]).toMatchObject({ x: 1234, size: 400 });
  });

  test('a drag in the crop editor and a drag of the transition window are one undo step each', async () => {
    const page = await app.open();
    const value = async (name: string) => Number(await numberField(page, name).inputValue());
    const dragBy = async (
      name: string,
      to: (box: { x: number; y: number; width: number; height: number }) => number[],
    ) => {
      const handle = await button(page, name).boundingBox();
      if (!handle) throw new Error(`${name} is not on screen`);
      const [x, y] = to(handle);
      await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
      await page.mouse.down();
      await page.mouse.move(x!, y!, { steps: 8 });
      await page.mouse.up();
    };

    const frame = await page.getByLabel('Crop editor').boundingBox();
    if (!frame) throw new Error('the crop editor is not on screen');
    await dragBy('Adjust left crop', (h) => [frame.x + frame.width / 4, h.y + h.height / 2]);
    expect(await value('Left crop value')).toBeGreaterThan(7000);
    await button(page, 'Undo').click();
    await expect.poll(() => value('Left crop value')).toBe(0);
    expect(await button(page, 'Undo').isDisabled()).toBe(true);

    await numberField(page, 'Box transition end').fill('0.6');
    await numberField(page, 'Box transition start').fill('0.2');
    await dragBy('Move transition range', (h) => [h.x + h.width / 2 + h.width / 2, h.y + h.height / 2]);
    expect(await value('Box transition start')).toBeGreaterThan(0.3);
    await button(page, 'Undo').click();
    await expect
      .poll(async () => [await value('Box transition start'), await value('Box transition end')])
      .toEqual([0.2, 0.6]);
  });
});

// The whole SuperSource on the page: the picker, art and borders, with the simulated switcher of one SuperSource.
import { readFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { defaultArt, defaultBorder, type PresetRecord } from '../model';
import { colorsAt, visibleRect } from './canvas';
import { daemonApi, useOrbitcast } from './fixture';
import { button, heading, markedUnsaved, newPreset, numberField, settled, updatePreset } from './operator';
import { startSwitcherEmulator } from './switcher-emulator';
import { freshBoxes } from '../testing/boxes';

const app = useOrbitcast();

async function exported(page: Page): Promise<PresetRecord> {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    button(page, 'Export preset').click(),
  ]);
  return JSON.parse(await readFile(await download.path(), 'utf8')) as PresetRecord;
}

// Adding rereads the switcher first, so the member is in the layout only once its "Leave out" shows.
async function addToLayout(page: Page, member: 'art' | 'border'): Promise<void> {
  const group = page.locator(`.art-and-border .${member}-group`);
  await group.getByRole('button', { name: 'Add' }).click();
  await group.getByRole('button', { name: 'Leave out' }).waitFor();
}

describe('the simulated switcher: one SuperSource with art and a border', () => {
  test('shows no picker; art and border are added from the switcher, edited, stored and applied as the editor shows them', async () => {
    const page = await app.open();
    expect(await page.getByRole('combobox', { name: 'SuperSource' }).count()).toBe(0);
    await heading(page, 'Art and border').waitFor();

    // New leaves them out when asked to: that preset keeps the old shape, and its row says that its recall leaves
    // the switcher's art and border as they are.
    await button(page, 'New').click();
    const form = page.locator('.new-preset');
    for (const part of ['Art', 'Border'])
      await form.getByRole('checkbox', { name: part, exact: true }).uncheck();
    await form.getByRole('textbox', { name: 'Name of the new preset' }).press('Enter');
    await page.locator('.preset-actions').waitFor();
    await numberField(page, 'Size value').fill('300');
    await updatePreset(page);
    const [plain] = await daemonApi.presets();
    expect(Object.keys((await daemonApi.preset(plain!.id)).superSource)).toEqual(['id', 'boxes']);
    expect(await page.locator('.preset-super-source').count()).toBe(0);
    const kept = page.locator('.preset-kept');
    expect(await kept.textContent()).toBe("Leaves the switcher's art and border as they are");

    const section = page.locator('.art-and-border');
    const adds = section.getByRole('button', { name: 'Add' });
    expect(await adds.count()).toBe(2);
    for (const add of await adds.all()) expect(await add.isDisabled()).toBe(false);
    await addToLayout(page, 'art');
    await addToLayout(page, 'border');
    await numberField(page, 'Border outer width').fill('3.5');
    await numberField(page, 'Border outer width').press('Enter');
    await page.getByRole('combobox', { name: 'Art placement' }).selectOption('foreground');
    await updatePreset(page);
    const framed = plain!;
    expect(await kept.count()).toBe(0);
    const stored = await daemonApi.preset(framed.id);
    const before = (await daemonApi.state()).superSources[0]!;
    expect(stored.superSource.art).toEqual({ ...before.art, placement: 'foreground' });
    expect(stored.superSource.border).toEqual({ ...before.border, outerWidth: 350 });

    await button(page, 'Apply').click();
    await page
      .locator('.recall-summary')
      .getByText(/Mock recall completed/)
      .waitFor({ timeout: 10_000 });
    const shown = (await daemonApi.state()).superSources[0]!;
    expect(shown.art).toEqual(stored.superSource.art);
    expect(shown.border).toEqual(stored.superSource.border);

    // Capture takes the art and the border the switcher shows now.
    await button(page, 'Capture').click();
    await expect.poll(async () => (await daemonApi.presets()).length).toBe(2);
    const captured = (await daemonApi.presets()).find((p) => p.id !== framed.id)!;
    expect((await daemonApi.preset(captured.id)).superSource).toMatchObject({
      art: shown.art,
      border: shown.border,
    });
  });
});

test('New stores the art and the border the switcher shows with the layout, and the editor stays unchanged', async () => {
  const page = await app.open();
  await heading(page, 'Art and border').waitFor();
  const shown = (await daemonApi.state()).superSources[0]!;
  await newPreset(page);
  const [made] = await daemonApi.presets();
  expect((await daemonApi.preset(made!.id)).superSource).toMatchObject({
    art: shown.art,
    border: shown.border,
  });
  expect(await page.locator('.preset-kept').count()).toBe(0);
  expect(await heading(page, 'Presets').isVisible()).toBe(true);
});

describe('art and border of a preset, edited without the daemon', () => {
  test('an imported file shows them, the inspector edits them in shown units, undo takes an edit back, and the canvas draws the border', async () => {
    const page = await app.open();
    await app.daemon.stop();
    await page.getByText('Disconnected', { exact: true }).waitFor({ timeout: 5000 });

    const boxes = freshBoxes();
    const red = { ...defaultBorder(), enabled: true, outerWidth: 200, saturation: 1000, luma: 500 };
    const file = {
      name: 'Bordered',
      superSource: { id: 0, boxes, art: defaultArt(2), border: red },
    };
    await page.locator('input.import-preset').setInputFiles({
      name: 'bordered.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(file)),
    });
    await page.locator('.current-preset-name', { hasText: 'Bordered' }).waitFor();
    expect(await numberField(page, 'Art clip').inputValue()).toBe('50');
    expect(await numberField(page, 'Border outer width').inputValue()).toBe('2');

    // 2.00 units out from the box's left edge is 60 canvas units: red 30 units out, the frame's dark 70 out.
    await settled(page);
    const visible = visibleRect(boxes[0]!);
    const middle = (visible.top + visible.bottom) / 2;
    const [inBorder, outside] = await colorsAt(page, [
      { x: visible.left - 30, y: middle },
      { x: visible.left - 70, y: middle },
    ]);
    expect(inBorder).toEqual([255, 0, 0]);
    expect(outside).not.toEqual([255, 0, 0]);

    const clip = numberField(page, 'Art clip');
    await clip.fill('12.5');
    await clip.press('Enter');
    await numberField(page, 'Border hue').fill('400');
    await numberField(page, 'Border hue').press('Enter');
    expect(await numberField(page, 'Border hue').inputValue()).toBe('359.9');
    await page.getByRole('combobox', { name: 'Art placement' }).selectOption('foreground');
    await markedUnsaved(page);
    await button(page, 'Undo').click();
    await updatePreset(page);

    const saved = await exported(page);
    expect(saved.superSource.art).toEqual({ ...defaultArt(2), clip: 125 });
    expect(saved.superSource.border).toEqual({ ...red, hue: 3599 });
  });
});

describe('a switcher on the network with two SuperSources', () => {
  test('SuperSource 2 picked, its border and art edited, stored by New and applied: the switcher shows what the editor has', async () => {
    const emulator = await startSwitcherEmulator('duo');
    try {
      await app.daemon.stop();
      await app.daemon.start({ ORBITCAST_SWITCHER_PORT: String(emulator.port) });
      const page = await app.open();
      const host = page.getByRole('textbox', { name: 'Switcher address' });
      await host.fill('127.0.0.1');
      await host.press('Enter');
      await page.getByText(/^Connected: /).waitFor();

      const picker = page.getByRole('combobox', { name: 'SuperSource' });
      await picker.selectOption({ label: 'SuperSource 2' });
      await addToLayout(page, 'art');
      await addToLayout(page, 'border');
      await numberField(page, 'Border outer width').fill('4.25');
      await numberField(page, 'Border outer width').press('Enter');
      await page.getByRole('combobox', { name: 'Art placement' }).selectOption('foreground');
      await numberField(page, 'X value').fill('-1200');
      await numberField(page, 'X value').press('Enter');
      await newPreset(page);

      const [created] = await daemonApi.presets();
      const stored = await daemonApi.preset(created!.id);
      expect(stored.superSource).toMatchObject({
        id: 1,
        art: { placement: 'foreground' },
        border: { outerWidth: 425 },
      });
      expect(await page.locator('.preset-super-source').first().textContent()).toContain('SuperSource 2');
      const firstBefore = (await daemonApi.state()).superSources.find((s) => s.id === 0);

      await button(page, 'Apply').click();
      await page.getByText(/^Live recall completed: /).waitFor({ timeout: 10_000 });
      const state = await daemonApi.state();
      const second = state.superSources.find((s) => s.id === 1)!;
      expect(second.art).toEqual(stored.superSource.art);
      expect(second.border).toEqual(stored.superSource.border);
      expect(second.boxes[0]).toMatchObject({ x: -1200 });
      expect(state.superSources.find((s) => s.id === 0)).toEqual(firstBefore);
    } finally {
      await emulator.stop();
    }
  });
});

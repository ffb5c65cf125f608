import { readFile } from 'node:fs/promises';
import { describe, expect, test } from 'vitest';
import { daemonApi, useOrbitcast } from './fixture';
import {
  answerUnsaved,
  button,
  heading,
  inspectorPose,
  markedUnsaved,
  newPreset,
  numberField,
  selectTab,
  updatePreset,
  pressNew,
} from './operator';
import type { Page } from 'playwright-core';
import type { PresetRecord } from '../model';
import { box } from '../testing/boxes';

const app = useOrbitcast();

async function rename(page: Page, from: string, to: string): Promise<void> {
  // The pencil takes the pointer only while the pointer is over the preset's name.
  await page.locator('.preset-name', { hasText: from }).hover();
  await button(page, `Rename ${from}`).click();
  const field = page.getByRole('textbox', { name: 'Rename preset' });
  expect(await field.inputValue()).toBe(from);
  await field.fill(to);
  await field.press('Enter');
  await page.locator('.current-preset-name', { hasText: to }).waitFor();
}

describe('the preset panel', () => {
  test('New asks for the name in place, a double click renames, and Delete says what its second click does', async () => {
    const page = await app.open();
    const name = page.getByRole('textbox', { name: 'Name of the new preset', exact: true });
    await button(page, 'New').click();
    // The offered name is selected: typing replaces it, Enter keeps it.
    expect(await name.evaluate((field: HTMLInputElement) => field === document.activeElement)).toBe(true);
    const offered = await name.inputValue();
    expect(offered).toMatch(/^Layout \d/);
    expect(
      await name.evaluate((field: HTMLInputElement) => [field.selectionStart, field.selectionEnd]),
    ).toEqual([0, offered.length]);
    await name.press('Escape');
    expect(await name.count()).toBe(0);
    expect(await daemonApi.presets()).toEqual([]);

    await button(page, 'New').click();
    await name.pressSequentially('Interview');
    await name.press('Enter');
    await page.locator('.current-preset-name', { hasText: 'Interview' }).waitFor();
    await pressNew(page);
    await expect.poll(async () => (await daemonApi.presets()).map((p) => p.name)).toHaveLength(2);
    expect((await daemonApi.presets())[1]!.name).toMatch(/^Layout \d/);

    await page.locator('.preset-row', { hasText: 'Interview' }).locator('.preset-name-main span').dblclick();
    const field = page.getByRole('textbox', { name: 'Rename preset' });
    expect(await field.inputValue()).toBe('Interview');
    await field.fill('Close-up');
    await field.press('Enter');
    await expect.poll(async () => (await daemonApi.presets()).map((p) => p.name)[0]).toBe('Close-up');

    await button(page, 'Delete Close-up').click();
    const armed = button(page, 'Click again to delete Close-up');
    expect(await armed.textContent()).toBe('Click again to delete Close-up');
    await armed.click();
    await expect.poll(async () => (await daemonApi.presets()).length).toBe(1);
  });

  test("Apply sends the editor's layout, saved or not, and its tooltip says what it will do", async () => {
    const page = await app.open();
    const apply = button(page, 'Apply');
    expect(await apply.isDisabled()).toBe(false);
    expect(await apply.getAttribute('title')).toBe(
      "Apply the editor's layout, which is not saved in a preset, to the simulated switcher",
    );
    await numberField(page, 'X value').fill('-400');
    await markedUnsaved(page);
    await apply.click();
    await page.getByText(/^Mock recall completed: \d box(es)? changed$/).waitFor();
    await expect
      .poll(async () => (await daemonApi.state()).superSources[0]!.boxes[0])
      .toMatchObject({ enabled: true, x: -400 });
    expect((await daemonApi.status()).recall?.presetId).toBeNull();

    await newPreset(page);
    const [stored] = await daemonApi.presets();
    expect(await apply.getAttribute('title')).toBe(`Apply "${stored!.name}" to the simulated switcher`);
    await numberField(page, 'X value').fill('400');
    await markedUnsaved(page);
    expect(await apply.getAttribute('title')).toBe(
      `Apply the editor's layout, with its unsaved changes to "${stored!.name}", to the simulated switcher`,
    );
  });

  test('New, Update, rename and the two-step delete', async () => {
    const page = await app.open();
    await newPreset(page);
    const [created] = await daemonApi.presets();
    expect(created?.name).toMatch(/^Layout \d/);
    expect(await button(page, 'Update preset').isDisabled()).toBe(true);

    await numberField(page, 'Size value').fill('300');
    await markedUnsaved(page);
    await updatePreset(page);
    expect((await daemonApi.preset(created!.id)).superSource.boxes[0]?.size).toBe(300);
    expect(await button(page, 'Update preset').isDisabled()).toBe(true);

    // A blank name cannot be saved; Escape leaves the name as it was.
    await page.locator('.preset-name', { hasText: created!.name }).hover();
    await button(page, `Rename ${created!.name}`).click();
    await page.getByRole('textbox', { name: 'Rename preset' }).fill('   ');
    expect(await button(page, `Save ${created!.name} name`).isDisabled()).toBe(true);
    await page.getByRole('textbox', { name: 'Rename preset' }).press('Escape');
    expect(await page.getByRole('textbox', { name: 'Rename preset' }).count()).toBe(0);

    await rename(page, created!.name, 'Studio wide');
    const renamed = await daemonApi.preset(created!.id);
    expect(renamed.name).toBe('Studio wide');
    expect(renamed.superSource.boxes[0]?.size).toBe(300);
    expect(await heading(page, 'Presets').isVisible()).toBe(true);

    await button(page, 'Delete Studio wide').click();
    await button(page, 'Click again to delete Studio wide').waitFor();
    expect(await daemonApi.presets()).toHaveLength(1);
    await button(page, 'Click again to delete Studio wide').click();
    await page.locator('.empty-presets').waitFor();
    expect(await daemonApi.presets()).toEqual([]);
    expect(await page.locator('.preset-actions').count()).toBe(0);
    expect(await app.daemon.storedPresets()).toEqual([]);
  });

  test('Capture stores and opens the switcher layout, marked live; rows load their presets', async () => {
    const page = await app.open();
    await button(page, 'Capture').click();
    const captured = page.locator('.preset-row', { hasText: 'Captured' });
    await captured.waitFor();
    // The simulated switcher starts as a quad: box 1 at x -800, y 450, size 500, all four boxes on.
    await expect.poll(() => inspectorPose(page)).toEqual({ x: -800, y: 450, size: 500 });
    await expect
      .poll(() => captured.getAttribute('class'))
      .toMatch(/\beditor-preset\b.*\blive-preset\b|\blive-preset\b.*\beditor-preset\b/);
    await selectTab(page, 4);
    expect(await page.getByRole('checkbox', { name: 'Enabled' }).isChecked()).toBe(true);

    await selectTab(page, 1);
    await numberField(page, 'Size value').fill('300');
    // New over the loaded capture asks first; leaving the capture as stored keeps the changes for the new preset
    // alone.
    const rows = await page.locator('.preset-row').count();
    const capturedName = await page.locator('.current-preset-name').textContent();
    await pressNew(page);
    await answerUnsaved(
      page,
      `New stores the editor's layout as a new preset. The changes in it are not saved in "${capturedName}".`,
      `Leave "${capturedName}" as stored`,
    );
    await page.locator('.preset-row').nth(rows).waitFor();
    await heading(page, 'Presets').waitFor();
    const layout = page.locator('.preset-row', { hasText: /Layout \d/ });
    // A new preset goes to the end of the rundown.
    expect(await page.locator('.preset-row').last().textContent()).toContain('Layout');
    await expect.poll(() => captured.getAttribute('class')).not.toContain('editor-preset');

    await captured.locator('.preset-name').click();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: -800, y: 450, size: 500 });
    expect(await button(page, 'Undo').isDisabled()).toBe(true);
    expect(await button(page, 'Update preset').isDisabled()).toBe(true);

    await layout.locator('.preset-thumbnail-button').click();
    await heading(page, 'Box 1').waitFor();
    await expect.poll(() => inspectorPose(page)).toEqual({ x: -800, y: 450, size: 300 });
    await expect.poll(() => layout.getAttribute('class')).toContain('editor-preset');

    // The name area is a button for the keyboard too.
    await captured.locator('.preset-name').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: -800, y: 450, size: 500 });
  });

  test('Export downloads the stored preset; importing that file makes a second preset and opens it', async () => {
    const page = await app.open();
    await numberField(page, 'Size value').fill('300');
    await newPreset(page);
    const [created] = await daemonApi.presets();
    await rename(page, created!.name, 'Café: wide / 2');

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      button(page, 'Export preset').click(),
    ]);
    expect(download.suggestedFilename()).toBe('Caf-wide-2.json');
    await expect
      .poll(() => page.locator('.preset-notice > span').textContent())
      .toBe('Exported "Café: wide / 2", handed to the browser as Caf-wide-2.json.');
    const text = await readFile(await download.path(), 'utf8');
    const exported = await daemonApi.preset(created!.id);
    expect(text).toBe(JSON.stringify(exported, null, 2));

    await numberField(page, 'Size value').fill('500');
    // Import opens the hidden file picker "Import preset" with the exported file.
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button(page, 'Import').click()]);
    expect(await chooser.element().getAttribute('aria-label')).toBe('Import preset');
    await chooser.setFiles({
      name: 'Caf-wide-2.json',
      mimeType: 'application/json',
      buffer: Buffer.from(text),
    });
    await answerUnsaved(
      page,
      'The changes to "Café: wide / 2" are not saved. Import puts the file\'s preset in their place.',
      'Import without saving',
    );
    await expect.poll(async () => (await daemonApi.presets()).length).toBe(2);
    const imported = (await daemonApi.presets()).at(-1);
    expect(imported!.id).not.toBe(created!.id);
    const record = await daemonApi.preset(imported!.id);
    expect({ name: record.name, superSource: record.superSource, motion: record.motion }).toEqual({
      name: exported.name,
      superSource: exported.superSource,
      motion: exported.motion,
    });
    // The import is opened: the editor shows the file's size 300 again, with a clean history.
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 300 });
    expect(await page.locator('.preset-row').last().getAttribute('class')).toContain('editor-preset');
    expect(await button(page, 'Undo').isDisabled()).toBe(true);
  });

  test('Delete offers Undo in the message line for a few seconds, which brings the preset back', async () => {
    const page = await app.open();
    await numberField(page, 'Size value').fill('300');
    await newPreset(page);
    const [created] = await daemonApi.presets();
    const name = created!.name;
    const before = await daemonApi.preset(created!.id);

    await button(page, `Delete ${name}`).click();
    await button(page, `Click again to delete ${name}`).click();
    const notice = page.locator('.preset-notice > span');
    await notice.waitFor();
    expect(await notice.textContent()).toBe(`Deleted "${name}".`);
    expect(await app.daemon.storedPresets()).toEqual([]);
    expect(await page.locator('.preset-actions').count()).toBe(0);

    await button(page, 'Undo delete').click();
    await notice.getByText(`Restored "${name}".`, { exact: true }).waitFor();
    const [restored] = (await app.daemon.storedPresets()) as PresetRecord[];
    expect(restored!.superSource.boxes[0]?.size).toBe(300);
    expect({ name: restored!.name, superSource: restored!.superSource, motion: restored!.motion }).toEqual({
      name,
      superSource: before.superSource,
      motion: before.motion,
    });
    // It is the current preset again, and Update goes to it.
    expect(await page.locator('.current-preset-name').textContent()).toBe(name);
    await numberField(page, 'Size value').fill('250');
    await updatePreset(page);
    await expect
      .poll(async () => (await daemonApi.preset(restored!.id)).superSource.boxes[0]?.size)
      .toBe(250);
    expect(await button(page, 'Undo delete').count()).toBe(0);
  });

  test('presets created, changed and deleted through the API, as by another window, show without a reload', async () => {
    const page = await app.open();
    const { superSources } = await daemonApi.state();
    const superSource = superSources.find((s) => s.id === 0)!;
    const made = await daemonApi.send<PresetRecord>('POST', '/presets', {
      name: 'From elsewhere',
      superSource,
    });
    // The page polls the status every half second and lists again when its presets revision changes.
    const within = { timeout: 5000 };
    await button(page, 'Load From elsewhere').first().waitFor(within);

    await daemonApi.send('PUT', `/presets/${made.id}`, { name: 'Renamed elsewhere', superSource });
    await button(page, 'Load Renamed elsewhere').first().waitFor(within);
    expect(await button(page, 'Load From elsewhere').count()).toBe(0);

    await daemonApi.send('DELETE', `/presets/${made.id}`);
    await page.locator('.empty-presets').waitFor(within);
  });

  test("A row's link button copies its recall URL, and a bare POST of that URL recalls the preset", async () => {
    const page = await app.open();
    await app.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await numberField(page, 'Size value').fill('300');
    await newPreset(page);
    const [created] = await daemonApi.presets();

    const copy = button(page, `Copy recall URL of ${created!.name}`);
    await copy.click();
    await expect.poll(() => copy.getAttribute('title')).toBe('Recall URL copied');
    const url = await page.evaluate(() => navigator.clipboard.readText());
    expect(url).toBe(`http://127.0.0.1:8090/api/v1/presets/${created!.id}/recall`);

    const answer = await fetch(url, { method: 'POST' });
    expect(answer.status).toBe(200);
    expect(await answer.json()).toMatchObject({ live: false, presetId: created!.id });
    await expect
      .poll(async () => (await daemonApi.state()).superSources[0]!.boxes[0]!.size, { timeout: 3000 })
      .toBe(300);
  });

  test.each([
    { file: 'a list', text: '[1, 2]', says: 'The selected file is not an Orbitcast preset' },
    {
      file: 'an object without a name',
      text: '{"superSource": {"id": 0, "boxes": []}}',
      says: 'The selected file is not an Orbitcast preset',
    },
    {
      file: 'a box of size 5000',
      text: presetFile({ size: 5000 }),
      says: 'Box 1 in the selected file has "size" 5000, not a number from 70 to 1000',
    },
    {
      file: 'a crop of -50',
      text: presetFile({ cropLeft: -50 }),
      says: 'Box 1 in the selected file has "cropLeft" -50, not a number from 0 to 32000',
    },
  ])('importing $file stores nothing and says why', async ({ text, says }) => {
    const page = await app.open();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button(page, 'Import').click()]);
    await chooser.setFiles({ name: 'other.json', mimeType: 'application/json', buffer: Buffer.from(text) });
    const message = page.locator('.preset-panel .capture-error');
    await message.waitFor();
    expect(await message.textContent()).toBe(says);
    expect(await daemonApi.presets()).toEqual([]);
    expect(await page.locator('.empty-presets').isVisible()).toBe(true);
  });

  test('an imported source the switcher does not list is kept and shown by its number', async () => {
    const page = await app.open();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button(page, 'Import').click()]);
    await chooser.setFiles({
      name: 'elsewhere.json',
      mimeType: 'application/json',
      buffer: Buffer.from(presetFile({ source: 9999 })),
    });
    await expect.poll(async () => (await daemonApi.presets()).length).toBe(1);
    const [imported] = await daemonApi.presets();
    expect((await daemonApi.preset(imported!.id)).superSource.boxes[0]?.source).toBe(9999);
    const source = page
      .locator('.field-group', { has: page.getByText('Source', { exact: true }) })
      .locator('select');
    await expect.poll(() => source.inputValue()).toBe('9999');
    expect(await source.locator('option:checked').textContent()).toBe('9999 \u00b7 Input 9999');
  });
});

/** A preset file of one enabled box at the default place, with these values of its own. */
function presetFile(values: Record<string, unknown>): string {
  return JSON.stringify({
    name: 'From elsewhere',
    superSource: { id: 0, boxes: [{ ...box(0, { size: 400 }), ...values }] },
  });
}

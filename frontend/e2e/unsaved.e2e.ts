import { describe, expect, test } from 'vitest';
import type { PresetRecord } from '../model';
import { freshBoxes, layoutOf } from '../testing/boxes';
import { daemonUrl } from './daemon-process';
import { daemonApi, useOrbitcast } from './fixture';
import {
  answerUnsaved,
  button,
  heading,
  inspectorPose,
  loadPreset,
  markedUnsaved,
  numberField,
  unsavedPrompt,
  pressNew,
} from './operator';
import type { Page } from 'playwright-core';

const app = useOrbitcast();

/** Stores a preset through the daemon whose box 1 has this size, before the page is opened. */
async function storePreset(name: string, size: number): Promise<PresetRecord> {
  const answer = await fetch(`${daemonUrl}/api/v1/presets`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ name, superSource: layoutOf(...freshBoxes({ size })) }),
  });
  expect(answer.status).toBe(201);
  return (await answer.json()) as PresetRecord;
}

const storedSize = async (id: string) => (await daemonApi.preset(id)).superSource.boxes[0]!.size;

async function load(page: Page, name: string): Promise<void> {
  await page.locator('.preset-row', { hasText: name }).locator('.preset-name').click();
}

async function editSize(page: Page, size: number): Promise<void> {
  await numberField(page, 'Size value').fill(String(size));
  await markedUnsaved(page);
}

describe('unsaved changes', () => {
  test('loading another preset asks first: Escape and Cancel keep the changes, Discard drops them, Save stores them', async () => {
    const wide = await storePreset('Wide', 400);
    const tight = await storePreset('Tight', 300);
    const page = await app.open();
    await loadPreset(page, 'Wide');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    await editSize(page, 350);

    const question = 'The changes to "Wide" are not saved. Loading "Tight" puts its layout in their place.';
    await load(page, 'Tight');
    await unsavedPrompt(page).waitFor();
    await page.keyboard.press('Escape');
    await unsavedPrompt(page).waitFor({ state: 'hidden' });
    await load(page, 'Tight');
    await answerUnsaved(page, question, 'Cancel');
    expect(await inspectorPose(page)).toEqual({ x: 0, y: 0, size: 350 });
    expect(await heading(page, 'Presets *').isVisible()).toBe(true);
    expect(await page.locator('.current-preset-name').textContent()).toBe('Wide');

    await load(page, 'Tight');
    await answerUnsaved(page, question, 'Load without saving');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 300 });
    expect(await storedSize(wide.id)).toBe(400);

    await editSize(page, 320);
    await load(page, 'Wide');
    await answerUnsaved(
      page,
      'The changes to "Tight" are not saved. Loading "Wide" puts its layout in their place.',
      'Save to "Tight", then load',
    );
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    expect(await storedSize(tight.id)).toBe(320);
    expect(await storedSize(wide.id)).toBe(400);
    expect(await heading(page, 'Presets').isVisible()).toBe(true);
  });

  test('New over a loaded preset, Capture and Import ask too; changes made before any load are saved as a new preset', async () => {
    const wide = await storePreset('Wide', 400);
    const page = await app.open();

    // Nothing loaded yet: Save stores the editor as a new preset before the row loads.
    await editSize(page, 250);
    await load(page, 'Wide');
    await answerUnsaved(
      page,
      'The layout in the editor is not saved in a preset. Loading "Wide" puts its layout in their place.',
      'Save as a new preset, then load',
    );
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    const kept = (await daemonApi.presets()).at(-1);
    expect(kept!.id).not.toBe(wide.id);
    expect(await storedSize(kept!.id)).toBe(250);

    // New over the loaded preset: Save updates it, then New stores the same layout as another preset.
    await editSize(page, 350);
    await pressNew(page);
    await answerUnsaved(
      page,
      'New stores the editor\'s layout as a new preset. The changes in it are not saved in "Wide".',
      'Save them in "Wide" too',
    );
    await expect.poll(async () => (await daemonApi.presets()).length).toBe(3);
    const created = (await daemonApi.presets()).at(-1);
    expect(await storedSize(wide.id)).toBe(350);
    expect(await storedSize(created!.id)).toBe(350);
    expect(await page.locator('.current-preset-name').textContent()).toBe(created!.name);

    // Capture, cancelled: nothing is captured and the changes stay.
    await editSize(page, 200);
    await button(page, 'Capture').click();
    await answerUnsaved(
      page,
      `The changes to "${created!.name}" are not saved. Capture puts the switcher's layout in their place.`,
      'Cancel',
    );
    expect(await daemonApi.presets()).toHaveLength(3);
    expect(await inspectorPose(page)).toEqual({ x: 0, y: 0, size: 200 });

    // Import, discarded: the file is stored and opened, the loaded preset keeps what it had.
    const file = await daemonApi.preset(kept!.id);
    await page.locator('input.import-preset').setInputFiles({
      name: 'kept.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(file)),
    });
    await answerUnsaved(
      page,
      `The changes to "${created!.name}" are not saved. Import puts the file's preset in their place.`,
      'Import without saving',
    );
    await expect.poll(async () => (await daemonApi.presets()).length).toBe(4);
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 250 });
    expect(await storedSize(created!.id)).toBe(350);
  });

  test('a reload with unsaved changes asks the browser to confirm; without them it reloads at once', async () => {
    await storePreset('Wide', 400);
    const page = await app.open();
    await loadPreset(page, 'Wide');
    await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
    await editSize(page, 350);

    const dialogs: string[] = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      void dialog.dismiss();
    });
    await page.evaluate(() => {
      (window as unknown as { notReloaded: boolean }).notReloaded = true;
      location.reload();
    });
    await expect.poll(() => dialogs).toEqual(['beforeunload']);
    expect(await page.evaluate(() => (window as unknown as { notReloaded?: boolean }).notReloaded)).toBe(
      true,
    );
    expect(await inspectorPose(page)).toEqual({ x: 0, y: 0, size: 350 });

    await button(page, 'Update preset').click();
    await heading(page, 'Presets').waitFor();
    await page.reload();
    await page.getByText('Simulated switcher', { exact: true }).waitFor();
    expect(dialogs).toEqual(['beforeunload']);
  });

  test.each([
    { answer: 'Cancel', closes: 0, stored: 400 },
    { answer: 'Close without saving', closes: 1, stored: 400 },
    { answer: 'Save to "Wide", then close', closes: 1, stored: 350 },
  ])(
    "the application's request to close the window asks first; $answer",
    async ({ answer, closes, stored }) => {
      const wide = await storePreset('Wide', 400);
      const page = await app.open();
      await loadPreset(page, 'Wide');
      await expect.poll(() => inspectorPose(page)).toEqual({ x: 0, y: 0, size: 400 });
      await editSize(page, 350);
      // The browser keeps a window that it did not open; the application closes it when the page asks.
      await page.evaluate(() => {
        const counted = window as unknown as { closeCalls: number };
        counted.closeCalls = 0;
        window.close = () => void (counted.closeCalls += 1);
      });
      const closeCalls = () => page.evaluate(() => (window as unknown as { closeCalls: number }).closeCalls);

      const taken = await page.evaluate(
        () => !window.dispatchEvent(new Event('orbitcast:close-request', { cancelable: true })),
      );
      // The page takes the request over and asks.
      expect(taken).toBe(true);
      await answerUnsaved(
        page,
        'The changes to "Wide" are not saved. Closing the window loses them.',
        answer,
      );
      await expect.poll(closeCalls).toBe(closes);
      expect(await storedSize(wide.id)).toBe(stored);

      // Once the operator has chosen to leave, the unload that follows does not ask again.
      const unloadAsks = await page.evaluate(() => {
        const event = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(event);
        return event.defaultPrevented;
      });
      expect(unloadAsks).toBe(answer === 'Cancel');
    },
  );
});

// Two windows on one preset: the window that saves second is told and chooses, so that no window's work is lost
// without a word.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { editorReady } from './canvas';
import { daemonApi, useOrbitcast } from './fixture';
import { button, heading, loadPreset, markedUnsaved, newPreset, numberField, updatePreset } from './operator';

const app = useOrbitcast();

/** A second window of the application: another page of the same web view, sharing its local storage. */
async function secondWindow(): Promise<Page> {
  const page = await app.context.newPage();
  await page.goto(app.page.url());
  await editorReady(page);
  await page.getByText('Simulated switcher', { exact: true }).waitFor({ timeout: 10_000 });
  return page;
}

/** Both windows have the same preset loaded; the first has moved box 1 and stored that. */
async function storedFirstByA(): Promise<{ a: Page; b: Page; name: string; id: string }> {
  const a = await app.open();
  await newPreset(a);
  const [preset] = await daemonApi.presets();
  const b = await secondWindow();
  await loadPreset(b, preset!.name);
  await numberField(a, 'X value').fill('-600');
  await markedUnsaved(a);
  await updatePreset(a);
  await numberField(b, 'Size value').fill('300');
  await markedUnsaved(b);
  return { a, b, name: preset!.name, id: preset!.id };
}

const conflict = (page: Page) => page.getByRole('group', { name: 'Preset changed elsewhere', exact: true });

async function refusedUpdate(page: Page, name: string): Promise<void> {
  await button(page, 'Update preset').click();
  await conflict(page).waitFor();
  expect(await conflict(page).locator('p').textContent()).toBe(
    `"${name}" was changed in another window or program since you loaded it; your changes are still in the editor.`,
  );
  expect(await conflict(page).getByRole('button').allTextContents()).toEqual([
    'Keep mine as a copy',
    'Load the stored one',
    'Overwrite with mine',
  ]);
}

const storedBox = async (id: string) => (await daemonApi.preset(id)).superSource.boxes[0]!;

describe('a preset two windows work on', () => {
  test('the second Update is refused, changes nothing, and Enter picks no choice; its edits are kept as a copy', async () => {
    const { b, name, id } = await storedFirstByA();
    await refusedUpdate(b, name);
    expect(await storedBox(id)).toMatchObject({ x: -600, size: 400 });
    const focusInChoice = () =>
      b.evaluate(() => document.activeElement?.closest('.preset-conflict') !== null);
    expect(await focusInChoice()).toBe(false);
    await b.keyboard.press('Enter');
    await conflict(b).waitFor();
    expect(await daemonApi.presets()).toHaveLength(1);
    expect(await storedBox(id)).toMatchObject({ x: -600, size: 400 });

    await conflict(b).getByRole('button', { name: 'Keep mine as a copy', exact: true }).click();
    await b.locator('.current-preset-name', { hasText: `${name} (copy)` }).waitFor();
    expect(await b.locator('.preset-notice span').textContent()).toBe(
      `Your version is stored as "${name} (copy)".`,
    );
    const presets = await daemonApi.presets();
    expect(presets.map((preset) => preset.name)).toEqual([name, `${name} (copy)`]);
    expect(await storedBox(id)).toMatchObject({ x: -600, size: 400 });
    expect(await storedBox(presets[1]!.id)).toMatchObject({ x: 0, size: 300 });
  });

  test('loading the stored version, and overwriting it after another refusal', async () => {
    const { a, b, name, id } = await storedFirstByA();
    await refusedUpdate(b, name);
    await conflict(b).getByRole('button', { name: 'Load the stored one', exact: true }).click();
    await conflict(b).waitFor({ state: 'hidden' });
    await expect.poll(() => numberField(b, 'X value').inputValue()).toBe('-600');
    expect(await numberField(b, 'Size value').inputValue()).toBe('400');

    // B now holds A's version: its own Update goes through, and A is the one that is told.
    await numberField(b, 'Size value').fill('250');
    await markedUnsaved(b);
    await updatePreset(b);
    expect(await storedBox(id)).toMatchObject({ x: -600, size: 250 });
    await numberField(a, 'Y value').fill('100');
    await markedUnsaved(a);
    await refusedUpdate(a, name);
    await conflict(a).getByRole('button', { name: 'Overwrite with mine', exact: true }).click();
    await heading(a, 'Presets').waitFor();
    expect(await conflict(a).count()).toBe(0);
    expect(await storedBox(id)).toMatchObject({ x: -600, y: 100, size: 400 });
  });

  test('a delete of a preset changed since is asked about, kept or carried out', async () => {
    const { b, name, id } = await storedFirstByA();
    const remove = async () => {
      await button(b, `Delete ${name}`).click();
      await button(b, `Click again to delete ${name}`).click();
      await conflict(b).waitFor();
    };
    await remove();
    expect(await conflict(b).locator('p').textContent()).toBe(
      `"${name}" was changed in another window or program since this window read it.`,
    );
    await conflict(b).getByRole('button', { name: 'Keep it', exact: true }).click();
    await conflict(b).waitFor({ state: 'hidden' });
    expect((await daemonApi.presets()).map((preset) => preset.id)).toEqual([id]);

    await remove();
    await conflict(b).getByRole('button', { name: 'Delete anyway', exact: true }).click();
    await b.locator('.empty-presets').waitFor();
    expect(await daemonApi.presets()).toEqual([]);
  });
});

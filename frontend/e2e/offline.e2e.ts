import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, test } from 'vitest';
import type { PresetRecord, SuperSourceLayout } from '../model';
import { daemonApi, useOrbitcast } from './fixture';
import { canvasImage } from './canvas';
import { button, inspectorPose, newPreset, numberField, settled, updatePreset } from './operator';
import { box, layoutOf } from '../testing/boxes';

const app = useOrbitcast();
const notAnswering = 'The daemon at 127.0.0.1:8090 is not answering';

function offlinePresets(page: Page): Promise<PresetRecord[]> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('orbitcast.offline-presets') ?? '[]'));
}

async function daemonGone(page: Page): Promise<void> {
  await app.daemon.stop();
  await page.getByText('Disconnected', { exact: true }).waitFor({ timeout: 5000 });
}

function presetRow(page: Page, name: string) {
  return page.locator('.preset-row', {
    has: page.getByRole('button', { name: `Load ${name}`, exact: true }),
  });
}

async function open(page: Page, name: string, size: number): Promise<void> {
  await presetRow(page, name).locator('.preset-name').click();
  await page.locator('.current-preset-name', { hasText: name }).waitFor();
  await expect.poll(async () => (await inspectorPose(page)).size).toBe(size);
}

test('New and Update without the daemon are kept across a reload, and stored by the daemon once it answers', async () => {
  const page = await app.open();
  await daemonGone(page);

  await newPreset(page);
  await numberField(page, 'Size value').fill('300');
  await updatePreset(page);
  const name = (await page.locator('.current-preset-name').textContent())!;
  const [kept] = await offlinePresets(page);
  expect(kept).toMatchObject({ name, source: { productIdentifier: 'Offline editor' } });
  expect(kept!.superSource.boxes[0]).toMatchObject({ enabled: true, x: 0, y: 0, size: 300 });

  // Preview and Apply need the daemon: they say so in the preset panel's message line and leave the canvas alone.
  const message = page.locator('.preset-panel .capture-error');
  await settled(page);
  const drawn = await canvasImage(page);
  for (const action of ['Preview', 'Apply']) {
    await button(page, action).click();
    await message.waitFor();
    expect(await message.textContent()).toBe(notAnswering);
    expect(await button(page, 'Preview').isEnabled()).toBe(true);
  }
  expect(await page.locator('.recall-summary').count()).toBe(0);
  await settled(page);
  expect(await canvasImage(page)).toBe(drawn);

  await page.reload();
  await open(page, name, 300);
  expect(await page.getByText('Disconnected', { exact: true }).isVisible()).toBe(true);
  expect(await page.locator('.connection-settings .capture-error').textContent()).toBe(notAnswering);

  await app.daemon.start();
  const notice = page.locator('.preset-notice > span');
  await notice.waitFor({ timeout: 10_000 });
  expect(await notice.textContent()).toBe(`Presets made offline are now stored by the daemon: "${name}".`);
  const [stored] = (await app.daemon.storedPresets()) as PresetRecord[];
  expect(stored).toMatchObject({ name, source: { mode: 'mock' } });
  expect(stored!.superSource.boxes[0]).toMatchObject({ size: 300 });
  expect(await offlinePresets(page)).toEqual([]);

  // The editor now works on the daemon's preset: the next Update goes there, and no second preset is made.
  await numberField(page, 'Size value').fill('250');
  await updatePreset(page);
  await expect.poll(async () => (await daemonApi.preset(stored!.id)).superSource.boxes[0]?.size).toBe(250);
  expect(await app.daemon.storedPresets()).toHaveLength(1);
  await page.reload();
  await open(page, name, 250);
});

test("the daemon's presets open offline, and changes and deletes made there reach it unless it changed meanwhile", async () => {
  const layout = (size: number): SuperSourceLayout => layoutOf(box(0, { size }));
  const page = await app.open();
  const made: Record<string, PresetRecord> = {};
  for (const [name, size] of [
    ['Wide', 500],
    ['Side', 400],
    ['Old', 300],
  ] as const) {
    made[name] = await daemonApi.send<PresetRecord>('POST', '/presets', { name, superSource: layout(size) });
  }
  // Listed without a reload; the page keeps whole copies of what it lists.
  await presetRow(page, 'Old').waitFor({ timeout: 5000 });
  await expect
    .poll(() =>
      page.evaluate(() => Object.keys(JSON.parse(localStorage.getItem('orbitcast.daemon-presets')!).records)),
    )
    .toHaveLength(3);

  await daemonGone(page);
  await open(page, 'Wide', 500);
  await numberField(page, 'Size value').fill('350');
  await updatePreset(page);
  await open(page, 'Side', 400);
  await numberField(page, 'Size value').fill('360');
  await updatePreset(page);
  await button(page, 'Delete Old').click();
  await button(page, 'Click again to delete Old').click();
  const notice = page.locator('.preset-notice > span');
  await notice
    .getByText('"Old" is removed here and will be deleted from the daemon when it answers again.')
    .waitFor();
  expect(await presetRow(page, 'Old').count()).toBe(0);

  // Meanwhile another program changes Side in the daemon's own files.
  const sideFile = join(app.daemon.presetDir, `${made.Side!.id}.json`);
  const side = JSON.parse(await readFile(sideFile, 'utf8')) as PresetRecord;
  await writeFile(
    sideFile,
    JSON.stringify({ ...side, name: 'Side B', updatedAt: '2030-01-01T00:00:00.000Z' }),
  );

  await app.daemon.start();
  await notice.getByText(/^Offline changes sent/).waitFor({ timeout: 10_000 });
  expect(await notice.textContent()).toBe(
    'Offline changes sent to the daemon: "Wide". ' +
      'Changed on the daemon meanwhile, so the offline version is stored as a new preset: "Side (offline copy)". ' +
      'Deleted on the daemon as well: "Old".',
  );
  const stored = (await app.daemon.storedPresets()) as PresetRecord[];
  const sizes = Object.fromEntries(stored.map((record) => [record.name, record.superSource.boxes[0]!.size]));
  expect(sizes).toEqual({ Wide: 350, 'Side B': 400, 'Side (offline copy)': 360 });
  // The editor's offline version of Side is the copy now.
  await page.locator('.current-preset-name', { hasText: 'Side (offline copy)' }).waitFor();
  await expect
    .poll(() => page.locator('.preset-name > .preset-name-main > span').allTextContents())
    .toEqual(['Wide', 'Side B', 'Side (offline copy)']); // the copy is new, so at the end of the rundown
});

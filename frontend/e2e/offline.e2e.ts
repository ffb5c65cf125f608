import { expect, test } from 'vitest';
import type { PresetRecord } from '../model';
import { useOrbitcast } from './fixture';
import { canvasImage } from './canvas';
import { button, newPreset, settled } from './operator';

const app = useOrbitcast();

test('without the daemon New keeps presets in local storage across a reload, and the page reconnects by itself', async () => {
  const page = await app.open();
  await app.daemon.stop();
  await page.getByText('Disconnected', { exact: true }).waitFor({ timeout: 5000 });

  await newPreset(page);
  const stored = JSON.parse(
    (await page.evaluate(() => localStorage.getItem('orbitcast.offline-presets'))) ?? 'null',
  ) as PresetRecord[];
  expect(stored).toHaveLength(1);
  expect(stored[0]).toMatchObject({
    name: expect.stringMatching(/^Layout /),
    source: { productIdentifier: 'Offline editor' },
  });
  expect(stored[0]!.superSource.boxes[0]).toMatchObject({ enabled: true, x: 0, y: 0, size: 400 });

  // Preview and Apply need the daemon: they fail in the preset panel's message line and leave the canvas alone.
  const message = page.locator('.preset-panel .capture-error');
  await settled(page);
  const drawn = await canvasImage(page);
  for (const action of ['Preview', 'Apply']) {
    await button(page, action).click();
    await message.waitFor();
    expect((await message.textContent())?.trim()).not.toBe('');
    expect(await button(page, 'Preview').isEnabled()).toBe(true);
  }
  expect(await page.locator('.recall-summary').count()).toBe(0);
  await settled(page);
  expect(await canvasImage(page)).toBe(drawn);

  await page.reload();
  await page
    .getByRole('button', { name: `Load ${stored[0]!.name}`, exact: true })
    .first()
    .waitFor();
  expect(await page.getByText('Disconnected', { exact: true }).isVisible()).toBe(true);
  expect(await page.locator('.connection-settings .capture-error').isVisible()).toBe(true);

  await app.daemon.start();
  await page.getByText('Connected: Mock ATEM', { exact: true }).waitFor({ timeout: 5000 });
  // The offline store is never copied to the daemon.
  expect(await app.daemon.storedPresets()).toEqual([]);
});

import { writeFile } from 'node:fs/promises';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { freshBoxes, layoutOf } from '../testing/boxes';
import { daemonApi, useOrbitcast } from './fixture';
import { button } from './operator';
import { startSwitcherEmulator } from './switcher-emulator';

const app = useOrbitcast();

/** The choices of the selected box's source selector in the inspector. */
const sourceChoices = (page: Page) =>
  page.locator('aside .field-select select').first().locator('option').allTextContents();

const connectionMessage = (page: Page) => page.locator('.connection-settings .capture-error');
const firstRowTop = (page: Page) =>
  page
    .locator('.preset-row')
    .first()
    .evaluate((row) => row.getBoundingClientRect().top);

describe('the page follows the daemon and the switcher', () => {
  test('another model at the same address: its 40 cameras are offered once it answers', async () => {
    let emulator = await startSwitcherEmulator('studio');
    const port = emulator.port;
    try {
      await app.daemon.stop();
      await app.daemon.start({ ORBITCAST_SWITCHER_PORT: String(port) });
      const page = await app.open();
      const host = page.getByRole('textbox', { name: 'Switcher address' });
      await host.fill('127.0.0.1');
      await host.press('Enter');
      await page.getByText('Connected: Corvane Studio 4K', { exact: true }).waitFor();
      await expect.poll(() => sourceChoices(page)).toContain('10 · Camera 10');
      expect(await sourceChoices(page)).not.toContain('11 · Camera 11');

      // The switcher is swapped for a larger one at the same address, as a cable moved to another rack.
      await emulator.stop();
      emulator = await startSwitcherEmulator('large', port);
      await page
        .getByText('Connected: Corvane Broadcast 2 M/E', { exact: true })
        .waitFor({ timeout: 20_000 });
      await expect.poll(() => sourceChoices(page)).toContain('40 · Camera 40');
      expect(await connectionMessage(page).count()).toBe(0);
    } finally {
      await emulator.stop();
    }
  });

  test('started while the daemon was away: its address, rate and switcher come once it answers, and the error goes', async () => {
    const emulator = await startSwitcherEmulator('studio');
    try {
      await app.daemon.stop();
      await writeFile(app.daemon.settingsPath, JSON.stringify({ frameRateHz: 25, atemHost: '127.0.0.1' }));
      const page = await app.open({ waitConnected: false });
      const host = page.getByRole('textbox', { name: 'Switcher address' });
      await connectionMessage(page).waitFor();
      expect(await connectionMessage(page).textContent()).toBe(
        'The daemon at 127.0.0.1:8090 is not answering',
      );
      expect(await host.inputValue()).toBe('');

      await app.daemon.start({ ORBITCAST_SWITCHER_PORT: String(emulator.port) });
      await page.getByText('Connected: Corvane Studio 4K', { exact: true }).waitFor({ timeout: 15_000 });
      await expect.poll(() => host.inputValue()).toBe('127.0.0.1');
      expect(await page.getByRole('spinbutton', { name: 'Animation frame rate' }).inputValue()).toBe('25');
      await expect.poll(() => connectionMessage(page).count()).toBe(0);
      await expect.poll(() => sourceChoices(page)).toContain('10 · Camera 10');
    } finally {
      await emulator.stop();
    }
  });

  test('messages take a place of their own: the rows stay put, and "not answering" goes once the daemon answers', async () => {
    for (const name of ['Open', 'Close'])
      await daemonApi.send('POST', '/presets', { name, superSource: layoutOf(...freshBoxes()) });
    const page = await app.open();
    await page.locator('.preset-row').nth(1).waitFor();
    const top = await firstRowTop(page);

    await app.daemon.stop();
    await page.getByText('Disconnected', { exact: true }).waitFor();
    await button(page, 'Capture').click();
    const message = page.locator('.preset-panel .capture-error');
    await message.waitFor();
    expect(await message.textContent()).toBe('The daemon at 127.0.0.1:8090 is not answering');
    const host = page.getByRole('textbox', { name: 'Switcher address' });
    await host.fill('127.0.0.1');
    await host.press('Enter');
    await connectionMessage(page).waitFor();
    expect(await connectionMessage(page).textContent()).toBe('The daemon at 127.0.0.1:8090 is not answering');
    expect(await firstRowTop(page)).toBe(top);

    await app.daemon.start();
    await page.getByText('Simulated switcher', { exact: true }).waitFor();
    await expect.poll(() => message.count()).toBe(0);
    await expect.poll(() => connectionMessage(page).count()).toBe(0);
    expect(await firstRowTop(page)).toBe(top);
  });
});

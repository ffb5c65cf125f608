import { readFile } from 'node:fs/promises';
import { describe, expect, test } from 'vitest';
import { daemonApi, useOrbitcast } from './fixture';
import { startSwitcherEmulator } from './switcher-emulator';
import { button, newPreset, numberField, pressNew } from './operator';
import type { Page } from 'playwright-core';

const app = useOrbitcast();

async function storedSettings(): Promise<{ frameRateHz?: number; atemHost?: string }> {
  try {
    return JSON.parse(await readFile(app.daemon.settingsPath, 'utf8'));
  } catch {
    return {};
  }
}

describe('the connection bar', () => {
  test('the frame rate is saved at change, clamped to 1..60, and read back at start-up', async () => {
    const page = await app.open();
    const rate = numberField(page, 'Animation frame rate');
    expect(await rate.inputValue()).toBe('50');

    for (const [typed, saved] of [
      ['30', 30],
      ['100', 60],
    ] as const) {
      await rate.fill(typed);
      await rate.press('Tab');
      await expect.poll(async () => (await storedSettings()).frameRateHz).toBe(saved);
      expect(await rate.inputValue()).toBe(String(saved));
    }

    // An emptied field is refused by the daemon, which says why; what was stored stays.
    await rate.fill('');
    await rate.press('Tab');
    const message = page.locator('.connection-settings .capture-error');
    await message.waitFor();
    expect(await message.textContent()).toBe('frameRateHz must be a number from 1 to 60');
    expect((await storedSettings()).frameRateHz).toBe(60);

    await page.reload();
    await expect.poll(() => rate.inputValue()).toBe('60');
  });

  test('Connect reaches a switcher on the network; Apply then recalls live onto it', async () => {
    const emulator = await startSwitcherEmulator('studio');
    try {
      await app.daemon.stop();
      await app.daemon.start({ ORBITCAST_SWITCHER_PORT: String(emulator.port) });
      const page = await app.open();
      const host = page.getByRole('textbox', { name: 'Switcher address' });
      expect(await button(page, 'Connect').isDisabled()).toBe(true);

      await host.fill('127.0.0.1');
      await host.press('Enter');
      await page.getByText('Connected: Corvane Studio 4K', { exact: true }).waitFor();
      expect((await storedSettings()).atemHost).toBe('127.0.0.1');
      // The source selector now offers the switcher's own inputs.
      await expect
        .poll(() => page.getByRole('combobox').first().locator('option').allTextContents())
        .not.toContain('20 · Input 20');

      await pressNew(page);
      await page.locator('.preset-actions').waitFor();
      await button(page, 'Apply').click();
      await page.getByText(/^Live recall completed: \d+ box(es)? changed$/).waitFor();
      // After the master duration the switcher shows the editor's box 1 where the editor has it.
      await expect
        .poll(async () => (await daemonApi.state()).superSources[0]!.boxes[0], { timeout: 5000 })
        .toMatchObject({ enabled: true, x: 0, y: 0, size: 400 });

      await page.reload();
      await expect.poll(() => host.inputValue()).toBe('127.0.0.1');
    } finally {
      await emulator.stop();
    }
  });

  test('Connect takes host names; Disconnect goes back to the simulated switcher; the daemon says why nothing answered', async () => {
    const emulator = await startSwitcherEmulator('studio');
    try {
      const page = await withSwitcherAt(emulator.port);
      const host = page.getByRole('textbox', { name: 'Switcher address' });
      // A host name as long as the daemon takes one: 253 characters, in labels of at most 63.
      const name = ['gallery', 'studio', 'switchers', 'example']
        .map((label, index) => label.padEnd(index < 3 ? 63 : 61, label[0]))
        .join('.');
      expect(name).toHaveLength(253);
      await host.pressSequentially(`${name}x`);
      expect(await host.inputValue()).toBe(name);
      expect(await button(page, 'Disconnect').count()).toBe(0);

      await button(page, 'Connect').click();
      const message = page.locator('.connection-settings .capture-error');
      await message.waitFor({ timeout: 10_000 });
      expect(await message.textContent()).toBe(
        `No switcher answered at ${name} on UDP port ${emulator.port} within 5 seconds. Check the address, ` +
          `that the switcher is on and on this network, and that no firewall blocks UDP port ${emulator.port}; ` +
          'the daemon keeps trying in the background',
      );
      await page.getByText('Connecting', { exact: true }).waitFor();

      await button(page, 'Disconnect').click();
      await page.getByText('Simulated switcher', { exact: true }).waitFor();
      expect((await daemonApi.status()).mode).toBe('mock');
      expect(await button(page, 'Disconnect').count()).toBe(0);
      expect((await storedSettings()).atemHost).toBe(name);

      await host.fill('localhost');
      await host.press('Enter');
      await page.getByText('Connected: Corvane Studio 4K', { exact: true }).waitFor();
      expect(await message.count()).toBe(0);
      await button(page, 'Disconnect').waitFor();
    } finally {
      await emulator.stop();
    }
  });

  test('a live recall that the switcher stops confirming shows the reason the daemon gives, and Re-apply sends it again', async () => {
    const emulator = await startSwitcherEmulator('studio');
    try {
      const page = await withSwitcherAt(emulator.port);
      const host = page.getByRole('textbox', { name: 'Switcher address' });
      await host.fill('localhost');
      await host.press('Enter');
      await page.getByText('Connected: Corvane Studio 4K', { exact: true }).waitFor();
      // A long transition, so that the switcher goes away while it plays.
      await numberField(page, 'Preset transition duration').fill('2000');
      await newPreset(page);
      await button(page, 'Apply').click();
      await page.getByText('Live recall running: 4 boxes changing', { exact: true }).waitFor();
      expect((await daemonApi.status()).recall?.state).toBe('running');
      emulator.toggleSilence();

      // The daemon holds the recall for 10 s after the transition's end before it gives up.
      const message = page.locator('.preset-panel .capture-error');
      await message.waitFor({ timeout: 20_000 });
      const { recall } = await daemonApi.status();
      expect(recall?.state).toBe('failed');
      expect(await message.evaluate((line) => line.firstChild?.textContent?.trim())).toBe(
        `Live recall failed: ${recall!.error}`,
      );
      expect(recall!.error).toMatch(/^The switcher at localhost \(UDP port \d+\) is not answering/);
      expect(await page.locator('.recall-summary').count()).toBe(0);

      // The switcher back, the red line goes stale: a notice says so and keeps Re-apply, which puts the same
      // layout on air.
      emulator.toggleSilence();
      const notice = page.locator('.preset-panel .preset-notice');
      await notice.waitFor({ timeout: 10_000 });
      expect(await message.count()).toBe(0);
      expect(await notice.locator('span').textContent()).toBe(
        'Live recall did not complete while the switcher was not answering. It answers again: Re-apply sends the same layout.',
      );
      await notice.getByRole('button', { name: 'Re-apply' }).click();
      await page.getByText(/^Live recall completed: \d+ box(es)? changed$/).waitFor({ timeout: 10_000 });
      expect(await notice.count()).toBe(0);
      const [created] = await daemonApi.presets();
      expect((await daemonApi.state()).superSources[0]!.boxes).toEqual(
        (await daemonApi.preset(created!.id)).superSource.boxes,
      );
    } finally {
      await emulator.stop();
    }
  });
});

/** Restarts the daemon so that it finds switchers on the emulator's port, and opens the page. */
async function withSwitcherAt(port: number): Promise<Page> {
  await app.daemon.stop();
  await app.daemon.start({ ORBITCAST_SWITCHER_PORT: String(port) });
  return app.open();
}

import { readFile } from 'node:fs/promises';
import { describe, expect, test } from 'vitest';
import { daemonApi, useOrbitcast } from './fixture';
import { startSwitcherEmulator } from './switcher-emulator';
import { button, numberField } from './operator';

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

    // An emptied field is refused by the daemon; what was stored stays.
    await rate.fill('');
    await rate.press('Tab');
    await page.locator('.connection-settings .capture-error', { hasText: 'Daemon returned 400' }).waitFor();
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
      const host = page.getByRole('textbox', { name: 'ATEM IP address' });
      expect(await button(page, 'Connect').isDisabled()).toBe(true);

      await host.fill('127.0.0.1');
      await host.press('Enter');
      await page.getByText('Connected: Corvane Studio 4K', { exact: true }).waitFor();
      expect((await storedSettings()).atemHost).toBe('127.0.0.1');
      // The source selector now offers the switcher's own inputs.
      await expect
        .poll(() => page.getByRole('combobox').first().locator('option').allTextContents())
        .not.toContain('20 · Input 20');

      await button(page, 'New').click();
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
});

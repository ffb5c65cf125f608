import { readFile } from 'node:fs/promises';
import { describe, expect, test } from 'vitest';
import { useOrbitcast } from './fixture';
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

  test('Connect hands the address to the daemon and shows its answer in the bar', async () => {
    const page = await app.open();
    const host = page.getByRole('textbox', { name: 'ATEM IP address' });
    expect(await button(page, 'Connect').isDisabled()).toBe(true);

    await host.fill('127.0.0.1');
    await host.press('Enter');
    // A loopback address: a daemon that really connects must never reach out from a test. The simulated switcher
    // stays; the daemon says so, in its own words.
    await page
      .locator('.connection-settings .capture-error', { hasText: 'the simulated switcher stays active' })
      .waitFor();
    expect(await page.getByText('Connected: Mock ATEM', { exact: true }).isVisible()).toBe(true);
    expect((await storedSettings()).atemHost).toBe('127.0.0.1');

    await page.reload();
    await expect.poll(() => host.inputValue()).toBe('127.0.0.1');
  });
});

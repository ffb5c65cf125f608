import { expect, test } from 'vitest';
import { colorsAt } from './canvas';
import { useOrbitcast } from './fixture';

const app = useOrbitcast();

test('the page starts with the simulated switcher, box 1 drawn and selected, and no presets', async () => {
  const page = await app.open();
  expect(await page.title()).toBe('Orbitcast - Milestone 0');
  await expect.poll(() => page.locator('.connection-indicator').getAttribute('class')).toContain('connected');
  expect(await page.getByRole('heading', { name: 'Box 1', exact: true }).isVisible()).toBe(true);
  expect(await page.getByText('No captured presets', { exact: true }).isVisible()).toBe(true);
  // Box 1 starts enabled at the centre (x 0, y 0, size 400: canvas 288..672 by 162..378); boxes 2 to 4 start off.
  expect(await page.getByRole('checkbox', { name: 'Enabled' }).isChecked()).toBe(true);
  expect(await page.getByLabel('Size value').inputValue()).toBe('400');
  for (const tab of ['2', '3', '4']) {
    await page.getByRole('button', { name: tab, exact: true }).click();
    await page.getByRole('heading', { name: `Box ${tab}`, exact: true }).waitFor();
    expect(await page.getByRole('checkbox', { name: 'Enabled' }).isChecked()).toBe(false);
  }
  // Inside box 1 the canvas shows the box's brown tint over the dark background; outside it, the background.
  const [inside, outside] = await colorsAt(page, [
    { x: 400, y: 200 },
    { x: 100, y: 480 },
  ]);
  expect(inside).not.toEqual(outside);
  expect(inside![0]).toBeGreaterThan(outside![0]);
});

import { expect, test } from 'vitest';
import { canvasImage, colorsAt, differingShare, editorReady } from './canvas';
import { useOrbitcast } from './fixture';

const app = useOrbitcast();

test('the page starts with the simulated switcher, box 1 drawn and selected, and no presets', async () => {
  const page = await app.open();
  expect(await page.title()).toBe('Orbitcast - Milestone 0');
  // The simulated switcher is no connection to a switcher: its mark is neither green nor red.
  const mark = page.locator('.connection-indicator');
  await expect.poll(() => mark.getAttribute('class')).toBe('connection-indicator simulated');
  expect(await mark.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe('rgb(157, 177, 192)');
  expect((await page.locator('.connection-control').textContent())?.trim()).toBe('Simulated switcher');
  expect(await page.getByRole('textbox', { name: 'Switcher address', exact: true }).isVisible()).toBe(true);
  expect(await page.getByRole('heading', { name: 'Box 1', exact: true }).isVisible()).toBe(true);
  expect(await page.locator('.empty-presets').textContent()).toBe(
    'No presets yet. Arrange the boxes and press New to store the layout, or press Capture to store what the switcher shows now.',
  );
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

test('until the canvas editor is loaded the stage shows a sketch of the same picture and says it is busy', async () => {
  // The canvas library's script is held back until the sketch has been looked at.
  let release = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));
  const page = await app.open({
    waitEditor: false,
    beforeLoad: (page) =>
      page.route(/\/assets\/scene-[^/]*\.js$/, async (route) => {
        await held;
        await route.continue();
      }),
  });
  const boxOneAndOutside = () =>
    colorsAt(page, [
      { x: 400, y: 200 },
      { x: 100, y: 480 },
    ]);
  await expect
    .poll(async () => {
      const [inside, outside] = await boxOneAndOutside();
      return inside![0] > outside![0];
    })
    .toBe(true);
  expect(await page.locator('.stage').getAttribute('aria-busy')).toBe('true');
  const sketch = await canvasImage(page);

  release();
  await editorReady(page);
  // The scene adds the selected box's handles and draws its edges and text its own way: a small share.
  const share = await differingShare(page, sketch);
  expect(share).toBeGreaterThan(0);
  expect(share).toBeLessThan(0.02);
});

import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { freshBoxes, layoutOf } from '../testing/boxes';
import { daemonApi, useOrbitcast } from './fixture';
import { answerUnsaved, button, focusNothing, inspectorPose, numberField, unsavedPrompt } from './operator';

const app = useOrbitcast();
// A recall plays its transition before it completes.
const within = { timeout: 10_000 };

/** The show view's rows as the operator reads them: number, name and marks. */
const showRows = (page: Page) =>
  page
    .locator('.show-row')
    .evaluateAll((rows) =>
      rows.map((row) => [...row.querySelectorAll('span')].map((part) => part.textContent).join(' ')),
    );

describe('the show view', () => {
  test('number keys load a row, Take puts it on air, ON AIR follows a button panel, and Lock holds the show', async () => {
    const ids: string[] = [];
    for (const [name, size] of [
      ['Open', 500],
      ['Talk', 300],
      ['Close', 200],
    ] as const) {
      const boxes = freshBoxes();
      boxes[0] = { ...boxes[0]!, size };
      ids.push(
        (await daemonApi.send<{ id: string }>('POST', '/presets', { name, superSource: layoutOf(...boxes) }))
          .id,
      );
    }
    const page = await app.open();
    await page.locator('.preset-row').nth(2).waitFor();
    // An edit not saved: the show asks about it while unlocked.
    await numberField(page, 'Size value').fill('250');
    await button(page, 'Run show').click();
    await expect.poll(() => showRows(page), within).toEqual(['1 Open NEXT', '2 Talk', '3 Close']);

    await page.keyboard.press('2');
    await answerUnsaved(
      page,
      'The layout in the editor is not saved in a preset. Loading "Talk" puts its layout in their place.',
      'Load without saving',
    );
    await expect.poll(() => showRows(page), within).toEqual(['1 Open NEXT', '2 Talk Loaded', '3 Close']);
    await page.keyboard.press('Control+Enter');
    await expect
      .poll(() => showRows(page), within)
      .toEqual(['1 Open', '2 Talk ON AIR Loaded', '3 Close NEXT']);
    expect((await daemonApi.state()).superSources[0]!.boxes[0]!.size).toBe(300);

    // A button panel recalls Open by its URL: the tally follows the switcher, not the editor.
    await daemonApi.send('POST', `/presets/${ids[0]}/recall`);
    await expect
      .poll(() => showRows(page), within)
      .toEqual(['1 Open ON AIR', '2 Talk NEXT Loaded', '3 Close']);

    await button(page, 'Lock').click();
    expect(await button(page, 'Back to the editor').count()).toBe(0);
    // The number pad loads too; locked, nothing is asked.
    await page.keyboard.press('Numpad3');
    await expect
      .poll(() => showRows(page), within)
      .toEqual(['1 Open ON AIR', '2 Talk NEXT', '3 Close Loaded']);
    await button(page, 'Take').click();
    await expect.poll(() => showRows(page), within).toEqual(['1 Open', '2 Talk', '3 Close ON AIR Loaded']);
    expect((await daemonApi.state()).superSources[0]!.boxes[0]!.size).toBe(200);
    expect(await unsavedPrompt(page).isVisible()).toBe(false);

    // The editor's keys do not reach through the show: the arrows would nudge the selected box.
    await focusNothing(page);
    for (const key of ['ArrowRight', 'Shift+ArrowDown', 'Control+z']) await page.keyboard.press(key);

    // Unlocking takes a second click.
    await button(page, 'Locked').click();
    await button(page, 'Click again to unlock').click();
    await button(page, 'Back to the editor').click();
    expect(await page.locator('.show-view').count()).toBe(0);
    expect(await page.locator('.current-preset-name').textContent()).toBe('Close');
    expect(await inspectorPose(page)).toEqual({ x: 0, y: 0, size: 200 });
    expect(await page.getByRole('heading', { name: 'Presets', exact: true }).isVisible()).toBe(true);
  });
});

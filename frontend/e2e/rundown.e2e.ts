import { readdir, readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { daemonApi, useOrbitcast } from './fixture';
import {
  answerUnsaved,
  button,
  focusNothing,
  heading,
  inspectorPose,
  markedUnsaved,
  numberField,
} from './operator';
import type { PresetRecord } from '../model';
import { freshBoxes, layoutOf, quadBoxes } from '../testing/boxes';

const app = useOrbitcast();

/** Stores a preset through the API, one box at the given x, as another program would. */
async function storePreset(name: string, x: number): Promise<PresetRecord> {
  return daemonApi.send<PresetRecord>('POST', '/presets', {
    name,
    superSource: layoutOf(...freshBoxes({ x })),
    motion: { masterDurationMs: 600, boxes: [] },
  });
}

const listedNames = async () => (await daemonApi.presets()).map((summary) => summary.name);
const shownNames = (page: Page) => page.locator('.preset-row .preset-name-main span').allTextContents();

/** The preset files, name to bytes; the rundown and the index apart. */
async function presetFiles(dir: string): Promise<Map<string, string>> {
  const files = new Map<string, string>();
  for (const name of (await readdir(dir))
    .filter((name) => name.endsWith('.json') && name !== 'rundown.json')
    .sort())
    files.set(name, await readFile(join(dir, name), 'utf8'));
  return files;
}

describe('the rundown', () => {
  test('rows dragged and moved with Alt+Up keep their order over a restart of the daemon', async () => {
    for (const [name, x] of [
      ['Open', -800],
      ['Interview', 0],
      ['Close', 800],
    ] as const)
      await storePreset(name, x);
    const page = await app.open();
    await expect.poll(() => shownNames(page)).toEqual(['Open', 'Interview', 'Close']);

    await page
      .locator('.preset-row', { hasText: 'Close' })
      .dragTo(page.locator('.preset-row', { hasText: 'Open' }));
    await expect.poll(listedNames).toEqual(['Close', 'Open', 'Interview']);
    expect(await shownNames(page)).toEqual(['Close', 'Open', 'Interview']);

    const interview = page.getByRole('button', { name: 'Load Interview', exact: true }).last();
    await interview.focus();
    await interview.press('Alt+ArrowUp');
    await expect.poll(listedNames).toEqual(['Close', 'Interview', 'Open']);
    // The focus goes with the row, so the keys go on moving it.
    await page.keyboard.press('Alt+ArrowUp');
    await expect.poll(listedNames).toEqual(['Interview', 'Close', 'Open']);
    expect(await interview.getAttribute('title')).toContain('Alt+Up and Alt+Down move it in the rundown');
    // The keys moved the row, not the canvas's selected box: the editor has no unsaved edits.
    expect(await heading(page, 'Presets').isVisible()).toBe(true);

    await app.daemon.stop();
    await app.daemon.start();
    await page.reload();
    await expect.poll(() => shownNames(page)).toEqual(['Interview', 'Close', 'Open']);
    expect(await listedNames()).toEqual(['Interview', 'Close', 'Open']);
  });

  test('Ctrl+Down and Ctrl+Up load the next and previous preset, asking about unsaved edits; Ctrl+Enter applies', async () => {
    for (const [name, x] of [
      ['Open', -800],
      ['Interview', 0],
      ['Close', 800],
    ] as const)
      await storePreset(name, x);
    const page = await app.open();
    await expect.poll(() => shownNames(page)).toEqual(['Open', 'Interview', 'Close']);
    const next = () => page.locator('.preset-row.next-preset .preset-name-main span').textContent();
    expect(await next()).toBe('Open');

    await focusNothing(page);
    await page.keyboard.press('Control+ArrowDown');
    await expect.poll(() => page.locator('.current-preset-name').textContent()).toBe('Open');
    await expect.poll(() => inspectorPose(page)).toMatchObject({ x: -800 });
    expect(await next()).toBe('Interview');
    // A plain Enter puts nothing on air.
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+ArrowDown');
    await expect.poll(() => page.locator('.current-preset-name').textContent()).toBe('Interview');
    expect((await daemonApi.status()).recall ?? null).toBeNull();

    await numberField(page, 'Size value').fill('300');
    await markedUnsaved(page);
    await focusNothing(page);
    await page.keyboard.press('Control+ArrowDown');
    await answerUnsaved(
      page,
      'The changes to "Interview" are not saved. Loading "Close" puts its layout in their place.',
      'Load without saving',
    );
    await expect.poll(() => page.locator('.current-preset-name').textContent()).toBe('Close');
    expect(await page.locator('.next-preset').count()).toBe(0);

    await page.keyboard.press('Control+ArrowUp');
    await expect.poll(() => page.locator('.current-preset-name').textContent()).toBe('Interview');
    await page.keyboard.press('Control+Enter');
    await page.locator('.recall-summary').waitFor();
    await expect
      .poll(async () => (await daemonApi.state()).superSources[0]?.boxes[0])
      .toMatchObject({ x: 0 });
  });
});

describe('the show backup', () => {
  test('a show exported, everything deleted, and the show imported gives back the same files and rundown', async () => {
    for (const [name, x] of [
      ['Open', -800],
      ['Interview', 0],
      ['Close', 800],
    ] as const)
      await storePreset(name, x);
    const page = await app.open();
    await expect.poll(() => shownNames(page)).toEqual(['Open', 'Interview', 'Close']);
    const ids = (await daemonApi.presets()).map((summary) => summary.id);
    await daemonApi.send('PUT', '/presets/order', { ids: [ids[2], ids[0], ids[1]] });
    await daemonApi.send('PUT', '/settings', { frameRateHz: 25 });
    const original = await presetFiles(app.daemon.presetDir);

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      button(page, 'Export show').click(),
    ]);
    const fileName = download.suggestedFilename();
    expect(fileName).toMatch(/^orbitcast-show-\d{4}-\d\d-\d\d-\d{4}\.json$/);
    // The browser says nothing of where it put the file.
    await expect
      .poll(() => page.locator('.preset-notice > span').textContent())
      .toBe(`Exported the show: 3 presets, handed to the browser as ${fileName}.`);
    const text = await readFile(await download.path(), 'utf8');
    expect(JSON.parse(text)).toMatchObject({
      format: 'orbitcast-show',
      version: 1,
      settings: { frameRateHz: 25 },
    });

    for (const id of ids) await daemonApi.send('DELETE', `/presets/${id}`);
    await daemonApi.send('PUT', '/settings', { frameRateHz: 50 });
    const choose = async () => {
      const [chooser] = await Promise.all([
        page.waitForEvent('filechooser'),
        button(page, 'Import show').click(),
      ]);
      await chooser.setFiles({ name: 'show.json', mimeType: 'application/json', buffer: Buffer.from(text) });
    };
    await choose();
    const preview = page.getByRole('region', { name: 'Show to import' });
    await preview.waitFor();
    expect(await preview.locator('p').first().textContent()).toContain(
      'The show holds 3 presets, a frame rate of 25 Hz',
    );
    expect(await preview.locator('li').allTextContents()).toEqual(['Close', 'Open', 'Interview']);
    expect(await preview.locator('.show-preview-existing').count()).toBe(0);
    await preview.getByRole('checkbox').check();
    await button(page, 'Import 3 presets').click();
    await page.getByText('Imported the show: 3 added; settings taken from the file.').waitFor();

    // Byte for byte: the import stores each record as the file has it, in the daemon's own compact form.
    expect(await presetFiles(app.daemon.presetDir)).toEqual(original);
    expect(await listedNames()).toEqual(['Close', 'Open', 'Interview']);
    await expect.poll(() => shownNames(page)).toEqual(['Close', 'Open', 'Interview']);
    expect((await daemonApi.get<{ frameRateHz: number }>('/settings')).frameRateHz).toBe(25);

    // Again, without replacing: everything is there already and is kept.
    await choose();
    await preview
      .getByText('Already stored, kept as they are unless replaced: Close, Open, Interview.')
      .waitFor();
    await button(page, 'Import 3 presets').click();
    await page.getByText('Imported the show: 0 added, 3 already stored and kept.').waitFor();
    expect(await presetFiles(app.daemon.presetDir)).toEqual(original);
  });

  test('a show of 5,000 presets with motion plans, art and borders is exported and imported whole', async () => {
    const boxes = quadBoxes((id) => ({ cropRight: 1000 * id }));
    const template = await daemonApi.send<PresetRecord>('POST', '/presets', {
      name: 'Template',
      superSource: {
        id: 0,
        boxes,
        art: {
          fillSource: 3010,
          cutSource: 3020,
          placement: 'foreground',
          preMultiplied: false,
          clip: 500,
          gain: 700,
          invertKey: false,
        },
        border: {
          enabled: true,
          bevel: 'in',
          outerWidth: 120,
          innerWidth: 40,
          outerSoftness: 20,
          innerSoftness: 10,
          bevelSoftness: 30,
          bevelPosition: 50,
          hue: 900,
          saturation: 600,
          luma: 800,
          lightSourceDirection: 360,
          lightSourceAltitude: 25,
        },
      },
      motion: {
        masterDurationMs: 1000,
        boxes: boxes.map((live) => ({
          entry: { ...live, x: live.x * 2 },
          live,
          exit: { ...live, x: live.x * 2 },
          delayMs: 100 * live.id,
          durationMs: 900,
          easing: 'ease-in-out-cubic',
          sourceTransition: 'cut-midpoint',
          cutPoint: 0.5,
          entryBehavior: 'nearest-edge',
          exitBehavior: 'nearest-edge',
          entryScaleFromZero: false,
          exitScaleToZero: false,
          cropAspect: { width: 16, height: 9, linked: false },
        })),
      },
      widescreenGridSubdivisions: 16,
      squareGridSubdivisions: 12,
      squareGrid: false,
    });
    await daemonApi.send('DELETE', `/presets/${template.id}`);
    // The page first: it then lists the stored presets once, after the import.
    const page = await app.open();
    const rows = page.locator('.preset-row');
    const presets = Array.from({ length: 5000 }, (_, n) => ({
      ...template,
      id: `${n.toString(16).padStart(8, '0')}-1111-4aaa-8bbb-123456789abc`,
      name: `Segment ${n + 1}`,
    }));
    await daemonApi.send('POST', '/show/import', { presets, order: presets.map((preset) => preset.id) });
    const original = await presetFiles(app.daemon.presetDir);
    await expect.poll(() => rows.count(), { timeout: 30_000 }).toBe(5000);

    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 90_000 }),
      button(page, 'Export show').click(),
    ]);
    const text = await readFile(await download.path(), 'utf8');
    expect((JSON.parse(text) as { presets: unknown[] }).presets).toHaveLength(5000);

    await app.daemon.stop();
    for (const name of await readdir(app.daemon.presetDir)) await rm(join(app.daemon.presetDir, name));
    await app.daemon.start();
    await expect.poll(() => rows.count(), { timeout: 30_000 }).toBe(0);
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      button(page, 'Import show').click(),
    ]);
    await chooser.setFiles({ name: 'show.json', mimeType: 'application/json', buffer: Buffer.from(text) });
    const preview = page.getByRole('region', { name: 'Show to import' });
    await preview.waitFor({ timeout: 30_000 });
    expect(await preview.locator('p').first().textContent()).toContain('The show holds 5000 presets');
    await button(page, 'Import 5000 presets').click();
    await page.getByText('Imported the show: 5000 added.').waitFor({ timeout: 60_000 });
    expect(await presetFiles(app.daemon.presetDir)).toEqual(original);
    expect(await listedNames()).toEqual(presets.map((preset) => preset.name));
  }, 240_000);

  test('a broken show file is refused with its reason and stores nothing', async () => {
    await storePreset('Open', 0);
    const page = await app.open();
    const before = await presetFiles(app.daemon.presetDir);
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      button(page, 'Import show').click(),
    ]);
    await chooser.setFiles({
      name: 'show.json',
      mimeType: 'application/json',
      buffer: Buffer.from(
        JSON.stringify({ format: 'orbitcast-show', version: 1, presets: [{ name: 'No id' }] }),
      ),
    });
    await page.getByText('Preset 1 of the show has no preset id').waitFor();
    expect(await page.getByRole('region', { name: 'Show to import' }).count()).toBe(0);
    expect(await presetFiles(app.daemon.presetDir)).toEqual(before);
  });
});

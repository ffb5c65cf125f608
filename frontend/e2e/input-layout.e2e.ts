import { describe, expect, test } from 'vitest';
import type { PresetRecord } from '../model';
import { daemonApi, useOrbitcast } from './fixture';
import { answerUnsaved, newPreset, numberField, updatePreset } from './operator';

const app = useOrbitcast();

function numbersIn(value: unknown): unknown[] {
  if (Array.isArray(value)) return value.flatMap(numbersIn);
  if (value !== null && typeof value === 'object') return Object.values(value).flatMap(numbersIn);
  return [value];
}

describe('bad input and narrow windows', () => {
  test('an emptied field keeps the last number, an oversized one is clamped, nothing non-finite is stored', async () => {
    const page = await app.open();
    await newPreset(page);
    const size = numberField(page, 'Size value');
    const slider = page.locator('.range-control input[type="range"]');

    await size.fill('');
    expect(await size.getAttribute('aria-invalid')).toBe('true');
    expect(await slider.inputValue()).toBe('400');

    await size.fill('5000');
    await size.press('Tab');
    await expect.poll(() => size.inputValue()).toBe('1000');
    expect(await size.getAttribute('aria-invalid')).not.toBe('true');

    for (const name of ['X value', 'Box transition start', 'Preset transition duration']) {
      await numberField(page, name).fill('');
      await numberField(page, name).press('Tab');
    }
    await updatePreset(page);

    const record: PresetRecord = await daemonApi.preset((await daemonApi.presets())[0]!.id);
    expect(record.superSource.boxes[0]).toMatchObject({ x: 0, size: 1000 });
    expect(record.motion).toMatchObject({ masterDurationMs: 1000 });
    expect(record.motion?.boxes[0]).toMatchObject({ delayMs: 0 });
    const numbers = numbersIn({ superSource: record.superSource, motion: record.motion });
    expect(numbers.filter((v) => v === null || (typeof v === 'number' && !Number.isFinite(v)))).toEqual([]);
  });

  test('a field being typed into shows a value loaded underneath it', async () => {
    const page = await app.open();
    await newPreset(page);
    const stored = await daemonApi.preset((await daemonApi.presets())[0]!.id);
    stored.superSource.boxes[0]!.size = 300;
    const size = numberField(page, 'Size value');
    await size.fill('500');
    // Choosing the file through the input itself leaves the keyboard focus in the Size field.
    await page.locator('input.import-preset').setInputFiles({
      name: 'smaller.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(stored)),
    });
    // The import asks about the typed change first; the question gives the focus back when answered.
    await answerUnsaved(
      page,
      `The changes to "${stored.name}" are not saved. Import puts the file's preset in their place.`,
      'Import without saving',
    );
    await expect.poll(() => page.locator('.preset-row').count()).toBe(2);
    await expect.poll(() => size.inputValue()).toBe('300');
    expect(await size.evaluate((field) => field === document.activeElement)).toBe(true);
  });

  test.each([
    { width: 1024, place: 'below' },
    { width: 1280, place: 'beside' },
    { width: 1600, place: 'beside' },
  ])('at $width px the preset panel sits $place the canvas panel', async ({ width, place }) => {
    const page = await app.open({ width, height: 1000 });
    const canvas = await page.locator('.canvas-panel').boundingBox();
    const presets = await page.locator('.preset-panel').boundingBox();
    if (!canvas || !presets) throw new Error('the canvas panel or the preset panel is not on screen');
    if (place === 'below') {
      expect(presets.y).toBeGreaterThanOrEqual(canvas.y + canvas.height);
      expect(presets.x).toBeCloseTo(canvas.x, 0);
    } else {
      expect(presets.x).toBeGreaterThanOrEqual(canvas.x + canvas.width);
      expect(presets.y).toBeLessThan(canvas.y + canvas.height);
    }
  });
});

import { describe, expect, it } from 'vitest';
import type { PresetRecord } from '../model';
import { notAShowMessage, readShowFile, showFile, showFileName, someNames } from './show-files';
import { box, layoutOf } from '../testing/boxes';

const idA = '0b0e6f3c-1111-4aaa-8bbb-123456789abc';
const idB = '1b0e6f3c-1111-4aaa-8bbb-123456789abc';

function record(id: string, name: string): PresetRecord {
  return {
    schemaVersion: 1,
    id,
    name,
    createdAt: '2026-01-02T03:04:05.000Z',
    updatedAt: '2026-01-02T03:04:05.000Z',
    source: { mode: 'mock', productIdentifier: null, apiVersion: null },
    superSource: layoutOf(box(0)),
  } as unknown as PresetRecord;
}

const exported = showFile(
  [record(idA, 'Wide'), record(idB, 'Two shot')],
  { frameRateHz: 25, atemHost: '10.0.0.5' },
  new Date('2026-03-14T10:00:00Z'),
);
const text = (change: (file: Record<string, unknown>) => void = () => {}) => {
  const file = JSON.parse(JSON.stringify(exported)) as Record<string, unknown>;
  change(file);
  return JSON.stringify(file);
};
const presets = (file: Record<string, unknown>) => file.presets as Record<string, unknown>[];

describe('show files', () => {
  it('read back what was exported, with the presets already stored picked out', () => {
    expect(exported).toMatchObject({ format: 'orbitcast-show', version: 1, order: [idA, idB] });
    // Local time, to the minute: two exports of one day get two names.
    expect(showFileName(new Date(2026, 2, 14, 21, 7, 59))).toBe('orbitcast-show-2026-03-14-2107.json');
    expect(showFileName(new Date(2026, 0, 5, 9, 3))).toBe('orbitcast-show-2026-01-05-0903.json');
    expect(readShowFile(text(), new Set([idB, 'other']))).toEqual({
      presets: exported.presets,
      order: [idA, idB],
      settings: { frameRateHz: 25, atemHost: '10.0.0.5' },
      existingIds: [idB],
    });
  });

  it.each([
    ['an order naming unknown and repeated ids, lacking one', [idB, 'x', idB], [idB, idA]],
    ['no order', undefined, [idA, idB]],
  ])('take the rundown from %s', (_, order, expected) => {
    expect(
      readShowFile(
        text((file) => (file.order = order)),
        new Set(),
      ).order,
    ).toEqual(expected);
  });

  it.each([
    ['not JSON', () => '{"format":', /JSON/],
    ['a single preset', () => JSON.stringify(record(idA, 'Wide')), notAShowMessage],
    [
      'another version',
      () => text((f) => (f.version = 2)),
      'The show file is of version 2; this Orbitcast reads version 1',
    ],
    ['no presets', () => text((f) => delete f.presets), 'The show file has no list of presets'],
    [
      'a preset without an id',
      () => text((f) => delete presets(f)[1]!.id),
      'Preset 2 of the show has no preset id',
    ],
    [
      'an id that is not one',
      () => text((f) => (presets(f)[0]!.id = '../x')),
      'Preset 1 of the show has no preset id',
    ],
    [
      'an id twice',
      () => text((f) => (presets(f)[1]!.id = idA)),
      `Preset 2 of the show has the id ${idA} of an earlier one`,
    ],
    [
      'no creation time',
      () => text((f) => delete presets(f)[0]!.createdAt),
      'Preset 1 of the show has no creation time',
    ],
    [
      'no layout',
      () => text((f) => delete presets(f)[1]!.superSource),
      `Preset 2 of the show: The selected file is not an Orbitcast preset`,
    ],
    [
      'a box out of range',
      () => text((f) => ((presets(f)[0]!.superSource as { boxes: { x: number }[] }).boxes[0]!.x = 99999)),
      'Preset 1 of the show: Box 1 in the selected file has "x" 99999, not a number from -4800 to 4800',
    ],
    [
      'a frame rate out of range',
      () => text((f) => ((f.settings as { frameRateHz: number }).frameRateHz = 0)),
      'The show file has frameRateHz 0, not a number from 1 to 60',
    ],
    [
      'an order that is not a list',
      () => text((f) => (f.order = 'all')),
      'The rundown of the show file is not a list of preset ids',
    ],
  ])('refuse %s', (_, make, message) => {
    expect(() => readShowFile(make(), new Set())).toThrow(message);
  });

  it('refuse a show larger than the daemon takes in one import', () => {
    const long = text((f) => presets(f).forEach((preset) => (preset.name = 'x'.repeat(600_000))));
    expect(() => readShowFile(long, new Set(), 1024 * 1024)).toThrow(
      'This show is too large to import at once: its 2 presets come to 1.1 MiB, and the daemon takes at most 1 MiB',
    );
    expect(readShowFile(long, new Set()).presets).toHaveLength(2);
  });

  it.each([
    [['Wide', 'Two shot'], 'Wide, Two shot'],
    [Array.from({ length: 12 }, (_, i) => `P${i + 1}`), 'P1, P2, P3, P4, P5, P6, P7, P8, P9, P10 and 2 more'],
  ])('name at most ten presets in a message: %j', (names, shown) => {
    expect(someNames(names)).toBe(shown);
  });
});

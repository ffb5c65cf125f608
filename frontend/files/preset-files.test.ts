import { describe, expect, it } from 'vitest';
import { notAPresetMessage, presetFileName, presetFileText, readPresetFile } from './preset-files';
import { defaultArt, defaultBorder, defaultBoxBorder, type BoxBorder, type PresetRecord } from '../model';
import { box as sharedBox } from '../testing/boxes';

describe('preset file names', () => {
  it.each([
    ['Layout 10:42:17 AM', 'Layout-10-42-17-AM.json'],
    ['Café', 'Caf.json'],
    ['  --Two  words--  ', 'Two-words.json'],
    ['#!?', 'preset.json'],
    ['', 'preset.json'],
    ['-', 'preset.json'],
    ['Cam 1 / Cam 2', 'Cam-1-Cam-2.json'],
  ])('names %j %s', (name, fileName) => {
    expect(presetFileName(name)).toBe(fileName);
  });
});

describe('preset file text', () => {
  it('writes the record with two-space indentation in its own member order and no final line break', () => {
    const record = {
      schemaVersion: 1,
      id: 'p1',
      name: 'A',
      source: { mode: 'mock', apiVersion: null },
      superSource: { id: 0, boxes: [] },
    } as unknown as PresetRecord;
    expect(presetFileText(record)).toBe(
      [
        '{',
        '  "schemaVersion": 1,',
        '  "id": "p1",',
        '  "name": "A",',
        '  "source": {',
        '    "mode": "mock",',
        '    "apiVersion": null',
        '  },',
        '  "superSource": {',
        '    "id": 0,',
        '    "boxes": []',
        '  }',
        '}',
      ].join('\n'),
    );
  });
});

describe('reading an imported file', () => {
  const superSource = { id: 0, boxes: [{ id: 0, enabled: false }] };

  it('passes on only the members a new preset takes, and only those the file has', () => {
    const exported = {
      schemaVersion: 1,
      id: 'old-id',
      name: ' Wide ',
      createdAt: '2020-01-01T00:00:00.000Z',
      updatedAt: '2020-01-01T00:00:00.000Z',
      source: { mode: 'connected' },
      gridSubdivisions: 8,
      squareGrid: null,
      superSource,
      motion: { masterDurationMs: 700, boxes: [] },
    };
    expect(readPresetFile(JSON.stringify(exported))).toEqual({
      name: ' Wide ',
      superSource,
      motion: { masterDurationMs: 700, boxes: [] },
      squareGrid: null,
    });
    expect(Object.keys(readPresetFile(JSON.stringify({ name: 'A', superSource })))).toEqual([
      'name',
      'superSource',
    ]);
  });

  it.each([
    ['null', 'null'],
    ['a list', '[{"name":"A"}]'],
    ['a number', '5'],
    ['a text', '"preset"'],
    ['an object without a name', JSON.stringify({ superSource })],
    ['a name that is not text', JSON.stringify({ name: 5, superSource })],
    ['no superSource', '{"name":"A"}'],
    ...[null, false, 0, ''].map((value) => [
      `superSource ${JSON.stringify(value)}`,
      JSON.stringify({ name: 'A', superSource: value }),
    ]),
    ['a superSource without a list of boxes', JSON.stringify({ name: 'A', superSource: { id: 0 } })],
    ['a superSource that is text', JSON.stringify({ name: 'A', superSource: 'quad' })],
  ])('refuses %s', (_, text) => {
    expect(() => readPresetFile(text)).toThrow(new Error(notAPresetMessage));
  });

  describe('numbers beyond what the switcher takes', () => {
    // Box 1 of a file, with members of any value.
    const box = (over: Record<string, unknown> = {}) => ({ ...sharedBox(0, { size: 400 }), ...over });
    const file = (boxes: unknown[], motion?: unknown) =>
      JSON.stringify({ name: 'A', superSource: { id: 0, boxes }, motion });

    it.each([
      [
        [box({ size: 5000 })],
        undefined,
        'Box 1 in the selected file has "size" 5000, not a number from 70 to 1000',
      ],
      [
        [box(), box({ id: 1, cropLeft: -50 })],
        undefined,
        'Box 2 in the selected file has "cropLeft" -50, not a number from 0 to 32000',
      ],
      [
        [box({ x: -99999999 })],
        undefined,
        'Box 1 in the selected file has "x" -99999999, not a number from -4800 to 4800',
      ],
      [
        [box({ y: '12abc' })],
        undefined,
        'Box 1 in the selected file has "y" "12abc", not a number from -3400 to 3400',
      ],
      [
        [box({ x: null })],
        undefined,
        'Box 1 in the selected file has "x" null, not a number from -4800 to 4800',
      ],
      [
        [box({ source: 2.5 })],
        undefined,
        'Box 1 in the selected file has "source" 2.5, not a whole number from 0 to 65535',
      ],
      [
        [box({ crop: { top: 20000, right: 0, bottom: 0, left: 0 } })],
        undefined,
        'Box 1 in the selected file has "crop.top" 20000, not a number from 0 to 18000',
      ],
      [
        [box()],
        { masterDurationMs: 99999999, boxes: [] },
        'The selected file\'s motion plan has "masterDurationMs" 99999999, not a number from 0 to 60000',
      ],
      [
        [box()],
        { masterDurationMs: 1000, boxes: [{ live: { id: 0 } }, { live: { id: 1 }, delayMs: -5 }] },
        'Motion entry 2 in the selected file has "delayMs" -5, not a number from 0 to 60000',
      ],
    ])('refuses %j with motion %j, naming the field', (boxes, motion, message) => {
      expect(() => readPresetFile(file(boxes, motion))).toThrow(new Error(message));
    });

    it.each([
      [
        { widescreenGridSubdivisions: 100000 },
        'The selected file has "widescreenGridSubdivisions" 100000, not a whole number from 1 to 64',
      ],
      [
        { squareGridSubdivisions: 0 },
        'The selected file has "squareGridSubdivisions" 0, not a whole number from 1 to 64',
      ],
      [
        { squareGridSubdivisions: 12.5 },
        'The selected file has "squareGridSubdivisions" 12.5, not a whole number from 1 to 64',
      ],
    ])('refuses the grid %j, whose every subdivision is a line on the canvas', (grid, message) => {
      const text = JSON.stringify({ name: 'A', superSource: { id: 0, boxes: [box()] }, ...grid });
      expect(() => readPresetFile(text)).toThrow(new Error(message));
    });

    it('takes the limits themselves, a source the switcher does not list, and a null motion field or grid count', () => {
      const boxes = [
        box({ x: -4800, y: 3400, size: 70, source: 9999, cropRight: 32000, cropTop: 18000 }),
        box({ id: 1, crop: { top: 0, right: 0, bottom: 18000, left: 32000 } }),
      ];
      const motion = {
        masterDurationMs: 60000,
        boxes: [{ live: { id: 0 }, delayMs: null, durationMs: 60000 }],
      };
      expect(readPresetFile(file(boxes, motion))).toMatchObject({ superSource: { boxes }, motion });
      const grid = { widescreenGridSubdivisions: 64, squareGridSubdivisions: null };
      const text = JSON.stringify({ name: 'A', superSource: { id: 0, boxes }, ...grid });
      expect(readPresetFile(text)).toMatchObject(grid);
    });
  });

  describe('art, border and box borders', () => {
    const box = (id: number, border?: BoxBorder) =>
      sharedBox(id, { source: 1, size: 400, ...(border ? { border } : {}) });
    const superSource = {
      id: 1,
      boxes: [box(0, defaultBoxBorder()), box(1)],
      art: defaultArt(3),
      border: defaultBorder(),
    };
    const file = (over: Record<string, unknown>) =>
      JSON.stringify({ name: 'A', superSource: { ...superSource, ...over } });

    it('keeps them as the file has them', () => {
      expect(readPresetFile(file({})).superSource).toEqual(superSource);
    });

    it.each([
      [
        { art: { ...defaultArt(), clip: 1001 } },
        'The art in the selected file has "clip" 1001, not a whole number from 0 to 1000',
      ],
      [
        { art: { ...defaultArt(), placement: 'top' } },
        'The art in the selected file has "placement" "top", not one of "background", "foreground"',
      ],
      [
        { border: { ...defaultBorder(), lightSourceAltitude: 0 } },
        'The border in the selected file has "lightSourceAltitude" 0, not a whole number from 10 to 100',
      ],
      [
        { border: { ...defaultBorder(), enabled: 'yes' } },
        'The border in the selected file has "enabled" "yes", not true or false',
      ],
      [
        { boxes: [box(0), box(1, { ...defaultBoxBorder(), hue: 3600 })] },
        'The border of box 2 in the selected file has "hue" 3600, not a whole number from 0 to 3599',
      ],
      [{ id: 1.5 }, 'The SuperSource in the selected file has "id" 1.5, not a whole number from 0 to 255'],
    ])('refuses %j, naming the field', (over, message) => {
      expect(() => readPresetFile(file(over))).toThrow(new Error(message));
    });
  });

  it('keeps a layout with an empty box list, which only its opening refuses', () => {
    expect(readPresetFile('{"name":"A","superSource":{"id":0,"boxes":[]}}').superSource.boxes).toEqual([]);
  });

  it("fails text that is not JSON with the parser's message", () => {
    expect(() => readPresetFile('{name')).toThrow(SyntaxError);
  });
});

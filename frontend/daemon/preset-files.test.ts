import { describe, expect, it } from 'vitest';
import { notAPresetMessage, presetFileName, presetFileText, readPresetFile } from './preset-files';
import type { PresetRecord } from '../model';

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

  it('keeps a layout with an empty box list, which only its opening refuses', () => {
    expect(readPresetFile('{"name":"A","superSource":{"id":0,"boxes":[]}}').superSource.boxes).toEqual([]);
  });

  it("fails text that is not JSON with the parser's message", () => {
    expect(() => readPresetFile('{name')).toThrow(SyntaxError);
  });
});

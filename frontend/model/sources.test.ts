import { describe, expect, it } from 'vitest';
import { initialSourceOptions } from './records';
import {
  buildInputShortNames,
  buildSourceOptions,
  sourceLabel,
  sourceOptionText,
  sourceOptionsFor,
} from './sources';

describe('source names', () => {
  it.each<{ source: number; names: Record<number, string>; label: string }>([
    { source: 0, names: {}, label: 'BLACK' },
    { source: 3, names: {}, label: 'IN 3' },
    { source: 0, names: { 0: 'BLK' }, label: 'BLK' },
    { source: 3, names: { 3: '' }, label: 'IN 3' },
  ])('labels source $source with short names $names as $label', ({ source, names, label }) => {
    expect(sourceLabel(source, names)).toBe(label);
  });

  it('offers Black first, then the other inputs by id, named long, short, or by number', () => {
    const inputs = [
      { id: 1000, shortName: 'BARS', longName: 'Color Bars' },
      { id: 2, shortName: 'CAM2', longName: '' },
      { id: 0, shortName: 'BLK', longName: 'Black' },
      { id: 1, shortName: '', longName: '' },
    ];
    expect(buildSourceOptions(inputs)).toEqual([
      { id: 0, name: 'Black' },
      { id: 1, name: 'Input 1' },
      { id: 2, name: 'CAM2' },
      { id: 1000, name: 'Color Bars' },
    ]);
    expect(buildInputShortNames(inputs)).toEqual({ 0: 'BLK', 1: '', 2: 'CAM2', 1000: 'BARS' });
  });

  it('starts with Black and inputs 1 to 20, shown as id, middle dot and name', () => {
    const options = initialSourceOptions();
    expect(options).toHaveLength(21);
    expect(options.map(sourceOptionText).slice(0, 2)).toEqual(['0 \u00b7 Black', '1 \u00b7 Input 1']);
    expect(options[20]).toEqual({ id: 20, name: 'Input 20' });
  });

  it.each([
    { source: 2, ids: [0, 1, 2, 1000] },
    { source: 9999, ids: [0, 1, 2, 1000, 9999] },
    { source: 7, ids: [0, 1, 2, 7, 1000] },
  ])('offers source $source in the selector by its id', ({ source, ids }) => {
    const known = [
      { id: 0, name: 'Black' },
      { id: 1, name: 'Camera 1' },
      { id: 2, name: 'Camera 2' },
      { id: 1000, name: 'Color Bars' },
    ];
    const offered = sourceOptionsFor(known, source);
    expect(offered.map((option) => option.id)).toEqual(ids);
    expect(offered.find((option) => option.id === source)?.name).toBe(
      known.find((option) => option.id === source)?.name ?? `Input ${source}`,
    );
  });
});

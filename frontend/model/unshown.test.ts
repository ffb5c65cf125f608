import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { BoxBorder, SwitcherSuperSource } from './records';
import { defaultArt, defaultBorder } from './art';
import { unshownNote, unshownParts } from './unshown';
import { box, fourBoxes } from '../testing/boxes';

const boxBorder: BoxBorder = {
  enabled: true,
  outerVertical: 500,
  outerHorizontal: 500,
  innerLeft: 0,
  innerRight: 0,
  innerTop: 0,
  innerBottom: 0,
  hue: 0,
  saturation: 0,
  luma: 1000,
};
const quad = (border?: BoxBorder) => fourBoxes(() => (border ? { border } : {}));

const bare: SwitcherSuperSource = { id: 0, boxes: quad() };

interface UnshownCase {
  name: string;
  switcher: { art: boolean; border: boolean; boxBorders: boolean };
  layout: { art: boolean; border: boolean; boxBorders: boolean };
  warnings: string[];
}

// The table of cases that the daemon's recall tests read too.
const { cases } = JSON.parse(
  readFileSync(new URL('../../testdata/unshown-parts.json', import.meta.url), 'utf8'),
) as { cases: UnshownCase[] };

describe('unshownParts', () => {
  it.each(cases.map((test) => [test.name, test] as const))('%s', (_, test) => {
    const switcher: SwitcherSuperSource = {
      id: 0,
      boxes: quad(test.switcher.boxBorders ? boxBorder : undefined),
      ...(test.switcher.art && { art: defaultArt() }),
      ...(test.switcher.border && { border: defaultBorder() }),
    };
    const layout = {
      boxes: [box(0), box(2, test.layout.boxBorders ? { border: boxBorder } : {})],
      ...(test.layout.art && { art: defaultArt() }),
      ...(test.layout.border && { border: defaultBorder() }),
    };
    expect(unshownParts(layout, switcher).map((part) => part.warning)).toEqual(test.warnings);
  });

  it('says nothing while the switcher is not read, and the row names the parts', () => {
    expect(unshownParts({ boxes: quad(boxBorder) }, undefined)).toEqual([]);
    const parts = unshownParts({ boxes: quad(boxBorder), art: defaultArt(), border: defaultBorder() }, bare);
    expect(parts.map((part) => part.name)).toEqual(['art', 'border', 'box borders']);
    expect(unshownNote(parts)).toBe('Not shown on this switcher: art, border and box borders');
    expect(unshownNote(parts.slice(2))).toBe('Not shown on this switcher: box borders');
    expect(unshownNote([])).toBe('');
  });
});

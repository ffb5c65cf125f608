import { describe, expect, it } from 'vitest';
import type { BoxBorder, SuperSourceBox, SwitcherSuperSource } from './records';
import { defaultArt, defaultBorder } from './art';
import { unshownNote, unshownParts } from './unshown';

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
const box = (id: number, border?: BoxBorder): SuperSourceBox => ({
  id,
  enabled: true,
  source: id + 1,
  x: 0,
  y: 0,
  size: 500,
  cropTop: 0,
  cropRight: 0,
  cropBottom: 0,
  cropLeft: 0,
  ...(border && { border }),
});
const quad = (border?: BoxBorder) => [0, 1, 2, 3].map((id) => box(id, border));

const wide: SwitcherSuperSource = { id: 0, boxes: quad(), art: defaultArt(), border: defaultBorder() };
const perBox: SwitcherSuperSource = { id: 0, boxes: quad(boxBorder), art: defaultArt() };
const bare: SwitcherSuperSource = { id: 0, boxes: quad() };

describe('unshownParts', () => {
  it.each([
    ['all of it shown', { boxes: quad(), art: defaultArt(), border: defaultBorder() }, wide, []],
    ['box borders without them', { boxes: [box(0), box(2, boxBorder)] }, wide, ['box borders']],
    ['box borders with them', { boxes: quad(boxBorder), art: defaultArt() }, perBox, []],
    [
      'a border round all the boxes on one with box borders',
      { boxes: quad(), border: defaultBorder() },
      perBox,
      ['border'],
    ],
    [
      'art, border and box borders on one with none',
      { boxes: quad(boxBorder), art: defaultArt(), border: defaultBorder() },
      bare,
      ['art', 'border', 'box borders'],
    ],
    ['a switcher not read yet', { boxes: quad(boxBorder) }, undefined, []],
  ])('%s', (_, layout, superSource, names) => {
    expect(unshownParts(layout, superSource).map((part) => part.name)).toEqual(names);
  });

  it("says it in the daemon's sentences, and the row's note names the parts", () => {
    const parts = unshownParts({ boxes: quad(boxBorder), art: defaultArt(), border: defaultBorder() }, bare);
    expect(parts.map((part) => part.warning)).toEqual([
      'This switcher has no SuperSource art: the art is not shown',
      'This switcher has no SuperSource border: the border is not shown',
      "This switcher has no border on each box: the boxes' borders are not shown",
    ]);
    expect(unshownParts({ boxes: [], border: defaultBorder() }, perBox)[0]!.warning).toBe(
      "This switcher has a border on each box instead of one round all the boxes: the SuperSource's border is not shown",
    );
    expect(unshownNote(parts)).toBe('Not shown on this switcher: art, border and box borders');
    expect(unshownNote(parts.slice(2))).toBe('Not shown on this switcher: box borders');
    expect(unshownNote([])).toBe('');
  });
});

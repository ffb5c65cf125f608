import { describe, expect, it } from 'vitest';
import type { SuperSourceBox } from '../../model';
import { box as sharedBox } from '../../testing/boxes';
import { presetDateText, rundownKeyAction, rundownMoveStep, thumbnailBoxes } from './preset-rows';

const box = (id: number, over: Partial<SuperSourceBox> = {}) => sharedBox(id, { source: 1, ...over });

describe('thumbnailBoxes', () => {
  it('draws the enabled boxes back to front, box 1 last, cropped, each with the class of its box number', () => {
    const drawn = thumbnailBoxes({
      boxes: [
        box(0, { cropLeft: 16000 }), // the left half cropped away: 40 wide from the centre
        box(1, { enabled: false }),
        box(9), // not one of the switcher's boxes: behind them all
        box(3, { x: 1600, y: -900, size: 250 }), // 40 by 22.5 around the bottom right corner (160, 90)
      ],
    });
    expect(drawn).toEqual([
      { className: 'preset-thumbnail-box', rect: { left: 40, top: 22.5, width: 80, height: 45 } },
      {
        className: 'preset-thumbnail-box box-four',
        rect: { left: 140, top: 78.75, width: 40, height: 22.5 },
      },
      { className: 'preset-thumbnail-box box-one', rect: { left: 80, top: 22.5, width: 40, height: 45 } },
    ]);
  });

  it.each<[string, unknown]>([
    ['no box list', undefined],
    ['every box disabled', [box(0, { enabled: false }), box(1, { enabled: false })]],
    ['a box without numbers', [{ id: 0, enabled: true }]],
  ])('draws nothing for %s', (_, boxes) => {
    expect(thumbnailBoxes({ boxes: boxes as SuperSourceBox[] })).toEqual([]);
  });
});

describe('presetDateText', () => {
  it('writes a readable time with its year, and nothing for a time that does not read as a date', () => {
    expect(presetDateText('2026-03-04T05:06:07Z')).toContain('2026');
    expect(presetDateText('not a date')).toBe('');
    expect(presetDateText(undefined)).toBe('');
  });
});

describe('rundown keys', () => {
  const key = (key: string, mods: string, target: unknown = null) => ({
    key,
    altKey: mods.includes('alt'),
    ctrlKey: mods.includes('ctrl'),
    metaKey: mods.includes('meta'),
    shiftKey: mods.includes('shift'),
    target: target as EventTarget | null,
  });
  const field = { closest: (selector: string) => (selector.includes('input') ? {} : null) };
  const row = { closest: () => null };

  it.each([
    ['ArrowDown', 'ctrl', row, 'next'],
    ['ArrowUp', 'meta', row, 'previous'],
    ['Enter', 'ctrl', null, 'apply'],
    ['Enter', '', row, null], // never on air from a single plain key
    ['ArrowDown', '', row, null],
    ['ArrowDown', 'ctrl shift', row, null],
    ['ArrowDown', 'ctrl alt', row, null],
    ['ArrowDown', 'ctrl', field, null], // a field keeps its own keys
  ])('%s with %j on the page is %s', (name, mods, target, action) => {
    expect(rundownKeyAction(key(name, mods, target))).toBe(action);
  });

  it.each([
    ['ArrowUp', 'alt', -1],
    ['ArrowDown', 'alt', 1],
    ['ArrowDown', '', null],
    ['ArrowDown', 'alt ctrl', null],
    ['Enter', 'alt', null],
  ])('%s with %j on a row moves it %s', (name, mods, step) => {
    expect(rundownMoveStep(key(name, mods))).toBe(step);
  });
});

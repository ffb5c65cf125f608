import { describe, expect, it } from 'vitest';
import {
  dropPlace,
  moveInRundown,
  namesInOrder,
  neighbourInRundown,
  offlineMoveRefusal,
  stepInRundown,
} from './rundown';

const ids = ['a', 'b', 'c', 'd'];

describe('moving a preset in the rundown', () => {
  it.each([
    ['a', 2, [], ['b', 'c', 'a', 'd']],
    ['d', 0, [], ['d', 'a', 'b', 'c']],
    ['b', 9, [], ['a', 'c', 'd', 'b']], // past the end is the end
    ['c', -3, [], ['c', 'a', 'b', 'd']],
    ['b', 1, [], ['a', 'b', 'c', 'd']],
    // Presets made offline (c, d here) stay after the others in their own order.
    ['a', 9, ['c', 'd'], ['b', 'a', 'c', 'd']],
    ['b', 0, ['c'], ['b', 'a', 'd', 'c']],
  ])('moves %s to place %i with %j made offline', (id, to, pinned, expected) => {
    expect(moveInRundown(ids, id, to, new Set(pinned))).toEqual(expected);
  });

  it('refuses to move a preset made offline, or one no longer listed, and leaves the list alone', () => {
    const list = [...ids];
    expect(moveInRundown(list, 'c', 0, new Set(['c']))).toEqual({ refused: offlineMoveRefusal });
    expect(moveInRundown(list, 'x', 0)).toEqual({ refused: 'That preset is no longer listed' });
    expect(list).toEqual(ids);
  });

  it.each([
    ['b', -1, [], ['b', 'a', 'c', 'd']],
    ['b', 1, [], ['a', 'c', 'b', 'd']],
    ['a', -1, [], ['a', 'b', 'c', 'd']], // the first stays first
    ['b', 1, ['c', 'd'], ['a', 'b', 'c', 'd']], // the last of the daemon's stays before the offline ones
  ])('steps %s by %i with %j made offline', (id, step, pinned, expected) => {
    expect(stepInRundown(ids, id, step as -1 | 1, new Set(pinned))).toEqual(expected);
  });

  it('drops a row at the place of the row it lands on', () => {
    expect(moveInRundown(ids, 'a', dropPlace(ids, 'c'))).toEqual(['b', 'c', 'a', 'd']);
    expect(moveInRundown(ids, 'd', dropPlace(ids, 'b'))).toEqual(['a', 'd', 'b', 'c']);
    // Onto the first row: the top, not the end.
    expect(moveInRundown(ids, 'c', dropPlace(ids, 'a'))).toEqual(['c', 'a', 'b', 'd']);
    // Onto a preset made offline: the end of those that can move.
    expect(dropPlace(ids, 'd', new Set(['c', 'd']))).toBe(2);
  });
});

describe('the next and previous preset', () => {
  it.each([
    [null, 1, 'a'],
    [null, -1, null],
    ['a', 1, 'b'],
    ['c', -1, 'b'],
    ['d', 1, null], // no wrapping round at the end
    ['a', -1, null],
    ['gone', 1, 'a'],
  ])('from %s a step of %i is %s', (current, step, expected) => {
    expect(neighbourInRundown(ids, current, step as -1 | 1)).toBe(expected);
  });

  it('is none in an empty rundown', () => {
    expect(neighbourInRundown([], null, 1)).toBeNull();
  });
});

it('names the presets of a show in its rundown order', () => {
  const preset = (id: string, name: string) => ({ id, name }) as never;
  expect(
    namesInOrder({ presets: [preset('a', 'Wide'), preset('b', 'Two shot')], order: ['b', 'a'] }),
  ).toEqual(['Two shot', 'Wide']);
});

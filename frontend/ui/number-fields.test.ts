import { describe, expect, it } from 'vitest';
import { committedNumber } from './number-fields';

describe('committedNumber', () => {
  it.each([
    [400, { min: 70, max: 1000 }, 400],
    [2, { min: 70, max: 1000 }, 70],
    [1500, { min: 70, max: 1000 }, 1000],
    [-20, { min: 0 }, 0],
    [0.004, { min: 0.01 }, 0.01],
    [-5000, {}, -5000],
    [null, { min: 0 }, null],
    [undefined, {}, null],
    [Number.NaN, { min: 0, max: 1 }, null],
    [Number.POSITIVE_INFINITY, { min: 0 }, null],
  ])('%s in %o commits %s', (value, range, expected) => {
    expect(committedNumber(value, range)).toBe(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { fieldText } from './field-text';

describe('fieldText', () => {
  it.each([
    [0.2 + 0.4, '0.6'],
    [1 - (0.6 - 0.2), '0.6'],
    [0.55, '0.55'],
    [15.5, '15.5'],
    [32000, '32000'],
    [-213, '-213'],
    [0, '0'],
    [0.2345678, '0.2345678'],
    [null, ''],
    [Number.NaN, ''],
  ])('%s shows as "%s"', (value, text) => {
    expect(fieldText(value)).toBe(text);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { committedNumber, fieldNumber, parseNumberText } from './number-fields';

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

describe('the text of a number field', () => {
  it.each([
    ['1234', 1234],
    ['-213', -213],
    ['+5', 5],
    [' 0.55 ', 0.55],
    ['.5', 0.5],
    ['0.', 0],
    ['1e3', 1000],
    ['2.5E-1', 0.25],
    ['12abc', null],
    ['1,5e3', null],
    ['1.5.2', null],
    ['0x10', null],
    ['Infinity', null],
    ['1e999', null],
    ['-', null],
    ['e3', null],
    ['', null],
  ])('%j reads as %s', (text, number) => {
    expect(parseNumberText(text)).toBe(number);
  });

  it('is read from a number input by the web view, and from a text field by its own text', () => {
    const field = (type: string, value: string) => {
      const input = document.createElement('input');
      input.type = type;
      input.value = value;
      return input;
    };
    expect(fieldNumber(field('number', '42'))).toBe(42);
    expect(fieldNumber(field('text', '42'))).toBe(42);
    expect(fieldNumber(field('text', '12abc'))).toBeNull();
  });
});

// How a typed number reaches the editor state. An emptied field, or one whose text is not a number, leaves the state
// its last number (nothing non-finite may reach the daemon or a file) and is marked invalid; a number outside the
// field's range is clamped when it is committed.
import { clamp, isFiniteNumber, type NumberRange } from '../../model';

// Digits with an optional sign, one decimal point and an exponent: what a person writes as a number. Web views read
// number inputs leniently ("1,5e3" as 15000, "12abc" as 12), so fields read their own text with this instead.
const NUMBER_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/**
 * The number a field's text stands for, or null: "-12", "0.5", ".5", "1e3" are numbers; "", "12abc", "1,5e3",
 * "1.5.2" and "-" are not.
 */
export function parseNumberText(text: string): number | null {
  const trimmed = text.trim();
  if (!NUMBER_TEXT.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

/** The number an input event commits, clamped to the range; null when the field holds no finite number. */
export function committedNumber(
  value: number | null | undefined,
  range: Partial<NumberRange> = {},
): number | null {
  if (!isFiniteNumber(value)) return null;
  return clamp(value, range.min ?? -Infinity, range.max ?? Infinity);
}

/** The number a field element holds: null while it is empty or its text is not a number. */
export function fieldNumber(input: HTMLInputElement): number | null {
  if (input.type !== 'number') return parseNumberText(input.value);
  const value = input.valueAsNumber;
  return Number.isFinite(value) ? value : null;
}

/**
 * Whether an element is one of the page's number fields: a number input, or a text field that reads as a number.
 */
export function isNumberField(target: EventTarget | null): target is HTMLInputElement {
  return (
    target instanceof HTMLInputElement &&
    (target.type === 'number' || target.getAttribute('role') === 'spinbutton')
  );
}

/**
 * The step a field changes by (a drag, an arrow key): its step attribute, 1 when that is "any", absent, empty or not a
 * positive number.
 */
export function fieldStep(stepAttribute: string | null | undefined): number {
  if (stepAttribute == null || stepAttribute.trim() === '' || stepAttribute === 'any') return 1;
  const step = Number(stepAttribute);
  return Number.isFinite(step) && step > 0 ? step : 1;
}

/**
 * Decimals written for a stepped value: the characters after the first "." of the step attribute ("0.01" gives 2).
 */
export function fieldPrecision(stepAttribute: string | null | undefined): number {
  const dot = stepAttribute?.indexOf('.') ?? -1;
  return dot < 0 ? 0 : stepAttribute!.length - dot - 1;
}

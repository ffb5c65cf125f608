// How a typed number reaches the editor state. An emptied field, or one holding no finite number, leaves the state
// its last number (nothing non-finite may reach the daemon or a file) and is marked invalid; a number outside the
// field's range is clamped when it is committed.
import { clamp, isFiniteNumber } from '../model';

export interface NumberRange {
  min?: number;
  max?: number;
}

/// The number an input event commits, clamped to the range; null when the field holds no finite number.
export function committedNumber(value: number | null | undefined, range: NumberRange = {}): number | null {
  if (!isFiniteNumber(value)) return null;
  return clamp(value, range.min ?? -Infinity, range.max ?? Infinity);
}

/// The number a field element holds: null while it is empty or its text is not a number.
export function fieldNumber(input: HTMLInputElement): number | null {
  const value = input.valueAsNumber;
  return Number.isFinite(value) ? value : null;
}

/**
 * The nearest whole number, halves toward positive infinity: round(2.5) = 3, round(-2.5) = -2.
 * Every rounding in the editor goes through this one function.
 */
export function round(v: number): number {
  // Math.round already breaks ties upward and, unlike floor(v + 0.5), is exact near 0.5 and for large odd numbers;
  // adding 0 turns its -0 into 0.
  return Math.round(v) + 0;
}

export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), hi);
}

/** True for a number that can be sent or drawn: typed fields that were emptied hold null or NaN instead. */
export function isFiniteNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

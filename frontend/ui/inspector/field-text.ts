// The text a number field shows for a stored number.

const SIGNIFICANT_DIGITS = 12;

/**
 * A stored number as a field shows it: at most 12 significant digits, so that the float noise of sums such as
 * 0.2 + 0.4 (0.6000000000000001) reads 0.6; nothing for a value that is not a finite number.
 */
export function fieldText(value: number | null | undefined): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '';
  return String(Number(value.toPrecision(SIGNIFICANT_DIGITS)));
}

// The show view's rules: which row of the rundown is on air, which comes next, and which row a number key loads.
import type { RecallOutcome } from './records';

/** What tells the page what the switcher shows: the last recall's outcome and the presets it matches now. */
export interface AirReport {
  recall: RecallOutcome | null | undefined;
  verifiedPresetIds: readonly string[];
}

/**
 * The preset on air: the one last recalled to completion, by this page or by anyone else; or else the first in the
 * rundown that the switcher matches now. A recall is passed over once the switcher matches other presets and not it
 * (the layout was changed since, on the switcher's panel or by another program).
 */
export function onAirPresetId(rundownIds: readonly string[], report: AirReport): string | null {
  const recalled = report.recall?.state === 'completed' ? report.recall.presetId : null;
  const verified = report.verifiedPresetIds;
  if (recalled !== null && rundownIds.includes(recalled)) {
    if (verified.length === 0 || verified.includes(recalled)) return recalled;
  }
  return rundownIds.find((id) => verified.includes(id)) ?? null;
}

/** The row after the one on air; the first when none is; none after the last. */
export function nextPresetId(rundownIds: readonly string[], onAir: string | null): string | null {
  if (onAir === null) return rundownIds[0] ?? null;
  const at = rundownIds.indexOf(onAir);
  if (at < 0) return rundownIds[0] ?? null;
  return rundownIds[at + 1] ?? null;
}

/** The parts of a key press the show's keys read. */
export interface ShowKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/**
 * The rundown row (from 0) that a key loads: 1 to 9 on the main keys or the number pad, without Ctrl, Alt or Meta;
 * null for any other key or a row the rundown does not have.
 */
export function rowOfKey(event: ShowKey, rows: number): number | null {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const digit = /^(?:Digit|Numpad)([1-9])$/.exec(event.code)?.[1] ?? /^[1-9]$/.exec(event.key)?.[0];
  if (digit === undefined) return null;
  const row = Number(digit) - 1;
  return row < rows ? row : null;
}

/** Ctrl+Enter (the number pad's Enter too) takes the loaded row to air. */
export function isTakeKey(event: Omit<ShowKey, 'code'>): boolean {
  return event.key === 'Enter' && event.ctrlKey && !event.altKey && !event.metaKey;
}

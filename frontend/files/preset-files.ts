// Presets leaving the application as JSON files and coming back.
import {
  BOX_RANGES,
  SWITCHER_LIMITS,
  isFiniteNumber,
  readArt,
  readBorder,
  readBoxBorder,
  type NumberRange,
  type PresetRecord,
} from '../model';
import { optionalDraftMembers, type PresetDraft } from '../client/wire';

export const notAPresetMessage = 'The selected file is not an Orbitcast preset';

/** The download name: runs of anything but ASCII letters and digits become one "-". */
export function presetFileName(name: string): string {
  const stem = name
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  return `${stem || 'preset'}.json`;
}

/** The record as the file holds it: two-space indentation, members in the record's order, no final line break. */
export function presetFileText(record: PresetRecord): string {
  return JSON.stringify(record, null, 2);
}

/**
 * What an imported file stores: its name, layout, motion and grid members, each as the file has it and left
 * out when the file lacks it. Identity, times and source are the new store's to give. Fails on text that is
 * not JSON with the parser's own message, and on a number beyond what the switcher takes with a message naming
 * it; a source the switcher does not list is kept.
 */
export function readPresetFile(text: string): PresetDraft {
  return readPresetValue(JSON.parse(text));
}

/** readPresetFile of a value already parsed: a preset of a show file. */
export function readPresetValue(file: unknown): PresetDraft {
  if (!isObject(file) || typeof file.name !== 'string' || !file.superSource)
    throw new Error(notAPresetMessage);
  // The preset list draws every preset from its boxes, so a layout without a list of them cannot be stored.
  if (!isObject(file.superSource) || !Array.isArray(file.superSource.boxes))
    throw new Error(notAPresetMessage);
  checkRange('The SuperSource in the selected file', 'id', file.superSource.id, SUPER_SOURCE_ID_RANGE, true);
  file.superSource.boxes.forEach(checkBoxRanges);
  checkArtAndBorders(file.superSource);
  checkMotionRanges(file.motion);
  checkGridRanges(file);
  const draft: PresetDraft = {
    name: file.name,
    superSource: file.superSource as unknown as PresetDraft['superSource'],
  };
  for (const key of optionalDraftMembers) {
    if (key in file) Object.assign(draft, { [key]: file[key] });
  }
  return draft;
}

/**
 * Where a file handed over as a download went: the application saves it where the operator chose (or not at
 * all); a browser takes it over and says nothing back.
 */
export type SavedFile =
  { kind: 'saved'; path: string } | { kind: 'cancelled' } | { kind: 'browser'; fileName: string };

interface ApplicationChannel {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

/**
 * Hands the text to the web view as a download. In the application it resolves once the operator has saved
 * the file or cancelled, and fails with the application's reason when the file could not be written.
 */
export async function downloadJsonFile(fileName: string, text: string): Promise<SavedFile> {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  const application = (window as { __ORBITCAST__?: ApplicationChannel }).__ORBITCAST__;
  if (!application) {
    URL.revokeObjectURL(url);
    return { kind: 'browser', fileName };
  }
  try {
    // The file is read from its address until it is saved: it is let go of after that.
    const outcome = (await application.invoke('download:outcome', { url })) as { saved?: unknown };
    return typeof outcome.saved === 'string' ? { kind: 'saved', path: outcome.saved } : { kind: 'cancelled' };
  } catch (error) {
    throw new Error(error instanceof Error ? error.message : String(error), { cause: error });
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The message line after an export of `what` ("the show: 3 presets", or a preset's quoted name). */
export function exportedMessage(what: string, saved: SavedFile): string {
  if (saved.kind === 'saved') return `Exported ${what}, saved as ${saved.path}.`;
  if (saved.kind === 'browser') return `Exported ${what}, handed to the browser as ${saved.fileName}.`;
  return 'Export cancelled: no file was saved.';
}

const SUPER_SOURCE_ID_RANGE: NumberRange = { min: 0, max: 255 };
const NESTED_CROP = [
  ['top', BOX_RANGES.cropTop],
  ['right', BOX_RANGES.cropRight],
  ['bottom', BOX_RANGES.cropBottom],
  ['left', BOX_RANGES.cropLeft],
] as const;

// Refuses a present value that is not a number within the range (a whole one for an input id).
function checkRange(where: string, key: string, value: unknown, range: NumberRange, whole = false): void {
  if (value === undefined) return;
  if (
    isFiniteNumber(value) &&
    value >= range.min &&
    value <= range.max &&
    (!whole || Number.isInteger(value))
  )
    return;
  const kind = whole ? 'a whole number' : 'a number';
  throw new Error(
    `${where} has "${key}" ${JSON.stringify(value)}, not ${kind} from ${range.min} to ${range.max}`,
  );
}

// The numbers of a box; a box lacking them is refused when it is opened, like a stored one.
function checkBoxRanges(box: unknown, position: number): void {
  if (!isObject(box)) return;
  const where = `Box ${position + 1} in the selected file`;
  for (const [key, range] of Object.entries(BOX_RANGES)) {
    checkRange(where, key, box[key], range, key === 'source');
  }
  if (isObject(box.crop)) {
    for (const [side, range] of NESTED_CROP) checkRange(where, `crop.${side}`, box.crop[side], range);
  }
}

// Art, border and box borders, where the file has them: every member there, each within its range.
function checkArtAndBorders(superSource: Record<string, unknown>): void {
  const present = (value: unknown) => value !== undefined && value !== null;
  if (present(superSource.art)) readArt(superSource.art, 'The art in the selected file');
  if (present(superSource.border)) readBorder(superSource.border, 'The border in the selected file');
  (superSource.boxes as unknown[]).forEach((box, position) => {
    if (isObject(box) && present(box.border))
      readBoxBorder(box.border, `The border of box ${position + 1} in the selected file`);
  });
}

// The timing of a motion plan; as when a preset is opened, a null counts as missing.
function checkMotionRanges(motion: unknown): void {
  if (!isObject(motion)) return;
  const present = (value: unknown) => (value === null ? undefined : value);
  const ranges = SWITCHER_LIMITS.motion;
  checkRange(
    "The selected file's motion plan",
    'masterDurationMs',
    present(motion.masterDurationMs),
    ranges.masterDurationMs,
  );
  if (!Array.isArray(motion.boxes)) return;
  motion.boxes.forEach((entry: unknown, k) => {
    if (!isObject(entry)) return;
    const where = `Motion entry ${k + 1} in the selected file`;
    for (const key of ['delayMs', 'durationMs'] as const)
      checkRange(where, key, present(entry[key]), ranges[key]);
  });
}

// The grid's counts: each is a line the canvas draws, so a file cannot ask for more than the grid offers.
function checkGridRanges(file: Record<string, unknown>): void {
  for (const [key, range] of Object.entries(SWITCHER_LIMITS.grid)) {
    const value = file[key];
    checkRange('The selected file', key, value === null ? undefined : value, range, true);
  }
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A show backup: every stored preset, the rundown and the settings in one file, and the file read back for the
// operator to look at before anything of it is stored.
import type { PresetRecord, ShowPreview } from '../model';
import { isObject, readPresetValue } from './preset-files';
import type { DaemonSettings, ShowImportRequest } from '../client/wire';

export const showFormat = 'orbitcast-show';
export const showVersion = 1;
export type { ShowPreview };
export const notAShowMessage = 'The selected file is not an Orbitcast show';

const MiB = 1024 * 1024;
/** The most the daemon takes in one import (POST /show/import); 5,000 presets with motion plans are about 19 MiB. */
export const showImportLimitBytes = 64 * MiB;

/** The file: presets whole, in the rundown's order, which `order` also names. */
export interface ShowFile {
  format: typeof showFormat;
  version: typeof showVersion;
  exportedAt: string;
  settings: DaemonSettings;
  order: string[];
  presets: PresetRecord[];
}

const PRESET_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

export function showFile(records: PresetRecord[], settings: DaemonSettings, now: Date): ShowFile {
  return {
    format: showFormat,
    version: showVersion,
    exportedAt: now.toISOString(),
    settings,
    order: records.map((record) => record.id),
    presets: records,
  };
}

/** Names for a message: all of a few, or the first ten and how many more. */
export function someNames(names: readonly string[], shown = 10): string {
  if (names.length <= shown) return names.join(', ');
  return `${names.slice(0, shown).join(', ')} and ${names.length - shown} more`;
}

/** The download name, by the local day and minute of the export: orbitcast-show-2026-03-14-2107.json. */
export function showFileName(now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  const day = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  return `orbitcast-show-${day}-${two(now.getHours())}${two(now.getMinutes())}.json`;
}

/**
 * Reads a show file whole, failing on the first thing that is wrong with a message naming it: nothing of a file
 * that fails here is stored. Each preset is checked as a single imported preset is (preset-files.ts), and must
 * also carry its own id and creation time, which the import keeps; the import must fit what the daemon takes.
 */
export function readShowFile(
  text: string,
  storedIds: ReadonlySet<string>,
  limitBytes = showImportLimitBytes,
): ShowPreview {
  const file: unknown = JSON.parse(text);
  if (!isObject(file) || file.format !== showFormat) throw new Error(notAShowMessage);
  if (file.version !== showVersion)
    throw new Error(
      `The show file is of version ${JSON.stringify(file.version)}; this Orbitcast reads version ${showVersion}`,
    );
  if (!Array.isArray(file.presets)) throw new Error('The show file has no list of presets');
  const seen = new Set<string>();
  const presets = file.presets.map((preset: unknown, index) => {
    const where = `Preset ${index + 1} of the show`;
    if (!isObject(preset) || typeof preset.id !== 'string' || !PRESET_ID.test(preset.id))
      throw new Error(`${where} has no preset id`);
    if (seen.has(preset.id)) throw new Error(`${where} has the id ${preset.id} of an earlier one`);
    seen.add(preset.id);
    if (typeof preset.createdAt !== 'string') throw new Error(`${where} has no creation time`);
    try {
      readPresetValue(preset);
    } catch (error) {
      throw new Error(`${where}: ${(error as Error).message}`, { cause: error });
    }
    return preset as unknown as PresetRecord;
  });
  const order = readOrder(file.order, presets);
  const request: ShowImportRequest = { presets, order, replaceExisting: true };
  const bytes = new Blob([JSON.stringify(request)]).size;
  if (bytes > limitBytes)
    throw new Error(
      `This show is too large to import at once: its ${presets.length} presets come to ` +
        `${(bytes / MiB).toFixed(1)} MiB, and the daemon takes at most ${limitBytes / MiB} MiB`,
    );
  return {
    presets,
    order,
    settings: readSettings(file.settings),
    existingIds: presets.map((preset) => preset.id).filter((id) => storedIds.has(id)),
  };
}

// The rundown names the file's presets; ids of presets it lacks are passed over, and presets it lacks follow.
function readOrder(order: unknown, presets: PresetRecord[]): string[] {
  if (order === undefined) return presets.map((preset) => preset.id);
  if (!Array.isArray(order) || !order.every((id) => typeof id === 'string'))
    throw new Error('The rundown of the show file is not a list of preset ids');
  const ids = new Set(presets.map((preset) => preset.id));
  const named = new Set((order as string[]).filter((id) => ids.has(id)));
  return [...named, ...presets.map((preset) => preset.id).filter((id) => !named.has(id))];
}

function readSettings(settings: unknown): Partial<DaemonSettings> {
  if (settings === undefined) return {};
  if (!isObject(settings)) throw new Error('The settings of the show file are not an object');
  const read: Partial<DaemonSettings> = {};
  const rate = settings.frameRateHz;
  if (rate !== undefined) {
    if (typeof rate !== 'number' || !Number.isFinite(rate) || rate < 1 || rate > 60)
      throw new Error(`The show file has frameRateHz ${JSON.stringify(rate)}, not a number from 1 to 60`);
    read.frameRateHz = rate;
  }
  if (settings.atemHost !== undefined) {
    if (typeof settings.atemHost !== 'string')
      throw new Error('The show file has an atemHost that is not text');
    read.atemHost = settings.atemHost;
  }
  return read;
}

// Presets leaving the application as JSON files and coming back.
import type { PresetRecord } from '../model';
import { optionalDraftMembers, type PresetDraft } from './wire';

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
 * not JSON with the parser's own message.
 */
export function readPresetFile(text: string): PresetDraft {
  const file: unknown = JSON.parse(text);
  if (!isObject(file) || typeof file.name !== 'string' || !file.superSource)
    throw new Error(notAPresetMessage);
  // The preset list draws every preset from its boxes, so a layout without a list of them cannot be stored.
  if (!isObject(file.superSource) || !Array.isArray(file.superSource.boxes))
    throw new Error(notAPresetMessage);
  const draft: PresetDraft = {
    name: file.name,
    superSource: file.superSource as unknown as PresetDraft['superSource'],
  };
  for (const key of optionalDraftMembers) {
    if (key in file) Object.assign(draft, { [key]: file[key] });
  }
  return draft;
}

/** Hands the text to the web view as a download and lets go of it at once. */
export function downloadJsonFile(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  URL.revokeObjectURL(url);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

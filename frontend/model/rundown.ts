import type { PresetRecord } from './records';

// The rundown: the order in which the operator goes through the presets of a show. The daemon keeps it; presets
// made offline are this page's alone and follow the daemon's, in the order they were made, until they are sent.

/** A move the rundown refuses, with the reason to show. */
export interface RefusedMove {
  refused: string;
}

export const offlineMoveRefusal =
  'Presets made offline keep their place after the stored ones until the daemon has them';

/**
 * The rundown with `id` moved to place `to` (0 is first) among the presets that can move: the pinned ones (made
 * offline) stay after them in their own order. A place past either end is the end.
 */
export function moveInRundown(
  ids: readonly string[],
  id: string,
  to: number,
  pinned: ReadonlySet<string> = new Set(),
): string[] | RefusedMove {
  if (pinned.has(id)) return { refused: offlineMoveRefusal };
  const movable = ids.filter((listed) => !pinned.has(listed));
  const from = movable.indexOf(id);
  if (from < 0) return { refused: 'That preset is no longer listed' };
  movable.splice(from, 1);
  movable.splice(Math.max(0, Math.min(to, movable.length)), 0, id);
  return [...movable, ...ids.filter((listed) => pinned.has(listed))];
}

/** The place a row dropped onto `target` goes to: the target's own place among those that can move. */
export function dropPlace(
  ids: readonly string[],
  target: string,
  pinned: ReadonlySet<string> = new Set(),
): number {
  const movable = ids.filter((listed) => !pinned.has(listed));
  const place = movable.indexOf(target);
  return place < 0 ? movable.length : place;
}

/** The rundown with `id` one place up (-1) or down (+1). */
export function stepInRundown(
  ids: readonly string[],
  id: string,
  step: -1 | 1,
  pinned: ReadonlySet<string> = new Set(),
): string[] | RefusedMove {
  const movable = ids.filter((listed) => !pinned.has(listed));
  return moveInRundown(ids, id, movable.indexOf(id) + step, pinned);
}

/**
 * The preset a step of the "next" mark loads: after the editor's preset (+1) or before it (-1). With no preset in
 * the editor, or one the rundown does not list, the first going down and none going up; none past either end.
 */
export function neighbourInRundown(
  ids: readonly string[],
  currentId: string | null,
  step: -1 | 1,
): string | null {
  const at = currentId === null ? -1 : ids.indexOf(currentId);
  if (at < 0) return step === 1 ? (ids[0] ?? null) : null;
  return ids[at + step] ?? null;
}

/** A show file read back, with what it would do to the presets stored now. */
export interface ShowPreview {
  presets: PresetRecord[];
  order: string[];
  /** Only the settings the file has. */
  settings: { frameRateHz?: number; atemHost?: string };
  /** The ids of its presets that are stored already: skipped, unless the operator asks to replace them. */
  existingIds: string[];
}

/** The presets' names in the order of the show's rundown, for the preview. */
export function namesInOrder(preview: Pick<ShowPreview, 'presets' | 'order'>): string[] {
  const byId = new Map(preview.presets.map((preset) => [preset.id, preset.name]));
  return preview.order.map((id) => byId.get(id) ?? id);
}

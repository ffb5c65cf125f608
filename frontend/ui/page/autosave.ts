// The editor's unsaved work kept in the page's local storage as it changes, so that a crash or a reload loses
// nothing: offered back when the page starts again, and cleared once the edits are saved or discarded.
import type { KeyValueStorage } from '../../client';
import {
  BOX_COUNT,
  SNAPSHOT_KEYS,
  applySnapshot,
  copyPose,
  isFiniteNumber,
  takeSnapshot,
  type EditorSnapshot,
  type EditorState,
} from '../../model';

export const autosaveKey = 'orbitcast.unsaved-layout';
/** Changes are written at most this often (ms); the last change of a burst is written at the end of it. */
export const AUTOSAVE_DELAY_MS = 500;

/** The unsaved layout and motion of the editor, and the preset they were made on (none for a new layout). */
export interface AutosavedLayout {
  savedAt: string;
  presetId: string | null;
  presetName: string | null;
  /** The daemon's revision of that preset as the editor loaded it; absent from what earlier versions stored. */
  presetRevision?: string | null;
  snapshot: EditorSnapshot;
}

export interface AutosaveOptions {
  editor: EditorState;
  /** Defaults to the page's local storage, looked up at each use. */
  storage?: KeyValueStorage;
  now?: () => Date;
  delayMs?: number;
}

export interface Autosave {
  /** What an earlier page left unsaved, until it is restored or dismissed; meanwhile it stays stored as it was. */
  offered(): AutosavedLayout | null;
  /** The editor changed: its unsaved work is written soon, or the stored copy cleared when there is none. */
  changed(): void;
  /** Writes a change still waiting for its turn (the page is going away). */
  flush(): void;
  /** Puts the offered layout into the editor; the caller commits it as one edit. False when none is offered. */
  restore(): boolean;
  /** Drops the offer; the editor's own work is kept from now on. */
  dismiss(): void;
  /** The operator discarded the edits: nothing of them is kept. */
  discard(): void;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isNameOrNull = (value: unknown) => value === null || typeof value === 'string';

function isPose(value: unknown): boolean {
  if (!isRecord(value) || typeof value.enabled !== 'boolean' || !isRecord(value.crop)) return false;
  const { crop } = value;
  return [value.source, value.x, value.y, value.size, crop.top, crop.right, crop.bottom, crop.left].every(
    isFiniteNumber,
  );
}

function isAutosaved(value: unknown): value is AutosavedLayout {
  if (!isRecord(value) || typeof value.savedAt !== 'string') return false;
  if (!isNameOrNull(value.presetId) || !isNameOrNull(value.presetName)) return false;
  if (value.presetRevision !== undefined && !isNameOrNull(value.presetRevision)) return false;
  const { snapshot } = value;
  if (!isRecord(snapshot) || !SNAPSHOT_KEYS.every((key) => key in snapshot)) return false;
  return Array.isArray(snapshot.poses) && snapshot.poses.length === BOX_COUNT && snapshot.poses.every(isPose);
}

/** The stored unsaved layout; null when there is none or its text cannot be read as one. */
export function readAutosaved(storage: KeyValueStorage): AutosavedLayout | null {
  try {
    const text = storage.getItem(autosaveKey);
    if (text === null) return null;
    const value: unknown = JSON.parse(text);
    return isAutosaved(value) ? value : null;
  } catch {
    return null;
  }
}

export function createAutosave(options: AutosaveOptions): Autosave {
  const { editor } = options;
  const storage = (): KeyValueStorage => options.storage ?? globalThis.localStorage;
  const now = options.now ?? (() => new Date());
  const delayMs = options.delayMs ?? AUTOSAVE_DELAY_MS;
  let offer = readAutosaved(storage());
  let timer: ReturnType<typeof setTimeout> | undefined;

  // Storage that is full or switched off must not break editing: the work is then simply not kept.
  const attempt = (write: () => void) => {
    try {
      write();
    } catch {
      // nothing to do: the editor goes on
    }
  };

  const write = () => {
    timer = undefined;
    if (offer || !editor.dirty) return;
    const saved: AutosavedLayout = {
      savedAt: now().toISOString(),
      presetId: editor.currentPresetId,
      presetName: editor.currentPresetName,
      presetRevision: editor.currentPresetRevision,
      snapshot: takeSnapshot(editor),
    };
    attempt(() => storage().setItem(autosaveKey, JSON.stringify(saved)));
  };

  const clear = () => {
    clearTimeout(timer);
    timer = undefined;
    attempt(() => storage().removeItem(autosaveKey));
  };

  const changed = () => {
    if (offer) return;
    if (!editor.dirty) clear();
    else timer ??= setTimeout(write, delayMs);
  };

  return {
    offered: () => offer,
    changed,
    flush() {
      if (timer !== undefined) {
        clearTimeout(timer);
        write();
      }
    },
    restore() {
      const saved = offer;
      if (!saved) return false;
      offer = null;
      applySnapshot(editor, saved.snapshot);
      editor.currentPresetId = saved.presetId;
      editor.currentPresetName = saved.presetName;
      // Saving the restored edits then meets whatever another window stored meanwhile.
      editor.currentPresetRevision = saved.presetRevision ?? null;
      // What the preset stores is not known here: the restored layout stays unsaved until it is saved.
      if (saved.presetId !== null) editor.savedSnapshot = null;
      if (editor.selectedBox !== null) editor.inspectorPose = copyPose(editor.poses[editor.selectedBox]!);
      return true;
    },
    dismiss() {
      offer = null;
      clear();
      changed();
    },
    discard() {
      clear();
    },
  };
}

// Presets kept in the web view's local storage while the daemon cannot be reached.
import { deepCopy, type PresetRecord, type PresetSummary } from '../model';
import { toPresetSummary, type PresetDraft } from './wire';

export const offlinePresetsKey = 'orbitcast.offline-presets';
/** Followed by the time of the backup: where unreadable stored text is kept before it is first written over. */
export const unreadableBackupKeyPrefix = 'orbitcast.offline-presets.unreadable-';

export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export interface OfflineStoreOptions {
  /** Defaults to the page's local storage, looked up at each use. */
  storage?: KeyValueStorage;
  now?: () => Date;
  randomId?: () => string;
  /** Called once a write has replaced unreadable stored text, with the key that now holds that text. */
  onUnreadableKept?: (backupKey: string) => void;
}

export interface OfflineStore {
  readOfflinePresets(): PresetRecord[];
  writeOfflinePresets(list: PresetRecord[]): void;
  offlineListPresets(): PresetSummary[];
  offlineGetPreset(id: string): PresetRecord;
  offlineCreatePreset(draft: PresetDraft): PresetSummary;
  offlineUpdatePreset(id: string, draft: PresetDraft): PresetSummary;
  offlineDeletePreset(id: string): void;
}

type StoredText = { list: PresetRecord[]; unreadable: string | null };

export function createOfflineStore(options: OfflineStoreOptions = {}): OfflineStore {
  const storage = (): KeyValueStorage => options.storage ?? globalThis.localStorage;
  const now = options.now ?? (() => new Date());
  const randomId = options.randomId ?? (() => globalThis.crypto.randomUUID());

  function readStored(): StoredText {
    const text = storage().getItem(offlinePresetsKey);
    if (text === null || text === '') return { list: [], unreadable: null };
    try {
      const parsed: unknown = JSON.parse(text);
      if (Array.isArray(parsed)) return { list: parsed as PresetRecord[], unreadable: null };
    } catch {
      // Read as an empty list below; the text itself is kept before the next write.
    }
    return { list: [], unreadable: text };
  }

  function freeBackupKey(): string {
    const base = unreadableBackupKeyPrefix + now().toISOString();
    let key = base;
    for (let n = 2; storage().getItem(key) !== null; n += 1) key = `${base}-${n}`;
    return key;
  }

  function writeOfflinePresets(list: PresetRecord[]): void {
    const { unreadable } = readStored();
    const text = JSON.stringify(list);
    if (unreadable === null) {
      storage().setItem(offlinePresetsKey, text);
      return;
    }
    const backupKey = freeBackupKey();
    storage().setItem(backupKey, unreadable);
    try {
      storage().setItem(offlinePresetsKey, text);
    } catch (error) {
      // The unreadable text is still in place, so the backup is not needed yet.
      storage().removeItem(backupKey);
      throw error;
    }
    options.onUnreadableKept?.(backupKey);
  }

  function indexOf(list: PresetRecord[], id: string): number {
    const index = list.findIndex((record) => record?.id === id);
    if (index < 0) throw new Error('Preset not found');
    return index;
  }

  return {
    readOfflinePresets: () => readStored().list,
    writeOfflinePresets,

    offlineListPresets: () => readStored().list.map(toPresetSummary),

    offlineGetPreset(id) {
      const list = readStored().list;
      // Freshly parsed: the caller gets its own copy.
      return list[indexOf(list, id)]!;
    },

    offlineCreatePreset(draft) {
      const time = now().toISOString();
      const record: PresetRecord = {
        schemaVersion: 1,
        id: randomId(),
        name: draft.name.trim(),
        createdAt: time,
        updatedAt: time,
        source: { mode: 'mock', productIdentifier: 'Offline editor', apiVersion: null },
        ...givenGridMembers(draft),
        superSource: deepCopy(draft.superSource),
        ...(draft.motion == null ? {} : { motion: deepCopy(draft.motion) }),
      };
      writeOfflinePresets([record, ...readStored().list]);
      return toPresetSummary(record);
    },

    offlineUpdatePreset(id, draft) {
      const list = readStored().list;
      const index = indexOf(list, id);
      // Assigning to a member the record has keeps its place; a new member goes to the end.
      const record: PresetRecord = { ...list[index]! };
      record.name = draft.name.trim();
      record.updatedAt = now().toISOString();
      Object.assign(record, givenGridMembers(draft));
      record.superSource = deepCopy(draft.superSource);
      if (draft.motion != null) record.motion = deepCopy(draft.motion);
      list[index] = record;
      writeOfflinePresets(list);
      return toPresetSummary(record);
    },

    offlineDeletePreset(id) {
      writeOfflinePresets(readStored().list.filter((record) => record?.id !== id));
    },
  };
}

function givenGridMembers(draft: PresetDraft): Partial<PresetRecord> {
  const members: Partial<PresetRecord> = {};
  if (draft.widescreenGridSubdivisions !== undefined)
    members.widescreenGridSubdivisions = draft.widescreenGridSubdivisions;
  if (draft.squareGridSubdivisions !== undefined)
    members.squareGridSubdivisions = draft.squareGridSubdivisions;
  if (draft.squareGrid !== undefined) members.squareGrid = draft.squareGrid;
  return members;
}

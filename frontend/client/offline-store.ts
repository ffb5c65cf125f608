// Presets kept in the web view's local storage, so that the editor can go on while the daemon cannot be reached:
// the presets made meanwhile, a copy of the daemon's presets as last seen, and the offline changes and deletes of
// those, which wait there until the daemon answers again (offline-sync.ts sends them).
import { deepCopy, type PresetRecord, type PresetSummary } from '../model';
import { toPresetSummary, type PresetDraft } from './wire';

/** Presets made while the daemon could not be reached, newest first. */
export const offlinePresetsKey = 'orbitcast.offline-presets';
/** Offline changes and deletes of the daemon's presets, each with the daemon's record it was made on. */
export const offlineChangesKey = 'orbitcast.offline-changes';
/** The daemon's presets as this page last listed or read them. */
export const daemonCopyKey = 'orbitcast.daemon-presets';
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

/** An offline change of one of the daemon's presets. */
export interface OfflineChange {
  id: string;
  /** The daemon's record as it was when the change was made: the change is sent only onto that version. */
  base: PresetRecord;
  /** The changed record, or null for a delete. */
  edited: PresetRecord | null;
}

/** What became of a deleted preset: gone, or gone here and deleted on the daemon once it answers again. */
export type DeleteOutcome = 'deleted' | 'queued';

export interface OfflineStore {
  readOfflinePresets(): PresetRecord[];
  writeOfflinePresets(list: PresetRecord[]): void;
  readOfflineChanges(): OfflineChange[];
  writeOfflineChanges(list: OfflineChange[]): void;

  /** The offline paths of the client's preset operations. */
  offlineListPresets(): PresetSummary[];
  offlineGetPreset(id: string): PresetRecord;
  offlineCreatePreset(draft: PresetDraft): PresetSummary;
  offlineUpdatePreset(id: string, draft: PresetDraft): PresetSummary;
  offlineDeletePreset(id: string): DeleteOutcome;

  /** The record this page holds newer than the daemon: made offline, or changed offline. */
  localRecord(id: string): PresetRecord | undefined;
  /** A daemon list with the offline work laid over it: presets made offline last, changes shown, deletes hidden. */
  withOfflineWork(listed: PresetSummary[]): PresetSummary[];
  /** Tells the offline work waiting to be sent apart from other work: empty when there is none. */
  offlineWorkStamp(): string;
  /** Takes back an offline delete, bringing the preset back as the record was; false when there is none. */
  cancelOfflineDelete(record: PresetRecord): boolean;
  /** Drops the offline change of a preset, when the daemon has taken a newer version from the page. */
  dropOfflineChange(id: string): void;

  /** Keeps the daemon's list; records whose summary changed since they were read are dropped. Never fails. */
  rememberListed(listed: PresetSummary[]): void;
  /**
   * Keeps a record the daemon answered; a preset not listed yet goes to the end, as in the rundown, unless `listedOnly` (a read
   * that a delete may have overtaken). Never fails.
   */
  rememberRecord(record: PresetRecord, listedOnly?: boolean): void;
  /**
   * Keeps records read to copy the list, those still listed (a delete may have overtaken a read), in one write:
   * each write holds the whole copy. False when the storage has no room for them.
   */
  rememberListedRecords(records: PresetRecord[]): boolean;
  /** Forgets a preset the daemon no longer holds. Never fails. */
  forgetRecord(id: string): void;
  /** The listed presets of which no whole record is kept. */
  unkeptRecordIds(): string[];
}

/** The copy of the daemon's presets: its list, and the whole records read so far. */
interface DaemonCopy {
  summaries: PresetSummary[];
  records: Record<string, PresetRecord>;
}

type StoredList<T> = { list: T[]; unreadable: string | null };

export function noCopyMessage(name: string, action: 'opened' | 'changed' | 'deleted'): string {
  return `"${name}" can be ${action} once the daemon answers again: this window keeps no copy of it`;
}

export function createOfflineStore(options: OfflineStoreOptions = {}): OfflineStore {
  const storage = (): KeyValueStorage => options.storage ?? globalThis.localStorage;
  const now = options.now ?? (() => new Date());
  const randomId = options.randomId ?? (() => globalThis.crypto.randomUUID());

  function readList<T>(key: string): StoredList<T> {
    const text = storage().getItem(key);
    if (text === null || text === '') return { list: [], unreadable: null };
    try {
      const parsed: unknown = JSON.parse(text);
      if (Array.isArray(parsed)) return { list: parsed as T[], unreadable: null };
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

  /** Offline work goes before the copy of the daemon's presets: when the storage is full, the copy makes room. */
  function setWork(key: string, text: string): void {
    try {
      storage().setItem(key, text);
    } catch (error) {
      if (storage().getItem(daemonCopyKey) === null) throw error;
      storage().removeItem(daemonCopyKey);
      storage().setItem(key, text);
    }
  }

  /** Writes a list of offline work; unreadable text found there is kept under a backup key first. */
  function writeList(key: string, list: unknown[]): void {
    const { unreadable } = readList(key);
    const text = JSON.stringify(list);
    if (unreadable === null) {
      setWork(key, text);
      return;
    }
    const backupKey = freeBackupKey();
    setWork(backupKey, unreadable);
    try {
      setWork(key, text);
    } catch (error) {
      // The unreadable text is still in place, so the backup is not needed yet.
      storage().removeItem(backupKey);
      throw error;
    }
    options.onUnreadableKept?.(backupKey);
  }

  const readMade = () => readList<PresetRecord>(offlinePresetsKey).list;
  const readChanges = () => readList<OfflineChange>(offlineChangesKey).list;
  const writeMade = (list: PresetRecord[]) => writeList(offlinePresetsKey, list);
  const writeChanges = (list: OfflineChange[]) => writeList(offlineChangesKey, list);

  // The copy is only a copy: unreadable text there is dropped, and a write the storage refuses is given up.
  function readCopy(): DaemonCopy {
    try {
      const parsed = JSON.parse(storage().getItem(daemonCopyKey) ?? '') as Partial<DaemonCopy> | null;
      if (Array.isArray(parsed?.summaries) && typeof parsed.records === 'object' && parsed.records !== null)
        return { summaries: parsed.summaries, records: parsed.records };
    } catch {
      // Nothing usable is kept.
    }
    return { summaries: [], records: {} };
  }

  function changeCopy(change: (copy: DaemonCopy) => void): boolean {
    try {
      const copy = readCopy();
      change(copy);
      storage().setItem(daemonCopyKey, JSON.stringify(copy));
      return true;
    } catch {
      // The page works on without it; offline it lists what was kept before.
      return false;
    }
  }

  function findChange(id: string): OfflineChange | undefined {
    return readChanges().find((change) => change?.id === id);
  }

  function dropChange(id: string): void {
    if (findChange(id)) writeChanges(readChanges().filter((kept) => kept?.id !== id));
  }

  function putChange(change: OfflineChange): void {
    writeChanges([...readChanges().filter((kept) => kept?.id !== change.id), change]);
  }

  /** The daemon's record the page last read, or a failure that says why the page cannot act on it offline. */
  function copiedRecord(id: string, action: 'opened' | 'changed' | 'deleted'): PresetRecord {
    const copy = readCopy();
    const record = copy.records[id];
    if (record) return record;
    const listed = copy.summaries.find((summary) => summary?.id === id);
    if (listed) throw new Error(noCopyMessage(listed.name, action));
    throw new Error('Preset not found');
  }

  function indexOf(list: PresetRecord[], id: string): number {
    return list.findIndex((record) => record?.id === id);
  }

  function localRecord(id: string): PresetRecord | undefined {
    const made = readMade();
    const index = indexOf(made, id);
    if (index >= 0) return made[index]!;
    return findChange(id)?.edited ?? undefined;
  }

  function withOfflineWork(listed: PresetSummary[]): PresetSummary[] {
    const changes = new Map(readChanges().map((change) => [change?.id, change]));
    const shown = listed.flatMap((summary) => {
      const change = changes.get(summary.id);
      changes.delete(summary.id);
      if (!change) return [summary];
      return change.edited ? [toPresetSummary(change.edited)] : [];
    });
    // Changed presets that the daemon no longer lists stay in sight until they are sent.
    const unlisted = [...changes.values()].flatMap((change) =>
      change?.edited ? [toPresetSummary(change.edited)] : [],
    );
    // The daemon's rundown first; presets made offline follow it in the order they were made.
    return [...shown, ...unlisted, ...readMade().map(toPresetSummary).reverse()];
  }

  return {
    readOfflinePresets: readMade,
    writeOfflinePresets: writeMade,
    readOfflineChanges: readChanges,
    writeOfflineChanges: writeChanges,

    offlineListPresets: () => withOfflineWork(readCopy().summaries),

    offlineGetPreset(id) {
      const local = localRecord(id);
      if (local) return local;
      if (findChange(id)) throw new Error('Preset not found');
      // Freshly parsed: the caller gets its own copy.
      return copiedRecord(id, 'opened');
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
      writeMade([record, ...readMade()]);
      return toPresetSummary(record);
    },

    offlineUpdatePreset(id, draft) {
      const made = readMade();
      const index = indexOf(made, id);
      if (index >= 0) {
        made[index] = updatedRecord(made[index]!, draft, now());
        writeMade(made);
        return toPresetSummary(made[index]!);
      }
      const change = findChange(id);
      if (change && !change.edited) throw new Error('Preset not found');
      const base = change?.base ?? copiedRecord(id, 'changed');
      const edited = updatedRecord(change?.edited ?? base, draft, now());
      putChange({ id, base, edited });
      return toPresetSummary(edited);
    },

    offlineDeletePreset(id) {
      const made = readMade();
      if (indexOf(made, id) >= 0) {
        writeMade(made.filter((record) => record?.id !== id));
        return 'deleted';
      }
      const change = findChange(id);
      if (change) {
        putChange({ ...change, edited: null });
        return 'queued';
      }
      const copy = readCopy();
      const base = copy.records[id];
      if (base) {
        putChange({ id, base, edited: null });
        return 'queued';
      }
      const listed = copy.summaries.find((summary) => summary?.id === id);
      if (listed) throw new Error(noCopyMessage(listed.name, 'deleted'));
      // Nothing here holds it: there is nothing to delete.
      return 'deleted';
    },

    localRecord,

    withOfflineWork,

    offlineWorkStamp() {
      const made = readMade();
      const changes = readChanges();
      return made.length + changes.length === 0 ? '' : JSON.stringify([made, changes]);
    },

    cancelOfflineDelete(record) {
      const change = findChange(record.id);
      if (!change || change.edited) return false;
      // An offline change made before the delete comes back with it.
      if (JSON.stringify(record) === JSON.stringify(change.base)) dropChange(record.id);
      else putChange({ ...change, edited: record });
      return true;
    },

    dropOfflineChange: dropChange,

    rememberListed(listed) {
      changeCopy((copy) => {
        const records: Record<string, PresetRecord> = {};
        for (const summary of listed) {
          const record = copy.records[summary.id];
          if (record && sameSummary(toPresetSummary(record), summary)) records[summary.id] = record;
        }
        copy.summaries = listed;
        copy.records = records;
      });
    },

    rememberRecord(record, listedOnly = false) {
      changeCopy((copy) => {
        const summary = toPresetSummary(record);
        const index = copy.summaries.findIndex((listed) => listed?.id === record.id);
        if (index >= 0) copy.summaries[index] = summary;
        else if (listedOnly) return;
        else copy.summaries.push(summary);
        copy.records[record.id] = record;
      });
    },

    rememberListedRecords(records) {
      return changeCopy((copy) => {
        const places = new Map(copy.summaries.map((listed, index) => [listed?.id, index]));
        for (const record of records) {
          const index = places.get(record.id);
          if (index === undefined) continue;
          copy.summaries[index] = toPresetSummary(record);
          copy.records[record.id] = record;
        }
      });
    },

    forgetRecord(id) {
      changeCopy((copy) => {
        copy.summaries = copy.summaries.filter((listed) => listed?.id !== id);
        delete copy.records[id];
      });
    },

    unkeptRecordIds() {
      const copy = readCopy();
      return copy.summaries.map((summary) => summary?.id).filter((id) => id && !copy.records[id]);
    },
  };
}

/** The record with the draft's content: a member it already has keeps its place, a new one goes to the end. */
function updatedRecord(stored: PresetRecord, draft: PresetDraft, time: Date): PresetRecord {
  const record: PresetRecord = { ...stored };
  record.name = draft.name.trim();
  record.updatedAt = time.toISOString();
  Object.assign(record, givenGridMembers(draft));
  record.superSource = deepCopy(draft.superSource);
  if (draft.motion != null) record.motion = deepCopy(draft.motion);
  return record;
}

function sameSummary(a: PresetSummary, b: PresetSummary): boolean {
  return (
    a.name === b.name && a.createdAt === b.createdAt && JSON.stringify(a.boxes) === JSON.stringify(b.boxes)
  );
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

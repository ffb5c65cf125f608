// Sends the work done while the daemon could not be reached, once it answers again: presets made offline are
// created on the daemon, offline changes of its presets become updates when the daemon's preset is still the one
// that was changed (else a new preset beside it), and offline deletes are carried out on the same condition.
// Every create carries a key of the offline work it stores, so that work sent again (a window closed before it
// took the answer in) is stored once.
import type { PresetRecord, PresetSummary } from '../model';
import type { OfflineChange, OfflineStore } from './offline-store';
import {
  DaemonRefusal,
  DaemonUnreachable,
  PresetConflict,
  draftOf,
  toPresetSummary,
  type PresetDraft,
  type Revision,
  type RevisedRecord,
} from './wire';

/** The daemon's preset operations without an offline path: they fail with DaemonUnreachable instead. */
export interface DaemonRecords {
  /** null when the daemon holds no preset with the id. */
  readRecord(id: string): Promise<PresetRecord | null>;
  /**
   * With a key, the daemon answers the same key again with the preset it made then (PresetConflict with it when
   * the draft differs), and with 410 when that preset was deleted since.
   */
  createRecord(draft: PresetDraft, key?: string): Promise<RevisedRecord>;
  updateRecord(id: string, draft: PresetDraft, revision?: Revision): Promise<RevisedRecord>;
  deleteRecord(id: string, revision?: Revision): Promise<void>;
}

export interface SyncReport {
  /** Made offline, now stored by the daemon under a new id. */
  created: { offlineId: string; summary: PresetSummary }[];
  /** Changed offline and sent as an update. */
  updated: PresetSummary[];
  /** Changed offline while the daemon's preset changed too (or went): the offline version stored beside it. */
  copied: { id: string; summary: PresetSummary }[];
  /** Names of the presets deleted offline that are now gone from the daemon. */
  deleted: string[];
  /** Deleted offline, but changed on the daemon meanwhile, so kept there. */
  kept: PresetSummary[];
  /** Names of work sent before, whose preset was deleted on the daemon since: not stored again. */
  gone: string[];
  /** The revision of each preset the daemon stored, by id, as it holds it after the sending. */
  revisions: Record<string, Revision>;
  /** Refused by the daemon; they stay in the offline store. */
  failed: { name: string; reason: string }[];
  /** The daemon stopped answering part way; the rest waits for the next time. */
  interrupted: boolean;
}

export const offlineCopySuffix = ' (offline copy)';

export function emptySyncReport(): SyncReport {
  return {
    created: [],
    updated: [],
    copied: [],
    deleted: [],
    kept: [],
    gone: [],
    revisions: {},
    failed: [],
    interrupted: false,
  };
}

/** Sends the offline work of the store to the daemon, one preset at a time, and tells what became of each. */
export async function sendOfflineWork(store: OfflineStore, daemon: DaemonRecords): Promise<SyncReport> {
  // Two windows of the page share the store: only one sends it at a time, and the other then finds it sent.
  return exclusively(async () => {
    const report = emptySyncReport();
    try {
      // Oldest first, so that they join the end of the daemon's rundown in the order they were made.
      for (const { id } of [...store.readOfflinePresets()].reverse())
        await sendMade(store, daemon, id, report);
      for (const { id } of store.readOfflineChanges()) await sendChange(store, daemon, id, report);
    } catch (error) {
      if (!(error instanceof DaemonUnreachable)) throw error;
      report.interrupted = true;
    }
    return report;
  });
}

async function sendMade(store: OfflineStore, daemon: DaemonRecords, id: string, report: SyncReport) {
  const sent = store.readOfflinePresets().find((record) => record?.id === id);
  if (!sent) return;
  let answer: RevisedRecord;
  // Stored by an earlier sending whose answer never arrived, before this version of the record was made.
  let older = false;
  try {
    answer = await daemon.createRecord(draftOf(sent), id);
  } catch (error) {
    if (isGone(error)) {
      dropOfflinePreset(store, id);
      report.gone.push(sent.name);
      return;
    }
    if (!(error instanceof PresetConflict)) {
      refused(error, sent.name, report);
      return;
    }
    answer = error.current;
    older = true;
  }
  const stored = answer.record;
  store.rememberRecord(stored);
  report.revisions[stored.id] = answer.revision;
  // Offline work on it while it was on its way is kept as work on the daemon's preset.
  const now = store.readOfflinePresets().find((record) => record?.id === id);
  if (!now) queueChange(store, { id: stored.id, base: stored, edited: null });
  else if (older || !sameJson(now, sent))
    queueChange(store, { id: stored.id, base: stored, edited: adopt(now, stored) });
  dropOfflinePreset(store, id);
  report.created.push({ offlineId: id, summary: toPresetSummary(stored) });
}

function dropOfflinePreset(store: OfflineStore, id: string): void {
  store.writeOfflinePresets(store.readOfflinePresets().filter((record) => record?.id !== id));
}

function isGone(error: unknown): boolean {
  return error instanceof DaemonRefusal && error.status === 410;
}

async function sendChange(store: OfflineStore, daemon: DaemonRecords, id: string, report: SyncReport) {
  const change = store.readOfflineChanges().find((kept) => kept?.id === id);
  if (!change) return;
  const name = (change.edited ?? change.base).name;
  try {
    const onDaemon = await daemon.readRecord(id);
    const untouched = onDaemon !== null && sameContent(onDaemon, change.base);
    if (change.edited === null) {
      if (untouched) await deleteIfThere(daemon, id);
      if (onDaemon && !untouched) {
        store.rememberRecord(onDaemon);
        report.kept.push(toPresetSummary(onDaemon));
      } else {
        store.forgetRecord(id);
        report.deleted.push(name);
      }
      settle(store, change, null);
    } else if (untouched) {
      const { record: stored, revision } = await daemon.updateRecord(id, draftOf(change.edited));
      store.rememberRecord(stored);
      report.updated.push(toPresetSummary(stored));
      report.revisions[stored.id] = revision;
      settle(store, change, stored);
    } else {
      const { record: copy, revision } = await daemon.createRecord(
        draftOf(change.edited, change.edited.name + offlineCopySuffix),
        copyKey(change.edited),
      );
      if (onDaemon) store.rememberRecord(onDaemon);
      else store.forgetRecord(id);
      store.rememberRecord(copy);
      report.copied.push({ id, summary: toPresetSummary(copy) });
      report.revisions[copy.id] = revision;
      settle(store, change, copy);
    }
  } catch (error) {
    if (!isGone(error)) {
      refused(error, name, report);
      return;
    }
    settle(store, change, null);
    report.gone.push(name);
  }
}

/** The key of the copy of an offline change: each change of a record is stamped with its own time. */
export function copyKey(edited: PresetRecord): string {
  return `${edited.id}/${edited.updatedAt}`;
}

async function deleteIfThere(daemon: DaemonRecords, id: string): Promise<void> {
  try {
    await daemon.deleteRecord(id);
  } catch (error) {
    // Gone meanwhile: what was asked for is done.
    if (!(error instanceof DaemonRefusal && error.status === 404)) throw error;
  }
}

function refused(error: unknown, name: string, report: SyncReport): void {
  if (error instanceof DaemonUnreachable) throw error;
  report.failed.push({ name, reason: error instanceof Error ? error.message : String(error) });
}

/** Ends a sent change; one made again while it was on its way stays, now onto the daemon's new version. */
function settle(store: OfflineStore, sent: OfflineChange, stored: PresetRecord | null): void {
  const now = store.readOfflineChanges().find((kept) => kept?.id === sent.id);
  const rest = store.readOfflineChanges().filter((kept) => kept?.id !== sent.id);
  if (now && !sameJson(now, sent) && stored) {
    rest.push({ id: stored.id, base: stored, edited: now.edited && adopt(now.edited, stored) });
  }
  store.writeOfflineChanges(rest);
}

function queueChange(store: OfflineStore, change: OfflineChange): void {
  store.writeOfflineChanges([...store.readOfflineChanges().filter((kept) => kept?.id !== change.id), change]);
}

/** The offline record under the identity the daemon gave it. */
function adopt(record: PresetRecord, stored: PresetRecord): PresetRecord {
  return { ...record, id: stored.id, createdAt: stored.createdAt, source: stored.source };
}

/** Equal but for the time of the last write: nobody changed what the preset holds. */
function sameContent(a: PresetRecord, b: PresetRecord): boolean {
  return sameJson({ ...a, updatedAt: null }, { ...b, updatedAt: null });
}

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

async function exclusively<T>(run: () => Promise<T>): Promise<T> {
  const locks = globalThis.navigator?.locks;
  return locks ? locks.request('orbitcast.offline-sync', run) : run();
}

/** What the message line says of a sending: a notice when all went, an error when something stayed behind. */
export function syncMessages(report: SyncReport): { notice: string; error: string } {
  const names = (list: string[]) => list.map((name) => `"${name}"`).join(', ');
  const sent = [
    [report.created.map((entry) => entry.summary.name), 'Presets made offline are now stored by the daemon'],
    [report.updated.map((summary) => summary.name), 'Offline changes sent to the daemon'],
    [
      report.copied.map((entry) => entry.summary.name),
      'Changed on the daemon meanwhile, so the offline version is stored as a new preset',
    ],
    [report.deleted, 'Deleted on the daemon as well'],
    [report.kept.map((summary) => summary.name), 'Not deleted, as it changed on the daemon meanwhile'],
    [report.gone, 'Sent earlier and deleted on the daemon since, so not stored again'],
  ] as const;
  const sentences = sent
    .filter(([list]) => list.length > 0)
    .map(([list, what]) => `${what}: ${names(list)}.`);
  const stayed = report.failed.map(
    ({ name, reason }) => `"${name}" stays offline, as the daemon refused it: ${reason}.`,
  );
  if (report.interrupted)
    stayed.push('The daemon stopped answering; the rest is sent when it answers again.');
  const text = [...sentences, ...stayed].join(' ');
  return stayed.length > 0 ? { notice: '', error: text } : { notice: text, error: '' };
}

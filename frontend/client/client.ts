// The page's only channel to the companion daemon: one asynchronous operation per endpoint.
import { createOfflineStore, type DeleteOutcome, type OfflineStore } from './offline-store';
import { sendOfflineWork, type DaemonRecords, type SyncReport } from './offline-sync';
import type { PresetRecord, PresetSummary } from '../model';
import {
  DaemonRefusal,
  DaemonUnreachable,
  PresetConflict,
  draftOf,
  toPresetSummary,
  type CaptureRequest,
  type CompanionStatus,
  type DaemonSettings,
  type DaemonStatus,
  type PresetDraft,
  type RecallRequest,
  type RecallResult,
  type Revision,
  type RevisedRecord,
  type SavedPreset,
  type SettingsChange,
  type ShowImportRequest,
  type ShowImportResult,
  type SwitcherState,
} from './wire';

export const daemonBaseUrl = 'http://127.0.0.1:8090';

// Records copied for offline use are kept this many at a time: every keeping writes the whole copy.
const copiedAtOnce = 50;
// Records of a show backup are read this many at a time.
const recordsReadAtOnce = 4;

/** The address that recalls a stored preset with one POST, for button panels and show-control software. */
export function presetRecallUrl(id: string): string {
  return `${daemonBaseUrl}/api/v1/presets/${encodeURIComponent(id)}/recall`;
}

export interface DaemonClient {
  getStatus(): Promise<DaemonStatus>;
  getCompanionStatus(): Promise<CompanionStatus>;
  getSettings(): Promise<DaemonSettings>;
  putSettings(change: SettingsChange): Promise<DaemonSettings>;
  postConnection(host: string): Promise<DaemonStatus>;
  /** Goes back to the simulated switcher; resolves with its status. */
  deleteConnection(): Promise<DaemonStatus>;
  /** The daemon's list with the offline work laid over it, or offline the kept copy with it. */
  listPresets(): Promise<PresetSummary[]>;
  getSwitcherState(): Promise<SwitcherState>;
  getPreset(id: string): Promise<PresetRecord>;
  /** The record with its revision, for the editor: what an update or delete of it later names. */
  openPreset(id: string): Promise<RevisedRecord>;
  createPreset(draft: PresetDraft): Promise<SavedPreset>;
  /**
   * With a revision, the daemon stores the draft only while the preset is still at that revision, and fails with
   * PresetConflict otherwise; without one (null), whatever it holds is replaced.
   */
  updatePreset(id: string, draft: PresetDraft, revision?: Revision): Promise<SavedPreset>;
  /** A revision as for updatePreset. */
  deletePreset(id: string, revision?: Revision): Promise<DeleteOutcome>;
  /** Brings a deleted preset back: takes back its offline delete, or stores the record again as a new preset. */
  restorePreset(record: PresetRecord): Promise<SavedPreset>;
  postRecall(recall: RecallRequest): Promise<RecallResult>;
  postCapture(capture: CaptureRequest): Promise<PresetSummary>;
  /** The presets made offline and not sent yet: they follow the daemon's in the rundown. */
  offlinePresetIds(): string[];
  /** Moves one of the daemon's presets to just before another of them, or last; resolves with its order. */
  movePreset(id: string, before: string | null): Promise<string[]>;
  /** The ids of the daemon's own presets, without offline work. */
  storedPresetIds(): Promise<string[]>;
  /** The daemon's own presets in its rundown, whole, without offline work: what a show backup holds. */
  readStoredShow(): Promise<{ records: PresetRecord[]; settings: DaemonSettings }>;
  /** Stores the presets of a show backup with their ids (files/show-files.ts). */
  importShow(request: ShowImportRequest): Promise<ShowImportResult>;
  /** Reads the whole records of listed presets the offline copy lacks, one at a time, until one fails. */
  copyListedPresets(): Promise<void>;
  /** Tells the offline work waiting to be sent apart from other work: empty when there is none. */
  offlineWorkStamp(): string;
  /** Sends the offline work to the daemon (offline-sync.ts). */
  sendOfflineWork(): Promise<SyncReport>;
}

export interface DaemonClientOptions {
  baseUrl?: string;
  fetch?: typeof globalThis.fetch;
  offline?: OfflineStore;
  now?: () => Date;
}

/**
 * A network failure is the request itself rejecting with the web view's TypeError: nothing listening, a
 * refused or reset connection, or an answer withheld under the cross-origin rules.
 */
export function isNetworkFailure(error: unknown): boolean {
  return error instanceof TypeError;
}

export function offlineStatus(now: Date): DaemonStatus {
  return { mode: 'mock', connection: 'disconnected', updatedAt: now.toISOString() };
}

/** The daemon itself never reports "disconnected": only the status made up while it cannot be reached does. */
export function isOfflineStatus(status: DaemonStatus): boolean {
  return status.connection === 'disconnected';
}

export function unreachableMessage(baseUrl = daemonBaseUrl): string {
  return `The daemon at ${new URL(baseUrl).host} is not answering`;
}

export function createDaemonClient(options: DaemonClientOptions = {}): DaemonClient {
  const baseUrl = options.baseUrl ?? daemonBaseUrl;
  const fetchAnswer = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  const offline = options.offline ?? createOfflineStore();
  const now = options.now ?? (() => new Date());

  /**
   * Sends one request and reads its answer. On a network failure the offline path answers instead, when the
   * operation has one; every other failure, and any problem with an answer, goes to the caller.
   */
  async function call<T>(
    method: string,
    path: string,
    body: object | undefined,
    read: (response: Response) => Promise<T>,
    offlinePath?: () => T,
    headers: Record<string, string> = {},
  ): Promise<T> {
    const init: RequestInit = { method };
    const sent = { ...headers };
    if (body !== undefined) {
      sent['content-type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    if (Object.keys(sent).length > 0) init.headers = sent;
    let response: Response;
    try {
      response = await fetchAnswer(baseUrl + path, init);
    } catch (error) {
      if (!isNetworkFailure(error)) throw error;
      if (offlinePath) return offlinePath();
      throw new DaemonUnreachable(unreachableMessage(baseUrl), { cause: error });
    }
    if (!response.ok) throw await refusalOf(response);
    return read(response);
  }

  const daemon: DaemonRecords = {
    async readRecord(id) {
      try {
        return await call('GET', `/api/v1/presets/${id}`, undefined, readJson<PresetRecord>);
      } catch (error) {
        if (error instanceof DaemonRefusal && error.status === 404) return null;
        throw error;
      }
    },
    createRecord: (draft, key) =>
      call('POST', '/api/v1/presets', draftBody(draft), readRevised, undefined, keyHeader(key)),
    updateRecord: (id, draft, revision) =>
      call('PUT', `/api/v1/presets/${id}`, draftBody(draft), readRevised, undefined, ifMatch(revision)),
    deleteRecord: (id, revision) =>
      call('DELETE', `/api/v1/presets/${id}`, undefined, readNothing, undefined, ifMatch(revision)),
  };

  /** Runs a preset operation on the daemon, or its offline path when the daemon cannot be reached. */
  async function orOffline<T>(online: () => Promise<T>, offlinePath: () => T): Promise<T> {
    try {
      return await online();
    } catch (error) {
      if (error instanceof DaemonUnreachable) return offlinePath();
      throw error;
    }
  }

  function remembered(record: PresetRecord): PresetSummary {
    // The summary first: an answer without a layout fails before it is kept.
    const summary = toPresetSummary(record);
    offline.rememberRecord(record);
    return summary;
  }

  const saved = ({ record, revision }: RevisedRecord): SavedPreset => ({
    summary: remembered(record),
    revision,
  });
  // Offline there is no revision: the daemon's, once the work is sent, comes with what it stored.
  const savedOffline = (summary: PresetSummary): SavedPreset => ({ summary, revision: null });

  let copying: Promise<void> | undefined;

  const client: DaemonClient = {
    getStatus: () =>
      call('GET', '/api/v1/status', undefined, readJson<DaemonStatus>, () => offlineStatus(now())),
    getCompanionStatus: () => call('GET', '/api/v1/companion/status', undefined, readJson<CompanionStatus>),
    getSettings: () => call('GET', '/api/v1/settings', undefined, readJson<DaemonSettings>),
    putSettings: (change) => call('PUT', '/api/v1/settings', change, readJson<DaemonSettings>),
    postConnection: (host) => call('POST', '/api/v1/connection', { host }, readJson<DaemonStatus>),
    deleteConnection: () => call('DELETE', '/api/v1/connection', undefined, readJson<DaemonStatus>),

    listPresets: () =>
      orOffline(
        async () => {
          const listed = await call('GET', '/api/v1/presets', undefined, readJson<PresetSummary[]>);
          offline.rememberListed(listed);
          return offline.withOfflineWork(listed);
        },
        () => offline.offlineListPresets(),
      ),
    getSwitcherState: () => call('GET', '/api/v1/state', undefined, readJson<SwitcherState>),

    getPreset: async (id) => (await client.openPreset(id)).record,

    // Presets made or changed offline are this page's until they are sent.
    async openPreset(id) {
      const local = offline.localRecord(id);
      if (local) return { record: local, revision: null };
      return orOffline(
        async () => {
          const revised = await call('GET', `/api/v1/presets/${id}`, undefined, readRevised);
          offline.rememberRecord(revised.record);
          return revised;
        },
        () => ({ record: offline.offlineGetPreset(id), revision: null }),
      );
    },

    createPreset: (draft) =>
      orOffline(
        async () => saved(await daemon.createRecord(draft)),
        () => savedOffline(offline.offlineCreatePreset(draft)),
      ),

    async updatePreset(id, draft, revision = null) {
      if (offline.readOfflinePresets().some((record) => record?.id === id))
        return savedOffline(offline.offlineUpdatePreset(id, draft));
      return orOffline(
        async () => {
          const stored = saved(await daemon.updateRecord(id, draft, revision));
          // What the daemon now holds was made from what the page showed, offline changes included.
          offline.dropOfflineChange(id);
          return stored;
        },
        () => savedOffline(offline.offlineUpdatePreset(id, draft)),
      );
    },

    async deletePreset(id, revision = null) {
      if (offline.readOfflinePresets().some((record) => record?.id === id))
        return offline.offlineDeletePreset(id);
      return orOffline(
        async () => {
          await daemon.deleteRecord(id, revision);
          offline.dropOfflineChange(id);
          offline.forgetRecord(id);
          return 'deleted' as const;
        },
        () => offline.offlineDeletePreset(id),
      );
    },

    async restorePreset(record) {
      if (offline.cancelOfflineDelete(record)) return savedOffline(toPresetSummary(record));
      return client.createPreset(draftOf(record));
    },

    postRecall: (recall) =>
      call(
        'POST',
        '/api/v1/recalls',
        {
          presetId: recall.presetId,
          live: recall.live ?? false,
          superSource: recall.superSource,
          motion: recall.motion,
        },
        readJson<RecallResult>,
      ),

    postCapture: async (capture) =>
      remembered(
        await call(
          'POST',
          '/api/v1/presets/capture',
          {
            name: capture.name,
            widescreenGridSubdivisions: capture.widescreenGridSubdivisions,
            squareGridSubdivisions: capture.squareGridSubdivisions,
            squareGrid: capture.squareGrid,
          },
          readJson<PresetRecord>,
        ),
      ),

    copyListedPresets() {
      // Copyings run one after another: a call while one is on its way copies what was listed meanwhile.
      const run = (copying ?? Promise.resolve())
        .catch(() => undefined)
        .then(async () => {
          const ids = offline.unkeptRecordIds();
          for (let at = 0; at < ids.length; at += copiedAtOnce) {
            const records: PresetRecord[] = [];
            for (const id of ids.slice(at, at + copiedAtOnce)) {
              const record = await daemon.readRecord(id);
              if (record) records.push(record);
            }
            // A full storage takes no more: reading the rest would only repeat the failing write.
            if (!offline.rememberListedRecords(records)) return;
          }
        });
      copying = run;
      void run
        .catch(() => undefined)
        .finally(() => {
          if (copying === run) copying = undefined;
        });
      return run;
    },

    offlinePresetIds: () => offline.readOfflinePresets().flatMap((record) => (record ? [record.id] : [])),

    async movePreset(id, before) {
      const moved = await call(
        'PUT',
        '/api/v1/presets/order',
        { move: id, before },
        readJson<{ ids: string[] }>,
      );
      return moved.ids;
    },

    async storedPresetIds() {
      const listed = await call('GET', '/api/v1/presets', undefined, readJson<PresetSummary[]>);
      return listed.map((summary) => summary.id);
    },

    async readStoredShow() {
      const listed = await call('GET', '/api/v1/presets', undefined, readJson<PresetSummary[]>);
      const records: PresetRecord[] = [];
      // A few at a time: the daemon answers each at once, and with thousands of presets the time goes on the
      // wait for every answer. The first failure stops them all.
      let next = 0;
      let failed = false;
      const reader = async () => {
        while (!failed && next < listed.length) {
          const at = next++;
          try {
            records[at] = await call(
              'GET',
              `/api/v1/presets/${listed[at]!.id}`,
              undefined,
              readJson<PresetRecord>,
            );
          } catch (error) {
            failed = true;
            throw error;
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(recordsReadAtOnce, listed.length) }, reader));
      const settings = await client.getSettings();
      return { records, settings };
    },

    importShow: (request) => call('POST', '/api/v1/show/import', request, readJson<ShowImportResult>),

    offlineWorkStamp: () => offline.offlineWorkStamp(),
    sendOfflineWork: () => sendOfflineWork(offline, daemon),
  };
  return client;
}

async function readJson<T>(response: Response): Promise<T> {
  return (await response.json()) as T;
}

async function readRevised(response: Response): Promise<RevisedRecord> {
  return { record: (await response.json()) as PresetRecord, revision: response.headers.get('etag') };
}

function ifMatch(revision: Revision | undefined): Record<string, string> {
  return typeof revision === 'string' ? { 'if-match': revision } : {};
}

function keyHeader(key: string | undefined): Record<string, string> {
  return key === undefined ? {} : { 'idempotency-key': key };
}

// The answer's body is not read.
async function readNothing(): Promise<void> {}

// JSON text leaves out members whose value is undefined, so members not given stay out of the body.
function draftBody(draft: PresetDraft): object {
  return {
    name: draft.name,
    superSource: draft.superSource,
    motion: draft.motion,
    widescreenGridSubdivisions: draft.widescreenGridSubdivisions,
    squareGridSubdivisions: draft.squareGridSubdivisions,
    squareGrid: draft.squareGrid,
  };
}

/**
 * Every error answer of the daemon carries its reason in `error`; without one, the status code speaks. A conflict
 * over a stored preset also carries that preset as the daemon holds it now.
 */
async function refusalOf(response: Response): Promise<DaemonRefusal> {
  let body: unknown;
  try {
    body = JSON.parse(await response.text());
  } catch {
    // Not JSON: the status code speaks instead.
  }
  const fields = body !== null && typeof body === 'object' ? (body as Record<string, unknown>) : {};
  const message = typeof fields.error === 'string' ? fields.error : `Daemon returned ${response.status}`;
  const stored = fields.preset;
  if (response.status === 409 && stored !== null && typeof stored === 'object') {
    const revision =
      response.headers.get('etag') ?? (typeof fields.revision === 'string' ? `"${fields.revision}"` : null);
    return new PresetConflict(message, { record: stored as PresetRecord, revision });
  }
  return new DaemonRefusal(message, response.status);
}

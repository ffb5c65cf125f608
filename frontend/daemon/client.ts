// The page's only channel to the companion daemon: one asynchronous operation per endpoint.
import { createOfflineStore, type OfflineStore } from './offline-store';
import type { PresetRecord, PresetSummary } from '../model';
import {
  toPresetSummary,
  type CaptureRequest,
  type CompanionStatus,
  type DaemonSettings,
  type DaemonStatus,
  type PresetDraft,
  type RecallRequest,
  type RecallResult,
  type SettingsChange,
  type SwitcherState,
} from './wire';

export const daemonBaseUrl = 'http://127.0.0.1:8090';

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
  listPresets(): Promise<PresetSummary[]>;
  getSwitcherState(): Promise<SwitcherState>;
  getPreset(id: string): Promise<PresetRecord>;
  createPreset(draft: PresetDraft): Promise<PresetSummary>;
  updatePreset(id: string, draft: PresetDraft): Promise<PresetSummary>;
  deletePreset(id: string): Promise<void>;
  postRecall(recall: RecallRequest): Promise<RecallResult>;
  postCapture(capture: CaptureRequest): Promise<PresetSummary>;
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
    refusalMessage: (response: Response) => Promise<string> = statusMessage,
  ): Promise<T> {
    const init: RequestInit = { method };
    if (body !== undefined) {
      init.headers = { 'content-type': 'application/json' };
      init.body = JSON.stringify(body);
    }
    let response: Response;
    try {
      response = await fetchAnswer(baseUrl + path, init);
    } catch (error) {
      if (offlinePath && isNetworkFailure(error)) return offlinePath();
      throw error;
    }
    if (!response.ok) throw new Error(await refusalMessage(response));
    return read(response);
  }

  return {
    getStatus: () =>
      call('GET', '/api/v1/status', undefined, readJson<DaemonStatus>, () => offlineStatus(now())),
    getCompanionStatus: () => call('GET', '/api/v1/companion/status', undefined, readJson<CompanionStatus>),
    getSettings: () => call('GET', '/api/v1/settings', undefined, readJson<DaemonSettings>),
    putSettings: (change) => call('PUT', '/api/v1/settings', change, readJson<DaemonSettings>),
    postConnection: (host) =>
      call('POST', '/api/v1/connection', { host }, readJson<DaemonStatus>, undefined, refusalText),

    listPresets: () =>
      call('GET', '/api/v1/presets', undefined, readJson<PresetSummary[]>, () =>
        offline.offlineListPresets(),
      ),
    getSwitcherState: () => call('GET', '/api/v1/state', undefined, readJson<SwitcherState>),
    getPreset: (id) =>
      call('GET', `/api/v1/presets/${id}`, undefined, readJson<PresetRecord>, () =>
        offline.offlineGetPreset(id),
      ),

    createPreset: (draft) =>
      call('POST', '/api/v1/presets', draftBody(draft), readSummary, () =>
        offline.offlineCreatePreset(draft),
      ),
    updatePreset: (id, draft) =>
      call('PUT', `/api/v1/presets/${id}`, draftBody(draft), readSummary, () =>
        offline.offlineUpdatePreset(id, draft),
      ),
    deletePreset: (id) =>
      call('DELETE', `/api/v1/presets/${id}`, undefined, readNothing, () => offline.offlineDeletePreset(id)),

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

    postCapture: (capture) =>
      call(
        'POST',
        '/api/v1/presets/capture',
        {
          name: capture.name,
          widescreenGridSubdivisions: capture.widescreenGridSubdivisions,
          squareGridSubdivisions: capture.squareGridSubdivisions,
          squareGrid: capture.squareGrid,
        },
        readSummary,
      ),
  };
}

async function readJson<T>(response: Response): Promise<T> {
  return (await response.json()) as T;
}

async function readSummary(response: Response): Promise<PresetSummary> {
  return toPresetSummary((await response.json()) as PresetRecord);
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

async function statusMessage(response: Response): Promise<string> {
  return `Daemon returned ${response.status}`;
}

/** A refused connection carries the daemon's own reason in `error`, when its body is JSON that has one. */
async function refusalText(response: Response): Promise<string> {
  try {
    const body: unknown = JSON.parse(await response.text());
    if (body !== null && typeof body === 'object' && 'error' in body && typeof body.error === 'string')
      return body.error;
  } catch {
    // Not JSON: the status code speaks instead.
  }
  return statusMessage(response);
}

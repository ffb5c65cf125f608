// The daemon's answers and the arguments of the requests that carry a body.
import {
  deepCopy,
  type MotionPlan,
  type PresetRecord,
  type PresetSummary,
  type SuperSourceBox,
  type SuperSourceLayout,
  type SwitcherInput,
  type SwitcherSuperSource,
} from '../model';

export type { DaemonStatus, SwitcherSuperSource } from '../model';

export interface CompanionStatus {
  verifiedPresetIds: string[];
}

export interface DaemonSettings {
  frameRateHz: number;
  atemHost?: string;
}

/** What the daemon's import takes (POST /show/import). */
export interface ShowImportRequest {
  presets: PresetRecord[];
  order: string[];
  replaceExisting: boolean;
}

export interface ShowImportResult {
  added: string[];
  replaced: string[];
  skipped: string[];
  /** Stored files with these ids do not hold a whole preset: the daemon keeps them as they are. */
  damaged: string[];
}

/** Settings to change; the page gives only `frameRateHz`, null when its field is empty. */
export interface SettingsChange {
  frameRateHz?: number | null;
  atemHost?: string;
}

export interface SwitcherState {
  inputs: SwitcherInput[];
  superSources: SwitcherSuperSource[];
}

export interface RecallAction {
  action: string;
}

export interface RecallResult {
  plan: { actions: RecallAction[] };
  /** What the switcher cannot show of the layout; absent from a daemon that does not tell. */
  warnings?: string[];
}

/**
 * What a create or an update stores. A member left undefined is not given: it is left out of the request
 * body and of a new offline record, and keeps its stored value in an offline update.
 */
export interface PresetDraft {
  name: string;
  superSource: SuperSourceLayout;
  motion?: MotionPlan | null;
  widescreenGridSubdivisions?: number | null;
  squareGridSubdivisions?: number | null;
  squareGrid?: boolean | null;
}

/** The members of a preset that a draft passes on only when the source has them. */
export const optionalDraftMembers = [
  'motion',
  'widescreenGridSubdivisions',
  'squareGridSubdivisions',
  'squareGrid',
] as const;

/** What storing the record again takes: its name and layout, and the optional members it has. */
export function draftOf(record: PresetRecord, name = record.name): PresetDraft {
  const draft: PresetDraft = { name, superSource: record.superSource };
  for (const key of optionalDraftMembers) {
    if (record[key] !== undefined) Object.assign(draft, { [key]: record[key] });
  }
  return draft;
}

/** The daemon answered with an error status; the message is its own reason when it gave one. */
export class DaemonRefusal extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = 'DaemonRefusal';
  }
}

/**
 * A preset's revision as the daemon gives it in `ETag` (its double quotes included), or null where there is none:
 * a preset this page keeps offline, or a daemon that gives none. An update or delete names it in `If-Match`.
 */
export type Revision = string | null;

/** A record with the revision it had when the daemon answered it. */
export interface RevisedRecord {
  record: PresetRecord;
  revision: Revision;
}

/** What a create or an update stored: the summary, and the revision that the next update or delete of it names. */
export interface SavedPreset {
  summary: PresetSummary;
  revision: Revision;
}

/** The daemon refused a write onto a preset that changed since it was read (or a create whose key made it). */
export class PresetConflict extends DaemonRefusal {
  constructor(
    message: string,
    /** The preset as the daemon holds it now. */
    readonly current: RevisedRecord,
  ) {
    super(message, 409);
    this.name = 'PresetConflict';
  }
}

/** The request itself failed: nothing answers at the daemon's address. */
export class DaemonUnreachable extends Error {
  constructor(message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = 'DaemonUnreachable';
  }
}

export interface RecallRequest {
  /** The preset the layout is from, answered back in the status's `recall`; null for a layout of none. */
  presetId: string | null;
  live?: boolean;
  superSource: SuperSourceLayout;
  motion?: MotionPlan | null;
}

export interface CaptureRequest {
  name: string;
  /** The SuperSource to capture; the daemon takes 0 when it is not given. */
  superSourceId?: number;
  widescreenGridSubdivisions?: number | null;
  squareGridSubdivisions?: number | null;
  squareGrid?: boolean | null;
}

/** The list entry of a record: its identity and source, and a deep copy of its boxes. */
export function toPresetSummary(record: PresetRecord): PresetSummary {
  const boxes: unknown = record.superSource?.boxes;
  if (!Array.isArray(boxes)) throw new Error('The preset has no list of SuperSource boxes');
  const summary: PresetSummary = {
    id: record.id,
    name: record.name,
    createdAt: record.createdAt,
    source: record.source === undefined ? record.source : deepCopy(record.source),
    boxes: deepCopy(boxes as SuperSourceBox[]),
  };
  const superSourceId = record.superSource.id;
  if (typeof superSourceId === 'number' && superSourceId !== 0) summary.superSourceId = superSourceId;
  if (record.superSource.art) summary.art = deepCopy(record.superSource.art);
  if (record.superSource.border) summary.border = deepCopy(record.superSource.border);
  return summary;
}

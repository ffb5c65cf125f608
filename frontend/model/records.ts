// The page's records, its single editor state and the page state beside it, with their defaults.
// Positions, sizes and crops are in the switcher's SuperSource units (see mapping.ts for the canvas).
import { SWITCHER_LIMITS } from './limits';
import type { ShowPreview } from './rundown';

export interface Crop {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** Position, size and crop of a box: what the canvas mapping reads and writes. */
export interface BoxGeometry {
  x: number;
  y: number;
  size: number;
  crop: Crop;
}

/** The editor's state of one box, known by its index 0 to 3. */
export interface BoxPose extends BoxGeometry {
  enabled: boolean;
  source: number;
}

/**
 * The inspector's working copy: the geometry always, `enabled` and `source` once a box pose was copied in.
 */
export type InspectorPose = BoxGeometry & Partial<Pick<BoxPose, 'enabled' | 'source'>>;

/** Where the art layer lies: behind the boxes or in front of them. */
export type ArtPlacement = 'background' | 'foreground';
export type BorderBevel = 'none' | 'in-out' | 'in' | 'out';

/**
 * The art layer of a SuperSource, keys in wire order. Sources are input ids; clip and gain in tenths of a percent.
 */
export interface SuperSourceArt {
  fillSource: number;
  cutSource: number;
  placement: ArtPlacement;
  preMultiplied: boolean;
  clip: number;
  gain: number;
  invertKey: boolean;
}

/**
 * The border that a SuperSource draws round all its boxes, keys in wire order. Widths in hundredths of a frame unit,
 * hue and light direction in tenths of a degree, saturation and luma in tenths of a percent.
 */
export interface SuperSourceBorder {
  enabled: boolean;
  bevel: BorderBevel;
  outerWidth: number;
  innerWidth: number;
  outerSoftness: number;
  innerSoftness: number;
  bevelSoftness: number;
  bevelPosition: number;
  hue: number;
  saturation: number;
  luma: number;
  lightSourceDirection: number;
  lightSourceAltitude: number;
}

/** The border of one box, on switchers that border each box by itself; keys in wire order, units as above. */
export interface BoxBorder {
  enabled: boolean;
  outerVertical: number;
  outerHorizontal: number;
  innerLeft: number;
  innerRight: number;
  innerTop: number;
  innerBottom: number;
  hue: number;
  saturation: number;
  luma: number;
}

/** One box on the wire, keys in this order; `border` only where the switcher borders each box. */
export interface SuperSourceBox {
  id: number;
  enabled: boolean;
  source: number;
  x: number;
  y: number;
  size: number;
  cropTop: number;
  cropRight: number;
  cropBottom: number;
  cropLeft: number;
  border?: BoxBorder;
}

/**
 * A SuperSource as a preset holds it. Art and border are there only when the preset has them: without them a recall
 * leaves the switcher's as they are.
 */
export interface SuperSourceLayout {
  id: number;
  boxes: SuperSourceBox[];
  art?: SuperSourceArt;
  border?: SuperSourceBorder;
}

export interface CropAspect {
  width: number;
  height: number;
  linked: boolean;
}

/** One entry of a motion plan, keys in this order. */
export interface BoxMotion {
  entry: SuperSourceBox;
  live: SuperSourceBox;
  exit: SuperSourceBox;
  delayMs: number;
  durationMs: number;
  easing: string;
  sourceTransition: string;
  cutPoint: number;
  entryBehavior: string;
  exitBehavior: string;
  entryScaleFromZero: boolean;
  exitScaleToZero: boolean;
  cropAspect: CropAspect;
}

export interface MotionPlan {
  masterDurationMs: number;
  boxes: BoxMotion[];
}

/** Where a preset came from; stored and passed on, never read by the page. */
export interface PresetSource {
  mode: string;
  productIdentifier: string;
  apiVersion: unknown;
}

/** A stored preset, keys in the order the offline store writes them. */
export interface PresetRecord {
  schemaVersion: number;
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  source: PresetSource;
  widescreenGridSubdivisions?: number | null;
  squareGridSubdivisions?: number | null;
  squareGrid?: boolean | null;
  superSource: SuperSourceLayout;
  motion?: MotionPlan | null;
  /** Single subdivision count of older records: read, never written. */
  gridSubdivisions?: number | null;
}

export interface PresetSummary {
  id: string;
  name: string;
  createdAt: string;
  source: PresetSource;
  boxes: SuperSourceBox[];
  /** The SuperSource the preset is for; absent for SuperSource 0. */
  superSourceId?: number;
  /** The preset's art and border, when it has them. */
  art?: SuperSourceArt;
  border?: SuperSourceBorder;
}

/** The layout and motion fields of the editor: what one undo step restores. Keys in this order. */
export interface EditorSnapshot {
  poses: BoxPose[];
  entryBehaviors: string[];
  exitBehaviors: string[];
  entryScaleFromZero: boolean[];
  exitScaleToZero: boolean[];
  sourceTransitions: string[];
  cropAspectWidths: number[];
  cropAspectHeights: number[];
  cropAspectLinked: boolean[];
  transitionDurationMs: number;
  transitionStarts: number[];
  transitionEnds: number[];
  transitionEasings: string[];
  /** The SuperSource the layout is for. */
  superSourceId: number;
  /** Art, border and box borders: null where the preset leaves the switcher's as they are. */
  art: SuperSourceArt | null;
  border: SuperSourceBorder | null;
  boxBorders: (BoxBorder | null)[];
}

export const SNAPSHOT_KEYS = [
  'poses',
  'entryBehaviors',
  'exitBehaviors',
  'entryScaleFromZero',
  'exitScaleToZero',
  'sourceTransitions',
  'cropAspectWidths',
  'cropAspectHeights',
  'cropAspectLinked',
  'transitionDurationMs',
  'transitionStarts',
  'transitionEnds',
  'transitionEasings',
  'superSourceId',
  'art',
  'border',
  'boxBorders',
] as const satisfies readonly (keyof EditorSnapshot)[];

/** An edit still under way (typing in one field, one drag): all its commits make one undo entry. */
export interface OpenEdit {
  key: string;
  /** When typing last committed (ms), for the pause that ends it; null for a drag, which no pause ends. */
  at: number | null;
  /** The edit has added its undo entry, the state before it, which lies last on the undo stack. */
  recorded: boolean;
  /** A change of the edit is being made: its commits join the edit, any other commit ends it. */
  active: boolean;
}

/**
 * The page's single editor state. Values typed into the inspector are stored as typed, so a number field may hold
 * null or NaN while it is empty; the record builders refuse such values (editor.ts).
 */
export interface EditorState extends EditorSnapshot {
  /** The box the inspector, the keyboard and the canvas's handles work on; its tab is the lit one. */
  selectedBox: number | null;
  inspectorPose: InspectorPose;
  snapEnabled: boolean;
  /**
   * While snapping: also to the other enabled boxes' edges and centres, the frame's centre lines, the safe areas.
   */
  snapToBoxes: boolean;
  snapToCentre: boolean;
  snapToSafeAreas: boolean;
  squareGrid: boolean;
  widescreenSubdivisions: number;
  squareSubdivisions: number;
  gridSubdivisionValue: number;
  currentPresetId: string | null;
  currentPresetName: string | null;
  /**
   * The daemon's revision of the current preset as the editor loaded or last stored it; null when none is known
   * (a preset kept offline), and then an update writes over whatever the daemon holds.
   */
  currentPresetRevision: string | null;
  /**
   * The layout and motion as the current preset stores them (as loaded or last saved); without a preset, as the
   * editor was when nothing in it was unsaved. Null when not known (an unsaved layout restored after a crash): the
   * editor then counts as changed until it is saved or another preset is loaded.
   */
  savedSnapshot: EditorSnapshot | null;
  /** The editor's layout and motion differ from `savedSnapshot` (saved.ts keeps it so). */
  dirty: boolean;
  undoStack: EditorSnapshot[];
  redoStack: EditorSnapshot[];
  baselineSnapshot: EditorSnapshot;
  openEdit: OpenEdit | null;
}

export const BOX_COUNT = 4;

/**
 * The switcher layers box 1 over box 2, box 2 over box 3 and box 3 over box 4: the box indices from the front box
 * to the back one. The canvas stacks, hits and cycles its boxes in this order, and the thumbnails draw in it.
 */
export const BOXES_FRONT_TO_BACK: readonly number[] = [0, 1, 2, 3];

/**
 * How far behind the front box a box lies (0 for the front one); boxes of no known index lie behind all four.
 */
export function stackDepth(index: number): number {
  const depth = BOXES_FRONT_TO_BACK.indexOf(index);
  return depth < 0 ? BOX_COUNT : depth;
}

export const DEFAULT_EASING = 'ease-in-out-cubic';
export const DEFAULT_BEHAVIOR = 'nearest-edge';
export const DEFAULT_SOURCE_TRANSITION = 'cut-midpoint';
export const DEFAULT_TRANSITION_DURATION_MS = 1000;
/** The longest transition, and the longest delay or duration of a box within it. */
export const MAX_TRANSITION_DURATION_MS = SWITCHER_LIMITS.motion.masterDurationMs.max;
export const DEFAULT_ASPECT_WIDTH = 16;
export const DEFAULT_ASPECT_HEIGHT = 9;
export const DEFAULT_GRID_SUBDIVISIONS = 16;

/** Deep copy of a crop with its keys in wire order. */
export function copyCrop(crop: Crop): Crop {
  return { top: crop.top, right: crop.right, bottom: crop.bottom, left: crop.left };
}

/**
 * Deep copy of a pose with its keys in record order. Reads plain objects and reactive proxies alike, and keeps the
 * key order fixed so that two equal states always serialise to the same JSON text.
 */
export function copyPose(pose: BoxPose): BoxPose {
  return {
    enabled: pose.enabled,
    source: pose.source,
    x: pose.x,
    y: pose.y,
    size: pose.size,
    crop: copyCrop(pose.crop),
  };
}

/** Deep copy of any JSON record through its text; works on reactive proxies, unlike structuredClone. */
export function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** Position, size and crop of a new box; it carries no `enabled` and no `source`. */
export function defaultBoxPose(): BoxGeometry {
  return { x: 0, y: 0, size: 400, crop: { top: 0, right: 0, bottom: 0, left: 0 } };
}

/** A disabled default box for index i, as the initial poses and the filling of short layouts make it. */
export function defaultPoseAt(index: number, enabled = false): BoxPose {
  return { enabled, source: index + 1, ...defaultBoxPose() };
}

/** Box 0 shows input 1 and is enabled; boxes 1 to 3 show inputs 2 to 4 and are disabled. */
export function initialPoses(): BoxPose[] {
  return Array.from({ length: BOX_COUNT }, (_, i) => defaultPoseAt(i, i === 0));
}

function perBox<T>(value: T): T[] {
  return Array.from({ length: BOX_COUNT }, () => value);
}

/**
 * The editor state of a fresh page: the four initial poses, default motion, grid and selection, empty history.
 */
export function createEditorState(): EditorState {
  const state: Omit<EditorState, 'baselineSnapshot' | 'savedSnapshot'> = {
    poses: initialPoses(),
    entryBehaviors: perBox(DEFAULT_BEHAVIOR),
    exitBehaviors: perBox(DEFAULT_BEHAVIOR),
    entryScaleFromZero: perBox(false),
    exitScaleToZero: perBox(false),
    sourceTransitions: perBox(DEFAULT_SOURCE_TRANSITION),
    cropAspectWidths: perBox(DEFAULT_ASPECT_WIDTH),
    cropAspectHeights: perBox(DEFAULT_ASPECT_HEIGHT),
    cropAspectLinked: perBox(false),
    transitionDurationMs: DEFAULT_TRANSITION_DURATION_MS,
    transitionStarts: perBox(0),
    transitionEnds: perBox(1),
    transitionEasings: perBox(DEFAULT_EASING),
    superSourceId: 0,
    art: null,
    border: null,
    boxBorders: perBox(null),
    selectedBox: 0,
    inspectorPose: defaultBoxPose(),
    snapEnabled: true,
    snapToBoxes: false,
    snapToCentre: false,
    snapToSafeAreas: false,
    squareGrid: false,
    widescreenSubdivisions: DEFAULT_GRID_SUBDIVISIONS,
    squareSubdivisions: DEFAULT_GRID_SUBDIVISIONS,
    gridSubdivisionValue: DEFAULT_GRID_SUBDIVISIONS,
    currentPresetId: null,
    currentPresetName: null,
    currentPresetRevision: null,
    dirty: false,
    undoStack: [],
    redoStack: [],
    openEdit: null,
  };
  const snapshot = takeSnapshot(state);
  return { ...state, baselineSnapshot: snapshot, savedSnapshot: takeSnapshot(snapshot) };
}

/**
 * The layout and motion fields, deep-copied in snapshot key order. Copies field by field, which is both
 * safe on reactive proxies and several times cheaper than a JSON round trip (it runs at every commit).
 */
export function takeSnapshot(state: EditorSnapshot): EditorSnapshot {
  return {
    poses: state.poses.map(copyPose),
    entryBehaviors: [...state.entryBehaviors],
    exitBehaviors: [...state.exitBehaviors],
    entryScaleFromZero: [...state.entryScaleFromZero],
    exitScaleToZero: [...state.exitScaleToZero],
    sourceTransitions: [...state.sourceTransitions],
    cropAspectWidths: [...state.cropAspectWidths],
    cropAspectHeights: [...state.cropAspectHeights],
    cropAspectLinked: [...state.cropAspectLinked],
    transitionDurationMs: state.transitionDurationMs,
    transitionStarts: [...state.transitionStarts],
    transitionEnds: [...state.transitionEnds],
    transitionEasings: [...state.transitionEasings],
    superSourceId: state.superSourceId,
    art: state.art && { ...state.art },
    border: state.border && { ...state.border },
    boxBorders: state.boxBorders.map((border) => border && { ...border }),
  };
}

/** How the daemon's latest recall went; a newer recall replaces it. */
export interface RecallOutcome {
  presetId: string | null;
  state: 'running' | 'completed' | 'failed';
  startedAt: string;
  finishedAt: string | null;
  error: string | null;
  /**
   * What the switcher cannot show of it, and whether it was finished only after a reconnect; absent from a daemon
   * that does not tell.
   */
  warnings?: string[];
}

/** The daemon's status answer as the page state keeps it (the client's wire record). */
export interface DaemonStatus {
  mode: string;
  connection: string;
  productIdentifier?: string | null;
  updatedAt: string;
  /**
   * null before the daemon's first recall; absent from the status made up while the daemon is unreachable.
   */
  recall?: RecallOutcome | null;
  /** Changes with every preset created, changed or deleted through the daemon, and when it restarts. */
  presetsRevision?: string;
}

/**
 * What the switcher state says of one SuperSource: its boxes (each with its border where the switcher borders each
 * box), and its art and border when the switcher reported them.
 */
export interface SwitcherSuperSource {
  id: number;
  boxes: SuperSourceBox[];
  art?: SuperSourceArt;
  border?: SuperSourceBorder;
}

/** One choice of the source selector. */
export interface SourceOption {
  id: number;
  name: string;
}

/** A write of the page's that the daemon refused because the preset had changed since the page read it. */
export interface PresetConflictOffer {
  kind: 'update' | 'delete';
  presetId: string;
  /** The name the page knows the preset by. */
  name: string;
  /** The preset as the daemon holds it now, and its revision. */
  stored: PresetRecord;
  revision: string | null;
}

/**
 * The page state held beside the editor state: what the controller, the preset panel and the preview show.
 */
export interface PageState {
  presetList: PresetSummary[];
  verifiedPresetIds: string[];
  sourceOptions: SourceOption[];
  /** Every SuperSource the switcher state lists; empty until it has been read. */
  switcherSuperSources: SwitcherSuperSource[];
  /**
   * Whether the canvas outlines what the switcher shows now under the edited boxes, as the operator set it;
   * null until then, when it follows onAirShownByDefault.
   */
  onAirShown: boolean | null;
  /** Short name per input id, 0 included; a plain object so that a reactive proxy can track it. */
  inputShortNames: Record<number, string>;
  daemonStatus: DaemonStatus | null;
  /** null while the frame-rate field is empty. */
  frameRateHz: number | null;
  atemHost: string;
  previewRunning: boolean;
  presetError: string;
  /**
   * What a preset operation or the sending of offline work achieved; the message line shows it while no error is there.
   */
  presetNotice: string;
  /** The message line offers to restore the preset just deleted. */
  deleteUndoable: boolean;
  /**
   * An update or delete the daemon refused because the preset changed elsewhere, waiting for the operator's choice.
   */
  presetConflict: PresetConflictOffer | null;
  recallSummary: string;
  /** Said with the completed recall line: what the switcher could not show of it. */
  recallWarnings: string[];
  /** The error line tells of a failed recall, which Re-apply sends again. */
  recallRetryable: boolean;
  connectionError: string;
  connecting: boolean;
  disconnecting: boolean;
  pendingDeleteId: string | null;
  /** The name being typed for a preset New is about to make; null while New is not asking. */
  newPresetName: string | null;
  /** Whether New stores the switcher's art and borders where the editor's layout has none. */
  newPresetTakes: { art: boolean; border: boolean };
  renamingPresetId: string | null;
  renameText: string;
  /** A show file read back and waiting for the operator to import it or not. */
  showPreview: ShowPreview | null;
  /** The show view is up in place of the editor. */
  showMode: boolean;
  /** The show is locked: nothing is edited, asked or left until it is unlocked. */
  showLocked: boolean;
}

export const DEFAULT_FRAME_RATE_HZ = 50;

/** Before the switcher state arrives: 0 "Black", then "Input 1" to "Input 20". */
export function initialSourceOptions(): SourceOption[] {
  return Array.from({ length: 21 }, (_, id) => ({ id, name: id === 0 ? 'Black' : `Input ${id}` }));
}

export function createPageState(): PageState {
  return {
    presetList: [],
    verifiedPresetIds: [],
    sourceOptions: initialSourceOptions(),
    switcherSuperSources: [],
    onAirShown: null,
    inputShortNames: {},
    daemonStatus: null,
    frameRateHz: DEFAULT_FRAME_RATE_HZ,
    atemHost: '',
    previewRunning: false,
    presetError: '',
    presetNotice: '',
    deleteUndoable: false,
    presetConflict: null,
    recallSummary: '',
    recallWarnings: [],
    recallRetryable: false,
    connectionError: '',
    connecting: false,
    disconnecting: false,
    pendingDeleteId: null,
    newPresetName: null,
    newPresetTakes: { art: true, border: true },
    renamingPresetId: null,
    renameText: '',
    showPreview: null,
    showMode: false,
    showLocked: false,
  };
}

/** Sets the layout and motion fields of the state from deep copies of the snapshot's. */
export function applySnapshot(state: EditorSnapshot, snapshot: EditorSnapshot): void {
  Object.assign(state, takeSnapshot(snapshot));
}

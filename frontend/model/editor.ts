// Rules between the editor state and the records that travel: the outgoing layout and motion plan, reading boxes
// back, loading a preset into the editor and adopting its grid settings.
import { readArt, readBorder, readBoxBorder, readOptional } from './art';
import { unlockedAspect } from './crop';
import { boxTiming } from './motion';
import { SWITCHER_LIMITS, type NumberRange } from './limits';
import { BOX_RANGES } from './mapping';
import { clamp, isFiniteNumber } from './numbers';
import { markSaved } from './saved';
import {
  BOX_COUNT,
  DEFAULT_ASPECT_HEIGHT,
  DEFAULT_BEHAVIOR,
  DEFAULT_EASING,
  DEFAULT_SOURCE_TRANSITION,
  DEFAULT_TRANSITION_DURATION_MS,
  copyCrop,
  copyPose,
  defaultPoseAt,
  takeSnapshot,
  type BoxBorder,
  type BoxMotion,
  type BoxPose,
  type Crop,
  type EditorState,
  type MotionPlan,
  type SuperSourceBox,
  type SuperSourceLayout,
} from './records';

/** A box as the daemon, a preset or the switcher state gives it: nested `crop` or the four flat crop keys. */
export interface IncomingBox {
  id?: number;
  enabled: boolean;
  source: number;
  x: number;
  y: number;
  size: number;
  crop?: Crop;
  cropTop?: number;
  cropRight?: number;
  cropBottom?: number;
  cropLeft?: number;
  border?: unknown;
}

// Emptied inspector fields leave null or NaN in the state. Such a value must never leave the page (JSON would turn it
// into null and the daemon or the switcher would get no number), so the builders below refuse it with a message that
// names the field; every record sent out is made by them.
export function requireNumber(value: number, what: string): number {
  if (!isFiniteNumber(value)) throw new Error(`${what} is empty or not a number; enter a number first`);
  return value;
}

/**
 * The wire box of one pose, with the box's border when given. Values are copied as they are, never rounded; a value
 * that is not a number fails.
 */
export function toWireBox(pose: BoxPose, index: number, border?: BoxBorder | null): SuperSourceBox {
  const box = `Box ${index + 1}`;
  const wire: SuperSourceBox = {
    id: index,
    enabled: pose.enabled,
    source: requireNumber(pose.source, `${box} source`),
    x: requireNumber(pose.x, `${box} X`),
    y: requireNumber(pose.y, `${box} Y`),
    size: requireNumber(pose.size, `${box} size`),
    cropTop: requireNumber(pose.crop.top, `${box} top crop`),
    cropRight: requireNumber(pose.crop.right, `${box} right crop`),
    cropBottom: requireNumber(pose.crop.bottom, `${box} bottom crop`),
    cropLeft: requireNumber(pose.crop.left, `${box} left crop`),
  };
  if (border) wire.border = { ...border };
  return wire;
}

/**
 * The layout as the editor holds it: its SuperSource, the boxes, and the art and borders where it has them.
 */
export function buildLayout(state: EditorState): SuperSourceLayout {
  const layout: SuperSourceLayout = {
    id: state.superSourceId,
    boxes: state.poses.map((pose, i) => toWireBox(pose, i, state.boxBorders[i])),
  };
  if (state.art) layout.art = { ...state.art };
  if (state.border) layout.border = { ...state.border };
  return layout;
}

/**
 * The motion plan of the editor: per box its timing in milliseconds, easing, source transition, behaviours and aspect.
 */
export function buildMotionPlan(state: EditorState): MotionPlan {
  requireNumber(state.transitionDurationMs, 'The transition duration');
  const boxes = state.poses.map((pose, i): BoxMotion => {
    const box = `Box ${i + 1}`;
    requireNumber(state.transitionStarts[i] as number, `${box} transition start`);
    requireNumber(state.transitionEnds[i] as number, `${box} transition end`);
    const { delayMs, durationMs } = boxTiming(state, i);
    return {
      entry: toWireBox(pose, i),
      live: toWireBox(pose, i),
      exit: toWireBox(pose, i),
      delayMs,
      durationMs,
      easing: state.transitionEasings[i] ?? DEFAULT_EASING,
      sourceTransition: state.sourceTransitions[i] ?? DEFAULT_SOURCE_TRANSITION,
      cutPoint: 0.5,
      entryBehavior: state.entryBehaviors[i] ?? DEFAULT_BEHAVIOR,
      exitBehavior: state.exitBehaviors[i] ?? DEFAULT_BEHAVIOR,
      entryScaleFromZero: state.entryScaleFromZero[i] ?? false,
      exitScaleToZero: state.exitScaleToZero[i] ?? false,
      cropAspect: {
        width: requireNumber(state.cropAspectWidths[i] as number, `${box} crop aspect width`),
        height: requireNumber(state.cropAspectHeights[i] as number, `${box} crop aspect height`),
        linked: state.cropAspectLinked[i] ?? false,
      },
    };
  });
  return { masterDurationMs: state.transitionDurationMs, boxes };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The pose of a box in either shape; a nested `crop` wins over the flat keys. No range check, no rounding.
 */
export function poseFromBox(box: IncomingBox | SuperSourceBox): BoxPose {
  const nested = 'crop' in box && isRecord(box.crop) ? box.crop : null;
  const flat = box as Partial<SuperSourceBox>;
  const crop: Crop = nested
    ? copyCrop(nested)
    : { top: flat.cropTop!, right: flat.cropRight!, bottom: flat.cropBottom!, left: flat.cropLeft! };
  return { enabled: box.enabled, source: box.source, x: box.x, y: box.y, size: box.size, crop };
}

// Checks that a preset's box carries every field a pose needs, so that a malformed record fails before it is loaded.
function checkBox(box: unknown, position: number): IncomingBox {
  const where = `Preset box ${position + 1}`;
  if (!isRecord(box)) throw new Error(`${where} is not a box record`);
  if (typeof box.enabled !== 'boolean') throw new Error(`${where} has no valid "enabled" flag`);
  for (const key of ['source', 'x', 'y', 'size']) {
    if (!isFiniteNumber(box[key])) throw new Error(`${where} has no valid "${key}"`);
  }
  if ('crop' in box && isRecord(box.crop)) {
    for (const side of ['top', 'right', 'bottom', 'left']) {
      if (!isFiniteNumber(box.crop[side])) throw new Error(`${where} has no valid "crop.${side}"`);
    }
  } else {
    for (const key of ['cropTop', 'cropRight', 'cropBottom', 'cropLeft']) {
      if (!isFiniteNumber(box[key])) throw new Error(`${where} has no valid "${key}"`);
    }
  }
  return box as unknown as IncomingBox;
}

function sortKey(box: IncomingBox): number {
  return isFiniteNumber(box.id) ? box.id : 0;
}

// Four boxes from a layout's boxes sorted by id. Box i goes to slot i; boxes without such an id fill the slots left
// empty, in sorted order, so four boxes in any order load as boxes 0 to 3. Slots still empty stay empty; boxes left
// over are ignored.
function slotsOfLayout(boxes: IncomingBox[]): (IncomingBox | undefined)[] {
  const sorted = [...boxes].sort((a, b) => sortKey(a) - sortKey(b));
  const slots: (IncomingBox | undefined)[] = Array.from({ length: BOX_COUNT }, () => undefined);
  const unplaced: IncomingBox[] = [];
  for (const box of sorted) {
    const id = sortKey(box);
    if (Number.isInteger(id) && id >= 0 && id < BOX_COUNT && !slots[id]) slots[id] = box;
    else unplaced.push(box);
  }
  return slots.map((box) => box ?? unplaced.shift());
}

/** The SuperSource id of a stored layout: 0 when it names none. */
function layoutId(layout: SuperSourceLayout): number {
  const id: unknown = layout.id;
  if (id === undefined || id === null) return 0;
  if (!isFiniteNumber(id) || !Number.isInteger(id) || id < 0)
    throw new Error(`Preset SuperSource has the id ${JSON.stringify(id)}, not a whole number from 0`);
  return id;
}

type Check<T> = (value: unknown) => value is T;
const isString: Check<string> = (value): value is string => typeof value === 'string';
const isBoolean: Check<boolean> = (value): value is boolean => typeof value === 'boolean';

// A motion field: its value when present, the default when absent or null, a failure when of the wrong type.
function field<T>(
  record: Record<string, unknown> | undefined,
  key: string,
  check: Check<T>,
  fallback: T,
  where: string,
): T {
  const value = record?.[key];
  if (value === undefined || value === null) return fallback;
  if (!check(value)) throw new Error(`${where} has an invalid "${key}"`);
  return value;
}

interface MotionFields {
  entryBehavior: string;
  exitBehavior: string;
  entryScaleFromZero: boolean;
  exitScaleToZero: boolean;
  sourceTransition: string;
  aspectWidth: number;
  aspectHeight: number;
  aspectLinked: boolean;
  easing: string;
  delayMs: number;
  durationMs: number;
}

function readMotionEntry(
  entry: Record<string, unknown> | undefined,
  pose: BoxPose,
  master: number,
  where: string,
): MotionFields {
  const aspectValue = entry?.cropAspect;
  if (aspectValue !== undefined && aspectValue !== null && !isRecord(aspectValue)) {
    throw new Error(`${where} has an invalid "cropAspect"`);
  }
  const aspect = isRecord(aspectValue) ? aspectValue : undefined;
  const aspectWhere = `${where} crop aspect`;
  return {
    entryBehavior: field(entry, 'entryBehavior', isString, DEFAULT_BEHAVIOR, where),
    exitBehavior: field(entry, 'exitBehavior', isString, DEFAULT_BEHAVIOR, where),
    entryScaleFromZero: field(entry, 'entryScaleFromZero', isBoolean, false, where),
    exitScaleToZero: field(entry, 'exitScaleToZero', isBoolean, false, where),
    sourceTransition: field(entry, 'sourceTransition', isString, DEFAULT_SOURCE_TRANSITION, where),
    aspectWidth: field(aspect, 'width', isFiniteNumber, unlockedAspect(pose).width, aspectWhere),
    aspectHeight: field(aspect, 'height', isFiniteNumber, DEFAULT_ASPECT_HEIGHT, aspectWhere),
    aspectLinked: field(aspect, 'linked', isBoolean, false, aspectWhere),
    easing: field(entry, 'easing', isString, DEFAULT_EASING, where),
    delayMs: field(entry, 'delayMs', isFiniteNumber, 0, where),
    durationMs: field(entry, 'durationMs', isFiniteNumber, master, where),
  };
}

// The motion plan's entries by the id of their live box; a later entry with the same id wins.
function indexMotion(motion: unknown): { master: number; byId: Map<number, Record<string, unknown>> } {
  const byId = new Map<number, Record<string, unknown>>();
  if (motion === undefined || motion === null) return { master: DEFAULT_TRANSITION_DURATION_MS, byId };
  if (!isRecord(motion)) throw new Error('Preset motion plan is not a record');
  if (!Array.isArray(motion.boxes)) throw new Error('Preset motion plan has no list of boxes');
  const master = field(
    motion,
    'masterDurationMs',
    isFiniteNumber,
    DEFAULT_TRANSITION_DURATION_MS,
    'Preset motion plan',
  );
  motion.boxes.forEach((entry: unknown, k) => {
    if (!isRecord(entry) || !isRecord(entry.live))
      throw new Error(`Preset motion entry ${k + 1} has no live box`);
    if (isFiniteNumber(entry.live.id)) byId.set(entry.live.id, entry);
  });
  return { master, byId };
}

/**
 * Replaces the editor's layout and motion fields by those of a preset, takes them as what the preset stores (the
 * editor is clean), selects box 0 and resets the history. A malformed record fails with a message and leaves the
 * editor as it was. The caller redraws the canvas.
 */
export function loadIntoEditor(
  state: EditorState,
  layout: SuperSourceLayout | null | undefined,
  motion?: MotionPlan | null,
): void {
  if (!isRecord(layout)) throw new Error('Preset has no SuperSource layout');
  if (!Array.isArray(layout.boxes)) throw new Error('Preset SuperSource layout has no list of boxes');
  if (layout.boxes.length === 0) throw new Error('Preset does not contain a SuperSource box');
  const slots = slotsOfLayout((layout.boxes as unknown[]).map(checkBox));
  const poses = slots.map((box, i) => (box ? poseFromBox(box) : defaultPoseAt(i)));
  const boxBorders = slots.map((box, i) =>
    readOptional(box?.border, readBoxBorder, `Preset box ${i + 1} border`),
  );
  const art = readOptional(layout.art, readArt, 'Preset art');
  const border = readOptional(layout.border, readBorder, 'Preset border');
  const superSourceId = layoutId(layout);
  const { master, byId } = indexMotion(motion);
  const divisor = Math.max(1, master);
  const fields = poses.map((pose, i) =>
    readMotionEntry(byId.get(i), pose, master, `Preset motion entry for box ${i + 1}`),
  );

  // Everything is read; from here on nothing can fail.
  state.poses = poses;
  state.entryBehaviors = fields.map((f) => f.entryBehavior);
  state.exitBehaviors = fields.map((f) => f.exitBehavior);
  state.entryScaleFromZero = fields.map((f) => f.entryScaleFromZero);
  state.exitScaleToZero = fields.map((f) => f.exitScaleToZero);
  state.sourceTransitions = fields.map((f) => f.sourceTransition);
  state.cropAspectWidths = fields.map((f) => f.aspectWidth);
  state.cropAspectHeights = fields.map((f) => f.aspectHeight);
  state.cropAspectLinked = fields.map((f) => f.aspectLinked);
  state.transitionEasings = fields.map((f) => f.easing);
  state.transitionDurationMs = master;
  state.transitionStarts = fields.map((f) => f.delayMs / divisor);
  state.transitionEnds = fields.map((f) => (f.delayMs + f.durationMs) / divisor);
  state.superSourceId = superSourceId;
  state.art = art;
  state.border = border;
  state.boxBorders = boxBorders;
  state.selectedBox = 0;
  state.inspectorPose = copyPose(poses[0]!);
  // The history reset of ui/canvas/history.ts, done here because the model does not depend on the interface layer.
  state.undoStack = [];
  state.redoStack = [];
  state.baselineSnapshot = takeSnapshot(state);
  state.openEdit = null;
  markSaved(state);
}

/** The grid fields of a preset record, as read: any of them may be absent or null. */
export interface GridFields {
  gridSubdivisions?: unknown;
  widescreenGridSubdivisions?: unknown;
  squareGridSubdivisions?: unknown;
  squareGrid?: unknown;
}

const GRID_LIMIT = SWITCHER_LIMITS.grid.widescreenGridSubdivisions.max;

// A stored count that can divide the canvas, at most the grid's largest; anything else (null, 0, text) counts as
// missing.
function count(value: unknown): number | undefined {
  return isFiniteNumber(value) && value >= 1 ? Math.min(value, GRID_LIMIT) : undefined;
}

/**
 * The largest grid count a record holds beyond the most the grid offers, which adoptGridSettings brings down to that
 * most; null when it holds none. A preset stored before the limit may hold one.
 */
export function gridCountBeyondLimit(record: GridFields): number | null {
  const counts = [record.gridSubdivisions, record.widescreenGridSubdivisions, record.squareGridSubdivisions];
  const beyond = counts.filter((value): value is number => isFiniteNumber(value) && value > GRID_LIMIT);
  return beyond.length ? Math.max(...beyond) : null;
}

/**
 * Takes the grid settings saved with a loaded preset, including the single count of older records, each count at
 * most the grid's largest. Returns whether anything was adopted, in which case the caller rebuilds the grid lines.
 */
export function adoptGridSettings(state: EditorState, record: GridFields): boolean {
  if (!(
    'gridSubdivisions' in record ||
    'widescreenGridSubdivisions' in record ||
    'squareGridSubdivisions' in record
  )) {
    return false;
  }
  const legacy = count(record.gridSubdivisions);
  const square = record.squareGrid === true;
  const widescreenCount = count(record.widescreenGridSubdivisions);
  const squareCount = count(record.squareGridSubdivisions);
  // The minimum of 6 applies only to a legacy count taken for the 16:9 grid.
  state.widescreenSubdivisions =
    widescreenCount ??
    (square ? state.widescreenSubdivisions : Math.max(6, legacy ?? state.widescreenSubdivisions));
  state.squareSubdivisions =
    squareCount ?? (square ? (legacy ?? state.squareSubdivisions) : state.squareSubdivisions);
  state.squareGrid = square;
  state.gridSubdivisionValue = square ? state.squareSubdivisions : state.widescreenSubdivisions;
  return true;
}

/**
 * The pose half of committing the inspector: the selected box's pose takes a deep copy of every field the
 * inspector pose carries (a pose read back from the canvas carries no `enabled` or `source`, so those stay),
 * clamped to the switcher's range of that field. A field emptied in the inspector stays empty there but leaves the
 * box its last number, so the canvas and the history never hold a box without a position. Returns false when no
 * box is selected.
 */
export function mergeInspectorPose(state: EditorState): boolean {
  const box = state.selectedBox;
  if (box === null) return false;
  const pose = state.poses[box]!;
  const inspector = state.inspectorPose;
  const typed = (value: number | undefined, current: number, range: NumberRange) =>
    isFiniteNumber(value) ? clamp(value, range.min, range.max) : current;
  const { crop } = inspector;
  state.poses[box] = {
    enabled: inspector.enabled ?? pose.enabled,
    source: typed(inspector.source, pose.source, BOX_RANGES.source),
    x: typed(inspector.x, pose.x, BOX_RANGES.x),
    y: typed(inspector.y, pose.y, BOX_RANGES.y),
    size: typed(inspector.size, pose.size, BOX_RANGES.size),
    crop: {
      top: typed(crop.top, pose.crop.top, BOX_RANGES.cropTop),
      right: typed(crop.right, pose.crop.right, BOX_RANGES.cropRight),
      bottom: typed(crop.bottom, pose.crop.bottom, BOX_RANGES.cropBottom),
      left: typed(crop.left, pose.crop.left, BOX_RANGES.cropLeft),
    },
  };
  return true;
}

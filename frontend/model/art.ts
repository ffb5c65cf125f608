// Art and borders of a SuperSource: their ranges, reading them from a record, the units the inspector shows them in,
// how the preview moves them, and how the canvas draws a border.
import { SWITCHER_LIMITS, type NumberRange } from './limits';
import { CANVAS_WIDTH, type Rect } from './mapping';
import { clamp, isFiniteNumber, round } from './numbers';
import type {
  ArtPlacement,
  BorderBevel,
  BoxBorder,
  EditorState,
  PageState,
  SuperSourceArt,
  SuperSourceBorder,
  SwitcherSuperSource,
} from './records';

// ---- Which SuperSource ----

/** How the page names a SuperSource: the switcher counts them from 1, its ids from 0. */
export function superSourceName(id: number): string {
  return `SuperSource ${id + 1}`;
}

/**
 * The ids the SuperSource picker offers: none while the switcher lists one SuperSource or none; otherwise every listed
 * one, and the editor's own when the switcher does not list it.
 */
export function superSourceChoices(page: Pick<PageState, 'switcherSuperSources'>, current: number): number[] {
  const ids = page.switcherSuperSources.map((superSource) => superSource.id);
  if (ids.length < 2) return [];
  if (!ids.includes(current)) ids.push(current);
  return ids.sort((a, b) => a - b);
}

/**
 * What the inspector adds to the layout from the switcher: its art, its border round all boxes, or one box's border.
 */
export type SwitcherMember = 'art' | 'border' | { box: number };

/**
 * Takes the switcher's present values of the member, for the SuperSource the editor works on, into the layout.
 * Returns false, changing nothing, when the switcher did not report the member.
 */
export function takeFromSwitcher(
  state: Pick<EditorState, 'superSourceId' | 'art' | 'border' | 'boxBorders'>,
  page: Pick<PageState, 'switcherSuperSources'>,
  member: SwitcherMember,
): boolean {
  const live = switcherSuperSource(page, state.superSourceId);
  if (member === 'art' || member === 'border') {
    const value = live?.[member];
    if (!value) return false;
    if (member === 'art') state.art = { ...(value as SuperSourceArt) };
    else state.border = { ...(value as SuperSourceBorder) };
    return true;
  }
  const border = live?.boxes.find((box) => box.id === member.box)?.border;
  if (!border || member.box < 0 || member.box >= state.boxBorders.length) return false;
  state.boxBorders[member.box] = { ...border };
  return true;
}

/** The art, border and box borders of a layout or of what the switcher shows. */
export interface LookParts {
  boxes?: readonly { id?: unknown; border?: unknown }[];
  art?: unknown;
  border?: unknown;
}

/** The editor's layout as those parts. */
export function layoutLook(state: Pick<EditorState, 'art' | 'border' | 'boxBorders'>): LookParts {
  return {
    art: state.art ?? undefined,
    border: state.border ?? undefined,
    boxes: state.boxBorders.map((border, id) => ({ id, border: border ?? undefined })),
  };
}

/** A part of the switcher's look that a layout can leave as the switcher has it. */
export type KeptPart = 'art' | 'border' | 'box borders';

/**
 * What of the switcher's look a layout leaves as it is: the art, the border round all boxes and each box's border
 * that the switcher has and the layout does not. None while the switcher's SuperSource is not known.
 */
export function keptParts(
  layout: LookParts,
  superSource: (LookParts & { boxes: LookParts['boxes'] & {} }) | undefined,
): KeptPart[] {
  if (!superSource) return [];
  const parts: KeptPart[] = [];
  if (superSource.art && !layout.art) parts.push('art');
  if (superSource.border && !layout.border) parts.push('border');
  const boxes = layout.boxes ?? [];
  const unframed = superSource.boxes.some(
    (shown) => shown.border !== undefined && !boxes.find((box) => box.id === shown.id)?.border,
  );
  if (unframed) parts.push('box borders');
  return parts;
}

/** The note of them on a preset's row and in the preview: "Leaves the switcher's art and border as they are". */
export function keptNote(parts: readonly KeptPart[]): string {
  if (parts.length === 0) return '';
  const list = parts.length === 1 ? parts[0] : `${parts.slice(0, -1).join(', ')} and ${parts.at(-1)}`;
  const one = parts.length === 1 && parts[0] !== 'box borders';
  return `Leaves the switcher's ${list} as ${one ? 'it is' : 'they are'}`;
}

/** Which of the switcher's look New stores with the editor's layout where the layout has none. */
export interface LookTaken {
  art: boolean;
  /** The border round all boxes and each box's border. */
  border: boolean;
}

/**
 * Takes the switcher's art and borders into the layout where it has none, as chosen; what the layout has stays.
 */
export function takeSwitcherLook(
  state: Pick<EditorState, 'superSourceId' | 'art' | 'border' | 'boxBorders'>,
  page: Pick<PageState, 'switcherSuperSources'>,
  taken: LookTaken,
): void {
  if (taken.art && !state.art) takeFromSwitcher(state, page, 'art');
  if (!taken.border) return;
  if (!state.border) takeFromSwitcher(state, page, 'border');
  state.boxBorders.forEach((border, box) => {
    if (!border) takeFromSwitcher(state, page, { box });
  });
}

/** The art and borders the canvas draws, and the note in its margin of the art and of whose they are. */
export interface DrawnLook {
  border: SuperSourceBorder | null;
  boxBorders: (BoxBorder | null)[];
  note: string;
}

/**
 * What the canvas draws of art and borders: the layout's own, and where it has none what the switcher shows now,
 * which a recall leaves on air; the note names those the switcher's.
 */
export function drawnLook(
  state: Pick<EditorState, 'art' | 'border' | 'boxBorders'>,
  superSource: SwitcherSuperSource | null,
): DrawnLook {
  const notes: string[] = [];
  if (state.art) notes.push(artPlacementText(state.art));
  else if (superSource?.art) notes.push(`SWITCHER'S ${artPlacementText(superSource.art)}`);
  const border = state.border ?? superSource?.border ?? null;
  const boxBorders = state.boxBorders.map(
    (own, box) => own ?? superSource?.boxes.find((shown) => shown.id === box)?.border ?? null,
  );
  const keptBorder =
    (!state.border && border !== null) || boxBorders.some((drawn, box) => drawn && !state.boxBorders[box]);
  if (keptBorder) notes.push("SWITCHER'S BORDER");
  return { border, boxBorders, note: notes.join(' · ') };
}

/** The switcher's state of one SuperSource, when it lists it. */
export function switcherSuperSource(
  page: Pick<PageState, 'switcherSuperSources'>,
  id: number,
): SwitcherSuperSource | undefined {
  return page.switcherSuperSources.find((superSource) => superSource.id === id);
}

export const ART_PLACEMENTS: readonly ArtPlacement[] = ['background', 'foreground'];
export const BORDER_BEVELS: readonly BorderBevel[] = ['none', 'in-out', 'in', 'out'];

/** The switcher's range of each number of the art, the border and a box's border, by its name on the wire. */
export const ART_RANGES = SWITCHER_LIMITS.art;
export const BORDER_RANGES = SWITCHER_LIMITS.border;
export const BOX_BORDER_RANGES = SWITCHER_LIMITS.boxBorder;

// What each member of a record must be: a whole number within a range, a flag, or one of some words.
type MemberRule = NumberRange | 'flag' | readonly string[];

const ART_RULES: Record<keyof SuperSourceArt, MemberRule> = {
  fillSource: ART_RANGES.fillSource,
  cutSource: ART_RANGES.cutSource,
  placement: ART_PLACEMENTS,
  preMultiplied: 'flag',
  clip: ART_RANGES.clip,
  gain: ART_RANGES.gain,
  invertKey: 'flag',
};

const BORDER_RULES: Record<keyof SuperSourceBorder, MemberRule> = {
  enabled: 'flag',
  bevel: BORDER_BEVELS,
  ...BORDER_RANGES,
};

const BOX_BORDER_RULES: Record<keyof BoxBorder, MemberRule> = { enabled: 'flag', ...BOX_BORDER_RANGES };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function checkMember(where: string, key: string, value: unknown, rule: MemberRule): void {
  if (value === undefined) throw new Error(`${where} has no "${key}"`);
  const shown = JSON.stringify(value);
  if (rule === 'flag') {
    if (typeof value !== 'boolean') throw new Error(`${where} has "${key}" ${shown}, not true or false`);
  } else if (Array.isArray(rule)) {
    if (!rule.includes(value as string)) {
      const words = rule.map((word) => JSON.stringify(word)).join(', ');
      throw new Error(`${where} has "${key}" ${shown}, not one of ${words}`);
    }
  } else {
    const { min, max } = rule as NumberRange;
    if (!(isFiniteNumber(value) && Number.isInteger(value) && value >= min && value <= max))
      throw new Error(`${where} has "${key}" ${shown}, not a whole number from ${min} to ${max}`);
  }
}

// A copy of the record with its members in wire order; fails naming the first member that is missing or wrong.
function readMembers<T>(value: unknown, rules: Record<string, MemberRule>, where: string): T {
  if (!isRecord(value)) throw new Error(`${where} is not a record`);
  const copy: Record<string, unknown> = {};
  for (const [key, rule] of Object.entries(rules)) {
    checkMember(where, key, value[key], rule);
    copy[key] = value[key];
  }
  return copy as T;
}

/** The art of a record, checked; `where` opens the message of a failure ("Art in the selected file"). */
export function readArt(value: unknown, where: string): SuperSourceArt {
  return readMembers(value, ART_RULES, where);
}

export function readBorder(value: unknown, where: string): SuperSourceBorder {
  return readMembers(value, BORDER_RULES, where);
}

export function readBoxBorder(value: unknown, where: string): BoxBorder {
  return readMembers(value, BOX_BORDER_RULES, where);
}

/** Reads an optional member: null when absent or null, checked otherwise. */
export function readOptional<T>(
  value: unknown,
  read: (value: unknown, where: string) => T,
  where: string,
): T | null {
  return value === undefined || value === null ? null : read(value, where);
}

// ---- Units the inspector shows ----

/**
 * How a stored number is shown: the stored value divided by `divisor`, with `decimals` decimals and this unit.
 */
export interface ShownUnit {
  divisor: number;
  decimals: number;
  suffix: string;
}

/** Widths 0.00 to 16.00 frame units. */
export const WIDTH_UNIT: ShownUnit = { divisor: 100, decimals: 2, suffix: '' };
/** Clip, gain, saturation and luma 0.0 to 100.0 %. */
export const PERCENT_UNIT: ShownUnit = { divisor: 10, decimals: 1, suffix: '%' };
/** Hue and light direction 0.0 to 359.9°. */
export const DEGREE_UNIT: ShownUnit = { divisor: 10, decimals: 1, suffix: '\u00b0' };
/** Softness, bevel position and altitude as stored. */
export const PLAIN_UNIT: ShownUnit = { divisor: 1, decimals: 0, suffix: '' };

export function toShown(stored: number, unit: ShownUnit): number {
  return stored / unit.divisor;
}

/** The stored whole number for a shown one, within the range of the stored value. */
export function fromShown(shown: number, unit: ShownUnit, range: NumberRange): number {
  return clamp(round(shown * unit.divisor), range.min, range.max);
}

/** The step a shown field moves by: one stored unit ("0.01", "0.1", "1"). */
export function unitStep(unit: ShownUnit): string {
  return unit.decimals === 0 ? '1' : (1 / unit.divisor).toFixed(unit.decimals);
}

// ---- Plain values for a member the operator adds ----

export function defaultArt(fillSource = 1): SuperSourceArt {
  return {
    fillSource,
    cutSource: fillSource,
    placement: 'background',
    preMultiplied: true,
    clip: 500,
    gain: 700,
    invertKey: false,
  };
}

export function defaultBorder(): SuperSourceBorder {
  return {
    enabled: false,
    bevel: 'none',
    outerWidth: 50,
    innerWidth: 0,
    outerSoftness: 0,
    innerSoftness: 0,
    bevelSoftness: 0,
    bevelPosition: 50,
    hue: 0,
    saturation: 0,
    luma: 1000,
    lightSourceDirection: 360,
    lightSourceAltitude: 25,
  };
}

export function defaultBoxBorder(): BoxBorder {
  return {
    enabled: false,
    outerVertical: 50,
    outerHorizontal: 50,
    innerLeft: 0,
    innerRight: 0,
    innerTop: 0,
    innerBottom: 0,
    hue: 0,
    saturation: 0,
    luma: 1000,
  };
}

// ---- Moving between two states, as a recall does ----

/**
 * An angle (tenths of a degree: a hue, a light's direction) a fraction f of the way from a to b, the shorter way
 * round the circle. Half a turn apart, it goes up, as the daemon's recall does.
 */
export function mixHue(a: number, b: number, f: number): number {
  const turn = SWITCHER_LIMITS.border.hue.max + 1;
  let difference = (((b - a) % turn) + turn) % turn;
  if (difference > turn / 2) difference -= turn;
  return (((round(a + difference * f) % turn) + turn) % turn) + 0;
}

// Angles go round the circle the shorter way.
const ANGLES = new Set(['hue', 'lightSourceDirection']);

const mix = (a: number, b: number, f: number) => round(a + (b - a) * f);

// Numbers that name something: they switch like flags, never pass through the values between.
const SWITCHED_NUMBERS = new Set(['fillSource', 'cutSource']);

/**
 * Numbers a fraction f of the way, linearly, angles the shorter way round; switches and sources take `to`'s once
 * past the middle (by default f of 0.5 or more; an eased move passes whether its time is).
 */
function mixMembers<T extends object>(from: T, to: T, f: number, pastMiddle = f >= 0.5): T {
  const out: Record<string, unknown> = {};
  const a = from as Record<string, unknown>;
  const b = to as Record<string, unknown>;
  for (const key of Object.keys(to)) {
    const x = a[key];
    const y = b[key];
    if (typeof x === 'number' && typeof y === 'number' && !SWITCHED_NUMBERS.has(key))
      out[key] = ANGLES.has(key) ? mixHue(x, y, f) : mix(x, y, f);
    else out[key] = pastMiddle ? y : x;
  }
  return out as T;
}

export const mixArt: (from: SuperSourceArt, to: SuperSourceArt, f: number) => SuperSourceArt = mixMembers;
export const mixBorder: (from: SuperSourceBorder, to: SuperSourceBorder, f: number) => SuperSourceBorder =
  mixMembers;
export const mixBoxBorder: (from: BoxBorder, to: BoxBorder, f: number, pastMiddle?: boolean) => BoxBorder =
  mixMembers;

/**
 * Where a member moves from and to: a layout without it leaves the switcher's as it is, and a switcher that did not
 * report it has nothing to move from.
 */
export function mixOptional<T>(
  from: T | null,
  to: T | null,
  mixer: (from: T, to: T, f: number, pastMiddle?: boolean) => T,
  f: number,
  pastMiddle?: boolean,
): T | null {
  if (!to) return from;
  if (!from) return to;
  return mixer(from, to, f, pastMiddle);
}

// ---- Drawing ----

/**
 * A border's colour as CSS: hue in tenths of a degree, saturation and luma in tenths of a percent, read as HSL.
 */
export function borderColor(hue: number, saturation: number, luma: number): string {
  const h = (((hue / 10) % 360) + 360) % 360;
  const s = clamp(saturation / 1000, 0, 1);
  const l = clamp(luma / 1000, 0, 1);
  const chroma = (1 - Math.abs(2 * l - 1)) * s;
  const x = chroma * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - chroma / 2;
  const sector = Math.floor(h / 60);
  const [r, g, b] = (
    [
      [chroma, x, 0],
      [x, chroma, 0],
      [0, chroma, x],
      [0, x, chroma],
      [x, 0, chroma],
      [chroma, 0, x],
    ] as const
  )[sector]!;
  const byte = (v: number) => Math.round((v + m) * 255);
  return `rgb(${byte(r)}, ${byte(g)}, ${byte(b)})`;
}

/** Canvas units per hundredth of a frame unit: the frame is 32 units wide. */
export const BORDER_SCALE = CANVAS_WIDTH / 3200;

/** Widths of a border on each side, in hundredths: outside the box's edge and inside it. */
export interface BorderWidths {
  outerLeft: number;
  outerRight: number;
  outerTop: number;
  outerBottom: number;
  innerLeft: number;
  innerRight: number;
  innerTop: number;
  innerBottom: number;
}

export function superSourceBorderWidths(border: SuperSourceBorder): BorderWidths {
  const outer = border.outerWidth;
  const inner = border.innerWidth;
  return {
    outerLeft: outer,
    outerRight: outer,
    outerTop: outer,
    outerBottom: outer,
    innerLeft: inner,
    innerRight: inner,
    innerTop: inner,
    innerBottom: inner,
  };
}

/**
 * The vertical outer width is that of the box's left and right edges, the horizontal one that of its top and bottom.
 */
export function boxBorderWidths(border: BoxBorder): BorderWidths {
  return {
    outerLeft: border.outerVertical,
    outerRight: border.outerVertical,
    outerTop: border.outerHorizontal,
    outerBottom: border.outerHorizontal,
    innerLeft: border.innerLeft,
    innerRight: border.innerRight,
    innerTop: border.innerTop,
    innerBottom: border.innerBottom,
  };
}

/**
 * The four bands (top, bottom, left, right) that cover a border round the box's visible rectangle, in canvas units.
 * The inner part never reaches past the box's middle; bands of no area are left out.
 */
export function borderBands(box: Rect, widths: BorderWidths): Rect[] {
  const s = BORDER_SCALE;
  const outerLeft = box.left - widths.outerLeft * s;
  const outerRight = box.left + box.width + widths.outerRight * s;
  const outerTop = box.top - widths.outerTop * s;
  const outerBottom = box.top + box.height + widths.outerBottom * s;
  const middleX = box.left + box.width / 2;
  const middleY = box.top + box.height / 2;
  const innerLeft = Math.min(box.left + widths.innerLeft * s, middleX);
  const innerRight = Math.max(box.left + box.width - widths.innerRight * s, middleX);
  const innerTop = Math.min(box.top + widths.innerTop * s, middleY);
  const innerBottom = Math.max(box.top + box.height - widths.innerBottom * s, middleY);
  const bands: Rect[] = [
    { left: outerLeft, top: outerTop, width: outerRight - outerLeft, height: innerTop - outerTop },
    { left: outerLeft, top: innerBottom, width: outerRight - outerLeft, height: outerBottom - innerBottom },
    { left: outerLeft, top: innerTop, width: innerLeft - outerLeft, height: innerBottom - innerTop },
    { left: innerRight, top: innerTop, width: outerRight - innerRight, height: innerBottom - innerTop },
  ];
  return bands.filter((band) => band.width > 0 && band.height > 0);
}

/**
 * What the canvas draws of a box's border: bands and colour, or null when no border shows. A border of its own wins;
 * otherwise the SuperSource's border, when enabled, goes round every box.
 */
export interface BorderDrawing {
  bands: Rect[];
  color: string;
}

export function borderDrawing(
  visible: Rect,
  superSourceBorder: SuperSourceBorder | null,
  boxBorder: BoxBorder | null,
): BorderDrawing | null {
  if (boxBorder) {
    if (!boxBorder.enabled) return null;
    return {
      bands: borderBands(visible, boxBorderWidths(boxBorder)),
      color: borderColor(boxBorder.hue, boxBorder.saturation, boxBorder.luma),
    };
  }
  if (!superSourceBorder?.enabled) return null;
  const b = superSourceBorder;
  return {
    bands: borderBands(visible, superSourceBorderWidths(b)),
    color: borderColor(b.hue, b.saturation, b.luma),
  };
}

/** The canvas's note of where the art lies, or "" when the layout holds no art. */
export function artPlacementText(art: SuperSourceArt | null): string {
  if (!art) return '';
  return art.placement === 'foreground' ? 'ART IN FRONT' : 'ART BEHIND';
}

// ---- The inspector's fields ----

/**
 * A number of art or border as the inspector offers it: its member, its label and the unit it is shown in.
 */
export interface ShownField<K extends string> {
  key: K;
  label: string;
  unit: ShownUnit;
  range: NumberRange;
}

function shownFields<K extends string>(
  ranges: Record<K, NumberRange>,
  fields: [K, string, ShownUnit][],
): ShownField<K>[] {
  return fields.map(([key, label, unit]) => ({ key, label, unit, range: ranges[key] }));
}

export const ART_FIELDS = shownFields(ART_RANGES, [
  ['clip', 'Clip', PERCENT_UNIT],
  ['gain', 'Gain', PERCENT_UNIT],
]);

export const BORDER_FIELDS = shownFields(BORDER_RANGES, [
  ['outerWidth', 'Outer width', WIDTH_UNIT],
  ['innerWidth', 'Inner width', WIDTH_UNIT],
  ['outerSoftness', 'Outer softness', PLAIN_UNIT],
  ['innerSoftness', 'Inner softness', PLAIN_UNIT],
  ['bevelSoftness', 'Bevel softness', PLAIN_UNIT],
  ['bevelPosition', 'Bevel position', PLAIN_UNIT],
  ['hue', 'Hue', DEGREE_UNIT],
  ['saturation', 'Saturation', PERCENT_UNIT],
  ['luma', 'Luma', PERCENT_UNIT],
  ['lightSourceDirection', 'Light direction', DEGREE_UNIT],
  ['lightSourceAltitude', 'Light altitude', PLAIN_UNIT],
]);

export const BOX_BORDER_FIELDS = shownFields(BOX_BORDER_RANGES, [
  ['outerVertical', 'Outer left and right', WIDTH_UNIT],
  ['outerHorizontal', 'Outer top and bottom', WIDTH_UNIT],
  ['innerLeft', 'Inner left', WIDTH_UNIT],
  ['innerRight', 'Inner right', WIDTH_UNIT],
  ['innerTop', 'Inner top', WIDTH_UNIT],
  ['innerBottom', 'Inner bottom', WIDTH_UNIT],
  ['hue', 'Hue', DEGREE_UNIT],
  ['saturation', 'Saturation', PERCENT_UNIT],
  ['luma', 'Luma', PERCENT_UNIT],
]);

export const PLACEMENT_OPTIONS: readonly { value: ArtPlacement; label: string }[] = [
  { value: 'background', label: 'Behind the boxes' },
  { value: 'foreground', label: 'In front of the boxes' },
];

export const BEVEL_OPTIONS: readonly { value: BorderBevel; label: string }[] = [
  { value: 'none', label: 'None' },
  { value: 'in-out', label: 'In and out' },
  { value: 'in', label: 'In' },
  { value: 'out', label: 'Out' },
];

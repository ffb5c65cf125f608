// What the switcher shows now of the SuperSource the editor works on: the outlines the canvas draws under the
// edited boxes, whether they are shown, and taking that layout into the editor.
import { superSourceName, switcherSuperSource } from './art';
import { poseFromBox } from './editor';
import { CANVAS_HEIGHT, CANVAS_WIDTH, poseToVisibleRect, type Rect } from './mapping';
import { isFiniteNumber } from './numbers';
import { liveLook } from './preview';
import {
  BOX_COUNT,
  copyPose,
  type BoxPose,
  type EditorState,
  type PageState,
  type SwitcherSuperSource,
} from './records';

/**
 * One enabled box of the switcher's layout as the canvas outlines it: its index and its visible rectangle.
 */
export interface AirOutline {
  box: number;
  rect: Rect;
}

type AirPage = Pick<PageState, 'switcherSuperSources' | 'daemonStatus'>;

/**
 * The switcher's state of SuperSource `id` while a switcher is connected (the simulated one too), else null.
 */
export function airSuperSource(page: AirPage, id: number): SwitcherSuperSource | null {
  if (page.daemonStatus?.connection !== 'connected') return null;
  const superSource = switcherSuperSource(page, id);
  return superSource && Array.isArray(superSource.boxes) ? superSource : null;
}

const NUMBER_KEYS = ['source', 'x', 'y', 'size'] as const;

// The pose of a switcher box, or null when one of its values is missing or not a number.
function readablePose(box: SwitcherSuperSource['boxes'][number]): BoxPose | null {
  const pose = poseFromBox(box);
  const numbers = [...NUMBER_KEYS.map((key) => pose[key]), ...Object.values(pose.crop)];
  return typeof pose.enabled === 'boolean' && numbers.every(isFiniteNumber) ? pose : null;
}

/**
 * The enabled boxes of SuperSource `id` on air, front box first. A box whose numbers the page cannot read is
 * left out rather than drawn in a wrong place.
 */
export function airOutlines(
  page: AirPage,
  id: number,
  width = CANVAS_WIDTH,
  height = CANVAS_HEIGHT,
): AirOutline[] {
  const superSource = airSuperSource(page, id);
  if (!superSource) return [];
  const outlines: AirOutline[] = [];
  for (let n = 0; n < BOX_COUNT; n++) {
    const box = superSource.boxes.find((candidate) => candidate.id === n);
    const pose = box?.enabled === true ? readablePose(box) : null;
    if (pose) outlines.push({ box: n, rect: poseToVisibleRect(pose, width, height) });
  }
  return outlines;
}

/**
 * Whether the outlines are on: as the operator set the toggle, else on while a switcher on the network is
 * connected (the simulated switcher's layout is what Apply plays on, shown when asked for).
 */
export function onAirShownNow(page: AirPage & Pick<PageState, 'onAirShown'>): boolean {
  return page.onAirShown ?? page.daemonStatus?.mode === 'connected';
}

/** The outlines the canvas draws: none while the toggle is off. */
export function shownAirOutlines(page: AirPage & Pick<PageState, 'onAirShown'>, id: number): AirOutline[] {
  return onAirShownNow(page) ? airOutlines(page, id) : [];
}

/** Why Take from air cannot run now, or null when it can. */
export function takeFromAirBlocked(page: AirPage, id: number): string | null {
  if (page.daemonStatus?.connection !== 'connected') return 'No switcher state: no switcher is connected';
  if (!airSuperSource(page, id)) return `No switcher state: the switcher reports no ${superSourceName(id)}`;
  return null;
}

export function takeFromAirTitle(page: AirPage, id: number): string {
  return takeFromAirBlocked(page, id) ?? `Load the layout ${superSourceName(id)} shows now into the editor`;
}

/**
 * Puts the switcher's layout into the editor: every box it lists, and the art and borders it reports. What it
 * does not list or report stays as the editor has it. The caller records the change as one edit.
 * A box the switcher reported in a shape the editor cannot read fails the whole take, changing nothing.
 */
export function takeLayoutFromAir(state: EditorState, live: SwitcherSuperSource): void {
  const poses = state.poses.map((pose, n) => {
    const box = live.boxes.find((candidate) => candidate.id === n);
    if (!box) return copyPose(pose);
    const read = readablePose(box);
    if (!read)
      throw new Error(`The switcher reported box ${n + 1} without a readable position, size or crop`);
    return read;
  });
  state.poses = poses;
  const look = liveLook({ superSources: [live] }, live.id);
  if (look.art) state.art = look.art;
  if (look.border) state.border = look.border;
  state.boxBorders = state.boxBorders.map((border, n) => look.boxBorders[n] ?? border);
  if (state.selectedBox !== null) state.inspectorPose = copyPose(state.poses[state.selectedBox]!);
}

/**
 * Takes a fresh read of the switcher's SuperSources, replacing the page's only when something differs, so that
 * what reads them is not woken every poll. Returns whether it replaced them.
 */
export function takeSwitcherSuperSources(
  page: Pick<PageState, 'switcherSuperSources'>,
  superSources: unknown,
): boolean {
  const next = Array.isArray(superSources) ? (superSources as SwitcherSuperSource[]) : [];
  if (JSON.stringify(next) === JSON.stringify(page.switcherSuperSources)) return false;
  page.switcherSuperSources = next;
  return true;
}

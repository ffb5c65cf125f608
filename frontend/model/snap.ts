// Grid geometry and snapping of box rectangles in canvas space. The rules work on a box's visible rectangle.
import { SWITCHER_LIMITS } from './limits';
import { CANVAS_HEIGHT, CANVAS_WIDTH, type Rect } from './mapping';
import { round } from './numbers';
import type { EditorState } from './records';

export type Edge = 'left' | 'right' | 'top' | 'bottom';
export type ActiveEdges = Readonly<Record<Edge, boolean>>;

/**
 * Positions of the guides to show: vertical lines at xs, horizontal lines at ys (at most two of each are drawn).
 */
export interface Guides {
  xs: number[];
  ys: number[];
}

/**
 * Lines besides the grid that box edges (and, when moving, box centres) snap to: x positions of vertical lines
 * and y positions of horizontal lines, in canvas units.
 */
export interface SnapTargets {
  xs: readonly number[];
  ys: readonly number[];
}

export const NO_TARGETS: SnapTargets = { xs: [], ys: [] };

// Nearer than this to a line counts as lying on it.
const ON_LINE = 0.001;

const edges = (...active: Edge[]): ActiveEdges => ({
  left: active.includes('left'),
  right: active.includes('right'),
  top: active.includes('top'),
  bottom: active.includes('bottom'),
});

/** The active edges of each transform handle, by the canvas library's handle keys. */
export const HANDLE_EDGES = {
  tl: edges('left', 'top'),
  mt: edges('top'),
  tr: edges('right', 'top'),
  ml: edges('left'),
  mr: edges('right'),
  bl: edges('left', 'bottom'),
  mb: edges('bottom'),
  br: edges('right', 'bottom'),
} as const satisfies Record<string, ActiveEdges>;

/**
 * The grid controls' slider limits per grid; the largest count is the most a stored preset's grid may hold.
 */
export const GRID_SLIDERS = {
  widescreen: { min: 6, step: 1, max: SWITCHER_LIMITS.grid.widescreenGridSubdivisions.max },
  square: { min: 16, step: 16, max: SWITCHER_LIMITS.grid.squareGridSubdivisions.max },
} as const;

/** Direction of each arrow key as (dx, dy), y downwards. */
export const ARROW_DIRECTIONS: Readonly<Record<string, readonly [number, number]>> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

type GridSettings = Pick<
  EditorState,
  'squareGrid' | 'squareSubdivisions' | 'widescreenSubdivisions' | 'gridSubdivisionValue'
>;

export function gridColumns(state: GridSettings): number {
  return state.gridSubdivisionValue;
}

/**
 * Rows of the active grid: as many as columns on the 16:9 grid, square cells on the square grid (may be fractional).
 */
export function gridRows(state: GridSettings): number {
  return state.squareGrid ? (state.squareSubdivisions * 9) / 16 : state.widescreenSubdivisions;
}

/** x positions of the vertical lines and y positions of the horizontal lines, none on the canvas border. */
export function gridLines(columns: number, rows: number): Guides {
  const xs: number[] = [];
  const ys: number[] = [];
  for (let k = 1; k <= columns - 1; k++) xs.push((k * CANVAS_WIDTH) / columns);
  for (let k = 1; k <= Math.floor(rows - 1); k++) ys.push((k * CANVAS_HEIGHT) / rows);
  return { xs, ys };
}

/** The multiple of the cell d / n nearest to v; halves go toward positive infinity. */
export function snapValue(v: number, d: number, n: number): number {
  const cell = d / n;
  return round(v / cell) * cell;
}

export function isOnGrid(v: number, d: number, n: number): boolean {
  return Math.abs(v - snapValue(v, d, n)) < ON_LINE;
}

const onAnyLine = (v: number, lines: readonly number[]) => lines.some((t) => Math.abs(t - v) < ON_LINE);

/** Where a single edge snaps: its grid line, or a target line strictly nearer than that. */
export function snapPoint(v: number, d: number, n: number, lines: readonly number[] = []): number {
  let best = snapValue(v, d, n);
  for (const t of lines) if (Math.abs(t - v) < Math.abs(best - v)) best = t;
  return best;
}

// The shift that puts the nearer of an axis's two edges on the grid, a tie going to the first (left or top) edge;
// unless an edge or the centre of the axis lies strictly nearer to a target line, which then wins.
function axisShift(first: number, second: number, d: number, n: number, lines: readonly number[]): number {
  const da = snapValue(first, d, n) - first;
  const db = snapValue(second, d, n) - second;
  let shift = Math.abs(da) <= Math.abs(db) ? da : db;
  for (const t of lines) {
    for (const v of [first, (first + second) / 2, second]) {
      if (Math.abs(t - v) < Math.abs(shift)) shift = t - v;
    }
  }
  return shift;
}

/**
 * The rectangle moved, not resized, so that one vertical and one horizontal edge lie on the grid, or an edge or
 * centre on the nearest target line where that is nearer.
 */
export function snapMove(
  rect: Rect,
  W: number,
  H: number,
  columns: number,
  rows: number,
  targets: SnapTargets = NO_TARGETS,
): Rect {
  return {
    left: rect.left + axisShift(rect.left, rect.left + rect.width, W, columns, targets.xs),
    top: rect.top + axisShift(rect.top, rect.top + rect.height, H, rows, targets.ys),
    width: rect.width,
    height: rect.height,
  };
}

function edgeValue(rect: Rect, edge: Edge): number {
  switch (edge) {
    case 'left':
      return rect.left;
    case 'right':
      return rect.left + rect.width;
    case 'top':
      return rect.top;
    case 'bottom':
      return rect.top + rect.height;
  }
}

const EDGE_ORDER: readonly Edge[] = ['left', 'right', 'top', 'bottom'];

const isHorizontal = (edge: Edge) => edge === 'left' || edge === 'right';

/** The active edge nearest to its own snap point; a tie goes to the earlier of left, right, top, bottom. */
export function nearestSnapEdge(
  rect: Rect,
  W: number,
  H: number,
  columns: number,
  active: ActiveEdges,
  rows: number,
  targets: SnapTargets = NO_TARGETS,
): Edge {
  let best: Edge | null = null;
  let bestDistance = Infinity;
  for (const edge of EDGE_ORDER) {
    if (!active[edge]) continue;
    const value = edgeValue(rect, edge);
    const distance = Math.abs(
      isHorizontal(edge)
        ? snapPoint(value, W, columns, targets.xs) - value
        : snapPoint(value, H, rows, targets.ys) - value,
    );
    if (best === null || distance < bestDistance) {
      best = edge;
      bestDistance = distance;
    }
  }
  if (best === null) throw new Error('nearestSnapEdge needs at least one active edge');
  return best;
}

/**
 * The rectangle after snapping its nearest active edge. From a corner the aspect ratio is kept and the opposite
 * corner stays where it was; from a single edge only that edge moves.
 */
export function snapResize(
  rect: Rect,
  W: number,
  H: number,
  columns: number,
  active: ActiveEdges,
  rows: number,
  targets: SnapTargets = NO_TARGETS,
): Rect {
  const e = nearestSnapEdge(rect, W, H, columns, active, rows, targets);
  const right = rect.left + rect.width;
  const bottom = rect.top + rect.height;
  const L = e === 'left' ? snapPoint(rect.left, W, columns, targets.xs) : rect.left;
  const T = e === 'top' ? snapPoint(rect.top, H, rows, targets.ys) : rect.top;
  const R = e === 'right' ? snapPoint(right, W, columns, targets.xs) : right;
  const B = e === 'bottom' ? snapPoint(bottom, H, rows, targets.ys) : bottom;
  const aspect = rect.width / rect.height;
  if ((e === 'left' || e === 'right') && (active.top || active.bottom)) {
    const width = Math.max(1, R - L);
    const height = width / aspect;
    return { left: L, top: active.top ? B - height : T, width, height };
  }
  if ((e === 'top' || e === 'bottom') && (active.left || active.right)) {
    const height = Math.max(1, B - T);
    const width = height * aspect;
    return { left: active.left ? R - width : L, top: T, width, height };
  }
  return { left: L, top: T, width: Math.max(1, R - L), height: Math.max(1, B - T) };
}

// An axis's guides during a move: first the target lines its edges or centre lie on (what it snapped to), then
// its edges on the grid, each position once.
function axisMoveGuides(first: number, second: number, d: number, n: number, lines: readonly number[]) {
  const hits = [first, (first + second) / 2, second].filter((v) => onAnyLine(v, lines));
  const onGrid = [first, second].filter((v) => isOnGrid(v, d, n));
  return [...hits, ...onGrid].filter((v, i, all) => all.findIndex((w) => Math.abs(w - v) < ON_LINE) === i);
}

/**
 * Guides during a move: every edge or centre of the rectangle on a target line, and every edge on the grid.
 */
export function moveGuides(
  rect: Rect,
  columns: number,
  rows: number,
  targets: SnapTargets = NO_TARGETS,
): Guides {
  return {
    xs: axisMoveGuides(rect.left, rect.left + rect.width, CANVAS_WIDTH, columns, targets.xs),
    ys: axisMoveGuides(rect.top, rect.top + rect.height, CANVAS_HEIGHT, rows, targets.ys),
  };
}

/**
 * Guides during a resize: where the nearest active edge will snap, and every inactive edge that lies on the grid
 * or on a target line.
 */
export function resizeGuides(
  rect: Rect,
  active: ActiveEdges,
  columns: number,
  rows: number,
  targets: SnapTargets = NO_TARGETS,
): Guides {
  const nearest = nearestSnapEdge(rect, CANVAS_WIDTH, CANVAS_HEIGHT, columns, active, rows, targets);
  const guide = (edge: Edge, d: number, n: number, lines: readonly number[]): number[] => {
    const value = edgeValue(rect, edge);
    if (nearest === edge) return [snapPoint(value, d, n, lines)];
    if (!active[edge] && (isOnGrid(value, d, n) || onAnyLine(value, lines))) return [value];
    return [];
  };
  return {
    xs: [
      ...guide('left', CANVAS_WIDTH, columns, targets.xs),
      ...guide('right', CANVAS_WIDTH, columns, targets.xs),
    ],
    ys: [
      ...guide('top', CANVAS_HEIGHT, rows, targets.ys),
      ...guide('bottom', CANVAS_HEIGHT, rows, targets.ys),
    ],
  };
}

/** One arrow-key step. With a grid both edges snap first and then move one cell; without, one canvas unit. */
export function nudgeRect(
  rect: Rect,
  direction: readonly [number, number],
  grid: { columns: number; rows: number } | null,
): Rect {
  const [dx, dy] = direction;
  if (!grid) return { ...rect, left: rect.left + dx, top: rect.top + dy };
  const { columns, rows } = grid;
  return {
    ...rect,
    left: snapValue(rect.left, CANVAS_WIDTH, columns) + (dx * CANVAS_WIDTH) / columns,
    top: snapValue(rect.top, CANVAS_HEIGHT, rows) + (dy * CANVAS_HEIGHT) / rows,
  };
}

/**
 * The grid slider: the count of the active grid, which that grid remembers. The caller rebuilds the grid lines.
 */
export function setGridCount(state: EditorState, n: number): void {
  state.gridSubdivisionValue = n;
  if (state.squareGrid) state.squareSubdivisions = n;
  else state.widescreenSubdivisions = n;
}

/**
 * Switches between the 16:9 and the square grid, each with its own count. Returns whether anything changed, in
 * which case the caller rebuilds the grid lines.
 */
export function setSquareGrid(state: EditorState, square: boolean): boolean {
  if (square === state.squareGrid) return false;
  state.squareGrid = square;
  state.gridSubdivisionValue = square ? state.squareSubdivisions : state.widescreenSubdivisions;
  return true;
}

// A scene for tests: keeps what the editor draws as plain records and plays pointer input the way the canvas library
// reports it (handles of the active box only, transform start before the press, crop and scaling during movements,
// modified before the release, a primary press on nothing dropping the active object).
import { HANDLE_EDGES, OUTLINE_STROKE, type Edge, type Rect } from '../../model';
import type { BoxColors, LabelStyle, LineSpec, LineStyle, Scene, SceneHandlers, ScenePoint } from './scene';

export interface FakeBox {
  outline: Rect;
  colors: BoxColors;
  visible: boolean;
  interactive: boolean;
  border: { bands: Rect[]; color: string };
}

export interface FakeLabel {
  style: LabelStyle;
  text: string;
  x: number;
  y: number;
  visible: boolean;
}

export interface FakeLine {
  style: LineStyle;
  spec: LineSpec | null;
  /** Sent to the back of the stacking order. */
  atBack: boolean;
}

interface FakeTransform {
  box: number;
  handle: string;
  action: string;
  performed: boolean;
  start: Rect;
}

/** An object of the scene as its stacking order lists it. */
export type FakeObject = { box: number } | { label: number } | { line: number };

export interface FakeScene extends Scene {
  /** Every object, from the back to the front. */
  readonly stack: FakeObject[];
  readonly boxes: FakeBox[];
  readonly labels: Map<number, FakeLabel>;
  readonly lines: Map<number, FakeLine>;
  active: number | null;
  renders: number;
  disposed: boolean;
  pointerDown(x: number, y: number, button?: number): void;
  pointerMove(x: number, y: number): void;
  pointerUp(): void;
}

const HALF_STROKE = OUTLINE_STROKE / 2;
const HANDLE_HALF = 13 / 2;
const EDGE_SIDES: Record<string, Edge> = { ml: 'left', mr: 'right', mt: 'top', mb: 'bottom' };

// The drawn rectangle of a box: its outline rectangle grown by half the stroke on every side.
function drawn(outline: Rect) {
  return {
    left: outline.left - HALF_STROKE,
    top: outline.top - HALF_STROKE,
    right: outline.left + outline.width + HALF_STROKE,
    bottom: outline.top + outline.height + HALF_STROKE,
  };
}

function handlePoints(outline: Rect): Record<string, ScenePoint> {
  const d = drawn(outline);
  const cx = (d.left + d.right) / 2;
  const cy = (d.top + d.bottom) / 2;
  return {
    tl: { x: d.left, y: d.top },
    mt: { x: cx, y: d.top },
    tr: { x: d.right, y: d.top },
    ml: { x: d.left, y: cy },
    mr: { x: d.right, y: cy },
    bl: { x: d.left, y: d.bottom },
    mb: { x: cx, y: d.bottom },
    br: { x: d.right, y: d.bottom },
  };
}

export function createFakeScene(): FakeScene {
  let handlers: SceneHandlers | null = null;
  let nextId = 1;
  let transform: FakeTransform | null = null;

  const dropFromStack = (line: number) => {
    const at = scene.stack.findIndex((o) => 'line' in o && o.line === line);
    return at < 0 ? [] : scene.stack.splice(at, 1);
  };

  const scene: FakeScene = {
    stack: [],
    boxes: [],
    labels: new Map(),
    lines: new Map(),
    active: null,
    renders: 0,
    disposed: false,

    addBox(index, outline, colors) {
      scene.boxes[index] = {
        outline: { ...outline },
        colors,
        visible: true,
        interactive: false,
        border: { bands: [], color: '' },
      };
      scene.stack.push({ box: index });
    },
    boxOutline: (index) => ({ ...scene.boxes[index]!.outline }),
    setBoxOutline(index, outline) {
      scene.boxes[index]!.outline = { ...outline };
    },
    setBoxVisible(index, visible) {
      scene.boxes[index]!.visible = visible;
    },
    setBoxBorder(index, bands, color) {
      scene.boxes[index]!.border = { bands: bands.map((band) => ({ ...band })), color };
    },
    boxContains(index, p) {
      const d = drawn(scene.boxes[index]!.outline);
      return p.x >= d.left && p.x <= d.right && p.y >= d.top && p.y <= d.bottom;
    },
    setBoxInteractive(index, interactive) {
      scene.boxes[index]!.interactive = interactive;
    },
    setActiveBox(index) {
      scene.active = index;
    },
    addLabel(style) {
      const id = nextId++;
      scene.labels.set(id, { style, text: '', x: 0, y: 0, visible: true });
      scene.stack.push({ label: id });
      return id;
    },
    setLabel(id, text, x, y, visible) {
      const label = scene.labels.get(id);
      if (label) Object.assign(label, { text, x, y, visible });
    },
    addLine(style, spec) {
      const id = nextId++;
      scene.lines.set(id, { style, spec: spec && { ...spec }, atBack: false });
      scene.stack.push({ line: id });
      return id;
    },
    setLine(id, spec) {
      const line = scene.lines.get(id);
      if (line) line.spec = spec && { ...spec };
    },
    removeLine(id) {
      scene.lines.delete(id);
      dropFromStack(id);
    },
    sendLineToBack(id) {
      const line = scene.lines.get(id);
      if (line) line.atBack = true;
      scene.stack.unshift(...dropFromStack(id));
    },
    requestRender() {
      scene.renders++;
    },
    listen(next) {
      handlers = next;
    },
    dispose() {
      scene.disposed = true;
      handlers = null;
    },

    pointerDown(x, y, button = 0) {
      const p = { x, y };
      const active = scene.active;
      const activeBox = active === null ? undefined : scene.boxes[active];
      let handle = '';
      if (activeBox?.interactive && activeBox.visible) {
        const points = handlePoints(activeBox.outline);
        handle =
          Object.keys(points).find(
            (key) =>
              Math.abs(points[key]!.x - x) <= HANDLE_HALF && Math.abs(points[key]!.y - y) <= HANDLE_HALF,
          ) ?? '';
      }
      let target: number | null = null;
      if (active !== null && (handle || (activeBox?.interactive && scene.boxContains(active, p)))) {
        target = active;
      } else {
        // The library finds the topmost object under the pointer.
        const hit = [...scene.stack]
          .reverse()
          .find(
            (o) =>
              'box' in o &&
              scene.boxes[o.box]!.interactive &&
              scene.boxes[o.box]!.visible &&
              scene.boxContains(o.box, p),
          );
        target = hit && 'box' in hit ? hit.box : null;
      }
      if (button === 0) {
        if (target === null) scene.active = null;
        else if (target === scene.active) {
          const action = handle ? (EDGE_SIDES[handle] ? 'crop' : 'scale') : 'drag';
          transform = { box: target, handle, action, performed: false, start: { ...activeBox!.outline } };
          handlers?.transformStart({ box: target, action, handle });
        }
      }
      handlers?.press({ point: p, box: target, onHandle: handle !== '', button });
    },

    pointerMove(x, y) {
      const t = transform;
      if (t?.action === 'crop') {
        t.performed = true;
        handlers?.crop(EDGE_SIDES[t.handle]!, { x, y });
      } else if (t?.action === 'scale') {
        // Uniform scaling about the opposite corner of the drawn rectangle, the outline keeping its width.
        const edges = HANDLE_EDGES[t.handle as keyof typeof HANDLE_EDGES];
        const d = drawn(t.start);
        const anchorX = edges.left ? d.right : d.left;
        const anchorY = edges.top ? d.bottom : d.top;
        const s = Math.max(
          (Math.abs(x - anchorX) - OUTLINE_STROKE) / t.start.width,
          (Math.abs(y - anchorY) - OUTLINE_STROKE) / t.start.height,
          0.01,
        );
        const width = t.start.width * s;
        const height = t.start.height * s;
        scene.boxes[t.box]!.outline = {
          left: edges.left ? anchorX - width - HALF_STROKE : anchorX + HALF_STROKE,
          top: edges.top ? anchorY - height - HALF_STROKE : anchorY + HALF_STROKE,
          width,
          height,
        };
        t.performed = true;
        handlers?.scaling({ box: t.box });
      }
      handlers?.move({ point: { x, y } });
    },

    pointerUp() {
      const t = transform;
      transform = null;
      if (t?.performed) handlers?.modified({ box: t.box });
      handlers?.release();
    },
  };
  return scene;
}

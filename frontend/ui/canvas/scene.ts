// The canvas scene behind the layout editor: the only module that knows the canvas library. It draws what the editor
// tells it and reports the library's pointer and transform events as plain records; every editing rule lives in the
// editor. Geometry is in canvas units; a box is addressed by its index and described by its outline rectangle (the
// centre line of its stroke, width and height with the object's scale applied), as the model's mapping defines it.
import {
  Canvas,
  Control,
  FabricText,
  Line,
  Point,
  Rect as FabricRect,
  type FabricObject,
  type TPointerEvent,
  type Transform,
} from 'fabric/es';
import { FRAME_MARGIN, OUTLINE_STROKE, type Edge, type Rect } from '../../model';
import { LABEL_FONT, STAGE_HEIGHT, STAGE_WIDTH } from './sketch';

export interface ScenePoint {
  x: number;
  y: number;
}

export interface LineSpec {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export interface LineStyle {
  stroke: string;
  width: number;
  dash?: readonly number[];
}

export interface LabelStyle {
  color: string;
  fontSize: number;
  fontWeight: 'bold' | 'normal';
  /** Where `x` lies on the label: its middle (the default) or its left end, for text that grows to the right. */
  anchor?: 'center' | 'left';
}

export interface BoxColors {
  fill: string;
  stroke: string;
}

/**
 * A press of the primary button that starts a library transform on the active box; comes before its press.
 */
export interface TransformStartEvent {
  /** The box whose rectangle is transformed, or null for any other object. */
  box: number | null;
  /** "drag" for the plain move, "scale" for a corner, "crop" for an edge handle. */
  action: string;
  /** The pressed handle's key ("tl", "mr", ...), or "" for the body. */
  handle: string;
}

export interface PressEvent {
  /** The press point in canvas units, or null when the event gave none. */
  point: ScenePoint | null;
  /** The box rectangle under the pointer (only the selectable one counts), or null. */
  box: number | null;
  /** One of that box's handles is under the pointer. */
  onHandle: boolean;
  /** 0 primary, 1 middle, 2 secondary. */
  button: number;
}

export interface MoveEvent {
  point: ScenePoint | null;
}

export interface BoxEvent {
  box: number | null;
}

/**
 * What the editor hears from the scene, in the library's order: transform start before the press of the same
 * press, crop and scaling during movements, modified before the release.
 */
export interface SceneHandlers {
  transformStart(event: TransformStartEvent): void;
  press(event: PressEvent): void;
  move(event: MoveEvent): void;
  scaling(event: BoxEvent): void;
  modified(event: BoxEvent): void;
  release(): void;
  /** A movement while an edge handle of the active box is held, with the pointer's canvas position. */
  crop(side: Edge, point: ScenePoint): void;
}

/**
 * Objects are stacked in the order they are added, each over the ones before; only grid lines are sent back.
 */
export interface Scene {
  /** Adds the rectangle of box `index` with crop handles on its edges. */
  addBox(index: number, outline: Rect, colors: BoxColors): void;
  /** The box's outline rectangle, its width and height multiplied by its current scale. */
  boxOutline(index: number): Rect;
  /** Puts the box at this outline with scale 1 and updates its cached coordinates. */
  setBoxOutline(index: number, outline: Rect): void;
  setBoxVisible(index: number, visible: boolean): void;
  /** Draws the border of box `index` as these bands in this colour, or none for no bands. */
  setBoxBorder(index: number, bands: readonly Rect[], color: string): void;
  /** Whether the drawn box, outline included, contains the point. */
  boxContains(index: number, point: ScenePoint): boolean;
  /** Makes the box selectable and receiving pointer events, or neither. */
  setBoxInteractive(index: number, interactive: boolean): void;
  /** Shows the border and handles on this box, or on none. */
  setActiveBox(index: number | null): void;
  /** A text centred on its position both ways; returns its id. */
  addLabel(style: LabelStyle): number;
  setLabel(id: number, text: string, x: number, y: number, visible: boolean): void;
  /** A line that receives no events; returns its id. */
  addLine(style: LineStyle, line: LineSpec | null): number;
  /** Moves a line, or hides it with null. */
  setLine(id: number, line: LineSpec | null): void;
  removeLine(id: number): void;
  sendLineToBack(id: number): void;
  /** Asks for one render on the next frame, however often it is asked. */
  requestRender(): void;
  listen(handlers: SceneHandlers): void;
  dispose(): void;
}

const HANDLE_COLOR = '#fbbf24';
const HANDLE_OUTLINE_COLOR = '#172033';
const HANDLE_SIZE = 13;
const CROP_HANDLES: readonly { key: string; side: Edge; x: number; y: number; cursor: string }[] = [
  { key: 'ml', side: 'left', x: -0.5, y: 0, cursor: 'ew-resize' },
  { key: 'mr', side: 'right', x: 0.5, y: 0, cursor: 'ew-resize' },
  { key: 'mt', side: 'top', x: 0, y: -0.5, cursor: 'ns-resize' },
  { key: 'mb', side: 'bottom', x: 0, y: 0.5, cursor: 'ns-resize' },
];
// The library puts left and top on the outer edge of the stroke; the outline rectangle names its centre line.
const HALF_STROKE = OUTLINE_STROKE / 2;

function buttonOf(e: TPointerEvent): number {
  return 'button' in e && typeof e.button === 'number' ? e.button : 0;
}

function pointOf(point: { x: number; y: number } | undefined): ScenePoint | null {
  return point && Number.isFinite(point.x) && Number.isFinite(point.y) ? { x: point.x, y: point.y } : null;
}

/**
 * The scene on a canvas element: 960 by 540 units with the frame margin around them, drawn at the size the page's
 * style gives the element, so that it stays sharp on a wide stage.
 */
export function createFabricScene(element: HTMLCanvasElement): Scene {
  const canvas = new Canvas(element, {
    width: STAGE_WIDTH,
    height: STAGE_HEIGHT,
    selection: false,
    preserveObjectStacking: true,
    uniformScaling: true,
    uniScaleKey: 'shiftKey',
    fireRightClick: true,
    fireMiddleClick: true,
    stopContextMenu: true,
    renderOnAddRemove: false,
    enableRetinaScaling: true,
  });
  // The stage sets the displayed size; the scene keeps its units and maps pointer positions itself.
  canvas.setDimensions({ width: '100%', height: '100%' }, { cssOnly: true });
  // The drawing surface follows the displayed size and the units are zoomed onto it: stretching a 960-pixel
  // drawing would blur it. Unit 0, 0 is the frame's top left corner, inside the margin.
  const showUnits = (zoom: number) =>
    canvas.setViewportTransform([zoom, 0, 0, zoom, FRAME_MARGIN * zoom, FRAME_MARGIN * zoom]);
  showUnits(1);
  const fitToDisplay = () => {
    const width = element.clientWidth;
    if (width <= 0 || Math.abs(width - canvas.width) < 0.5) return;
    canvas.setDimensions({ width, height: (width * STAGE_HEIGHT) / STAGE_WIDTH }, { backstoreOnly: true });
    showUnits(width / STAGE_WIDTH);
    canvas.requestRenderAll();
  };
  const resizeObserver = typeof ResizeObserver === 'function' ? new ResizeObserver(fitToDisplay) : null;
  resizeObserver?.observe(element);
  fitToDisplay();

  const boxes: FabricRect[] = [];
  const borderBands: FabricRect[][] = [];
  const boxIndex = new Map<FabricObject, number>();
  const labels = new Map<number, FabricText>();
  const lines = new Map<number, Line>();
  let nextId = 1;
  let handlers: SceneHandlers | null = null;

  const box = (index: number): FabricRect => {
    const rect = boxes[index];
    if (!rect) throw new Error(`The scene has no box ${index + 1}`);
    return rect;
  };
  const boxOf = (target: FabricObject | undefined): number | null =>
    target ? (boxIndex.get(target) ?? null) : null;

  const setBoxOutline = (index: number, outline: Rect) => {
    const rect = box(index);
    rect.set({
      left: outline.left - HALF_STROKE,
      top: outline.top - HALF_STROKE,
      width: outline.width,
      height: outline.height,
      scaleX: 1,
      scaleY: 1,
    });
    rect.setCoords();
  };

  const cropControl = (handle: (typeof CROP_HANDLES)[number]) =>
    new Control({
      x: handle.x,
      y: handle.y,
      cursorStyle: handle.cursor,
      actionName: 'crop',
      actionHandler: (_e: TPointerEvent, _t: Transform, x: number, y: number) => {
        handlers?.crop(handle.side, { x, y });
        return true;
      },
    });

  const placeLine = (line: Line, spec: LineSpec | null) => {
    if (spec) line.set({ ...spec, visible: true });
    else line.set({ visible: false });
    line.setCoords();
  };

  canvas.on('before:transform', ({ transform }) =>
    handlers?.transformStart({
      box: boxOf(transform.target),
      action: transform.action ?? '',
      handle: transform.corner,
    }),
  );
  canvas.on('mouse:down', ({ e, target, scenePoint, viewportPoint }) => {
    const index = boxOf(target);
    const onHandle = index !== null && !!target?.findControl(viewportPoint, e.type.startsWith('touch'));
    handlers?.press({ point: pointOf(scenePoint), box: index, onHandle, button: buttonOf(e) });
  });
  canvas.on('mouse:move', ({ scenePoint }) => handlers?.move({ point: pointOf(scenePoint) }));
  canvas.on('object:scaling', ({ target }) => handlers?.scaling({ box: boxOf(target) }));
  canvas.on('object:modified', ({ target }) => handlers?.modified({ box: boxOf(target) }));
  canvas.on('mouse:up', () => handlers?.release());

  return {
    addBox(index, outline, colors) {
      const rect = new FabricRect({
        originX: 'left',
        originY: 'top',
        fill: colors.fill,
        stroke: colors.stroke,
        strokeWidth: OUTLINE_STROKE,
        // The outline keeps its width while the box scales, as the outline rectangle assumes.
        strokeUniform: true,
        cornerColor: HANDLE_COLOR,
        cornerStrokeColor: HANDLE_OUTLINE_COLOR,
        cornerSize: HANDLE_SIZE,
        transparentCorners: false,
        borderColor: HANDLE_COLOR,
        hasBorders: true,
        lockMovementX: true,
        lockMovementY: true,
        lockRotation: true,
        // A corner dragged across the opposite one would mirror the box instead of resizing it.
        lockScalingFlip: true,
        selectable: false,
        evented: false,
      });
      rect.setControlVisible('mtr', false);
      for (const handle of CROP_HANDLES) rect.controls[handle.key] = cropControl(handle);
      boxes[index] = rect;
      boxIndex.set(rect, index);
      setBoxOutline(index, outline);
      canvas.add(rect);
      // Over its box, so that the inner part of the border lies over the picture as on air.
      borderBands[index] = Array.from({ length: 4 }, () => {
        const band = new FabricRect({
          originX: 'left',
          originY: 'top',
          strokeWidth: 0,
          visible: false,
          selectable: false,
          evented: false,
          objectCaching: false,
        });
        canvas.add(band);
        return band;
      });
    },
    boxOutline(index) {
      const rect = box(index);
      return {
        left: rect.left + HALF_STROKE,
        top: rect.top + HALF_STROKE,
        width: rect.width * rect.scaleX,
        height: rect.height * rect.scaleY,
      };
    },
    setBoxOutline,
    setBoxVisible(index, visible) {
      box(index).set({ visible });
    },
    setBoxBorder(index, bands, color) {
      (borderBands[index] ?? []).forEach((band, k) => {
        const rect = bands[k];
        if (rect) band.set({ ...rect, fill: color, visible: true });
        else band.set({ visible: false });
        band.setCoords();
      });
    },
    boxContains(index, point) {
      return box(index).containsPoint(new Point(point.x, point.y));
    },
    setBoxInteractive(index, interactive) {
      box(index).set({ selectable: interactive, evented: interactive });
    },
    setActiveBox(index) {
      if (index === null) canvas.discardActiveObject();
      else canvas.setActiveObject(box(index));
    },
    addLabel(style) {
      const label = new FabricText('', {
        originX: style.anchor ?? 'center',
        originY: 'center',
        fontFamily: LABEL_FONT,
        fontSize: style.fontSize,
        fontWeight: style.fontWeight,
        fill: style.color,
        selectable: false,
        evented: false,
      });
      const id = nextId++;
      labels.set(id, label);
      canvas.add(label);
      return id;
    },
    setLabel(id, text, x, y, visible) {
      const label = labels.get(id);
      if (!label) return;
      // Setting the text, even an equal one, lays it out again: a drag moves the labels at every pointer movement.
      if (label.text !== text) label.set({ text });
      label.set({ left: x, top: y, visible });
      label.setCoords();
    },
    addLine(style, spec) {
      const line = new Line([0, 0, 0, 0], {
        stroke: style.stroke,
        strokeWidth: style.width,
        strokeDashArray: style.dash ? [...style.dash] : null,
        selectable: false,
        evented: false,
        objectCaching: false,
      });
      placeLine(line, spec);
      const id = nextId++;
      lines.set(id, line);
      canvas.add(line);
      return id;
    },
    setLine(id, spec) {
      const line = lines.get(id);
      if (line) placeLine(line, spec);
    },
    removeLine(id) {
      const line = lines.get(id);
      if (!line) return;
      canvas.remove(line);
      lines.delete(id);
    },
    sendLineToBack(id) {
      const line = lines.get(id);
      if (line) canvas.sendObjectToBack(line);
    },
    requestRender() {
      canvas.requestRenderAll();
    },
    listen(next) {
      handlers = next;
    },
    dispose() {
      handlers = null;
      resizeObserver?.disconnect();
      void canvas.dispose();
    },
  };
}

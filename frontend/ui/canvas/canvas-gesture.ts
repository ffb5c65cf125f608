// The canvas gesture: hit testing and click cycling, the editor's own drag of the selected box (the library's
// movement is locked), corner resizes and edge crops through the library's handles, and turning a box object back
// into a pose at the end of a gesture.
import {
  BOXES_FRONT_TO_BACK,
  CANVAS_HEIGHT,
  CANVAS_WIDTH,
  HANDLE_EDGES,
  OUTLINE_STROKE,
  copyCrop,
  cropFromCanvasHandle,
  fromOutlineRect,
  gridColumns,
  gridRows,
  moveGuides,
  resizeGuides,
  snapMove,
  snapResize,
  snapTargets,
  stackDepth,
  toOutlineRect,
  visibleRectToPose,
  type ActiveEdges,
  type EditorState,
} from '../../model';
import type { Scene, SceneHandlers, ScenePoint } from './scene';

/** A movement shorter than this from the press point (canvas units) leaves a press a click. */
export const DRAG_THRESHOLD = 4;
/** A press this close to one of the selected box's handle points counts as a press on the handle. */
export const HANDLE_REACH = 18;

export interface PressState {
  x: number;
  y: number;
  hitIds: number[];
  dragBoxId?: number;
  dragOffsetX?: number;
  dragOffsetY?: number;
  usesTransformHandle?: boolean;
}

/** The gesture's fields beside the editor state; none of them is part of the history. */
export interface Interaction {
  pressState: PressState | null;
  draggingBoxId: number | null;
  lastHitKey: string | null;
  transformActive: boolean;
  cropTransform: boolean;
  scalingEdges: ActiveEdges | null;
  cropArmed: boolean;
}

export function createInteraction(): Interaction {
  return {
    pressState: null,
    draggingBoxId: null,
    lastHitKey: null,
    transformActive: false,
    cropTransform: false,
    scalingEdges: null,
    cropArmed: false,
  };
}

/** What the gesture needs of the canvas editor. */
export interface CanvasHost {
  readonly editor: EditorState;
  readonly interaction: Interaction;
  readonly scene: Scene | null;
  selectBox(index: number): void;
  clearSelection(): void;
  placeLabels(index: number): void;
  showGuides(xs: readonly number[], ys: readonly number[]): void;
  hideGuides(): void;
  redrawBoxes(): void;
  commitInspectorPose(): void;
  commitEdit(): void;
  /**
   * Runs `change`, whose commits make one undo step with those of the same edit before them, up to `endEdit`.
   */
  withinEdit(key: string, change: () => void): void;
  endEdit(): void;
}

// Every movement of an edge crop commits; the whole drag is one edit.
const EDGE_CROP_EDIT = 'canvas edge crop';

const grid = (editor: EditorState) => ({ columns: gridColumns(editor), rows: gridRows(editor) });
// What box `index` snaps to besides the grid, as the snapping toggles choose.
const targetsFor = (editor: EditorState, index: number) => snapTargets(editor.poses, index, editor);

/** The enabled boxes whose drawn rectangle contains the point, the front one first. */
export function hitTest(host: CanvasHost, p: ScenePoint): number[] {
  const { scene, editor } = host;
  if (!scene) return [];
  return BOXES_FRONT_TO_BACK.filter((i) => editor.poses[i]?.enabled && scene.boxContains(i, p));
}

/** Whether the point lies within reach of a corner or edge midpoint of the selected, enabled box. */
export function nearHandle(host: CanvasHost, p: ScenePoint): boolean {
  const { scene, editor } = host;
  const selected = editor.selectedBox;
  if (!scene || selected === null || !editor.poses[selected]?.enabled) return false;
  const o = scene.boxOutline(selected);
  const cx = o.left + o.width / 2;
  const cy = o.top + o.height / 2;
  const w = (o.width + OUTLINE_STROKE) / 2;
  const h = (o.height + OUTLINE_STROKE) / 2;
  for (const dx of [-w, 0, w]) {
    for (const dy of [-h, 0, h]) {
      if (dx === 0 && dy === 0) continue;
      if (Math.hypot(p.x - (cx + dx), p.y - (cy + dy)) <= HANDLE_REACH) return true;
    }
  }
  return false;
}

/**
 * A click on these boxes (front first): the front one on a new spot; on the same spot the next one behind the
 * selection, and after the back one the front one again.
 */
export function cycleSelection(host: CanvasHost, ids: readonly number[]): void {
  if (ids.length === 0) return;
  const { editor, interaction } = host;
  const key = ids.join(',');
  let next = ids[0]!;
  if (key === interaction.lastHitKey) {
    const current = editor.selectedBox === null ? -1 : stackDepth(editor.selectedBox);
    next = ids.find((id) => stackDepth(id) > current) ?? ids[0]!;
  }
  host.selectBox(next);
  interaction.lastHitKey = key;
}

/** Snaps a moved or resized box object in place (when snapping is on) and brings its scale back to 1. */
export function settleBoxObject(
  host: CanvasHost,
  index: number,
  kind: 'moving' | 'resizing',
  edges: ActiveEdges | null,
): void {
  const { scene, editor } = host;
  if (!scene) return;
  let visible = fromOutlineRect(scene.boxOutline(index));
  const { columns, rows } = grid(editor);
  if (editor.snapEnabled) {
    const targets = targetsFor(editor, index);
    if (kind === 'moving') visible = snapMove(visible, CANVAS_WIDTH, CANVAS_HEIGHT, columns, rows, targets);
    else if (edges) visible = snapResize(visible, CANVAS_WIDTH, CANVAS_HEIGHT, columns, edges, rows, targets);
  }
  scene.setBoxOutline(index, toOutlineRect(visible));
  host.placeLabels(index);
}

/**
 * Writes a box object's position and size into its pose (keeping its crop, source and enabled flag) and commits.
 */
export function commitBoxObject(host: CanvasHost, index: number): void {
  const { scene, editor } = host;
  const pose = editor.poses[index];
  if (!scene || !pose) return;
  editor.selectedBox = index;
  const visible = fromOutlineRect(scene.boxOutline(index));
  editor.inspectorPose = visibleRectToPose(
    visible,
    CANVAS_WIDTH,
    CANVAS_HEIGHT,
    copyCrop(pose.crop),
    pose.size,
  );
  host.commitInspectorPose();
}

function onPress(host: CanvasHost, point: ScenePoint | null, box: number | null, onHandle: boolean): void {
  const { scene, editor, interaction } = host;
  if (!point || !scene) return;
  const ids = hitTest(host, point);
  const press: PressState = { x: point.x, y: point.y, hitIds: ids };
  const selected = editor.selectedBox;
  if (selected !== null && ids.includes(selected)) {
    const o = scene.boxOutline(selected);
    press.dragBoxId = selected;
    press.dragOffsetX = point.x - o.left;
    press.dragOffsetY = point.y - o.top;
  }
  if ((box !== null && onHandle) || nearHandle(host, point)) press.usesTransformHandle = true;
  interaction.pressState = press;
  interaction.draggingBoxId = null;
  interaction.cropArmed = false;
  // A gesture is an edit of its own, even when a field kept the focus.
  host.endEdit();
}

function onMove(host: CanvasHost, point: ScenePoint | null): void {
  const { scene, editor, interaction } = host;
  const press = interaction.pressState;
  if (!press || press.dragBoxId === undefined || press.usesTransformHandle || interaction.transformActive)
    return;
  if (!point || !scene) return;
  if (
    interaction.draggingBoxId === null &&
    Math.hypot(point.x - press.x, point.y - press.y) < DRAG_THRESHOLD
  ) {
    return;
  }
  const index = press.dragBoxId;
  interaction.draggingBoxId = index;
  const o = scene.boxOutline(index);
  let visible = fromOutlineRect({
    left: point.x - press.dragOffsetX!,
    top: point.y - press.dragOffsetY!,
    width: o.width,
    height: o.height,
  });
  const { columns, rows } = grid(editor);
  const targets = targetsFor(editor, index);
  if (editor.snapEnabled) visible = snapMove(visible, CANVAS_WIDTH, CANVAS_HEIGHT, columns, rows, targets);
  scene.setBoxOutline(index, toOutlineRect(visible));
  host.placeLabels(index);
  const guides = moveGuides(visible, columns, rows, targets);
  host.showGuides(guides.xs, guides.ys);
}

function onRelease(host: CanvasHost): void {
  const { editor, interaction } = host;
  const press = interaction.pressState;
  if (!press) return;
  const dragged = interaction.draggingBoxId;
  if (dragged === null) {
    if ((press.usesTransformHandle || interaction.transformActive) && editor.selectedBox !== null) {
      host.selectBox(editor.selectedBox);
      interaction.lastHitKey = null;
    } else if (press.hitIds.length > 0) {
      cycleSelection(host, press.hitIds);
    } else {
      host.clearSelection();
    }
  } else {
    settleBoxObject(host, dragged, 'moving', null);
    commitBoxObject(host, dragged);
    interaction.lastHitKey = null;
  }
  interaction.pressState = null;
  interaction.draggingBoxId = null;
  interaction.cropArmed = false;
  interaction.transformActive = false;
  host.endEdit();
  host.hideGuides();
}

/** The scene's events wired to the gesture rules. */
export function createGestureHandlers(host: CanvasHost): SceneHandlers {
  const { interaction } = host;
  return {
    transformStart({ box, action, handle }) {
      if (box === null || action === 'drag') return;
      interaction.transformActive = true;
      interaction.cropTransform = action === 'crop';
      interaction.scalingEdges = interaction.cropTransform
        ? null
        : (HANDLE_EDGES[handle as keyof typeof HANDLE_EDGES] ?? null);
    },
    press: ({ point, box, onHandle }) => onPress(host, point, box, onHandle),
    move: ({ point }) => onMove(host, point),
    scaling({ box }) {
      const edges = interaction.scalingEdges;
      if (box === null || !edges || !host.scene) return;
      host.placeLabels(box);
      const { columns, rows } = grid(host.editor);
      const visible = fromOutlineRect(host.scene.boxOutline(box));
      const guides = resizeGuides(visible, edges, columns, rows, targetsFor(host.editor, box));
      host.showGuides(guides.xs, guides.ys);
    },
    modified({ box }) {
      if (box === null || interaction.draggingBoxId !== null) return;
      if (interaction.cropTransform) {
        interaction.cropTransform = false;
        host.redrawBoxes();
        return;
      }
      settleBoxObject(host, box, 'resizing', interaction.scalingEdges);
      commitBoxObject(host, box);
      interaction.scalingEdges = null;
    },
    release: () => onRelease(host),
    crop(side, point) {
      let result: ReturnType<typeof cropFromCanvasHandle> | undefined;
      host.withinEdit(EDGE_CROP_EDIT, () => {
        result = cropFromCanvasHandle(host.editor, interaction, side, point, () => host.commitEdit());
      });
      if (!result) return;
      if (result.kind === 'outside') host.hideGuides();
      else if (result.kind === 'cropped') host.showGuides(result.guides.xs, result.guides.ys);
    },
  };
}

// The layout canvas editor: draws the four boxes from the editor state, selects them, runs the gesture and the
// keyboard on them, and owns the commit operations through which the canvas and the inspector change the state.
import type { SwitcherState } from '../../client';
import {
  ARROW_DIRECTIONS,
  BOXES_FRONT_TO_BACK,
  airSuperSource,
  borderDrawing,
  drawnLook,
  CANVAS_HEIGHT,
  CANVAS_WIDTH,
  copyPose,
  fromOutlineRect,
  gridColumns,
  gridLines,
  gridRows,
  mergeInspectorPose,
  nudgeRect,
  poseToVisibleRect,
  sourceLabel,
  toOutlineRect,
  type AirOutline,
  type EditorState,
  type PageState,
} from '../../model';
import { createAirLayer, type AirLayer } from './canvas-air';
import type { CanvasEditor } from './canvas-editor-api';
import { commitBoxObject, createGestureHandlers, createInteraction, type CanvasHost } from './canvas-gesture';
import { browserFrameClock, createPreviewRunner, type FrameClock } from './canvas-preview';
import { endEdit, recordEdit, redo as redoHistory, undo as undoHistory, withinEdit } from './history';
import type { BoxColors, LineStyle, Scene } from './scene';
import { drawSketch, type Sketch } from './sketch';

export interface CanvasEditorOptions {
  /** The page's one editor state. */
  editor: EditorState;
  /** Read for the preview's running flag, its message line and the inputs' short names. */
  page: PageState;
  /** The daemon client's read of the switcher state. */
  readSwitcherState: () => Promise<SwitcherState>;
  /**
   * Makes the scene at once when the editor mounts. Without it, the editor loads the canvas library's scene
   * (`loadScene`) and shows a sketch of the layout (`drawSketch`) until it is loaded.
   */
  createScene?: (element: HTMLCanvasElement) => Scene;
  /**
   * Defaults to loading the canvas library, which is most of the page's script: the page is up before it is.
   */
  loadScene?: () => Promise<(element: HTMLCanvasElement) => Scene>;
  /** Defaults to drawing the sketch on the element. */
  drawSketch?: (element: HTMLCanvasElement, sketch: Sketch) => void;
  /** Defaults to the window's display-frame callbacks and clock. */
  clock?: FrameClock;
  /** Where key presses are heard; defaults to the window. */
  keyTarget?: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
}

export const BOX_COLORS: readonly BoxColors[] = [
  { fill: 'rgba(139, 94, 60, 0.18)', stroke: 'rgb(139, 94, 60)' },
  { fill: 'rgba(201, 90, 90, 0.18)', stroke: 'rgb(201, 90, 90)' },
  { fill: 'rgba(217, 143, 61, 0.18)', stroke: 'rgb(217, 143, 61)' },
  { fill: 'rgba(215, 185, 75, 0.18)', stroke: 'rgb(215, 185, 75)' },
];
const GRID_LINE: LineStyle = { stroke: '#1c3341', width: 1 };
const GUIDE_LINE: LineStyle = { stroke: '#fbbf24', width: 1, dash: [6, 4] };
const NUMBER_LABEL = { color: '#f8fafc', fontSize: 24, fontWeight: 'bold' } as const;
const SOURCE_LABEL = { color: '#9db1c0', fontSize: 14, fontWeight: 'normal' } as const;
const ART_LABEL = { color: '#f7c85c', fontSize: 12, fontWeight: 'bold', anchor: 'left' } as const;
/** The note of where the art lies starts in the margin over the frame's top left corner and grows to the right. */
const ART_LABEL_AT = { x: 8, y: -20 };
const NUMBER_LABEL_RISE = 12;
const SOURCE_LABEL_DROP = 14;
const FIELD_TAGS = new Set(['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON']);

interface Drawing {
  scene: Scene;
  guides: number[];
  gridLines: number[];
  numberLabels: number[];
  sourceLabels: number[];
  artLabel: number;
  air: AirLayer | null;
}

// Input types whose text the operator edits, with the undo of the web view.
const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'email', 'tel', 'password']);

type KeyTargetElement = { tagName?: unknown; type?: unknown; getAttribute?: (name: string) => string | null };

// Key presses aimed at a field, a button or editable text belong to that element.
function belongsToField(target: EventTarget | null): boolean {
  const element = target as KeyTargetElement | null;
  if (!element || typeof element.tagName !== 'string') return false;
  return (
    FIELD_TAGS.has(element.tagName.toUpperCase()) || element.getAttribute?.('contenteditable') === 'true'
  );
}

// Text the operator edits undoes its own typing: a name, a host, editable text. A number field does not: what is
// typed there is an edit of the layout, undone by the editor like any other; nor do sliders, selects and buttons,
// which have no undo of their own.
function undoesItself(target: EventTarget | null): boolean {
  if (!belongsToField(target)) return false;
  const element = target as KeyTargetElement;
  const tag = (element.tagName as string).toUpperCase();
  if (tag === 'TEXTAREA' || element.getAttribute?.('contenteditable') === 'true') return true;
  if (tag !== 'INPUT' || element.getAttribute?.('role') === 'spinbutton') return false;
  return typeof element.type === 'string' && TEXT_INPUT_TYPES.has(element.type);
}

export function createCanvasEditor(options: CanvasEditorOptions): CanvasEditor {
  const { editor, page } = options;
  const interaction = createInteraction();
  let drawing: Drawing | null = null;
  // Until the scene exists: the element that shows the sketch, and the mount under way. A dispose starts a new
  // generation, so that a scene loaded after it is not built.
  let sketched: HTMLCanvasElement | null = null;
  let mounting: Promise<void> | null = null;
  let generation = 0;
  // Kept for the mount, which may come after the first outlines.
  let airShown: readonly AirOutline[] = [];
  let keyTarget: CanvasEditorOptions['keyTarget'] | null = null;

  const labelCentre = (scene: Scene, index: number) => {
    const o = scene.boxOutline(index);
    return { x: o.left + o.width / 2, y: o.top + o.height / 2 };
  };

  const setLabelTexts = (index: number, numberText: string, sourceText: string, visible: boolean) => {
    if (!drawing) return;
    const { scene } = drawing;
    const c = labelCentre(scene, index);
    scene.setLabel(drawing.numberLabels[index]!, numberText, c.x, c.y - NUMBER_LABEL_RISE, visible);
    scene.setLabel(drawing.sourceLabels[index]!, sourceText, c.x, c.y + SOURCE_LABEL_DROP, visible);
  };

  // The labels keep their texts and visibility; only their place follows the box object.
  const labelTexts: { number: string; source: string; visible: boolean }[] = [];

  // The border of the editor's layout round the box object where it is now (also during a drag), when shown.
  const drawBorder = (index: number, shown: boolean) => {
    if (!drawing) return;
    const { scene } = drawing;
    const visible = fromOutlineRect(scene.boxOutline(index));
    const look = drawnLook(editor, airSuperSource(page, editor.superSourceId));
    const border = shown ? borderDrawing(visible, look.border, look.boxBorders[index] ?? null) : null;
    scene.setBoxBorder(index, border?.bands ?? [], border?.color ?? '');
  };

  const setArtText = (text: string) => {
    if (!drawing) return;
    drawing.scene.setLabel(drawing.artLabel, text, ART_LABEL_AT.x, ART_LABEL_AT.y, text !== '');
  };

  const placeLabels = (index: number) => {
    const texts = labelTexts[index];
    if (!drawing || !texts) return;
    setLabelTexts(index, texts.number, texts.source, texts.visible);
    drawBorder(index, texts.visible);
    drawing.scene.requestRender();
  };

  // The canvas half of the selection: only the selected box, while enabled, can be grabbed and shows its handles.
  // Also run at every redraw, so that a box disabled or enabled by an edit or an undo is never left with
  // handles over nothing, nor enabled but out of reach.
  const applySelection = (scene: Scene) => {
    const selected = editor.selectedBox;
    editor.poses.forEach((p, i) => scene.setBoxInteractive(i, i === selected && p.enabled));
    scene.setActiveBox(selected !== null && editor.poses[selected]?.enabled ? selected : null);
  };

  const gridSpecs = () => {
    const { xs, ys } = gridLines(gridColumns(editor), gridRows(editor));
    return [
      ...xs.map((x) => ({ x1: x, y1: 0, x2: x, y2: CANVAS_HEIGHT })),
      ...ys.map((y) => ({ x1: 0, y1: y, x2: CANVAS_WIDTH, y2: y })),
    ];
  };

  const sketchLayout = (element: HTMLCanvasElement) => {
    const boxes = [...BOXES_FRONT_TO_BACK].reverse().flatMap((i) => {
      const pose = editor.poses[i]!;
      if (!pose.enabled) return [];
      const outline = toOutlineRect(poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT));
      const x = outline.left + outline.width / 2;
      const y = outline.top + outline.height / 2;
      const labels = [
        { text: `Box ${i + 1}`, x, y: y - NUMBER_LABEL_RISE, style: NUMBER_LABEL },
        {
          text: sourceLabel(pose.source, page.inputShortNames),
          x,
          y: y + SOURCE_LABEL_DROP,
          style: SOURCE_LABEL,
        },
      ];
      return [{ outline, colors: BOX_COLORS[i]!, labels }];
    });
    (options.drawSketch ?? drawSketch)(element, { grid: gridSpecs(), gridStyle: GRID_LINE, boxes });
  };

  const redrawBoxes = () => {
    if (!drawing) {
      if (sketched) sketchLayout(sketched);
      return;
    }
    const { scene } = drawing;
    editor.poses.forEach((pose, i) => {
      scene.setBoxOutline(i, toOutlineRect(poseToVisibleRect(pose, CANVAS_WIDTH, CANVAS_HEIGHT)));
      scene.setBoxVisible(i, pose.enabled);
      labelTexts[i] = {
        number: `Box ${i + 1}`,
        source: sourceLabel(pose.source, page.inputShortNames),
        visible: pose.enabled,
      };
      setLabelTexts(i, labelTexts[i].number, labelTexts[i].source, pose.enabled);
      drawBorder(i, pose.enabled);
    });
    setArtText(drawnLook(editor, airSuperSource(page, editor.superSourceId)).note);
    applySelection(scene);
    scene.requestRender();
  };

  const selectBox = (index: number) => {
    const pose = editor.poses[index];
    if (!Number.isInteger(index) || !pose) return;
    editor.selectedBox = index;
    editor.inspectorPose = copyPose(pose);
    if (!drawing) return;
    applySelection(drawing.scene);
    drawing.scene.requestRender();
  };

  const clearSelection = () => {
    editor.selectedBox = null;
    if (!drawing) return;
    applySelection(drawing.scene);
    drawing.scene.requestRender();
  };

  const showGuides = (xs: readonly number[], ys: readonly number[]) => {
    if (!drawing || !editor.snapEnabled) return;
    const { scene, guides } = drawing;
    const vertical = (x: number | undefined) =>
      x === undefined ? null : { x1: x, y1: 0, x2: x, y2: CANVAS_HEIGHT };
    const horizontal = (y: number | undefined) =>
      y === undefined ? null : { x1: 0, y1: y, x2: CANVAS_WIDTH, y2: y };
    scene.setLine(guides[0]!, vertical(xs[0]));
    scene.setLine(guides[1]!, vertical(xs[1]));
    scene.setLine(guides[2]!, horizontal(ys[0]));
    scene.setLine(guides[3]!, horizontal(ys[1]));
    scene.requestRender();
  };

  const hideGuides = () => {
    if (!drawing) return;
    for (const guide of drawing.guides) drawing.scene.setLine(guide, null);
    drawing.scene.requestRender();
  };

  const rebuildGrid = () => {
    if (!drawing) {
      if (sketched) sketchLayout(sketched);
      return;
    }
    const { scene } = drawing;
    for (const line of drawing.gridLines) scene.removeLine(line);
    drawing.gridLines = gridSpecs().map((spec) => {
      const id = scene.addLine(GRID_LINE, spec);
      scene.sendLineToBack(id);
      return id;
    });
    scene.requestRender();
  };

  const commitInspectorPose = () => {
    if (!mergeInspectorPose(editor)) return;
    recordEdit(editor);
    redrawBoxes();
  };

  const commitEdit = () => {
    recordEdit(editor);
    redrawBoxes();
  };

  const host: CanvasHost = {
    editor,
    interaction,
    get scene() {
      return drawing?.scene ?? null;
    },
    selectBox,
    clearSelection,
    placeLabels,
    showGuides,
    hideGuides,
    redrawBoxes,
    commitInspectorPose,
    commitEdit,
    withinEdit: (key, change) => withinEdit(editor, key, change),
    endEdit: () => endEdit(editor),
  };

  const preview = createPreviewRunner({
    editor,
    page,
    get scene() {
      return drawing?.scene ?? null;
    },
    clock: options.clock ?? browserFrameClock(),
    readSwitcherState: options.readSwitcherState,
    setLabelTexts: (index, numberText, sourceText, visible) => {
      labelTexts[index] = { number: numberText, source: sourceText, visible };
      setLabelTexts(index, numberText, sourceText, visible);
    },
    setArtText,
    redrawBoxes,
  });

  const undo = () => {
    if (undoHistory(editor)) redrawBoxes();
  };
  const redo = () => {
    if (redoHistory(editor)) redrawBoxes();
  };

  const onKey = (event: Event) => {
    const key = event as KeyboardEvent;
    const selected = editor.selectedBox;
    if (selected === null || !drawing) return;
    if ((key.ctrlKey || key.metaKey) && key.key.toLowerCase() === 'z') {
      if (undoesItself(key.target)) return;
      key.preventDefault();
      if (key.shiftKey) redo();
      else undo();
      return;
    }
    const direction = ARROW_DIRECTIONS[key.key];
    if (!direction || belongsToField(key.target)) return;
    key.preventDefault();
    const { scene } = drawing;
    const visible = fromOutlineRect(scene.boxOutline(selected));
    const moved = nudgeRect(
      visible,
      direction,
      editor.snapEnabled ? { columns: gridColumns(editor), rows: gridRows(editor) } : null,
    );
    scene.setBoxOutline(selected, toOutlineRect(moved));
    placeLabels(selected);
    commitBoxObject(host, selected);
  };

  // The scene's objects, stacked as the switcher layers them, the grid and the keyboard; the selection already
  // made is shown.
  const build = (scene: Scene) => {
    drawing = {
      scene,
      guides: [],
      gridLines: [],
      numberLabels: [],
      sourceLabels: [],
      artLabel: 0,
      air: null,
    };
    rebuildGrid();
    drawing.guides = Array.from({ length: 4 }, () => scene.addLine(GUIDE_LINE, null));
    // Under the boxes: the edited layout stays in front of what is on air.
    drawing.air = createAirLayer(scene);
    drawing.air.draw(airShown);
    // Stacked as the switcher layers them, back box first, each box with its labels right above it: what is in
    // front on air is in front here.
    for (const i of [...BOXES_FRONT_TO_BACK].reverse()) {
      const outline = toOutlineRect(poseToVisibleRect(editor.poses[i]!, CANVAS_WIDTH, CANVAS_HEIGHT));
      scene.addBox(i, outline, BOX_COLORS[i]!);
      drawing.numberLabels[i] = scene.addLabel(NUMBER_LABEL);
      drawing.sourceLabels[i] = scene.addLabel(SOURCE_LABEL);
    }
    drawing.artLabel = scene.addLabel(ART_LABEL);
    scene.listen(createGestureHandlers(host));
    keyTarget = options.keyTarget ?? window;
    keyTarget.addEventListener('keydown', onKey);
    redrawBoxes();
  };

  return {
    redrawBoxes,
    selectBox,
    clearSelection,
    rebuildGrid,
    showGuides,
    hideGuides,
    forgetLastHit: () => {
      interaction.lastHitKey = null;
    },
    commitInspectorPose,
    commitEdit,
    withinEdit: (key, change, at) => withinEdit(editor, key, change, at),
    endEdit: (key) => endEdit(editor, key),
    undo,
    redo,
    runPreview: () => preview.run(),
    showAir(outlines) {
      airShown = outlines;
      drawing?.air?.draw(outlines);
    },
    mount(element) {
      if (mounting) return mounting;
      selectBox(0);
      if (options.createScene) {
        build(options.createScene(element));
        mounting = Promise.resolve();
        return mounting;
      }
      sketched = element;
      sketchLayout(element);
      const started = generation;
      const load = options.loadScene ?? (() => import('./scene').then((m) => m.createFabricScene));
      mounting = load().then((makeScene) => {
        if (started !== generation) return;
        sketched = null;
        build(makeScene(element));
      });
      return mounting;
    },
    dispose() {
      generation += 1;
      mounting = null;
      sketched = null;
      keyTarget?.removeEventListener('keydown', onKey);
      keyTarget = null;
      preview.stop();
      drawing?.scene.dispose();
      drawing = null;
      Object.assign(interaction, createInteraction());
    },
  };
}

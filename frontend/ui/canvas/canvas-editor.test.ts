import { describe, expect, it } from 'vitest';
import {
  CANVAS_HEIGHT,
  CANVAS_WIDTH,
  createEditorState,
  createPageState,
  defaultArt,
  defaultBorder,
  defaultBoxBorder,
  fromOutlineRect,
  isOnGrid,
  poseToOutlineRect,
  setGridCount,
  setSquareGrid,
  type BoxPose,
  type EditorState,
} from '../../model';
import { BOX_COLORS, createCanvasEditor } from './canvas-editor';
import { AIR_COLOR } from './canvas-air';
import { createFakeScene, type FakeObject, type FakeScene } from './fake-scene';
import { resetHistory } from './history';
import type { Sketch } from './sketch';

const pose = (x: number, y: number, size: number, enabled = true, source = 1): BoxPose => ({
  enabled,
  source,
  x,
  y,
  size,
  crop: { top: 0, right: 0, bottom: 0, left: 0 },
});

// Box 1 of a fresh editor (x 0, y 0, size 400) is drawn over [288, 672] x [162, 378].
function setup(configure?: (editor: EditorState) => void) {
  const editor = createEditorState();
  configure?.(editor);
  resetHistory(editor);
  const page = createPageState();
  const scene = createFakeScene();
  const canvas = createCanvasEditor({
    editor,
    page,
    readSwitcherState: () => Promise.reject(new Error('not read here')),
    createScene: () => scene,
    keyTarget: new EventTarget(),
  });
  canvas.mount({} as HTMLCanvasElement);
  return { editor, page, scene, canvas };
}

function click(scene: FakeScene, x: number, y: number, button = 0) {
  scene.pointerDown(x, y, button);
  scene.pointerUp();
}

function drag(scene: FakeScene, path: readonly (readonly [number, number])[], button = 0) {
  const [start, ...rest] = path;
  scene.pointerDown(start![0], start![1], button);
  for (const [x, y] of rest) scene.pointerMove(x, y);
  scene.pointerUp();
}

const guides = (scene: FakeScene) =>
  [...scene.lines.values()].filter((line) => line.style.dash && line.spec).map((line) => line.spec!);
const gridLineCount = (scene: FakeScene) =>
  [...scene.lines.values()].filter((line) => !line.style.dash).length;
const labelTexts = (scene: FakeScene) =>
  [...scene.labels.values()].filter((label) => label.visible).map((label) => label.text);

// Box 3 overlapping box 1 on [378, 672] x [162, 378].
const withBoxThree = (editor: EditorState) => {
  editor.poses[2] = pose(300, 0, 400, true, 3);
};

describe('drawing', () => {
  it('draws the border round each shown box to scale in its colour, a box of its own first, and notes the art', () => {
    const { scene, editor, canvas } = setup((e) => {
      e.poses[1] = pose(800, 0, 400, true, 2);
      e.poses[2] = pose(-800, 0, 400, false, 3);
    });
    const bandWidths = (n: number) => scene.boxes[n]!.border.bands.map((band) => band.width);
    expect(scene.boxes.map((box) => box.border.bands.length)).toEqual([0, 0, 0, 0]);

    editor.border = { ...defaultBorder(), enabled: true, outerWidth: 200, saturation: 1000, luma: 500 };
    editor.boxBorders[1] = {
      ...defaultBoxBorder(),
      enabled: true,
      outerVertical: 100,
      outerHorizontal: 0,
      luma: 0,
    };
    editor.art = defaultArt(1);
    canvas.commitEdit();
    // Box 1: 2.00 units all round, 60 canvas units, red. Box 2: its own, 1.00 unit left and right, black. Box 3 is off.
    const visible = fromOutlineRect(scene.boxes[0]!.outline);
    expect(scene.boxes[0]!.border.color).toBe('rgb(255, 0, 0)');
    expect(bandWidths(0)).toEqual([visible.width + 120, visible.width + 120, 60, 60]);
    expect(scene.boxes[1]!.border.color).toBe('rgb(0, 0, 0)');
    expect(bandWidths(1)).toEqual([30, 30]);
    expect(scene.boxes[2]!.border.bands).toEqual([]);
    expect(labelTexts(scene)).toContain('ART BEHIND');

    editor.boxBorders[1]!.enabled = false;
    editor.art = null;
    canvas.commitEdit();
    expect(scene.boxes[1]!.border.bands).toEqual([]);
    expect(labelTexts(scene)).not.toContain('ART BEHIND');
  });

  it('draws only box 1 of a fresh page, labelled on its centre, and selects it', () => {
    const { scene, editor } = setup();
    expect(scene.boxes.map((box) => box.visible)).toEqual([true, false, false, false]);
    expect(scene.boxes[0]!.outline).toEqual(poseToOutlineRect(editor.poses[0]!));
    expect(labelTexts(scene)).toEqual(['Box 1', 'IN 1']);
    const [number, source] = [...scene.labels.values()].filter((label) => label.visible);
    expect([number!.x, number!.y, source!.y]).toEqual([480, 270 - 12, 270 + 14]);
    expect(scene.active).toBe(0);
    expect(editor.selectedBox).toBe(0);
  });

  it('sketches the layout while the scene loads, then builds it with what changed meanwhile; not after a dispose', async () => {
    const editor = createEditorState();
    editor.poses[2] = pose(300, 0, 400, true, 3);
    resetHistory(editor);
    const scene = createFakeScene();
    let loaded: (make: () => FakeScene) => void = () => {};
    const sketches: Sketch[] = [];
    const canvas = createCanvasEditor({
      editor,
      page: createPageState(),
      readSwitcherState: () => Promise.reject(new Error('not read here')),
      loadScene: () => new Promise((resolve) => (loaded = resolve)),
      drawSketch: (_element, sketch) => sketches.push(sketch),
      keyTarget: new EventTarget(),
    });
    const mounted = canvas.mount({} as HTMLCanvasElement);
    expect(canvas.mount({} as HTMLCanvasElement)).toBe(mounted);
    // Back box first, each where the scene will draw it; box 2 is off.
    expect(sketches[0]!.boxes.map((box) => [box.outline, box.colors])).toEqual([
      [poseToOutlineRect(editor.poses[2]!), BOX_COLORS[2]],
      [poseToOutlineRect(editor.poses[0]!), BOX_COLORS[0]],
    ]);
    // Box 1's labels where the scene puts them (its centre is 480, 270).
    expect(sketches[0]!.boxes[1]!.labels.map(({ text, x, y }) => [text, x, y])).toEqual([
      ['Box 1', 480, 270 - 12],
      ['IN 1', 480, 270 + 14],
    ]);
    expect(editor.selectedBox).toBe(0);

    // Edits and a selection before the scene exists are sketched, and the scene starts from them.
    editor.poses[0]!.x = 160;
    canvas.commitEdit();
    canvas.selectBox(2);
    expect(sketches.at(-1)!.boxes[1]!.outline).toEqual(poseToOutlineRect(editor.poses[0]!));
    loaded(() => scene);
    await mounted;
    expect(scene.boxes[0]!.outline).toEqual(poseToOutlineRect(editor.poses[0]!));
    expect(scene.active).toBe(2);
    // The same grid as the scene's.
    const sceneGrid = [...scene.lines.values()].filter((line) => !line.style.dash).map((line) => line.spec);
    expect(sketches[0]!.grid).toEqual(sceneGrid);
    const drawnSketches = sketches.length;
    canvas.redrawBoxes();
    expect(sketches).toHaveLength(drawnSketches);

    // Disposed while loading: the scene that arrives afterwards is not built.
    const late = createFakeScene();
    const again = createCanvasEditor({
      editor,
      page: createPageState(),
      readSwitcherState: () => Promise.reject(new Error('not read here')),
      loadScene: () => Promise.resolve(() => late),
      drawSketch: () => {},
      keyTarget: new EventTarget(),
    });
    const pending = again.mount({} as HTMLCanvasElement);
    again.dispose();
    await pending;
    expect(late.boxes).toEqual([]);
  });

  it('stacks the boxes as the switcher layers them, box 1 in front, each with its labels right above it', () => {
    const { scene, canvas, editor } = setup((e) => {
      e.poses = [0, 1, 2, 3].map((i) => pose(0, 0, 400, true, i + 1));
    });
    canvas.redrawBoxes();
    const drawn = scene.stack.flatMap((o) =>
      'box' in o ? [`box ${o.box + 1}`] : 'label' in o ? [scene.labels.get(o.label)!.text] : [],
    );
    // The outlines of what is on air lie under every box; the note of the art (empty while the layout holds none)
    // over everything.
    expect(drawn).toEqual([
      ...['Air 1', 'Air 2', 'Air 3', 'Air 4'],
      ...['box 4', 'Box 4', 'IN 4', 'box 3', 'Box 3', 'IN 3'],
      ...['box 2', 'Box 2', 'IN 2', 'box 1', 'Box 1', 'IN 1', ''],
    ]);
    // Grid lines at the very back, then the guides, then the on-air outlines with their numbers, then the boxes.
    const below = scene.stack.slice(
      0,
      scene.stack.findIndex((o) => 'box' in o),
    );
    const kind = (o: FakeObject) => {
      if ('label' in o) return 'air number';
      if (!('line' in o)) return 'box';
      const style = scene.lines.get(o.line)!.style;
      return style.stroke === AIR_COLOR ? 'air' : style.dash ? 'guide' : 'grid';
    };
    expect(below.map(kind)).toEqual([
      ...Array.from({ length: gridLineCount(scene) }, () => 'grid'),
      ...Array.from({ length: 4 }, () => 'guide'),
      ...Array.from({ length: 4 }, () => ['air', 'air', 'air', 'air', 'air number']).flat(),
    ]);
    expect(editor.selectedBox).toBe(0);
  });

  it('shows the switcher short names once they are known', () => {
    const { scene, page, canvas } = setup();
    page.inputShortNames = { 1: 'CAM1' };
    canvas.redrawBoxes();
    expect(labelTexts(scene)).toEqual(['Box 1', 'CAM1']);
  });

  it.each([
    { name: '16 by 16', change: (_: EditorState) => {}, vertical: 15, horizontal: 15 },
    { name: '8 by 8', change: (e: EditorState) => setGridCount(e, 8), vertical: 7, horizontal: 7 },
    // Square cells: 16 columns and 16 x 9 / 16 = 9 rows.
    {
      name: 'square 16',
      change: (e: EditorState) => void setSquareGrid(e, true),
      vertical: 15,
      horizontal: 8,
    },
  ])('rebuilds the grid lines of the $name grid at the back', ({ change, vertical, horizontal }) => {
    const { scene, editor, canvas } = setup();
    change(editor);
    canvas.rebuildGrid();
    const lines = [...scene.lines.values()].filter((line) => !line.style.dash);
    expect(lines.filter((line) => line.spec!.x1 === line.spec!.x2)).toHaveLength(vertical);
    expect(lines.filter((line) => line.spec!.y1 === line.spec!.y2)).toHaveLength(horizontal);
    expect(lines.every((line) => line.atBack)).toBe(true);
  });
});

describe('commit operations', () => {
  it('work on the state before the scene exists, which then draws that state', () => {
    const editor = createEditorState();
    const scene = createFakeScene();
    const canvas = createCanvasEditor({
      editor,
      page: createPageState(),
      readSwitcherState: () => Promise.reject(new Error('not read here')),
      createScene: () => scene,
      keyTarget: new EventTarget(),
    });
    canvas.selectBox(0);
    editor.inspectorPose.x = 160;
    canvas.commitInspectorPose();
    expect(editor.poses[0]!.x).toBe(160);
    expect([editor.undoStack.length, editor.dirty]).toEqual([1, true]);
    canvas.undo();
    expect(editor.poses[0]!.x).toBe(0);
    canvas.redo();
    expect(editor.poses[0]!.x).toBe(160);

    canvas.mount({} as HTMLCanvasElement);
    expect(scene.boxes[0]!.outline).toEqual(poseToOutlineRect(editor.poses[0]!));
  });

  it('make a canvas gesture an undo step of its own, even while a field has left its edit open', () => {
    const { editor, scene, canvas } = setup((e) => {
      e.snapEnabled = false;
    });
    const typeX = (x: number, at: number) =>
      canvas.withinEdit(
        'X value',
        () => {
          editor.inspectorPose.x = x;
          canvas.commitInspectorPose();
        },
        at,
      );
    typeX(160, 0); // box 1 drawn over 336..720
    drag(scene, [
      [500, 300],
      [530, 300],
    ]);
    expect(editor.undoStack.map((entry) => entry.poses[0]!.x)).toEqual([0, 160]);
    typeX(300, 10);
    expect(editor.undoStack.map((entry) => entry.poses[0]!.x)).toEqual([0, 160, 260]);
  });

  it('leave the editor clean without an entry when nothing changed, and do nothing without a selection', () => {
    const { editor, canvas } = setup();
    canvas.commitEdit();
    expect([editor.undoStack.length, editor.dirty]).toEqual([0, false]);
    canvas.clearSelection();
    editor.inspectorPose.x = 500;
    canvas.commitInspectorPose();
    expect([editor.poses[0]!.x, editor.undoStack.length]).toEqual([0, 0]);
  });

  it('keep the source and enabled flag when the inspector copy carries only geometry', () => {
    const { editor, scene, canvas } = setup();
    editor.inspectorPose = { x: 320, y: 0, size: 400, crop: { top: 0, right: 0, bottom: 0, left: 0 } };
    canvas.commitInspectorPose();
    expect(editor.poses[0]).toEqual(pose(320, 0, 400, true, 1));
    expect(scene.boxes[0]!.outline).toEqual(poseToOutlineRect(editor.poses[0]!));
  });
});

describe('selection and click cycling', () => {
  it('steps through overlapping boxes from the front one, starting afresh after a drag', () => {
    const { editor, scene } = setup((e) => {
      withBoxThree(e);
      e.snapEnabled = false;
    });
    click(scene, 720, 300); // box 3 only
    expect(editor.selectedBox).toBe(2);
    drag(scene, [
      [720, 300],
      [725, 300],
      [730, 300],
    ]); // box 3 moved 10 units right: [388, 772]
    const picks = [0, 1, 2].map(() => {
      click(scene, 525, 300);
      return editor.selectedBox;
    });
    expect(picks).toEqual([0, 2, 0]);
  });

  it('never hits a disabled box, and selecting one by its tab leaves nothing to grab', () => {
    const { editor, scene, canvas } = setup((e) => {
      e.poses[1] = pose(0, 0, 400, false, 2); // under box 1, disabled
    });
    const picks = [0, 1, 2].map(() => {
      click(scene, 480, 300);
      return editor.selectedBox;
    });
    expect(picks).toEqual([0, 0, 0]);
    canvas.selectBox(1);
    expect([editor.selectedBox, scene.active]).toEqual([1, null]);
    expect(scene.boxes.map((box) => box.interactive)).toEqual([false, false, false, false]);
    expect(scene.boxes[1]!.visible).toBe(false);
  });

  it('keeps the selection for a click near a handle, and clears it for a click on nothing', () => {
    const { editor, scene } = setup();
    click(scene, 684, 390); // 17 units from the bottom right corner, outside the box
    expect([editor.selectedBox, scene.active]).toEqual([0, 0]);
    click(scene, 900, 500);
    expect([editor.selectedBox, scene.active]).toEqual([null, null]);
    expect(scene.boxes[0]!.interactive).toBe(false);
  });

  it('selects and drags with the secondary button too', () => {
    const { editor, scene } = setup((e) => {
      e.poses[2] = pose(1000, 500, 200, true, 3); // drawn over [684, 876] x [66, 174]
      e.snapEnabled = false;
    });
    click(scene, 780, 120, 2);
    expect(editor.selectedBox).toBe(2);
    drag(
      scene,
      [
        [780, 120],
        [810, 120],
      ],
      2,
    );
    expect(editor.poses[2]!.x).toBe(1100); // 30 units x 1600 / 480
  });
});

describe('dragging', () => {
  it.each([
    { moved: '3 units', path: [[483, 300]], x: 0, y: 0, entries: 0 },
    { moved: '4 units', path: [[484, 300]], x: 13, y: 0, entries: 1 }, // 4 x 1600 / 480 = 13.3
    { moved: '3 units both ways', path: [[483, 303]], x: 10, y: -10, entries: 1 }, // 4.24 units away
    {
      moved: 'out and back to 2 units',
      path: [
        [500, 300],
        [482, 300],
      ],
      x: 7,
      y: 0,
      entries: 1,
    },
  ] as const)('a press on the selected box moved $moved', ({ path, x, y, entries }) => {
    const { editor, scene } = setup((e) => {
      e.snapEnabled = false;
    });
    drag(scene, [[480, 300], ...path]);
    expect([editor.poses[0]!.x, editor.poses[0]!.y, editor.undoStack.length]).toEqual([x, y, entries]);
    expect(editor.selectedBox).toBe(0);
  });

  it('snaps at the release, shows guides on the way and commits once', () => {
    const { editor, scene } = setup();
    scene.pointerDown(480, 300);
    for (let step = 1; step <= 5; step++) scene.pointerMove(480 + 20 * step, 300 + 10 * step);
    expect(editor.poses[0]!.x).toBe(0);
    expect(editor.undoStack).toHaveLength(0);
    const shown = guides(scene);
    expect(shown.length).toBeGreaterThan(0);
    for (const line of shown) {
      if (line.x1 === line.x2) expect(isOnGrid(line.x1, CANVAS_WIDTH, 16)).toBe(true);
      else expect(isOnGrid(line.y1, CANVAS_HEIGHT, 16)).toBe(true);
    }
    scene.pointerUp();
    // Right edge 772 snaps to 780 (left 396), top 212 snaps to 202.5: centre (588, 310.5).
    expect([editor.poses[0]!.x, editor.poses[0]!.y]).toEqual([360, -135]);
    expect(editor.undoStack).toHaveLength(1);
    expect(guides(scene)).toHaveLength(0);
  });

  it('never shows a guide with snapping off', () => {
    const { scene } = setup((e) => {
      e.snapEnabled = false;
    });
    scene.pointerDown(480, 300);
    let seen = 0;
    for (let step = 1; step <= 20; step++) {
      scene.pointerMove(480 + 9 * step, 300 + (135 / 20) * step); // passes over grid positions
      seen += guides(scene).length;
    }
    scene.pointerUp();
    expect(seen).toBe(0);
  });

  it('moves the selected box even where a box in front lies over it, and never an unselected one', () => {
    const { editor, scene } = setup((e) => {
      withBoxThree(e);
      e.snapEnabled = false;
    });
    click(scene, 720, 300); // box 3 only
    drag(scene, [
      [525, 300],
      [555, 300],
    ]); // where box 1 lies in front of box 3
    expect([editor.poses[0]!.x, editor.poses[2]!.x]).toEqual([0, 400]); // 30 units x 1600 / 480
    drag(scene, [
      [330, 300],
      [360, 300],
    ]); // box 1 only; it was not selected: this press only selects it
    expect([editor.poses[0]!.x, editor.selectedBox]).toEqual([0, 0]);
  });
});

describe('corner resize', () => {
  it('keeps the proportions, snaps the nearest active edge at the release and records one entry', () => {
    const { editor, scene } = setup();
    scene.pointerDown(672, 378);
    scene.pointerMove(690, 385);
    scene.pointerMove(700, 390);
    expect(editor.undoStack).toHaveLength(0);
    // The bottom edge (393.9) is nearer its grid line 405 than the right edge (700) is to 720.
    expect(guides(scene)).toContainEqual({ x1: 0, y1: 405, x2: 960, y2: 405 });
    scene.pointerUp();
    // Bottom at 405 from top 162: height 243, width 432, size 450; centre (504, 283.5).
    expect(editor.poses[0]).toEqual(pose(80, -45, 450));
    expect(editor.undoStack).toHaveLength(1);
    expect([editor.selectedBox, scene.active]).toEqual([0, 0]);
    expect(guides(scene)).toHaveLength(0);
    const visible = fromOutlineRect(scene.boxes[0]!.outline);
    expect(visible.width / visible.height).toBeCloseTo(16 / 9);
  });

  it('clears the cycling memory, so the next click on a spot starts from the lowest box', () => {
    const { editor, scene } = setup(withBoxThree);
    click(scene, 525, 300);
    click(scene, 525, 300);
    expect(editor.selectedBox).toBe(2);
    // The bottom right handle of box 3 at (762, 378), pulled out a little.
    drag(scene, [
      [762, 378],
      [770, 382],
    ]);
    click(scene, 525, 300);
    expect(editor.selectedBox).toBe(0);
  });
});

describe('edge crop', () => {
  it('changes nothing at the first movement, then crops at every movement, the whole drag one undo entry', () => {
    const { editor, scene, canvas } = setup();
    scene.pointerDown(288, 270); // left handle
    const entries = [300, 330, 335, 400].map((x) => {
      scene.pointerMove(x, 270);
      return [editor.poses[0]!.crop.left, editor.undoStack.length];
    });
    // 330 and 335 snap to 360: (360 - 288) x 32000 / 384 = 6000; 400 snaps to 420: 11000.
    expect(entries).toEqual([
      [0, 0],
      [6000, 1],
      [6000, 1],
      [11000, 1],
    ]);
    expect(guides(scene)).toEqual([{ x1: 420, y1: 0, x2: 420, y2: 540 }]);
    expect(editor.inspectorPose.crop.left).toBe(11000);
    scene.pointerUp();
    expect(fromOutlineRect(scene.boxes[0]!.outline).left).toBeCloseTo(420);
    expect([editor.selectedBox, scene.active, editor.dirty]).toEqual([0, 0, true]);
    expect(guides(scene)).toHaveLength(0);
    // The next crop drag is a step of its own.
    scene.pointerDown(420, 270);
    scene.pointerMove(430, 270);
    scene.pointerMove(480, 270);
    scene.pointerUp();
    expect([editor.poses[0]!.crop.left, editor.undoStack.length]).toEqual([16000, 2]); // 480 - 288 = 192: half
    canvas.undo();
    expect(editor.poses[0]!.crop.left).toBe(11000);
    canvas.undo();
    expect(editor.poses[0]!.crop.left).toBe(0);
  });

  it('leaves an uncropped edge alone when its handle is pulled outward, and hides the guides', () => {
    const { editor, scene, canvas } = setup();
    scene.pointerDown(288, 270); // left handle, left crop 0
    scene.pointerMove(280, 270);
    canvas.showGuides([360], []);
    scene.pointerMove(250, 270);
    expect(editor.poses[0]!.crop.left).toBe(0);
    expect([editor.undoStack.length, editor.dirty]).toEqual([0, false]);
    expect(guides(scene)).toHaveLength(0);
    scene.pointerUp();
  });
});

describe('enabling and disabling from the inspector', () => {
  it('leaves no handles over a disabled box, and makes an enabled one grabbable at once', () => {
    const { editor, scene, canvas } = setup((e) => {
      e.snapEnabled = false;
    });
    editor.inspectorPose.enabled = false;
    canvas.commitInspectorPose();
    expect([scene.active, scene.boxes[0]!.interactive, scene.boxes[0]!.visible]).toEqual([
      null,
      false,
      false,
    ]);
    canvas.undo();
    expect([scene.active, scene.boxes[0]!.interactive]).toEqual([0, true]);
    drag(scene, [
      [480, 300],
      [510, 300],
    ]);
    expect(editor.poses[0]!.x).toBe(100);
  });
});

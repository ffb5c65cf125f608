import { describe, expect, it } from 'vitest';
import type { SwitcherState } from '../../client';
import {
  borderColor,
  createEditorState,
  createPageState,
  defaultArt,
  defaultBorder,
  defaultBoxBorder,
  poseToOutlineRect,
  type BoxPose,
} from '../../model';
import { createCanvasEditor } from './canvas-editor';
import { createFakeScene } from './fake-scene';
import { resetHistory } from './history';
import { box, freshBoxes } from '../../testing/boxes';

// The switcher shows box 1 at x 0 with input 1; the editor has it at x 800 with input 2, and box 2 entering.
const SWITCHER: SwitcherState = {
  inputs: [],
  superSources: [
    {
      id: 0,
      boxes: freshBoxes(),
    },
  ],
} as unknown as SwitcherState;

const at = (x: number, source: number, size = 400): BoxPose => ({
  enabled: true,
  source,
  x,
  y: 0,
  size,
  crop: { top: 0, right: 0, bottom: 0, left: 0 },
});

function setup(read: () => Promise<SwitcherState> = () => Promise.resolve(SWITCHER)) {
  const editor = createEditorState();
  editor.poses[0] = at(800, 2);
  editor.poses[1] = at(-800, 2);
  resetHistory(editor);
  const page = createPageState();
  const scene = createFakeScene();
  let now = 5000;
  let pending: (() => void) | null = null;
  let reads = 0;
  const canvas = createCanvasEditor({
    editor,
    page,
    readSwitcherState: () => {
      reads++;
      return read();
    },
    createScene: () => scene,
    keyTarget: new EventTarget(),
    clock: {
      now: () => now,
      requestFrame: (callback) => {
        pending = callback;
        return 1;
      },
      cancelFrame: () => {
        pending = null;
      },
    },
  });
  const start = now;
  // Draws the frame due `ms` after the state arrived.
  const frameAt = (ms: number) => {
    const callback = pending;
    if (!callback) throw new Error('no frame was requested');
    pending = null;
    now = start + ms;
    callback();
  };
  // A box's number and source label lie right above it in the stack.
  const texts = (box: number) => {
    const at = scene.stack.findIndex((o) => 'box' in o && o.box === box);
    return scene.stack
      .slice(at + 1, at + 3)
      .map((o) => ('label' in o ? scene.labels.get(o.label)!.text : ''));
  };
  return {
    editor,
    page,
    scene,
    canvas,
    frameAt,
    texts,
    reads: () => reads,
    hasFrame: () => pending !== null,
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('preview', () => {
  it('holds the switcher layout for 150 ms, plays each box, then draws the editor layout again', async () => {
    const t = setup();
    t.canvas.mount({} as HTMLCanvasElement);
    t.page.presetError = 'an earlier failure';
    const finished = t.canvas.runPreview();
    expect([t.page.previewRunning, t.page.presetError]).toEqual([true, '']);
    await settle();

    const seen = [0, 149, 400, 650, 900].map((ms) => {
      t.frameAt(ms);
      const box = t.scene.boxes[0]!;
      return { ms, outline: box.outline, source: t.texts(0)[1], entering: t.scene.boxes[1]!.visible };
    });
    // Ease-in-out-cubic at 0.25, 0.5 and 0.75 of the way from x 0 to x 800: 50, 400, 750; the cut at the middle.
    expect(seen).toEqual([
      { ms: 0, outline: poseToOutlineRect(at(0, 1)), source: 'IN 1', entering: false },
      { ms: 149, outline: poseToOutlineRect(at(0, 1)), source: 'IN 1', entering: false },
      { ms: 400, outline: poseToOutlineRect(at(50, 1)), source: 'IN 1', entering: true },
      { ms: 650, outline: poseToOutlineRect(at(400, 2)), source: 'IN 2', entering: true },
      { ms: 900, outline: poseToOutlineRect(at(750, 2)), source: 'IN 2', entering: true },
    ]);
    expect(t.page.previewRunning).toBe(true);

    t.frameAt(1150);
    await finished;
    expect(t.page.previewRunning).toBe(false);
    expect(t.hasFrame()).toBe(false);
    expect(t.scene.boxes[0]!.outline).toEqual(poseToOutlineRect(t.editor.poses[0]!));
    expect([t.editor.poses[0]!.x, t.editor.undoStack.length, t.editor.dirty]).toEqual([800, 0, false]);
  });

  it('moves art and borders of the picked SuperSource as a recall will: box borders with their box, art over the whole', async () => {
    const liveBorder = {
      ...defaultBoxBorder(),
      enabled: true,
      outerVertical: 100,
      hue: 3500,
      saturation: 1000,
      luma: 500,
    };
    const second = {
      id: 1,
      boxes: [box(0, { size: 400, border: liveBorder })],
      art: defaultArt(1),
    };
    const t = setup(() => Promise.resolve({ ...SWITCHER, superSources: [...SWITCHER.superSources, second] }));
    t.editor.superSourceId = 1;
    t.editor.art = { ...defaultArt(1), placement: 'foreground' };
    t.editor.boxBorders[0] = { ...liveBorder, hue: 100, outerVertical: 300 };
    // Box 1 takes the second half of the transition, so its border waits while the art moves.
    t.editor.transitionStarts[0] = 0.5;
    t.canvas.mount({} as HTMLCanvasElement);
    const artText = () => [...t.scene.labels.values()].find((label) => label.text.startsWith('ART'));
    expect(artText()).toMatchObject({ text: 'ART IN FRONT', visible: true });
    const finished = t.canvas.runPreview();
    await settle();

    const seen = [100, 649, 650, 775, 900, 1150].map((ms) => {
      t.frameAt(ms);
      const border = t.scene.boxes[0]!.border;
      const width = border.bands[2]?.width ?? NaN;
      return [ms, artText()?.text, border.color, Math.round(width * 1000) / 1000];
    });
    // Hue 350.0° to 10.0° through 0°; the left width 1.00 to 3.00 units (30 to 90 canvas units) with the box's
    // ease-in-out-cubic: 0.0625 of the way a quarter through its window.
    expect(seen).toEqual([
      [100, 'ART BEHIND', borderColor(3500, 1000, 500), 30],
      [649, 'ART BEHIND', borderColor(3500, 1000, 500), 30],
      [650, 'ART IN FRONT', borderColor(3500, 1000, 500), 30],
      [775, 'ART IN FRONT', borderColor(3513, 1000, 500), 33.9],
      [900, 'ART IN FRONT', 'rgb(255, 0, 0)', 60],
      [1150, 'ART IN FRONT', borderColor(100, 1000, 500), 90],
    ]);
    await finished;
    expect(t.scene.boxes[0]!.border).toMatchObject({ color: borderColor(100, 1000, 500) });
    expect(t.scene.boxes[0]!.border.bands[2]!.width).toBeCloseTo(90);
  });

  it("says while it plays that the layout leaves the switcher's art and border as they are", async () => {
    const shown = { id: 0, boxes: [box(0, { size: 400 })], art: defaultArt(1), border: defaultBorder() };
    const t = setup(() => Promise.resolve({ ...SWITCHER, superSources: [shown] }));
    t.editor.border = defaultBorder();
    t.canvas.mount({} as HTMLCanvasElement);
    const finished = t.canvas.runPreview();
    await settle();
    t.frameAt(100);
    expect([...t.scene.labels.values()].map((label) => label.text)).toContain(
      "ART BEHIND · LEAVES THE SWITCHER'S ART AS IT IS",
    );
    t.frameAt(5000);
    await finished;
  });

  it('ends at the first frame after the hold with a master duration of 0', async () => {
    const t = setup();
    t.editor.transitionDurationMs = 0;
    t.canvas.mount({} as HTMLCanvasElement);
    const finished = t.canvas.runPreview();
    await settle();
    t.frameAt(100);
    expect(t.page.previewRunning).toBe(true);
    t.frameAt(150);
    await finished;
    expect(t.page.previewRunning).toBe(false);
  });

  it.each([
    {
      name: 'the daemon answers with an error',
      read: () => Promise.reject(new Error('Daemon returned 500')),
      message: 'Daemon returned 500',
    },
    {
      name: 'the switcher has no SuperSource 0',
      read: () =>
        Promise.resolve({ inputs: [], superSources: [{ id: 1, boxes: [] }] } as unknown as SwitcherState),
      message: 'Current SuperSource state is unavailable',
    },
  ])('reports when $name and leaves the canvas alone', async ({ read, message }) => {
    const t = setup(read);
    t.canvas.mount({} as HTMLCanvasElement);
    const before = t.scene.boxes[0]!.outline;
    await t.canvas.runPreview();
    expect([t.page.presetError, t.page.previewRunning, t.hasFrame()]).toEqual([message, false, false]);
    expect(t.scene.boxes[0]!.outline).toEqual(before);
  });

  it('starts one preview for two quick presses, and none before the canvas exists', async () => {
    const t = setup();
    await t.canvas.runPreview();
    expect([t.reads(), t.page.previewRunning]).toEqual([0, false]);
    t.canvas.mount({} as HTMLCanvasElement);
    void t.canvas.runPreview();
    await t.canvas.runPreview();
    expect(t.reads()).toBe(1);
  });

  it('stops with the page', async () => {
    const t = setup();
    t.canvas.mount({} as HTMLCanvasElement);
    const finished = t.canvas.runPreview();
    await settle();
    t.frameAt(300);
    t.canvas.dispose();
    await finished;
    expect([t.page.previewRunning, t.hasFrame(), t.scene.disposed]).toEqual([false, false, true]);
  });
});

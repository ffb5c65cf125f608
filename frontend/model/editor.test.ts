import { describe, expect, it } from 'vitest';
import {
  adoptGridSettings,
  gridCountBeyondLimit,
  buildLayout,
  buildMotionPlan,
  loadIntoEditor,
  mergeInspectorPose,
  poseFromBox,
  toWireBox,
} from './editor';
import {
  createEditorState,
  takeSnapshot,
  type EditorState,
  type MotionPlan,
  type SuperSourceBox,
  type SuperSourceLayout,
} from './records';
import { box, layoutOf } from '../testing/boxes';

const wireBox = (id: number, over: Partial<SuperSourceBox> = {}) =>
  box(id, { x: id * 100, size: 400, ...over });

const fourBoxes = () => layoutOf(wireBox(0), wireBox(1), wireBox(2), wireBox(3));

// A motion entry with only the fields a test cares about; the rest is filled by defaults when loading.
function entry(id: number, fields: Record<string, unknown>) {
  return { live: wireBox(id), ...fields };
}

function plan(master: number | undefined, ...entries: Record<string, unknown>[]): MotionPlan {
  return { masterDurationMs: master, boxes: entries } as unknown as MotionPlan;
}

describe('the outgoing records', () => {
  it('flattens the crop, keeps the key order and changes no value', () => {
    const box = toWireBox(
      {
        enabled: true,
        source: 3,
        x: 12.5,
        y: -7,
        size: 5000,
        crop: { top: 1, right: 2, bottom: 3, left: 4 },
      },
      2,
    );
    expect(JSON.stringify(box)).toBe(
      '{"id":2,"enabled":true,"source":3,"x":12.5,"y":-7,"size":5000,"cropTop":1,"cropRight":2,"cropBottom":3,"cropLeft":4}',
    );
  });

  it('builds layout 0 with the four boxes of a fresh editor', () => {
    const layout = buildLayout(createEditorState());
    expect(layout.id).toBe(0);
    expect(layout.boxes.map((b) => [b.id, b.enabled, b.source])).toEqual([
      [0, true, 1],
      [1, false, 2],
      [2, false, 3],
      [3, false, 4],
    ]);
  });

  it.each([
    { master: 1000, start: 0.25, end: 0.75, delay: 250, duration: 500 },
    { master: 2000, start: 0.25, end: 0.75, delay: 500, duration: 1000 },
    { master: 1500, start: 0.333, end: 1, delay: 500, duration: 1001 }, // 499.5 rounds up; 1000.5 too
    { master: 1000, start: 0.2345, end: 1, delay: 235, duration: 766 },
    { master: 1000, start: 0.8, end: 0.6, delay: 800, duration: 0 },
  ])('times a box of start $start, end $end under $master ms', ({ master, start, end, delay, duration }) => {
    const state = createEditorState();
    state.transitionDurationMs = master;
    state.transitionStarts[1] = start;
    state.transitionEnds[1] = end;
    const motion = buildMotionPlan(state);
    expect(motion.masterDurationMs).toBe(master);
    expect(motion.boxes[1]).toMatchObject({ delayMs: delay, durationMs: duration, cutPoint: 0.5 });
  });

  it('writes three separate copies of the box and the per-box settings in key order', () => {
    const state = createEditorState();
    state.transitionEasings[0] = 'linear';
    state.cropAspectLinked[0] = true;
    const motion = buildMotionPlan(state);
    const first = motion.boxes[0]!;
    expect(Object.keys(first)).toEqual([
      'entry',
      'live',
      'exit',
      'delayMs',
      'durationMs',
      'easing',
      'sourceTransition',
      'cutPoint',
      'entryBehavior',
      'exitBehavior',
      'entryScaleFromZero',
      'exitScaleToZero',
      'cropAspect',
    ]);
    expect(first.entry).not.toBe(first.live);
    expect(first.live).toEqual(toWireBox(state.poses[0]!, 0));
    expect(first.easing).toBe('linear');
    expect(first.cropAspect).toEqual({ width: 16, height: 9, linked: true });
  });

  it.each([
    [
      'X',
      (s: EditorState) => (s.poses[1]!.x = null as never),
      'Box 2 X is empty or not a number; enter a number first',
    ],
    [
      'size',
      (s: EditorState) => (s.poses[0]!.size = NaN),
      'Box 1 size is empty or not a number; enter a number first',
    ],
    [
      'a crop',
      (s: EditorState) => (s.poses[3]!.crop.left = undefined as never),
      'Box 4 left crop is empty or not a number; enter a number first',
    ],
  ])('refuses to build a layout with an emptied %s field', (_, empty, message) => {
    const state = createEditorState();
    empty(state);
    expect(() => buildLayout(state)).toThrow(message);
    expect(() => buildMotionPlan(state)).toThrow(message);
  });

  it.each([
    [
      'master duration',
      (s: EditorState) => (s.transitionDurationMs = null as never),
      'The transition duration is empty',
    ],
    ['start', (s: EditorState) => (s.transitionStarts[2] = null as never), 'Box 3 transition start is empty'],
    ['aspect width', (s: EditorState) => (s.cropAspectWidths[0] = NaN), 'Box 1 crop aspect width is empty'],
  ])('refuses to build a motion plan with an emptied %s', (_, empty, message) => {
    const state = createEditorState();
    empty(state);
    expect(() => buildMotionPlan(state)).toThrow(message);
  });
});

describe('poseFromBox', () => {
  it('reads the flat crop keys and drops the id', () => {
    expect(poseFromBox(wireBox(2, { cropTop: 1, cropRight: 2, cropBottom: 3, cropLeft: 4 }))).toEqual({
      enabled: true,
      source: 3,
      x: 200,
      y: 0,
      size: 400,
      crop: { top: 1, right: 2, bottom: 3, left: 4 },
    });
  });

  it('prefers a nested crop over the flat keys and copies it', () => {
    const crop = { top: 10, right: 20, bottom: 30, left: 40 };
    const pose = poseFromBox({ ...wireBox(0, { cropTop: 1 }), crop });
    expect(pose.crop).toEqual(crop);
    expect(pose.crop).not.toBe(crop);
  });
});

describe('loadIntoEditor', () => {
  it('round-trips the timing of a motion entry', () => {
    const state = createEditorState();
    loadIntoEditor(state, fourBoxes(), plan(1000, entry(0, { delayMs: 250, durationMs: 500 })));
    expect([state.transitionStarts[0], state.transitionEnds[0]]).toEqual([0.25, 0.75]);
    expect(buildMotionPlan(state).boxes[0]).toMatchObject({ delayMs: 250, durationMs: 500 });
  });

  it.each([
    {
      name: 'no duration runs to delay + master',
      master: 1000,
      fields: { delayMs: 300 },
      end: 1.3,
      built: 1000,
    },
    { name: 'a master of 0 divides by 1', master: 0, fields: {}, end: 0, built: 0 },
  ])('$name', ({ master, fields, end, built }) => {
    const state = createEditorState();
    loadIntoEditor(state, fourBoxes(), plan(master, entry(0, fields)));
    expect(state.transitionEnds[0]).toBe(end);
    expect(buildMotionPlan(state).boxes[0]!.durationMs).toBe(built);
  });

  it('orders boxes by id and matches motion entries by live id, the later of two winning', () => {
    const state = createEditorState();
    loadIntoEditor(
      state,
      layoutOf(wireBox(2), wireBox(0), wireBox(3), wireBox(1)),
      plan(
        2000,
        entry(3, { easing: 'linear' }),
        entry(1, { entryBehavior: 'top-left', cropAspect: { width: 4, height: 3, linked: true } }),
        entry(3, { easing: 'ease-in-out-quintic' }),
      ),
    );
    expect(state.poses.map((p) => p.x)).toEqual([0, 100, 200, 300]);
    expect(state.transitionEasings).toEqual([
      'ease-in-out-cubic',
      'ease-in-out-cubic',
      'ease-in-out-cubic',
      'ease-in-out-quintic',
    ]);
    expect(state.entryBehaviors[1]).toBe('top-left');
    expect([state.cropAspectWidths[1], state.cropAspectHeights[1], state.cropAspectLinked[1]]).toEqual([
      4,
      3,
      true,
    ]);
    expect(state.transitionDurationMs).toBe(2000);
  });

  it('restores the exit behaviour and the scale flags of each box, false where the entry has none', () => {
    const state = createEditorState();
    state.entryScaleFromZero[0] = true;
    state.exitScaleToZero[0] = true;
    loadIntoEditor(
      state,
      fourBoxes(),
      plan(
        1000,
        entry(0, {}),
        entry(2, { exitBehavior: 'right', entryScaleFromZero: true, exitScaleToZero: true }),
      ),
    );
    expect([state.exitBehaviors[2], state.entryScaleFromZero[2], state.exitScaleToZero[2]]).toEqual([
      'right',
      true,
      true,
    ]);
    expect([state.entryScaleFromZero[0], state.exitScaleToZero[0]]).toEqual([false, false]);
  });

  it('fills every missing motion field with its default, the aspect width from the visible shape', () => {
    const state = createEditorState();
    state.entryBehaviors[0] = 'top';
    const layout = layoutOf(
      wireBox(0, { cropLeft: 8000 }),
      wireBox(1, { cropRight: 1000 }),
      wireBox(2),
      wireBox(3),
    );
    loadIntoEditor(state, layout, null);
    expect(state.transitionDurationMs).toBe(1000);
    expect(state.cropAspectWidths).toEqual([12, 15.5, 16, 16]);
    expect(state.cropAspectHeights).toEqual([9, 9, 9, 9]);
    expect(state.entryBehaviors).toEqual(Array(4).fill('nearest-edge'));
    expect(state.sourceTransitions).toEqual(Array(4).fill('cut-midpoint'));
    expect([state.transitionStarts, state.transitionEnds]).toEqual([
      [0, 0, 0, 0],
      [1, 1, 1, 1],
    ]);
  });

  it('treats null motion fields as missing', () => {
    const state = createEditorState();
    loadIntoEditor(state, fourBoxes(), plan(null as never, entry(0, { easing: null, durationMs: null })));
    expect(state.transitionEasings[0]).toBe('ease-in-out-cubic');
    expect(state.transitionEnds[0]).toBe(1);
  });

  it('selects box 0, copies its pose into the inspector and resets the history', () => {
    const state = createEditorState();
    state.selectedBox = 2;
    state.undoStack.push(takeSnapshot(state));
    state.redoStack.push(takeSnapshot(state));
    loadIntoEditor(state, fourBoxes());
    expect(state.selectedBox).toBe(0);
    expect(state.inspectorPose).toEqual(state.poses[0]);
    expect(state.inspectorPose).not.toBe(state.poses[0]);
    expect([state.undoStack, state.redoStack]).toEqual([[], []]);
    expect(state.baselineSnapshot).toEqual(takeSnapshot(state));
  });

  it('fills a short layout with disabled default boxes and ignores extra boxes', () => {
    const state = createEditorState();
    loadIntoEditor(state, layoutOf(wireBox(0), wireBox(2), wireBox(5, { x: -1 }), wireBox(7, { x: -2 })));
    expect(state.poses.map((p) => [p.enabled, p.source, p.x])).toEqual([
      [true, 1, 0],
      [true, 6, -1], // id 5 takes the first slot that no box claims by id
      [true, 3, 200],
      [true, 8, -2],
    ]);
    loadIntoEditor(state, layoutOf(wireBox(1)));
    expect(state.poses.map((p) => [p.enabled, p.source, p.x])).toEqual([
      [false, 1, 0],
      [true, 2, 100],
      [false, 3, 0],
      [false, 4, 0],
    ]);
    loadIntoEditor(state, layoutOf(wireBox(0), wireBox(1), wireBox(2), wireBox(3), wireBox(4, { x: 9 })));
    expect(state.poses.map((p) => p.x)).toEqual([0, 100, 200, 300]);
  });

  it('loads four boxes without ids in their list order', () => {
    const state = createEditorState();
    const boxes = [3, 2, 1, 0].map((n) => {
      const { id: _, ...rest } = wireBox(n);
      return rest;
    });
    loadIntoEditor(state, { id: 0, boxes } as unknown as SuperSourceLayout);
    expect(state.poses.map((p) => p.x)).toEqual([300, 200, 100, 0]);
  });

  it.each([
    ['an empty layout', layoutOf(), undefined, 'Preset does not contain a SuperSource box'],
    ['no layout', undefined, undefined, 'Preset has no SuperSource layout'],
    ['a layout without boxes', { id: 0 }, undefined, 'Preset SuperSource layout has no list of boxes'],
    [
      'a box without x',
      layoutOf(wireBox(0, { x: undefined as never })),
      undefined,
      'Preset box 1 has no valid "x"',
    ],
    [
      'a motion plan without boxes',
      fourBoxes(),
      { masterDurationMs: 1000 },
      'Preset motion plan has no list of boxes',
    ],
    [
      'a motion entry without live',
      fourBoxes(),
      plan(1000, { delayMs: 3 }),
      'Preset motion entry 1 has no live box',
    ],
    [
      'a motion field of the wrong type',
      fourBoxes(),
      plan(1000, entry(2, { delayMs: '100' })),
      'Preset motion entry for box 3 has an invalid "delayMs"',
    ],
  ])('fails on %s and changes nothing', (_, layout, motion, message) => {
    const state = createEditorState();
    state.poses[0]!.x = 777;
    state.selectedBox = 3;
    const before = JSON.stringify(state);
    expect(() => loadIntoEditor(state, layout as SuperSourceLayout, motion as MotionPlan)).toThrow(message);
    expect(JSON.stringify(state)).toBe(before);
  });
});

describe('adoptGridSettings', () => {
  it.each([
    {
      name: 'legacy count for the 16:9 grid is at least 6',
      record: { gridSubdivisions: 4 },
      wide: 6,
      square: 16,
      sq: false,
    },
    {
      name: 'legacy count with the square grid goes to the square grid',
      record: { gridSubdivisions: 4, squareGrid: true },
      wide: 16,
      square: 4,
      sq: true,
    },
    {
      name: 'the new fields are taken as they are',
      record: {
        widescreenGridSubdivisions: 3,
        squareGridSubdivisions: 48,
        squareGrid: false,
        gridSubdivisions: 30,
      },
      wide: 3,
      square: 48,
      sq: false,
    },
    {
      name: 'a count beyond the most the grid offers is brought down to it',
      record: { widescreenGridSubdivisions: 100000, squareGridSubdivisions: 65, squareGrid: true },
      wide: 64,
      square: 64,
      sq: true,
    },
    {
      name: 'so is a legacy count',
      record: { gridSubdivisions: 1e9 },
      wide: 64,
      square: 16,
      sq: false,
    },
    {
      name: 'a null field counts as present',
      record: { squareGridSubdivisions: null, squareGrid: true },
      wide: 16,
      square: 16,
      sq: true,
    },
  ])('$name', ({ record, wide, square, sq }) => {
    const state = createEditorState();
    expect(adoptGridSettings(state, record)).toBe(true);
    expect([state.widescreenSubdivisions, state.squareSubdivisions, state.squareGrid]).toEqual([
      wide,
      square,
      sq,
    ]);
    expect(state.gridSubdivisionValue).toBe(sq ? square : wide);
  });

  it('leaves the grid alone when the record carries no count, even with squareGrid', () => {
    const state = createEditorState();
    state.widescreenSubdivisions = 20;
    state.gridSubdivisionValue = 20;
    expect(adoptGridSettings(state, { squareGrid: true })).toBe(false);
    expect([state.squareGrid, state.widescreenSubdivisions, state.gridSubdivisionValue]).toEqual([
      false,
      20,
      20,
    ]);
  });

  it.each([
    [{ widescreenGridSubdivisions: 100000, squareGridSubdivisions: 65 }, 100000],
    [{ gridSubdivisions: 70, squareGridSubdivisions: 64 }, 70],
    [{ widescreenGridSubdivisions: 64, squareGridSubdivisions: 1, gridSubdivisions: null }, null],
  ])('names the largest count of %j beyond the grid: %j', (record, beyond) => {
    expect(gridCountBeyondLimit(record)).toBe(beyond);
  });

  it('keeps the current count when a stored count cannot divide the canvas', () => {
    const state = createEditorState();
    adoptGridSettings(state, { widescreenGridSubdivisions: 0, squareGridSubdivisions: 'x' });
    expect([state.widescreenSubdivisions, state.squareSubdivisions]).toEqual([16, 16]);
  });
});

describe('mergeInspectorPose', () => {
  it('keeps enabled and source when the inspector copy came from the canvas', () => {
    const state = createEditorState();
    state.selectedBox = 2;
    state.inspectorPose = { x: 10, y: 20, size: 300, crop: { top: 1, right: 2, bottom: 3, left: 4 } };
    expect(mergeInspectorPose(state)).toBe(true);
    expect(state.poses[2]).toEqual({ enabled: false, source: 3, ...state.inspectorPose });
    expect(state.poses[2]!.crop).not.toBe(state.inspectorPose.crop);
  });

  it('clamps every number to the switcher range of its field', () => {
    const state = createEditorState();
    const crop = { top: -50, right: 40_000, bottom: 20_000, left: 0.5 };
    state.inspectorPose = { enabled: true, source: 70_000, x: -99_999_999, y: 5000, size: 5000, crop };
    mergeInspectorPose(state);
    expect(state.poses[0]).toEqual({
      enabled: true,
      source: 65_535,
      x: -4800,
      y: 3400,
      size: 1000,
      crop: { top: 0, right: 32_000, bottom: 18_000, left: 0.5 },
    });
    state.inspectorPose = { x: 4801, y: -3401, size: 2, crop };
    mergeInspectorPose(state);
    expect(state.poses[0]).toMatchObject({ x: 4800, y: -3400, size: 70 });
    state.inspectorPose = {
      x: 0,
      y: 0,
      size: 400,
      crop: { top: 18_001, right: -1, bottom: -1, left: 32_001 },
    };
    mergeInspectorPose(state);
    expect(state.poses[0]!.crop).toEqual({ top: 18_000, right: 0, bottom: 0, left: 32_000 });
  });

  it('leaves the box its last number while a field is emptied', () => {
    const state = createEditorState();
    state.inspectorPose = {
      enabled: true,
      source: 5,
      x: null as never,
      y: 7,
      size: NaN,
      crop: { top: 0, right: 0, bottom: 0, left: 9 },
    };
    mergeInspectorPose(state);
    expect(state.poses[0]).toMatchObject({ source: 5, x: 0, y: 7, size: 400, crop: { left: 9 } });
    expect(state.inspectorPose.x).toBeNull();
  });

  it('does nothing without a selected box', () => {
    const state = createEditorState();
    state.selectedBox = null;
    state.inspectorPose.x = 50;
    expect(mergeInspectorPose(state)).toBe(false);
    expect(state.poses[0]!.x).toBe(0);
  });
});

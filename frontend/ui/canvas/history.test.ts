import { describe, expect, it } from 'vitest';
import {
  createEditorState,
  defaultArt,
  defaultBorder,
  defaultBoxBorder,
  loadIntoEditor,
  takeSnapshot,
  mergeInspectorPose,
  setGridCount,
  type EditorState,
} from '../../model';
import {
  EDIT_PAUSE_MS,
  canRedo,
  canUndo,
  endEdit,
  recordEdit,
  recordHistory,
  redo,
  resetHistory,
  undo,
  withinEdit,
} from './history';
import { fourBoxes, layoutOf } from '../../testing/boxes';

// The inspector's way to change the selected box's size: write the copy, merge it, record.
function typeSize(state: EditorState, size: number) {
  state.inspectorPose.size = size;
  mergeInspectorPose(state);
  recordEdit(state);
}

function loaded(): EditorState {
  const state = createEditorState();
  loadIntoEditor(state, layoutOf(...fourBoxes((id) => ({ enabled: id < 2, size: 400 }))));
  return state;
}

const buttons = (state: EditorState) => [canUndo(state), canRedo(state)];

describe('the editing history', () => {
  it('goes through its four states: empty, undo only, both, redo only', () => {
    const state = loaded();
    expect(buttons(state)).toEqual([false, false]);
    typeSize(state, 500);
    typeSize(state, 600);
    expect(buttons(state)).toEqual([true, false]);
    expect(undo(state)).toBe(true);
    expect(buttons(state)).toEqual([true, true]);
    undo(state);
    expect(buttons(state)).toEqual([false, true]);
    expect(state.poses[0]!.size).toBe(400);
    expect(redo(state)).toBe(true);
    expect(state.poses[0]!.size).toBe(500);
    redo(state);
    expect([state.poses[0]!.size, ...buttons(state)]).toEqual([600, true, false]);
  });

  it('undo brings back the loaded values, and with them a clean editor, and refreshes the selected box inspector copy', () => {
    const state = loaded();
    state.selectedBox = 1;
    state.inspectorPose = { ...state.poses[1]!, crop: { ...state.poses[1]!.crop } };
    typeSize(state, 250);
    typeSize(state, 300);
    expect(state.dirty).toBe(true);
    undo(state);
    expect([state.poses[1]!.size, state.dirty]).toEqual([250, true]);
    undo(state);
    expect([state.poses[1]!.size, state.inspectorPose.size, state.dirty, state.selectedBox]).toEqual([
      400,
      400,
      false,
      1,
    ]);
    expect(state.inspectorPose).not.toBe(state.poses[1]);
    redo(state);
    expect([state.poses[1]!.size, state.dirty]).toEqual([250, true]);
  });

  it('a new change after an undo empties the redo stack', () => {
    const state = loaded();
    typeSize(state, 500);
    undo(state);
    typeSize(state, 700);
    expect(buttons(state)).toEqual([true, false]);
    expect(redo(state)).toBe(false);
    expect(state.poses[0]!.size).toBe(700);
  });

  it('outside an edit records one entry per commit: 1, 15, 150, 1500 over 1000', () => {
    const state = loaded();
    for (const typed of [1, 15, 150, 1500]) {
      state.transitionDurationMs = typed;
      recordEdit(state);
    }
    expect(state.undoStack.map((s) => s.transitionDurationMs)).toEqual([1000, 1, 15, 150]);
  });

  it('makes one entry of an edit: 1234 typed into X is undone at once and redone at once', () => {
    const state = loaded();
    ['1', '12', '123', '1234'].forEach((typed, k) => {
      withinEdit(
        state,
        'X',
        () => {
          state.inspectorPose.x = Number(typed);
          mergeInspectorPose(state);
          recordEdit(state);
        },
        1000 + 200 * k,
      );
    });
    expect(state.undoStack).toHaveLength(1);
    undo(state);
    expect([state.poses[0]!.x, ...buttons(state)]).toEqual([0, false, true]);
    redo(state);
    expect([state.poses[0]!.x, ...buttons(state)]).toEqual([1234, true, false]);
  });

  // Sizes 410, 420, 430 committed at 0, `second` ms and 2 x `second` ms.
  it.each([
    { name: 'keystrokes within the pause', second: EDIT_PAUSE_MS - 1, entries: 1 },
    { name: 'keystrokes after a pause', second: EDIT_PAUSE_MS, entries: 3 },
    { name: 'a drag, however slow', second: undefined, entries: 1 },
    { name: 'commits ended by Enter or the field left', second: 10, end: true, entries: 3 },
    { name: 'commits of two fields in turn', second: 10, keys: ['Size', 'X', 'Size'], entries: 3 },
  ])('$name make $entries entries', ({ second, end, keys, entries }) => {
    const state = loaded();
    [410, 420, 430].forEach((size, k) => {
      const at = second === undefined ? undefined : second * k;
      withinEdit(state, keys?.[k] ?? 'Size', () => typeSize(state, size), at);
      if (end) endEdit(state);
    });
    expect(state.undoStack.map((entry) => entry.poses[0]!.size)).toEqual([400, 410, 420].slice(0, entries));
  });

  it('drops the entry of an edit that comes back to where it began, and starts one again when it leaves', () => {
    const state = loaded();
    typeSize(state, 500);
    const slide = (size: number) => withinEdit(state, 'size slider', () => typeSize(state, size));
    for (const size of [510, 520, 500]) slide(size);
    expect(state.undoStack.map((entry) => entry.poses[0]!.size)).toEqual([400]);
    slide(530);
    expect(state.undoStack.map((entry) => entry.poses[0]!.size)).toEqual([400, 500]);
  });

  it('keeps a drag one edit when the field it took the focus from ends its own edit', () => {
    const state = loaded();
    const drag = (size: number) => withinEdit(state, 'transition window', () => typeSize(state, size));
    drag(410);
    endEdit(state, 'Start field'); // the field left for the pressed window
    drag(420);
    endEdit(state, 'transition window');
    drag(430);
    expect(state.undoStack.map((entry) => entry.poses[0]!.size)).toEqual([400, 420]);
  });

  it('ends an edit at a commit made outside it: a toggle between two slides makes three entries', () => {
    const state = loaded();
    const slide = (size: number) => withinEdit(state, 'size slider', () => typeSize(state, size));
    slide(410); // a slide whose release was never seen
    state.poses[1]!.enabled = false;
    recordEdit(state);
    state.poses[1]!.enabled = true;
    recordEdit(state);
    slide(420);
    expect(state.undoStack.map((entry) => [entry.poses[0]!.size, entry.poses[1]!.enabled])).toEqual([
      [400, true],
      [410, true],
      [410, false],
      [410, true],
    ]);
  });

  it('ends an edit at an undo, a redo and a preset load', () => {
    for (const end of [undo, redo, resetHistory]) {
      const state = loaded();
      typeSize(state, 450);
      undo(state);
      redo(state);
      withinEdit(state, 'Size', () => typeSize(state, 460), 0);
      end(state);
      const before = state.undoStack.length;
      withinEdit(state, 'Size', () => typeSize(state, 470), 10);
      expect(state.undoStack.length, end.name).toBe(before + 1);
    }
  });

  it('a commit that changes nothing adds no entry and leaves the editor clean', () => {
    const state = loaded();
    typeSize(state, 400);
    expect([state.undoStack.length, state.dirty]).toEqual([0, false]);
  });

  it('ignores key order, so a pose rebuilt with its keys in another order is no change', () => {
    const state = loaded();
    const { crop, size, y, x, source, enabled } = state.poses[0]!;
    state.poses[0] = {
      crop: { left: crop.left, bottom: crop.bottom, right: crop.right, top: crop.top },
      size,
      y,
      x,
      source,
      enabled,
    };
    expect(recordHistory(state)).toBe(false);
  });

  it('grid changes and selections record nothing and leave dirty alone', () => {
    const state = loaded();
    setGridCount(state, 24);
    state.snapEnabled = false;
    state.selectedBox = 3;
    expect(recordHistory(state)).toBe(false);
    expect(state.dirty).toBe(false);
  });

  it('keeps no live record in the stacks: editing after a record does not change the entry', () => {
    const state = loaded();
    typeSize(state, 500);
    state.poses[0]!.crop.left = 1234;
    state.transitionStarts[0] = 0.5;
    undo(state);
    expect([state.poses[0]!.size, state.poses[0]!.crop.left, state.transitionStarts[0]]).toEqual([400, 0, 0]);
    state.poses[0]!.x = 99;
    redo(state);
    undo(state);
    expect(state.poses[0]!.x).toBe(0);
  });

  it('covers the SuperSource, art, border and box borders: each edit one step, undone in turn back to a clean editor', () => {
    const state = loaded();
    const steps: (() => void)[] = [
      () => (state.superSourceId = 1),
      () => (state.art = defaultArt(2)),
      () => (state.art!.placement = 'foreground'),
      () => (state.border = { ...defaultBorder(), enabled: true }),
      () => (state.boxBorders[3] = defaultBoxBorder()),
      () => (state.boxBorders[3]!.hue = 1200),
    ];
    const seen = [JSON.stringify(takeSnapshot(state))];
    for (const step of steps) {
      step();
      recordEdit(state);
      seen.push(JSON.stringify(takeSnapshot(state)));
    }
    expect(state.undoStack).toHaveLength(steps.length);
    for (let k = steps.length - 1; k >= 0; k--) {
      undo(state);
      expect(JSON.stringify(takeSnapshot(state))).toBe(seen[k]);
      // Only the picker's change is left after the first undo back: that alone changes nothing of the preset.
      expect(state.dirty, `after undoing step ${k + 1}`).toBe(k > 1);
    }
    expect(state.dirty).toBe(false);
    expect([state.superSourceId, state.art, state.border, state.boxBorders[3]]).toEqual([
      0,
      null,
      null,
      null,
    ]);
    while (redo(state));
    expect(JSON.stringify(takeSnapshot(state))).toBe(seen.at(-1));
  });

  it('undo and redo with empty stacks do nothing', () => {
    const state = loaded();
    const before = JSON.stringify(state);
    expect([undo(state), redo(state)]).toEqual([false, false]);
    expect(JSON.stringify(state)).toBe(before);
  });

  it('reset empties both stacks and records the current state', () => {
    const state = loaded();
    typeSize(state, 500);
    undo(state);
    typeSize(state, 300);
    resetHistory(state);
    expect(buttons(state)).toEqual([false, false]);
    expect(recordHistory(state)).toBe(false);
  });
});

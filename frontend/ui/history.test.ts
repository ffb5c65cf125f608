import { describe, expect, it } from 'vitest';
import {
  createEditorState,
  loadIntoEditor,
  mergeInspectorPose,
  setGridCount,
  type EditorState,
} from '../model';
import { canRedo, canUndo, recordEdit, recordHistory, redo, resetHistory, undo } from './history';

// The inspector's way to change the selected box's size: write the copy, merge it, record.
function typeSize(state: EditorState, size: number) {
  state.inspectorPose.size = size;
  mergeInspectorPose(state);
  recordEdit(state);
}

function loaded(): EditorState {
  const state = createEditorState();
  const box = (id: number) => ({
    id,
    enabled: id < 2,
    source: id + 1,
    x: 0,
    y: 0,
    size: 400,
    cropTop: 0,
    cropRight: 0,
    cropBottom: 0,
    cropLeft: 0,
  });
  loadIntoEditor(state, { id: 0, boxes: [box(0), box(1), box(2), box(3)] });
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

  it('undo brings back the loaded values, marks the editor changed and refreshes the selected box inspector copy', () => {
    const state = loaded();
    state.selectedBox = 1;
    state.inspectorPose = { ...state.poses[1]!, crop: { ...state.poses[1]!.crop } };
    typeSize(state, 250);
    state.dirty = false;
    undo(state);
    expect([state.poses[1]!.size, state.inspectorPose.size, state.dirty, state.selectedBox]).toEqual([
      400,
      400,
      true,
      1,
    ]);
    expect(state.inspectorPose).not.toBe(state.poses[1]);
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

  it('records one entry per keystroke: 1, 15, 150, 1500 over 1000', () => {
    const state = loaded();
    for (const typed of [1, 15, 150, 1500]) {
      state.transitionDurationMs = typed;
      recordEdit(state);
    }
    expect(state.undoStack.map((s) => s.transitionDurationMs)).toEqual([1000, 1, 15, 150]);
  });

  it('a commit that changes nothing adds no entry but marks the editor changed', () => {
    const state = loaded();
    typeSize(state, 400);
    expect([state.undoStack.length, state.dirty]).toEqual([0, true]);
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

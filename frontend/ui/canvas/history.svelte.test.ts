import { describe, expect, it } from 'vitest';
import { buildLayout, buildMotionPlan, createEditorState, loadIntoEditor } from '../../model';
import { recordEdit, redo, undo, withinEdit } from './history';

// The page keeps its editor state in a reactive proxy; every copy in and out of the history must work through it.
describe('the history on a reactive editor state', () => {
  it('records, undoes, redoes and loads through the proxy', () => {
    const state = $state(createEditorState());
    state.poses[0]!.x = 300;
    recordEdit(state);
    state.poses[0]!.crop.left = 4000;
    recordEdit(state);
    expect(state.undoStack).toHaveLength(2);
    undo(state);
    expect([state.poses[0]!.x, state.poses[0]!.crop.left]).toEqual([300, 0]);
    redo(state);
    expect(buildLayout(state).boxes[0]).toMatchObject({ x: 300, cropLeft: 4000 });
    expect(buildMotionPlan(state).boxes[0]!.live).toMatchObject({ x: 300, cropLeft: 4000 });
    loadIntoEditor(state, $state.snapshot(buildLayout(state)), buildMotionPlan(state));
    expect([state.poses[0]!.crop.left, state.undoStack.length]).toEqual([4000, 0]);
  });

  it('makes one entry of an edit through the proxy', () => {
    const state = $state(createEditorState());
    for (const [k, x] of [1, 12, 123, 1234].entries()) {
      withinEdit(
        state,
        'X',
        () => {
          state.poses[0]!.x = x;
          recordEdit(state);
        },
        100 * k,
      );
    }
    expect(state.undoStack.map((entry) => entry.poses[0]!.x)).toEqual([0]);
  });
});

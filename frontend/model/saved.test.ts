import { describe, expect, it } from 'vitest';
import { defaultArt } from './art';
import { createEditorState, takeSnapshot, type EditorState } from './records';
import { differsFromSaved, markChanged, markSaved } from './saved';

describe('whether the editor holds unsaved changes', () => {
  it.each<[string, (state: EditorState) => void, boolean]>([
    ['nothing changed', () => undefined, false],
    ['a box moved', (state) => (state.poses[0]!.x = 160), true],
    ['a box moved and back', (state) => ((state.poses[0]!.x = 160), (state.poses[0]!.x = 0)), false],
    ['a timing changed', (state) => (state.transitionEnds[2] = 0.5), true],
    ['art added', (state) => (state.art = defaultArt(3)), true],
    // The picker chooses the SuperSource the editor works on; that alone stores nothing new.
    ['another SuperSource picked', (state) => (state.superSourceId = 1), false],
    ['what is stored not known', (state) => (state.savedSnapshot = null), true],
  ])('%s: %s', (_, change, changed) => {
    const state = createEditorState();
    change(state);
    expect(differsFromSaved(state)).toBe(changed);
    markChanged(state);
    expect(state.dirty).toBe(changed);
  });

  it('an edit made while a save was on its way stays unsaved', () => {
    const state = createEditorState();
    state.poses[0]!.size = 300;
    const sent = takeSnapshot(state);
    state.poses[0]!.size = 350;
    markSaved(state, sent);
    expect(state.dirty).toBe(true);
    state.poses[0]!.size = 300;
    markChanged(state);
    expect(state.dirty).toBe(false);
  });
});

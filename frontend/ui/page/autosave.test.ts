import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../../client/fakes';
import { createEditorState, takeSnapshot, type EditorState } from '../../model';
import {
  AUTOSAVE_DELAY_MS,
  autosaveKey,
  createAutosave,
  readAutosaved,
  type AutosavedLayout,
} from './autosave';
import { recordEdit, undo } from '../canvas/history';

const at = new Date('2025-03-04T05:06:07.000Z');

// An edit as the commit operations make it: a pose changed, history recorded, the editor marked changed.
function edit(editor: EditorState, x: number, size: number): void {
  editor.poses[0] = { ...editor.poses[0]!, x, size };
  recordEdit(editor);
}

function setup(initial: Record<string, string> = {}) {
  const editor = createEditorState();
  const storage = memoryStorage(initial);
  const autosave = createAutosave({ editor, storage, now: () => at });
  const stored = () => readAutosaved(storage);
  return { editor, storage, autosave, stored };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('autosave while editing', () => {
  it('writes the last state of a burst of changes once the delay has passed, with its preset', () => {
    const { editor, autosave, stored, storage } = setup();
    const writes = vi.spyOn(storage, 'setItem');
    editor.currentPresetId = 'p1';
    editor.currentPresetName = 'Wide';
    editor.currentPresetRevision = '"0000000000000001"';
    edit(editor, 120, 350);
    autosave.changed();
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
    edit(editor, 240, 360);
    autosave.changed();
    expect(stored()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(stored()).toEqual({
      savedAt: at.toISOString(),
      presetId: 'p1',
      presetName: 'Wide',
      presetRevision: '"0000000000000001"',
      snapshot: takeSnapshot(editor),
    });
    expect(stored()!.snapshot.poses[0]).toMatchObject({ x: 240, size: 360 });
    expect(writes).toHaveBeenCalledTimes(1);
  });

  it('clears the stored work at once when the editor is clean again (saved, loaded or discarded)', () => {
    const { editor, autosave, stored } = setup();
    edit(editor, 120, 350);
    autosave.changed();
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(stored()).not.toBeNull();
    edit(editor, 300, 350);
    autosave.changed();
    editor.dirty = false;
    autosave.changed();
    expect(stored()).toBeNull();
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS); // the write waiting from before the save is gone too
    expect(stored()).toBeNull();
  });

  it('writes a waiting change at once when flushed, and nothing after a discard', () => {
    const { editor, autosave, stored } = setup();
    edit(editor, 120, 350);
    autosave.changed();
    autosave.flush();
    expect(stored()!.snapshot.poses[0]!.x).toBe(120);
    edit(editor, 300, 350);
    autosave.changed();
    autosave.discard();
    autosave.flush();
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(stored()).toBeNull();
  });

  it('goes on editing when the storage refuses to write', () => {
    const { editor, autosave, stored, storage } = setup();
    storage.refuseWritesOf(autosaveKey);
    edit(editor, 120, 350);
    autosave.changed();
    expect(() => vi.advanceTimersByTime(AUTOSAVE_DELAY_MS)).not.toThrow();
    expect(stored()).toBeNull();
  });
});

describe('the offer of an earlier page', () => {
  const earlier = (): AutosavedLayout => {
    const state = createEditorState();
    state.poses[1] = { ...state.poses[1]!, enabled: true, x: -533, y: 271, size: 287 };
    state.transitionDurationMs = 1750;
    return {
      savedAt: at.toISOString(),
      presetId: 'p7',
      presetName: 'Two up',
      presetRevision: '"0000000000000007"',
      snapshot: takeSnapshot(state),
    };
  };

  it('stays stored while offered, and restores the exact layout and its preset as one undo step', () => {
    const saved = earlier();
    const text = JSON.stringify(saved);
    const { editor, autosave, storage } = setup({ [autosaveKey]: text });
    expect(autosave.offered()).toEqual(saved);
    edit(editor, 120, 350);
    autosave.changed();
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(storage.getItem(autosaveKey)).toBe(text);

    const before = takeSnapshot(editor);
    editor.selectedBox = 1;
    expect(autosave.restore()).toBe(true);
    recordEdit(editor); // what the page's commit does with it
    expect(takeSnapshot(editor)).toEqual(saved.snapshot);
    expect([editor.currentPresetId, editor.currentPresetName, editor.dirty]).toEqual(['p7', 'Two up', true]);
    expect(editor.currentPresetRevision).toBe('"0000000000000007"');
    expect(editor.inspectorPose).toEqual(saved.snapshot.poses[1]);
    expect(autosave.offered()).toBeNull();
    expect(autosave.restore()).toBe(false);

    undo(editor);
    expect(takeSnapshot(editor)).toEqual(before);
  });

  it('restores what an earlier version stored without a revision, with none', () => {
    const { presetRevision: _, ...older } = earlier();
    const { editor, autosave } = setup({ [autosaveKey]: JSON.stringify(older) });
    editor.currentPresetRevision = '"0000000000000001"';
    expect(autosave.restore()).toBe(true);
    expect([editor.currentPresetId, editor.currentPresetRevision]).toEqual(['p7', null]);
  });

  it('is dropped from storage when dismissed on a clean editor', () => {
    const { autosave, stored } = setup({ [autosaveKey]: JSON.stringify(earlier()) });
    autosave.dismiss();
    expect([autosave.offered(), stored()]).toEqual([null, null]);
  });

  it.each([
    { name: 'text that is not JSON', text: '{"savedAt":' },
    {
      name: 'three boxes',
      text: JSON.stringify({
        ...earlier(),
        snapshot: { ...earlier().snapshot, poses: earlier().snapshot.poses.slice(1) },
      }),
    },
    { name: 'a box without a number', text: JSON.stringify(earlier()).replace('"x":-533', '"x":null') },
    {
      name: 'a snapshot without its motion',
      text: JSON.stringify({ ...earlier(), snapshot: { poses: earlier().snapshot.poses } }),
    },
  ])('is not made of $name', ({ text }) => {
    expect(setup({ [autosaveKey]: text }).autosave.offered()).toBeNull();
  });
});

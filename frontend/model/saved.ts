// Whether the editor holds anything unsaved: its layout and motion compared with what the preset stores, so that
// edits undone back to the stored state leave nothing to save.
import { takeSnapshot, type EditorSnapshot, type EditorState } from './records';

type SavedState = Pick<EditorState, 'savedSnapshot' | 'dirty'> & EditorSnapshot;

// The SuperSource the editor works on is chosen with the picker, which alone changes nothing of a preset.
function contentText(snapshot: EditorSnapshot): string {
  const content: Partial<EditorSnapshot> = takeSnapshot(snapshot);
  delete content.superSourceId;
  return JSON.stringify(content);
}

/** Whether the editor's layout and motion differ from the saved ones; always when those are not known. */
export function differsFromSaved(state: SavedState): boolean {
  return state.savedSnapshot === null || contentText(state) !== contentText(state.savedSnapshot);
}

/** Sets `dirty` after a change of the layout or motion (an edit, an undo, a redo). */
export function markChanged(state: SavedState): void {
  state.dirty = differsFromSaved(state);
}

/**
 * The editor's content is what the preset stores now: as loaded, or as just sent (`sent`, taken when the write
 * began, so that an edit made while it was on its way stays unsaved).
 */
export function markSaved(state: SavedState, sent: EditorSnapshot = takeSnapshot(state)): void {
  state.savedSnapshot = takeSnapshot(sent);
  markChanged(state);
}

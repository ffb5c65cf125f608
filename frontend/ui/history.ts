// The editing history behind undo and redo: snapshots of the layout and motion fields, and the `dirty` flag as far
// as edits set it. The canvas redraw after a restore is the caller's.
import { applySnapshot, copyPose, takeSnapshot, type EditorSnapshot, type EditorState } from '../model';

/// Records the change since the last recorded state as one undo entry; a call that changed nothing adds none.
/// Returns whether an entry was added.
export function recordHistory(state: EditorState): boolean {
  const snapshot = takeSnapshot(state);
  // Snapshots keep a fixed key order (takeSnapshot), so equal states give equal texts.
  if (JSON.stringify(snapshot) === JSON.stringify(state.baselineSnapshot)) return false;
  state.undoStack.push(state.baselineSnapshot);
  state.redoStack = [];
  state.baselineSnapshot = snapshot;
  return true;
}

/// The end of every edit (the commit operations, a toggle, a canvas crop): one history entry when something
/// changed, and the editor marked as differing from its preset even when nothing did.
export function recordEdit(state: EditorState): void {
  recordHistory(state);
  state.dirty = true;
}

/// Empties both stacks and takes the current state as the recorded one; only loading a preset does this.
export function resetHistory(state: EditorState): void {
  state.undoStack = [];
  state.redoStack = [];
  state.baselineSnapshot = takeSnapshot(state);
}

/// Puts a snapshot's layout and motion back, refreshes the inspector's copy of the selected box and marks the editor
/// changed. Selection, tab, grid, snapping and the current preset stay. The caller redraws the boxes.
export function restoreSnapshot(state: EditorState, snapshot: EditorSnapshot): void {
  applySnapshot(state, snapshot);
  if (state.selectedBox !== null) state.inspectorPose = copyPose(state.poses[state.selectedBox]!);
  state.dirty = true;
}

/// Steps back one entry. Returns whether it did (then the caller redraws); an empty stack does nothing.
export function undo(state: EditorState): boolean {
  const entry = state.undoStack.pop();
  if (!entry) return false;
  state.redoStack.push(state.baselineSnapshot);
  state.baselineSnapshot = entry;
  restoreSnapshot(state, entry);
  return true;
}

/// Steps forward one entry, the mirror of `undo`.
export function redo(state: EditorState): boolean {
  const entry = state.redoStack.pop();
  if (!entry) return false;
  state.undoStack.push(state.baselineSnapshot);
  state.baselineSnapshot = entry;
  restoreSnapshot(state, entry);
  return true;
}

export function canUndo(state: EditorState): boolean {
  return state.undoStack.length > 0;
}

export function canRedo(state: EditorState): boolean {
  return state.redoStack.length > 0;
}

// The editing history behind undo and redo: snapshots of the layout and motion fields, and the `dirty` flag after
// each edit, undo and redo. The canvas redraw after a restore is the caller's.
import {
  applySnapshot,
  copyPose,
  markChanged,
  takeSnapshot,
  type EditorSnapshot,
  type EditorState,
} from '../../model';

/** Typing that pauses this long (ms) ends its edit: the next keystroke starts a new undo step. */
export const EDIT_PAUSE_MS = 1000;

/**
 * Records the change since the last recorded state as one undo entry; a call that changed nothing adds none.
 * A change made within an edit under way (`withinEdit`) adds an entry only as the edit's first change, the state
 * before the edit, and an edit that comes back to where it began takes it away again. A change made outside it
 * ends that edit. Returns whether an entry was added.
 */
export function recordHistory(state: EditorState): boolean {
  const edit = state.openEdit?.active ? state.openEdit : null;
  if (!edit) state.openEdit = null;
  const snapshot = takeSnapshot(state);
  // Snapshots keep a fixed key order (takeSnapshot), so equal states give equal texts.
  const text = JSON.stringify(snapshot);
  if (text === JSON.stringify(state.baselineSnapshot)) return false;
  if (edit?.recorded) {
    if (text === JSON.stringify(state.undoStack.at(-1))) {
      state.undoStack.pop();
      edit.recorded = false;
    }
    state.baselineSnapshot = snapshot;
    return false;
  }
  state.undoStack.push(state.baselineSnapshot);
  state.redoStack = [];
  state.baselineSnapshot = snapshot;
  if (edit) edit.recorded = true;
  return true;
}

/**
 * Runs `change`, whose commits belong to the edit `key` and make one undo step with the commits of that edit before
 * them: the keystrokes in one field, the movements of one drag. Typing passes the time of its keystroke, `at` (ms),
 * so that a pause of EDIT_PAUSE_MS starts a new edit; a drag passes none, since it lasts until its release.
 */
export function withinEdit(state: EditorState, key: string, change: () => void, at?: number): void {
  const open = state.openEdit;
  const paused = at !== undefined && open?.at != null && at - open.at >= EDIT_PAUSE_MS;
  if (open?.key === key && !paused) open.at = at ?? null;
  else state.openEdit = { key, at: at ?? null, recorded: false, active: false };
  // Read back through the state, which may hold a reactive copy of what was stored.
  const edit = state.openEdit!;
  edit.active = true;
  try {
    change();
  } finally {
    edit.active = false;
  }
}

/**
 * The edit under way is complete (Enter, the field left, the drag released): the next commit starts a new one.
 * With a key, only that edit ends: a field left because another control was pressed leaves that control's edit.
 */
export function endEdit(state: EditorState, key?: string): void {
  if (key === undefined || state.openEdit?.key === key) state.openEdit = null;
}

/**
 * The end of every edit (the commit operations, a toggle, a canvas crop): one history entry when something
 * changed, and `dirty` as the editor now compares with its preset.
 */
export function recordEdit(state: EditorState): void {
  recordHistory(state);
  markChanged(state);
}

/** Empties both stacks and takes the current state as the recorded one; only loading a preset does this. */
export function resetHistory(state: EditorState): void {
  state.undoStack = [];
  state.redoStack = [];
  state.baselineSnapshot = takeSnapshot(state);
  state.openEdit = null;
}

/**
 * Puts a snapshot's layout and motion back and refreshes the inspector's copy of the selected box; back at what the
 * preset stores, the editor is clean again. Selection, tab, grid, snapping and the current preset stay. The caller
 * redraws the boxes.
 */
export function restoreSnapshot(state: EditorState, snapshot: EditorSnapshot): void {
  applySnapshot(state, snapshot);
  if (state.selectedBox !== null) state.inspectorPose = copyPose(state.poses[state.selectedBox]!);
  markChanged(state);
}

/** Steps back one entry. Returns whether it did (then the caller redraws); an empty stack does nothing. */
export function undo(state: EditorState): boolean {
  endEdit(state);
  const entry = state.undoStack.pop();
  if (!entry) return false;
  state.redoStack.push(state.baselineSnapshot);
  state.baselineSnapshot = entry;
  restoreSnapshot(state, entry);
  return true;
}

/** Steps forward one entry, the mirror of `undo`. */
export function redo(state: EditorState): boolean {
  endEdit(state);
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

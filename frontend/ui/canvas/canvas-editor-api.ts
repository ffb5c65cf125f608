// What the rest of the page uses of the canvas editor: drawing, selection, guides, the grid, the commit operations,
// undo and redo, and the preview. The editor works on the page's one editor state; until its scene exists (the
// page mount) the drawing operations do nothing, while the commit operations already change the state and the
// history.
import type { CanvasOperations } from '../../controller';
import type { AirOutline } from '../../model';

/**
 * How controls make one undo step of many commits: the keystrokes typed into a field, the movements of a drag.
 */
export interface EditGrouping {
  /**
   * Runs `change`, whose commits belong to the edit `key`; typing passes its time (ms), so that a pause ends the edit.
   * A commit made outside it ends the edit.
   */
  withinEdit(key: string, change: () => void, at?: number): void;
  /** The edit is complete: Enter, the field left, the drag released. With a key, only that edit ends. */
  endEdit(key?: string): void;
}

export interface CanvasEditor extends CanvasOperations, EditGrouping {
  /** Draws every box and its labels from the editor state. */
  redrawBoxes(): void;
  /** Selects box `index` for the canvas, the inspector and the keyboard (also a disabled box). */
  selectBox(index: number): void;
  clearSelection(): void;
  /** Rebuilds the grid lines for the current grid settings. */
  rebuildGrid(): void;
  showGuides(xs: readonly number[], ys: readonly number[]): void;
  hideGuides(): void;
  /**
   * Forgets the boxes of the last cycling click, so the next click on them starts from the front one (a box tab).
   */
  forgetLastHit(): void;
  /** Writes the inspector's copy into the selected box's pose, records history, marks dirty and redraws. */
  commitInspectorPose(): void;
  /** For a change already written into the editor state: records history, marks dirty and redraws. */
  commitEdit(): void;
  undo(): void;
  redo(): void;
  /** Plays the transition from the switcher's current layout to the editor's on the canvas. */
  runPreview(): Promise<void>;
  /** Outlines what the switcher shows now under the edited boxes; an empty list hides them. */
  showAir(outlines: readonly AirOutline[]): void;
  /**
   * Selects box 1, then builds the scene on the stage's canvas element and starts listening to the keyboard. When
   * the scene is loaded first, a sketch of the layout shows on the element meanwhile; the promise settles when the
   * scene takes the pointer (at once when it needs no loading). Mounting again returns the same promise.
   */
  mount(element: HTMLCanvasElement): Promise<void>;
  /** Stops listening to the keyboard, stops a running preview and disposes of the scene. */
  dispose(): void;
}

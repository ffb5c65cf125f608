// The preset panel's message line: one message at a time, an error in place of earlier success texts, and for
// a few seconds after a delete the offer to restore the deleted preset.
import type { PageState, PresetRecord } from '../model';
import type { DeleteOutcome } from './offline-store';

/** How long the message line offers to restore a deleted preset. */
export const deleteUndoMs = 8000;

/** What restoring a deleted preset needs: its record, and where and how it was. */
export interface DeletedPreset {
  record: PresetRecord;
  index: number;
  wasCurrent: boolean;
  dirty: boolean;
}

export interface MessageLine {
  /** Empties the line when an operation starts; a pending undo goes with it. */
  clear(): void;
  showError(message: string): void;
  showNotice(message: string): void;
  /** Shows that a preset was deleted, with Undo for a few seconds when its record is known. */
  showDeleted(name: string, outcome: DeleteOutcome, deleted: DeletedPreset | null): void;
  /** The preset whose restore is offered, taken off the line. */
  takeUndo(): DeletedPreset | null;
  stop(): void;
}

export function deletedMessage(name: string, outcome: DeleteOutcome): string {
  return outcome === 'deleted'
    ? `Deleted "${name}".`
    : `"${name}" is removed here and will be deleted from the daemon when it answers again.`;
}

export function createMessageLine(page: PageState): MessageLine {
  let undoTimer: ReturnType<typeof setTimeout> | undefined;
  let undoable: DeletedPreset | null = null;

  function withdrawUndo(): void {
    clearTimeout(undoTimer);
    undoTimer = undefined;
    page.deleteUndoable = false;
    undoable = null;
  }

  function clear(): void {
    page.presetError = '';
    page.presetNotice = '';
    page.recallRetryable = false;
    withdrawUndo();
  }

  return {
    clear,
    showError(message) {
      clear();
      page.presetError = message;
      page.recallSummary = '';
      page.recallWarnings = [];
    },
    showNotice(message) {
      clear();
      page.presetNotice = message;
    },
    showDeleted(name, outcome, deleted) {
      clear();
      page.presetNotice = deletedMessage(name, outcome);
      if (!deleted) return;
      undoable = deleted;
      page.deleteUndoable = true;
      undoTimer = setTimeout(() => {
        withdrawUndo();
        page.presetNotice = '';
      }, deleteUndoMs);
    },
    takeUndo() {
      const deleted = undoable;
      withdrawUndo();
      return deleted;
    },
    stop: withdrawUndo,
  };
}

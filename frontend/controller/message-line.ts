// The preset panel's message line: one message at a time, an error in place of earlier success texts, for a few
// seconds after a delete the offer to restore the deleted preset, and the choice after a write that the daemon
// refused because the preset had changed elsewhere. An error about the daemon or the switcher not answering goes
// once a status says they answer again.
import type { DaemonStatus, EditorSnapshot, PageState, PresetConflictOffer, PresetRecord } from '../model';
import type { DeleteOutcome } from '../client/offline-store';
import { isStale, type StaleWhen } from './status-changes';

/** How long the message line offers to restore a deleted preset. */
export const deleteUndoMs = 8000;

/** What restoring a deleted preset needs: its record, and where and how it was. */
export interface DeletedPreset {
  record: PresetRecord;
  index: number;
  wasCurrent: boolean;
  /** What the editor compared its content with while the preset was its current one. */
  saved: EditorSnapshot | null;
}

/** When an error goes stale, and what the line says then (nothing, unless given). */
export interface Staleness {
  when: StaleWhen;
  notice?: string;
}

export interface MessageLine {
  /** Empties the line when an operation starts; a pending undo goes with it. */
  clear(): void;
  showError(message: string, stale?: Staleness | null): void;
  /** Takes an error off the line once the status answers it; a failed recall's Re-apply stays with the notice. */
  takeStatus(status: DaemonStatus): void;
  showNotice(message: string): void;
  /** Asks what to do about a write refused because the preset changed elsewhere; it stays until the next message. */
  showConflict(offer: PresetConflictOffer): void;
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

export function conflictMessage(offer: Pick<PresetConflictOffer, 'kind' | 'name'>): string {
  return offer.kind === 'update'
    ? `"${offer.name}" was changed in another window or program since you loaded it; your changes are still in the editor.`
    : `"${offer.name}" was changed in another window or program since this window read it.`;
}

export function createMessageLine(page: PageState): MessageLine {
  let undoTimer: ReturnType<typeof setTimeout> | undefined;
  let undoable: DeletedPreset | null = null;
  let stale: Staleness | null = null;

  function withdrawUndo(): void {
    clearTimeout(undoTimer);
    undoTimer = undefined;
    page.deleteUndoable = false;
    undoable = null;
  }

  function clear(): void {
    stale = null;
    page.presetError = '';
    page.presetNotice = '';
    page.recallRetryable = false;
    page.presetConflict = null;
    withdrawUndo();
  }

  return {
    clear,
    showError(message, staleness = null) {
      clear();
      page.presetError = message;
      page.recallSummary = '';
      page.recallWarnings = [];
      stale = staleness;
    },
    takeStatus(status) {
      if (!stale || !isStale(stale.when, status)) return;
      const { notice } = stale;
      const retryable = page.recallRetryable;
      clear();
      if (notice === undefined) return;
      page.presetNotice = notice;
      page.recallRetryable = retryable;
    },
    showNotice(message) {
      clear();
      page.presetNotice = message;
    },
    showConflict(offer) {
      clear();
      page.presetConflict = offer;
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

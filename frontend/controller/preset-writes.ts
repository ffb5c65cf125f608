// Writes of the editor's preset onto the revision it loaded, and the operator's choice when the daemon refuses one
// because another window or program changed the preset since: keep the editor's version as a copy, load the
// stored one or overwrite it; for a delete, delete it all the same or keep it.
import {
  markSaved,
  takeSnapshot,
  type EditorState,
  type PageState,
  type PresetRecord,
  type PresetSummary,
} from '../model';
import type { DaemonClient } from '../client/client';
import type { MessageLine } from './message-line';
import type { DeleteOutcome } from '../client/offline-store';
import type { PageSync } from './page-sync';
import { PresetConflict, type PresetDraft, type Revision, type RevisedRecord } from '../client/wire';

export type ConflictChoice = 'copy' | 'load' | 'overwrite' | 'delete' | 'keep';

export const copySuffix = ' (copy)';

export function keptAsCopyMessage(name: string): string {
  return `Your version is stored as "${name}".`;
}

/** Makes a preset the editor's current one, with the revision its content was loaded or stored at. */
export function setCurrentPreset(
  editor: EditorState,
  id: string | null,
  name: string | null,
  revision: Revision,
): void {
  editor.currentPresetId = id;
  editor.currentPresetName = name;
  editor.currentPresetRevision = revision;
}

export interface PresetWriteDependencies {
  client: DaemonClient;
  editor: EditorState;
  page: PageState;
  sync: PageSync;
  line: MessageLine;
  presetOperation(run: () => Promise<void>): Promise<void>;
  clearMessages(): void;
  loadPreset(id: string): Promise<void>;
  /** What the editor holds, as a preset of this name. */
  editorDraft(name: string): PresetDraft;
  /** Lists a new preset at the end of the rundown. */
  addToRundown(summary: PresetSummary): void;
}

export interface PresetWrites {
  /** Stores the editor into the preset, onto `revision`; a refusal over a newer one is offered instead. */
  storeCurrent(id: string, revision: Revision): Promise<void>;
  /** Deletes the preset at `revision` (its record kept for the undo); a refusal over a newer one is offered instead. */
  deleteKnown(id: string, record: PresetRecord | null, revision: Revision): Promise<void>;
  /** Carries out the operator's choice about the refused write, while the message line offers it. */
  resolveConflict(choice: ConflictChoice): Promise<void>;
}

export function createPresetWrites(deps: PresetWriteDependencies): PresetWrites {
  const { client, editor, page, sync, line } = deps;

  function offerConflict(kind: 'update' | 'delete', id: string, name: string, stored: RevisedRecord): void {
    line.showConflict({ kind, presetId: id, name, stored: stored.record, revision: stored.revision });
  }

  async function storeCurrent(id: string, revision: Revision): Promise<void> {
    const name = editor.currentPresetName ?? 'Untitled preset';
    try {
      const sent = takeSnapshot(editor);
      const stored = await client.updatePreset(id, deps.editorDraft(name), revision);
      sync.replaceListed(stored.summary);
      editor.currentPresetRevision = stored.revision;
      markSaved(editor, sent);
    } catch (error) {
      if (!(error instanceof PresetConflict)) throw error;
      offerConflict('update', id, name, error.current);
    }
  }

  async function deleteKnown(id: string, record: PresetRecord | null, revision: Revision): Promise<void> {
    const index = page.presetList.findIndex((listed) => listed.id === id);
    const known = editor.currentPresetId === id ? editor.currentPresetName : page.presetList[index]?.name;
    let outcome: DeleteOutcome;
    try {
      outcome = await client.deletePreset(id, revision);
    } catch (error) {
      if (!(error instanceof PresetConflict)) throw error;
      offerConflict('delete', id, known ?? error.current.record.name, error.current);
      return;
    }
    const name = record?.name ?? page.presetList[index]?.name ?? '';
    sync.setList(page.presetList.filter((listed) => listed.id !== id));
    const wasCurrent = editor.currentPresetId === id;
    const saved = editor.savedSnapshot;
    if (wasCurrent) {
      setCurrentPreset(editor, null, null, null);
      // The editor keeps its content, which has nothing left to be saved into.
      markSaved(editor);
    }
    line.showDeleted(name, outcome, record && { record, index, wasCurrent, saved });
  }

  async function resolveConflict(choice: ConflictChoice): Promise<void> {
    const offer = page.presetConflict;
    if (!offer) return;
    deps.clearMessages();
    await deps.presetOperation(async () => {
      switch (choice) {
        case 'copy': {
          // The stored preset stays as the other window left it; the editor goes on with its own version.
          const sent = takeSnapshot(editor);
          const { summary, revision } = await client.createPreset(deps.editorDraft(offer.name + copySuffix));
          deps.addToRundown(summary);
          setCurrentPreset(editor, summary.id, summary.name, revision);
          markSaved(editor, sent);
          line.showNotice(keptAsCopyMessage(summary.name));
          return;
        }
        case 'load':
          return deps.loadPreset(offer.presetId);
        case 'overwrite':
          return storeCurrent(offer.presetId, offer.revision);
        case 'delete':
          return deleteKnown(offer.presetId, offer.stored, offer.revision);
        case 'keep':
          return;
      }
    });
  }

  return { storeCurrent, deleteKnown, resolveConflict };
}

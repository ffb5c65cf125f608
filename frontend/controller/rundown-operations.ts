// The rundown and the show backup in the page: moving presets in the daemon's order, and a whole show leaving the
// application as one file and coming back, looked at before anything of it is stored.
import { moveInRundown, stepInRundown, type PageState } from '../model';
import type { DaemonClient } from '../client/client';
import type { PresetFilePicker } from './controller';
import type { PageSync } from './page-sync';
import { readShowFile, showFile, showFileName, someNames } from '../files/show-files';
import { exportedMessage, type SavedFile } from '../files/preset-files';
import { DaemonUnreachable, type ShowImportResult } from '../client/wire';

export interface RundownOperations {
  /** Moves a preset to place `to` of the rundown (0 is first) and stores the order. */
  movePreset(id: string, to: number): Promise<void>;
  /** Moves a preset one place up (-1) or down (+1). */
  stepPreset(id: string, step: -1 | 1): Promise<void>;
  exportShow(): Promise<void>;
  /** Reads the chosen show file into `page.showPreview`, or says in the message line why it cannot be taken. */
  readShow(picker: PresetFilePicker): Promise<void>;
  /** Stores the previewed show, replacing presets and settings already stored only when asked. */
  importShow(replaceExisting: boolean): Promise<void>;
  cancelShowImport(): void;
}

export interface RundownDependencies {
  client: DaemonClient;
  page: PageState;
  sync: PageSync;
  presetOperation(run: () => Promise<void>): Promise<void>;
  clearMessages(): void;
  showNotice(message: string): void;
  download(fileName: string, text: string): Promise<SavedFile>;
  now(): Date;
}

export const showNeedsDaemonMessage =
  'A show is exported from and imported into the daemon; it is not answering, so try again once it does';

/** What an import did; `nameOf` names a preset of the show by its id. */
export function importedMessage(
  result: ShowImportResult,
  settingsTaken: boolean,
  nameOf: (id: string) => string = (id) => id,
): string {
  const parts = [`Imported the show: ${result.added.length} added`];
  if (result.replaced.length > 0) parts.push(`${result.replaced.length} replaced`);
  if (result.skipped.length > 0) parts.push(`${result.skipped.length} already stored and kept`);
  const done = `${parts.join(', ')}${settingsTaken ? '; settings taken from the file' : ''}.`;
  if (result.damaged.length === 0) return done;
  return (
    `${done} Not imported: ${someNames(result.damaged.map(nameOf))}. Files with their ids in the preset ` +
    'folder are damaged and are kept as they are; move those files out of the folder to import these presets.'
  );
}

export function createRundownOperations(deps: RundownDependencies): RundownOperations {
  const { client, page, sync } = deps;

  const pinnedIds = () => new Set(client.offlinePresetIds());

  // The daemon moves one preset at a time: the request stays small however long the rundown is.
  async function storeMove(id: string, moved: string[] | { refused: string }): Promise<void> {
    deps.clearMessages();
    if (!Array.isArray(moved)) {
      page.presetError = moved.refused;
      return;
    }
    const before = page.presetList;
    const byId = new Map(before.map((summary) => [summary.id, summary]));
    // Shown at once; the daemon's answer then stands, and a refused move gives the daemon's list back.
    sync.setList(moved.flatMap((listed) => byId.get(listed) ?? []));
    const pinned = pinnedIds();
    const stored = moved.filter((listed) => !pinned.has(listed));
    const next = stored[stored.indexOf(id) + 1] ?? null;
    await deps.presetOperation(async () => {
      try {
        const order = await client.movePreset(id, next);
        // The daemon answers its order alone; what it lists besides comes with the next listing.
        const listed = new Map(page.presetList.map((summary) => [summary.id, summary]));
        const ordered = new Set(order);
        sync.setList([
          ...order.flatMap((listedId) => listed.get(listedId) ?? []),
          ...page.presetList.filter((summary) => !ordered.has(summary.id)),
        ]);
      } catch (error) {
        await sync.refreshList();
        if (error instanceof DaemonUnreachable) {
          sync.setList(before);
          throw new Error('The daemon is not answering, so the rundown cannot be changed now', {
            cause: error,
          });
        }
        throw error;
      }
    });
  }

  const ids = () => page.presetList.map((summary) => summary.id);

  return {
    movePreset: (id, to) => storeMove(id, moveInRundown(ids(), id, to, pinnedIds())),
    stepPreset: (id, step) => storeMove(id, stepInRundown(ids(), id, step, pinnedIds())),

    async exportShow() {
      deps.clearMessages();
      await deps.presetOperation(async () => {
        const { records, settings } = await withDaemon(() => client.readStoredShow());
        const now = deps.now();
        const saved = await deps.download(
          showFileName(now),
          JSON.stringify(showFile(records, settings, now), null, 2),
        );
        deps.showNotice(exportedMessage(`the show: ${records.length} presets`, saved));
      });
    },

    async readShow(picker) {
      const file = picker.files?.[0];
      if (!file) return;
      deps.clearMessages();
      page.showPreview = null;
      try {
        await deps.presetOperation(async () => {
          const text = await file.text();
          const stored = await withDaemon(() => client.storedPresetIds());
          page.showPreview = readShowFile(text, new Set(stored));
        });
      } finally {
        picker.value = '';
      }
    },

    async importShow(replaceExisting) {
      const preview = page.showPreview;
      if (!preview) return;
      deps.clearMessages();
      await deps.presetOperation(async () => {
        const takeSettings = replaceExisting && Object.keys(preview.settings).length > 0;
        // The settings first: a refused setting then leaves everything as it was.
        if (takeSettings) await withDaemon(() => client.putSettings(preview.settings));
        const result = await withDaemon(() =>
          client.importShow({ presets: preview.presets, order: preview.order, replaceExisting }),
        );
        page.showPreview = null;
        await sync.refreshList();
        const names = new Map(preview.presets.map((preset) => [preset.id, preset.name]));
        deps.showNotice(importedMessage(result, takeSettings, (id) => names.get(id) ?? id));
      });
    },

    cancelShowImport() {
      page.showPreview = null;
    },
  };
}

async function withDaemon<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    if (error instanceof DaemonUnreachable) throw new Error(showNeedsDaemonMessage, { cause: error });
    throw error;
  }
}

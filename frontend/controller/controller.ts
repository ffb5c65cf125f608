// The page's dealings with the daemon and the stored presets: start-up reads, the status poll, the switcher
// connection, the frame rate, and the preset operations with their files.
import {
  adoptGridSettings,
  GRID_SLIDERS,
  gridCountBeyondLimit,
  buildInputShortNames,
  buildLayout,
  buildMotionPlan,
  buildSourceOptions,
  loadIntoEditor,
  markChanged,
  markSaved,
  takeSnapshot,
  takeSwitcherLook,
  takeSwitcherSuperSources,
  type EditorState,
  type PageState,
  type PresetSummary,
} from '../model';
import { createDaemonClient, type DaemonClient } from '../client/client';
import { isSwitcherConnected } from './controls';
import { createMessageLine } from './message-line';
import { createOfflineStore } from '../client/offline-store';
import {
  downloadJsonFile,
  exportedMessage,
  presetFileName,
  presetFileText,
  readPresetFile,
  type SavedFile,
} from '../files/preset-files';
import { createPageSync } from './page-sync';
import { changedBoxes } from './recall-watch';
import { createPresetWrites, setCurrentPreset, type ConflictChoice } from './preset-writes';
import { createRundownOperations, type RundownOperations } from './rundown-operations';
import { isStale, staleWhenFailed, switcherChanged, type StaleWhen } from './status-changes';
import {
  PresetConflict,
  draftOf,
  type DaemonStatus,
  type PresetDraft,
  type RecallRequest,
  type Revision,
} from '../client/wire';

export const pollDelayMs = 500;
export const deleteConfirmationMs = 3000;

export function renameConflictMessage(name: string): string {
  return `"${name}" was changed in another window or program while it was renamed; rename it again.`;
}

/** What the controller needs of the canvas editor. */
export interface CanvasOperations {
  redrawBoxes(): void;
  selectBox(index: number): void;
  rebuildGrid(): void;
}

/** The file picker of the import: its chosen files and its value, cleared after each import. */
export interface PresetFilePicker {
  readonly files: ArrayLike<{ text(): Promise<string> }> | null;
  value: string;
}

export interface PageControllerOptions {
  editor: EditorState;
  page: PageState;
  canvas: CanvasOperations;
  /** Defaults to the daemon at its fixed address, with the offline store in local storage. */
  client?: DaemonClient;
  now?: () => Date;
  download?: (fileName: string, text: string) => Promise<SavedFile>;
}

export interface PageController extends RundownOperations {
  /** The client the controller talks through, for the other parts of the page that read the daemon. */
  readonly client: DaemonClient;
  startPage(): void;
  /** Cancels the poll and the delete confirmation; nothing is scheduled afterwards. */
  stopPage(): void;
  pollStatus(): void;
  connectSwitcher(): Promise<void>;
  disconnectSwitcher(): Promise<void>;
  saveFrameRate(): Promise<void>;
  loadSwitcherState(): Promise<void>;
  /** New asks for the name in place, offering "Layout" and the time of day. */
  startNew(): void;
  cancelNew(): void;
  /** Stores the editor as a new preset under `name`, by default the name New offers. */
  newPreset(name?: string): Promise<void>;
  capturePreset(): Promise<void>;
  loadPreset(id: string): Promise<void>;
  updateCurrentPreset(): Promise<void>;
  requestDelete(id: string): Promise<void>;
  removePreset(id: string): Promise<void>;
  /** Restores the preset deleted last, while the message line offers it. */
  undoDelete(): Promise<void>;
  /** Carries out the operator's choice about the write the daemon refused, while the message line offers it. */
  resolveConflict(choice: ConflictChoice): Promise<void>;
  startRename(summary: PresetSummary): void;
  cancelRename(): void;
  commitRename(id: string, text: string): Promise<void>;
  /** Sends the editor's layout and motion, saved or not, to the switcher. */
  applyPreset(): Promise<void>;
  /** Sends the last applied layout and motion again, after its recall failed. */
  reapplyRecall(): Promise<void>;
  exportCurrentPreset(): Promise<void>;
  importPresetFile(picker: PresetFilePicker): Promise<void>;
  /** For the offline store: unreadable stored presets were set aside under this key. */
  reportUnreadableOfflinePresets(backupKey: string): void;
}

/** The list with a new preset at the end of the daemon's presets, or of all when it was made offline. */
function appendToRundown(
  list: PresetSummary[],
  summary: PresetSummary,
  offlineIds: string[],
): PresetSummary[] {
  const offline = new Set(offlineIds);
  if (offline.has(summary.id)) return [...list, summary];
  const stored = list.filter((listed) => !offline.has(listed.id));
  return [...stored, summary, ...list.filter((listed) => offline.has(listed.id))];
}

/** A preset stored with a finer grid than the grid offers loads with the grid's finest. */
export function gridReducedMessage(name: string, count: number): string {
  return `"${name}" was stored with a grid of ${count} subdivisions; the editor shows it with ${GRID_SLIDERS.widescreen.max}, the most the grid offers.`;
}

export function unreadableOfflinePresetsMessage(backupKey: string): string {
  return `The offline presets stored earlier could not be read; their text is kept in local storage under "${backupKey}".`;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createPageController(options: PageControllerOptions): PageController {
  const { editor, page, canvas } = options;
  const now = options.now ?? (() => new Date());
  const download = options.download ?? downloadJsonFile;
  const client =
    options.client ??
    createDaemonClient({
      offline: createOfflineStore({
        onUnreadableKept: (key) => controller.reportUnreadableOfflinePresets(key),
      }),
    });

  let pollTimer: ReturnType<typeof setTimeout> | undefined;
  let deleteTimer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  // A store notice waits here until the preset operation that caused it has set its own message line.
  let storeNotice: string | null = null;

  const line = createMessageLine(page);
  const clearMessages = line.clear;
  const showError = line.showError;

  // The connection bar's error line, and when it goes stale.
  let connectionErrorStale: StaleWhen | null = null;
  // Set while Connect or Disconnect waits for its status: it reads the switcher itself, and says why it could not.
  let readingItself = false;
  function showConnectionError(error: unknown): void {
    page.connectionError = messageOf(error);
    connectionErrorStale = staleWhenFailed(error);
  }
  function clearConnectionError(): void {
    page.connectionError = '';
    connectionErrorStale = null;
  }

  const sync = createPageSync({
    client,
    editor,
    page,
    isStopped: () => stopped,
    showError,
    showNotice: line.showNotice,
    onStatus(status, previous) {
      line.takeStatus(status);
      if (connectionErrorStale && isStale(connectionErrorStale, status)) clearConnectionError();
      if (!readingItself && switcherChanged(previous, status)) void readSwitcherAgain();
    },
  });

  function showStoreNotice(): void {
    if (storeNotice === null) return;
    page.presetError = page.presetError ? `${page.presetError} ${storeNotice}` : storeNotice;
    storeNotice = null;
  }

  /** Runs a preset operation, putting its failure into the preset panel's message line. */
  async function presetOperation(run: () => Promise<void>): Promise<void> {
    try {
      await run();
    } catch (error) {
      const when = staleWhenFailed(error);
      showError(messageOf(error), when && { when });
    } finally {
      showStoreNotice();
    }
  }

  const timeOfDay = () => now().toLocaleTimeString();
  const newPresetName = () => `Layout ${timeOfDay()}`;

  const gridMembers = () => ({
    widescreenGridSubdivisions: editor.widescreenSubdivisions,
    squareGridSubdivisions: editor.squareSubdivisions,
    squareGrid: editor.squareGrid,
  });

  async function verifiedIds(): Promise<string[]> {
    const { verifiedPresetIds } = await client.getCompanionStatus();
    if (!Array.isArray(verifiedPresetIds)) throw new Error('The companion status has no verified preset ids');
    return verifiedPresetIds;
  }

  function pollStatus(): void {
    if (stopped) return;
    clearTimeout(pollTimer);
    // The cycle is chosen now, from the status of this moment.
    const connected = isSwitcherConnected(page);
    if (!connected) page.verifiedPresetIds = [];
    pollTimer = setTimeout(() => {
      pollTimer = undefined;
      void pollCycle(connected);
    }, pollDelayMs);
  }

  async function pollCycle(connected: boolean): Promise<void> {
    try {
      await sync.readStatus();
    } catch {
      // The last status stays.
    }
    if (connected) {
      try {
        page.verifiedPresetIds = await verifiedIds();
      } catch {
        page.verifiedPresetIds = [];
      }
      await followAir();
    }
    pollStatus();
  }

  async function readStatusAtStart(): Promise<void> {
    try {
      await sync.readStatus();
    } catch {
      // Polling anyway lets the page recover once the daemon answers properly.
      pollStatus();
      return;
    }
    try {
      page.verifiedPresetIds = await verifiedIds();
    } catch {
      // They stay as they are.
    }
    pollStatus();
  }

  // What the switcher shows, and its inputs' names, follow another control program or the switcher's panel too; a
  // failed read keeps the last.
  async function followAir(): Promise<void> {
    try {
      const { inputs, superSources } = await client.getSwitcherState();
      if (stopped) return;
      // The canvas draws the switcher's art and borders where the layout has none.
      const lookChanged = takeSwitcherSuperSources(page, superSources);
      if (takeInputs(inputs) || lookChanged) canvas.redrawBoxes();
    } catch {
      // The next cycle reads again.
    }
  }

  /** Takes the inputs the switcher lists when they differ from those taken; returns whether they did. */
  function takeInputs(inputs: unknown): boolean {
    const listed = Array.isArray(inputs) ? inputs : [];
    const names = buildInputShortNames(listed);
    const options = buildSourceOptions(listed);
    if (
      JSON.stringify(names) === JSON.stringify(page.inputShortNames) &&
      JSON.stringify(options) === JSON.stringify(page.sourceOptions)
    )
      return false;
    page.inputShortNames = names;
    page.sourceOptions = options;
    return true;
  }

  async function loadSwitcherState(): Promise<void> {
    const state = await client.getSwitcherState();
    takeInputs(state.inputs);
    page.switcherSuperSources = Array.isArray(state.superSources) ? state.superSources : [];
    canvas.redrawBoxes();
  }

  // The address as the settings gave it last: the field follows the settings until the operator types over it.
  let hostRead = '';

  async function readSettings(): Promise<void> {
    try {
      const settings = await client.getSettings();
      page.frameRateHz = settings.frameRateHz;
      const host = settings.atemHost ?? '';
      if (page.atemHost === hostRead) page.atemHost = host;
      hostRead = host;
      if (connectionErrorStale === 'daemon answers') clearConnectionError();
    } catch (error) {
      showConnectionError(error);
    }
  }

  async function takeOwnStatus(request: Promise<DaemonStatus>): Promise<void> {
    readingItself = true;
    try {
      await sync.takeStatusOf(request);
    } finally {
      readingItself = false;
    }
  }

  /** After the daemon came back or drives another switcher: its inputs, names and settings may all be others. */
  async function readSwitcherAgain(): Promise<void> {
    await Promise.all([readSettings(), loadSwitcherState().catch(() => undefined)]);
  }

  async function loadPreset(id: string): Promise<void> {
    clearMessages();
    await presetOperation(async () => {
      const { record, revision } = await client.openPreset(id);
      loadIntoEditor(editor, record.superSource, record.motion);
      const reducedFrom = gridCountBeyondLimit(record);
      if (adoptGridSettings(editor, record)) canvas.rebuildGrid();
      canvas.redrawBoxes();
      setCurrent(record.id, record.name, revision);
      if (reducedFrom !== null) line.showNotice(gridReducedMessage(record.name, reducedFrom));
    });
  }

  const setCurrent = (id: string, name: string, revision: Revision) =>
    setCurrentPreset(editor, id, name, revision);

  const editorDraft = (name: string): PresetDraft => ({
    name,
    superSource: buildLayout(editor),
    motion: buildMotionPlan(editor),
    ...gridMembers(),
  });

  const writes = createPresetWrites({
    client,
    editor,
    page,
    sync,
    line,
    presetOperation,
    clearMessages,
    loadPreset: (id) => loadPreset(id),
    editorDraft,
    addToRundown: (summary) =>
      sync.setList(appendToRundown(page.presetList, summary, client.offlinePresetIds())),
  });

  async function removePreset(id: string): Promise<void> {
    clearMessages();
    await presetOperation(async () => {
      // Kept for the undo; a delete the store refuses says why below.
      const opened = await client.openPreset(id).catch(() => null);
      // The editor's preset is deleted only as it loaded it; another is deleted as just read.
      const revision =
        editor.currentPresetId === id ? editor.currentPresetRevision : (opened?.revision ?? null);
      await writes.deleteKnown(id, opened?.record ?? null, revision);
    });
  }

  function cancelRename(): void {
    page.renamingPresetId = null;
    page.renameText = '';
  }

  // What Apply sent last: Re-apply sends it again, as it was, whatever the editor holds since.
  let lastRecall: Omit<RecallRequest, 'live'> | null = null;

  async function recall(request: Omit<RecallRequest, 'live'>): Promise<void> {
    const status = page.daemonStatus;
    if (status === null) return;
    const live = status.mode === 'connected';
    clearMessages();
    page.recallSummary = '';
    page.recallWarnings = [];
    sync.forgetRecall();
    lastRecall = request;
    await presetOperation(async () => {
      const result = await client.postRecall({ ...request, live });
      sync.followRecall(request.presetId, live, changedBoxes(result));
    });
  }

  const controller: PageController = {
    client,
    ...createRundownOperations({
      client,
      page,
      sync,
      presetOperation,
      clearMessages,
      showNotice: line.showNotice,
      download: (fileName, text) => download(fileName, text),
      now,
    }),

    startPage() {
      stopped = false;
      void readStatusAtStart();
      void readSettings();
      // Failures of these two leave the initial source options and an empty list.
      void loadSwitcherState().catch(() => undefined);
      void sync.refreshList();
      canvas.selectBox(0);
    },

    stopPage() {
      stopped = true;
      clearTimeout(pollTimer);
      clearTimeout(deleteTimer);
      pollTimer = deleteTimer = undefined;
      line.stop();
    },

    pollStatus,

    async connectSwitcher() {
      if (page.connecting || page.atemHost.trim() === '') return;
      clearConnectionError();
      page.connecting = true;
      try {
        await takeOwnStatus(client.postConnection(page.atemHost));
        // The daemon stores the address it connects to.
        hostRead = page.atemHost;
        await loadSwitcherState();
        pollStatus();
      } catch (error) {
        showConnectionError(error);
        try {
          await sync.readStatus();
        } catch {
          page.daemonStatus = null;
        }
      } finally {
        page.connecting = false;
      }
    },

    async disconnectSwitcher() {
      if (page.disconnecting) return;
      clearConnectionError();
      page.disconnecting = true;
      try {
        await takeOwnStatus(client.deleteConnection());
        await loadSwitcherState();
        pollStatus();
      } catch (error) {
        showConnectionError(error);
      } finally {
        page.disconnecting = false;
      }
    },

    async saveFrameRate() {
      clearConnectionError();
      try {
        const settings = await client.putSettings({ frameRateHz: page.frameRateHz ?? null });
        page.frameRateHz = settings.frameRateHz;
      } catch (error) {
        showConnectionError(error);
      }
    },

    loadSwitcherState,

    startNew() {
      page.newPresetName = newPresetName();
      page.newPresetTakes = { art: true, border: true };
    },

    cancelNew() {
      page.newPresetName = null;
    },

    async newPreset(name) {
      clearMessages();
      // The whole look by default: what the switcher shows and the layout leaves out would stay on air after it.
      const taken = page.newPresetName === null ? { art: true, border: true } : page.newPresetTakes;
      const before = { art: editor.art, border: editor.border, boxBorders: [...editor.boxBorders] };
      takeSwitcherLook(editor, page, taken);
      canvas.redrawBoxes();
      await presetOperation(async () => {
        const sent = takeSnapshot(editor);
        const { summary, revision } = await client
          .createPreset(editorDraft(name ?? newPresetName()))
          .catch((error: unknown) => {
            Object.assign(editor, before);
            throw error;
          });
        page.newPresetName = null;
        sync.setList(appendToRundown(page.presetList, summary, client.offlinePresetIds()));
        setCurrent(summary.id, summary.name, revision);
        markSaved(editor, sent);
      });
    },

    async capturePreset() {
      // An older message stays until the answer arrives.
      await presetOperation(async () => {
        const summary = await client.postCapture({
          name: `Captured ${timeOfDay()}`,
          superSourceId: editor.superSourceId,
          ...gridMembers(),
        });
        sync.setList(appendToRundown(page.presetList, summary, client.offlinePresetIds()));
        await loadPreset(summary.id);
      });
    },

    loadPreset,

    async updateCurrentPreset() {
      const id = editor.currentPresetId;
      if (id === null) return;
      clearMessages();
      await presetOperation(() => writes.storeCurrent(id, editor.currentPresetRevision));
    },

    async requestDelete(id) {
      clearTimeout(deleteTimer);
      deleteTimer = undefined;
      if (page.pendingDeleteId === id) {
        page.pendingDeleteId = null;
        await removePreset(id);
        return;
      }
      page.pendingDeleteId = id;
      deleteTimer = setTimeout(() => {
        deleteTimer = undefined;
        if (page.pendingDeleteId === id) page.pendingDeleteId = null;
      }, deleteConfirmationMs);
    },

    removePreset,

    async undoDelete() {
      const deleted = line.takeUndo();
      if (!deleted) return;
      clearMessages();
      await presetOperation(async () => {
        const { summary, revision } = await client.restorePreset(deleted.record);
        const list = page.presetList.filter((listed) => listed.id !== summary.id);
        list.splice(Math.max(0, Math.min(deleted.index, list.length)), 0, summary);
        sync.setList(list);
        if (deleted.wasCurrent && editor.currentPresetId === null) {
          setCurrent(summary.id, summary.name, revision);
          editor.savedSnapshot = deleted.saved;
          markChanged(editor);
        }
        line.showNotice(`Restored "${summary.name}".`);
      });
    },

    resolveConflict: (choice) => writes.resolveConflict(choice),

    startRename(summary) {
      page.renamingPresetId = summary.id;
      page.renameText = summary.name;
    },

    cancelRename,

    async commitRename(id, text) {
      const name = text.trim();
      if (name === '') return;
      clearMessages();
      await presetOperation(async () => {
        const { record, revision } = await client.openPreset(id);
        // The stored layout goes back under the new name, never the editor's.
        let stored;
        try {
          stored = await client.updatePreset(record.id, draftOf(record, name), revision);
        } catch (error) {
          if (error instanceof PresetConflict)
            throw new Error(renameConflictMessage(record.name), { cause: error });
          throw error;
        }
        sync.replaceListed(stored.summary);
        if (editor.currentPresetId === stored.summary.id) {
          editor.currentPresetName = stored.summary.name;
          // The editor's layout was loaded from the revision renamed: it is still what the preset holds.
          if (editor.currentPresetRevision === revision) editor.currentPresetRevision = stored.revision;
        }
        cancelRename();
      });
    },

    async applyPreset() {
      await presetOperation(() =>
        recall({
          presetId: editor.currentPresetId,
          superSource: buildLayout(editor),
          motion: buildMotionPlan(editor),
        }),
      );
    },

    async reapplyRecall() {
      if (lastRecall) await recall(lastRecall);
    },

    async exportCurrentPreset() {
      const id = editor.currentPresetId;
      if (id === null) return;
      clearMessages();
      await presetOperation(async () => {
        const record = await client.getPreset(id);
        const saved = await download(presetFileName(record.name), presetFileText(record));
        line.showNotice(exportedMessage(`"${record.name}"`, saved));
      });
    },

    async importPresetFile(picker) {
      const file = picker.files?.[0];
      if (!file) return;
      clearMessages();
      try {
        await presetOperation(async () => {
          const { summary } = await client.createPreset(readPresetFile(await file.text()));
          sync.setList(appendToRundown(page.presetList, summary, client.offlinePresetIds()));
          await loadPreset(summary.id);
        });
      } finally {
        // Choosing the same file again then starts a new import.
        picker.value = '';
      }
    },

    reportUnreadableOfflinePresets(backupKey) {
      storeNotice = unreadableOfflinePresetsMessage(backupKey);
    },
  };
  return controller;
}

// Keeps the page in step with the daemon: takes each status it reads, lists the presets again when the daemon's
// presets change, follows a recall to its outcome, and sends the offline work once the daemon answers again.
import type { EditorState, PageState, PresetSummary } from '../model';
import { isOfflineStatus, type DaemonClient } from '../client/client';
import { syncMessages, type SyncReport } from '../client/offline-sync';
import { recallInterruptedText, recallProgress, recallRunningText, type RecallWatch } from './recall-watch';
import type { DaemonStatus } from '../client/wire';
import type { Staleness } from './message-line';

export interface PageSyncOptions {
  client: DaemonClient;
  editor: EditorState;
  page: PageState;
  isStopped(): boolean;
  /** Puts a message into the preset panel's message line, in place of whatever it said. */
  showError(message: string, stale?: Staleness | null): void;
  showNotice(message: string): void;
  /** Every status taken, with the one before it (null at the first). */
  onStatus?(status: DaemonStatus, previous: DaemonStatus | null): void;
}

export interface PageSync {
  /** Reads the status, and takes it unless the page has stopped; fails when the read fails. */
  readStatus(): Promise<void>;
  /** Takes the status that the answer of another request gave. */
  takeStatusOf(request: Promise<DaemonStatus>): Promise<void>;
  /** Sets the preset list as a page operation changed it; list answers asked for earlier are then asked again. */
  setList(list: PresetSummary[]): void;
  /** Puts the summary in place of the entry with the id. */
  replaceListed(summary: PresetSummary, id?: string): void;
  refreshList(): Promise<void>;
  /** Follows a recall that the daemon has just answered, with the boxes its plan changes. */
  followRecall(presetId: string | null, live: boolean, changed: number): void;
  forgetRecall(): void;
}

export function createPageSync(options: PageSyncOptions): PageSync {
  const { client, editor, page } = options;

  // Status reads are numbered, so that a recall is judged only by statuses read after its answer.
  let statusReads = 0;
  let recallWatch: RecallWatch | null = null;
  let knownRevision: string | undefined;
  // A list answer is taken only when it is the newest asked for and the page has not changed the list since.
  let listRequests = 0;
  let listEdits = 0;
  // Offline work is sent when the daemon answers after being away (the page's start counts), or when new work
  // waits; work the daemon refused waits for the next time it comes back.
  let daemonWasAway = true;
  let sending = false;
  let workLeftUnsent = '';

  function setList(list: PresetSummary[]): void {
    listEdits += 1;
    // A preset the daemon stored may be listed already when it takes the place of its offline version.
    const seen = new Set<string>();
    page.presetList = list.filter((summary) => {
      if (seen.has(summary.id)) return false;
      seen.add(summary.id);
      return true;
    });
  }

  function replaceListed(summary: PresetSummary, id = summary.id): void {
    setList(page.presetList.map((listed) => (listed.id === id ? summary : listed)));
  }

  async function refreshList(): Promise<void> {
    const request = ++listRequests;
    const editsBefore = listEdits;
    let list: PresetSummary[];
    try {
      list = await client.listPresets();
    } catch {
      return; // The list stays as it is.
    }
    if (options.isStopped() || request !== listRequests) return;
    if (editsBefore !== listEdits) {
      void refreshList();
      return;
    }
    page.presetList = list;
    // Offline, the page can then open what it has listed.
    void client.copyListedPresets().catch(() => undefined);
  }

  async function takeStatusOf(request: Promise<DaemonStatus>): Promise<void> {
    const read = ++statusReads;
    const status = await request;
    if (!options.isStopped()) takeStatus(status, read);
  }

  function takeStatus(status: DaemonStatus, read: number): void {
    const previous = page.daemonStatus;
    page.daemonStatus = status;
    options.onStatus?.(status, previous);
    if (isOfflineStatus(status)) {
      daemonWasAway = true;
      return;
    }
    takeRecallOutcome(status, read);
    if (status.presetsRevision !== undefined && status.presetsRevision !== knownRevision) {
      knownRevision = status.presetsRevision;
      void refreshList();
    }
    const work = client.offlineWorkStamp();
    if (work === '') daemonWasAway = false;
    else if (!sending && (daemonWasAway || work !== workLeftUnsent)) void sendOfflineWork();
  }

  function takeRecallOutcome(status: DaemonStatus, read: number): void {
    const watch = recallWatch;
    if (!watch || read <= watch.afterRead) return;
    const progress = recallProgress(watch, status.recall);
    if (progress.state === 'running') {
      watch.startedAt = progress.startedAt;
      return;
    }
    recallWatch = null;
    if (progress.state === 'completed') {
      page.recallSummary = progress.summary;
      page.recallWarnings = progress.warnings;
    } else {
      // Failed while the switcher was not answering: that is over once it answers again.
      const away = status.connection !== 'connected';
      options.showError(
        progress.message,
        away ? { when: 'switcher connected', notice: recallInterruptedText(watch) } : null,
      );
      page.recallRetryable = true;
    }
  }

  async function sendOfflineWork(): Promise<void> {
    sending = true;
    daemonWasAway = false;
    try {
      const report = await client.sendOfflineWork();
      if (options.isStopped()) return;
      takeSentWork(report);
      const { notice, error } = syncMessages(report);
      if (error) options.showError(error);
      else if (notice) options.showNotice(notice);
    } catch (error) {
      options.showError(error instanceof Error ? error.message : String(error));
    } finally {
      sending = false;
      workLeftUnsent = client.offlineWorkStamp();
    }
    void refreshList();
  }

  /** Presets the daemon now holds under new ids take the place of the offline ones, in the list and the editor. */
  function takeSentWork(report: SyncReport): void {
    const revisionOf = (id: string) => report.revisions[id] ?? null;
    for (const { offlineId, summary } of report.created) {
      replaceListed(summary, offlineId);
      moveCurrent(offlineId, summary, revisionOf(summary.id));
    }
    for (const { id, summary } of report.copied) {
      setList([summary, ...page.presetList]);
      // The editor shows the offline version, which is now the copy.
      moveCurrent(id, summary, revisionOf(summary.id));
    }
    // An editor that stored the preset offline holds what was sent: the daemon's new revision is its own. One that
    // holds a revision loaded it before, and work sent from another window is a change it has not seen.
    for (const summary of report.updated) {
      if (editor.currentPresetId === summary.id && editor.currentPresetRevision === null)
        editor.currentPresetRevision = revisionOf(summary.id);
    }
  }

  function moveCurrent(id: string, summary: PresetSummary, revision: string | null): void {
    if (editor.currentPresetId === id) {
      editor.currentPresetId = summary.id;
      editor.currentPresetName = summary.name;
      editor.currentPresetRevision = revision;
    }
    if (page.renamingPresetId === id) page.renamingPresetId = summary.id;
    if (page.pendingDeleteId === id) page.pendingDeleteId = null;
  }

  return {
    readStatus: () => takeStatusOf(client.getStatus()),
    takeStatusOf,
    setList,
    replaceListed,
    refreshList,
    followRecall(presetId, live, changed) {
      recallWatch = { presetId, live, changed, afterRead: statusReads, startedAt: null };
      page.recallSummary = recallRunningText(recallWatch);
      page.recallWarnings = [];
    },
    forgetRecall() {
      recallWatch = null;
    },
  };
}

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  buildLayout,
  buildMotionPlan,
  defaultArt,
  defaultBorder,
  defaultBoxBorder,
  createEditorState,
  createPageState,
  type PresetRecord,
  type PresetSummary,
  type RecallOutcome,
} from '../model';
import { createDaemonClient, type DaemonClient } from '../client/client';
import { createPageController, unreadableOfflinePresetsMessage } from './controller';
import { fakeFetch, memoryStorage } from '../client/fakes';
import { box as sharedBox } from '../testing/boxes';
import { createOfflineStore, offlinePresetsKey } from '../client/offline-store';
import { emptySyncReport, type SyncReport } from '../client/offline-sync';
import type { DeleteOutcome } from '../client/offline-store';
import { conflictMessage } from './message-line';
import {
  DaemonUnreachable,
  PresetConflict,
  type DaemonStatus,
  type SavedPreset,
  type SwitcherState,
} from '../client/wire';
import type { SavedFile } from '../files/preset-files';

const networkError = () => new TypeError('Failed to fetch');
const mockStatus: DaemonStatus = { mode: 'mock', connection: 'connected', updatedAt: '2026-01-01T00:00:00Z' };
const realStatus: DaemonStatus = {
  mode: 'connected',
  connection: 'connected',
  updatedAt: '2026-01-01T00:00:00Z',
};
const offline: DaemonStatus = { mode: 'mock', connection: 'disconnected', updatedAt: '2026-01-01T00:00:00Z' };

const box = (id: number, x: number) => sharedBox(id, { source: id + 5, x, size: 300 });

function record(id: string, over: Partial<PresetRecord> = {}): PresetRecord {
  return {
    schemaVersion: 1,
    id,
    name: `Preset ${id}`,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    source: { mode: 'mock', productIdentifier: 'Mock ATEM', apiVersion: null },
    superSource: { id: 0, boxes: [box(0, 100), box(1, 200), box(2, 300), box(3, 400)] },
    ...over,
  };
}

function summaryOf(r: PresetRecord): PresetSummary {
  return { id: r.id, name: r.name, createdAt: r.createdAt, source: r.source, boxes: r.superSource.boxes };
}

/** What a create or update answers: the summary of what was stored, and its revision. */
function saved(r: PresetRecord, revision: string | null = null): SavedPreset {
  return { summary: summaryOf(r), revision };
}

const switcherState: SwitcherState = {
  inputs: [
    { id: 2, shortName: 'CAM2', longName: 'Camera 2' },
    { id: 0, shortName: 'BLK', longName: 'Black' },
  ],
  superSources: [],
};

/** A client whose every operation fails until a test says otherwise; a preset opens as getPreset reads it. */
type FakeClient = { [K in keyof DaemonClient]: ReturnType<typeof vi.fn<DaemonClient[K]>> };

function fakeClient(): FakeClient {
  const unexpected = () => Promise.reject(new Error('not answered in this test'));
  const client: FakeClient = {
    getStatus: vi.fn(unexpected),
    getCompanionStatus: vi.fn(unexpected),
    getSettings: vi.fn(unexpected),
    putSettings: vi.fn(unexpected),
    postConnection: vi.fn(unexpected),
    deleteConnection: vi.fn(unexpected),
    listPresets: vi.fn(unexpected),
    getSwitcherState: vi.fn(unexpected),
    getPreset: vi.fn(unexpected),
    createPreset: vi.fn(unexpected),
    updatePreset: vi.fn(unexpected),
    deletePreset: vi.fn(unexpected),
    postRecall: vi.fn(unexpected),
    postCapture: vi.fn(unexpected),
    restorePreset: vi.fn(unexpected),
    copyListedPresets: vi.fn(() => Promise.resolve()),
    offlineWorkStamp: vi.fn(() => ''),
    sendOfflineWork: vi.fn(unexpected),
    offlinePresetIds: vi.fn(() => []),
    movePreset: vi.fn(unexpected),
    storedPresetIds: vi.fn(unexpected),
    readStoredShow: vi.fn(unexpected),
    importShow: vi.fn(unexpected),
    openPreset: vi.fn(),
  };
  client.openPreset.mockImplementation(async (id) => ({
    record: await client.getPreset(id),
    revision: null,
  }));
  return client;
}

function setup() {
  const editor = createEditorState();
  const page = createPageState();
  const client = fakeClient();
  const canvas = { redrawBoxes: vi.fn(), selectBox: vi.fn(), rebuildGrid: vi.fn() };
  const download = vi.fn<(fileName: string, text: string) => Promise<SavedFile>>();
  const now = () => new Date(2026, 0, 2, 10, 42, 17);
  const controller = createPageController({ editor, page, client, canvas, download, now });
  return { editor, page, client, canvas, download, controller, time: now().toLocaleTimeString() };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('start-up', () => {
  it('reads status, settings, switcher state and presets, selects box 0 and starts the poll', async () => {
    const { page, client, canvas, controller } = setup();
    client.getStatus.mockResolvedValue(mockStatus);
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: ['a'] });
    client.getSettings.mockResolvedValue({ frameRateHz: 30 });
    const superSources = [0, 1].map((id) => ({ id, boxes: [], art: defaultArt(2) }));
    client.getSwitcherState.mockResolvedValue({ ...switcherState, superSources });
    client.listPresets.mockResolvedValue([summaryOf(record('a'))]);

    controller.startPage();
    expect(canvas.selectBox).toHaveBeenCalledExactlyOnceWith(0);
    await vi.advanceTimersByTimeAsync(0);

    expect(page.daemonStatus).toEqual(mockStatus);
    expect(page.verifiedPresetIds).toEqual(['a']);
    expect(page.frameRateHz).toBe(30);
    expect(page.atemHost).toBe('');
    expect(page.inputShortNames).toEqual({ 0: 'BLK', 2: 'CAM2' });
    expect(page.switcherSuperSources).toEqual(superSources);
    expect(page.sourceOptions).toEqual([
      { id: 0, name: 'Black' },
      { id: 2, name: 'Camera 2' },
    ]);
    expect(canvas.redrawBoxes).toHaveBeenCalledOnce();
    expect(page.presetList.map((s) => s.id)).toEqual(['a']);
    expect(vi.getTimerCount()).toBe(1);
  });

  it('with the daemon unreachable shows the settings failure only, and still starts the poll', async () => {
    const { page, client, controller } = setup();
    client.getStatus.mockRejectedValue(new Error('Daemon returned 500'));
    client.getSettings.mockRejectedValue(networkError());
    client.getSwitcherState.mockRejectedValue(networkError());
    client.listPresets.mockRejectedValue(networkError());
    const initialOptions = page.sourceOptions;

    controller.startPage();
    await vi.advanceTimersByTimeAsync(0);
    expect(page.connectionError).toBe('Failed to fetch');
    expect(page.presetError).toBe('');
    expect(page.daemonStatus).toBeNull();
    expect(page.sourceOptions).toEqual(initialOptions);
    expect(page.presetList).toEqual([]);

    client.getStatus.mockResolvedValue(mockStatus);
    await vi.advanceTimersByTimeAsync(500);
    expect(page.daemonStatus).toEqual(mockStatus);
  });

  it('takes a host from the settings and stops both timers at teardown', async () => {
    const { page, client, controller } = setup();
    client.getStatus.mockResolvedValue(offline);
    client.getSettings.mockResolvedValue({ frameRateHz: 50, atemHost: '10.0.0.9' });
    controller.startPage();
    await vi.advanceTimersByTimeAsync(0);
    expect(page.atemHost).toBe('10.0.0.9');
    await controller.requestDelete('a');
    expect(vi.getTimerCount()).toBe(2);

    controller.stopPage();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(5000);
    expect(client.getStatus).toHaveBeenCalledOnce();
    expect(page.pendingDeleteId).toBe('a');
  });
});

describe('status poll', () => {
  it('keeps a single pending cycle, 500 ms after the previous one has finished', async () => {
    const { page, client, controller } = setup();
    let answer: (status: DaemonStatus) => void = () => undefined;
    client.getStatus.mockImplementation(() => new Promise((resolve) => (answer = resolve)));

    controller.pollStatus();
    controller.pollStatus();
    controller.pollStatus();
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(499);
    expect(client.getStatus).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(client.getStatus).toHaveBeenCalledOnce();

    // A slow answer delays the next cycle.
    await vi.advanceTimersByTimeAsync(2000);
    expect(client.getStatus).toHaveBeenCalledOnce();
    answer(offline);
    await vi.advanceTimersByTimeAsync(0);
    expect(page.daemonStatus).toEqual(offline);
    await vi.advanceTimersByTimeAsync(500);
    expect(client.getStatus).toHaveBeenCalledTimes(2);
  });

  it('reads the verified ids only while connected, and empties them otherwise', async () => {
    const { page, client, controller } = setup();
    page.verifiedPresetIds = ['old'];
    client.getStatus.mockResolvedValue(mockStatus);
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: ['a'] });

    controller.pollStatus();
    expect(page.verifiedPresetIds).toEqual([]);
    await vi.advanceTimersByTimeAsync(500);
    expect(client.getCompanionStatus).not.toHaveBeenCalled(); // chosen from the status at the call
    await vi.advanceTimersByTimeAsync(500);
    expect(page.verifiedPresetIds).toEqual(['a']);

    client.getCompanionStatus.mockResolvedValue({} as never);
    await vi.advanceTimersByTimeAsync(500);
    expect(page.verifiedPresetIds).toEqual([]);

    client.getStatus.mockRejectedValue(networkError());
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: ['a'] });
    await vi.advanceTimersByTimeAsync(500);
    expect(page.daemonStatus).toEqual(mockStatus);
    expect(page.verifiedPresetIds).toEqual(['a']);
  });

  it('follows the SuperSources the switcher shows while connected, keeping the last after a failed read', async () => {
    const { page, client, controller } = setup();
    const shown = (x: number) => [{ id: 0, boxes: [box(0, x)] }];
    client.getStatus.mockResolvedValue(offline);
    client.getSwitcherState.mockResolvedValue({ ...switcherState, superSources: shown(100) });
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(1000);
    expect(client.getSwitcherState).not.toHaveBeenCalled();

    client.getStatus.mockResolvedValue(realStatus);
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    await vi.advanceTimersByTimeAsync(1000); // the first connected status, then a connected cycle
    expect(page.switcherSuperSources).toEqual(shown(100));
    const taken = page.switcherSuperSources;
    await vi.advanceTimersByTimeAsync(500);
    expect(page.switcherSuperSources).toBe(taken); // the same answer wakes nothing

    client.getSwitcherState.mockResolvedValue({ ...switcherState, superSources: shown(-300) });
    await vi.advanceTimersByTimeAsync(500);
    expect(page.switcherSuperSources).toEqual(shown(-300));
    client.getSwitcherState.mockRejectedValue(networkError());
    await vi.advanceTimersByTimeAsync(500);
    expect(page.switcherSuperSources).toEqual(shown(-300));
  });
});

describe('when the daemon comes back or drives another switcher', () => {
  const cameras = (count: number) => ({
    inputs: Array.from({ length: count }, (_, n) => ({
      id: n + 1,
      shortName: `CAM${n + 1}`,
      longName: `Camera ${n + 1}`,
    })),
    superSources: [],
  });
  const gone = new DaemonUnreachable('The daemon at 127.0.0.1:8090 is not answering');

  function offlineStart() {
    const world = setup();
    const { client, controller } = world;
    client.getStatus.mockResolvedValue(offline);
    client.getSettings.mockRejectedValue(gone);
    client.getSwitcherState.mockRejectedValue(gone);
    client.listPresets.mockRejectedValue(gone);
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    controller.startPage();
    return world;
  }

  it('reads the inputs and the settings again, and takes off the error that said the daemon was away', async () => {
    const { page, client } = offlineStart();
    await vi.advanceTimersByTimeAsync(0);
    expect([page.connectionError, page.atemHost]).toEqual([
      'The daemon at 127.0.0.1:8090 is not answering',
      '',
    ]);

    client.getStatus.mockResolvedValue(mockStatus);
    client.getSettings.mockResolvedValue({ frameRateHz: 25, atemHost: '10.0.0.9' });
    client.getSwitcherState.mockResolvedValue(cameras(8));
    await vi.advanceTimersByTimeAsync(500);
    expect([page.connectionError, page.atemHost, page.frameRateHz]).toEqual(['', '10.0.0.9', 25]);
    expect(page.sourceOptions.map((option) => option.name)).toEqual([
      'Black',
      ...cameras(8).inputs.map((input) => input.longName),
    ]);
  });

  it('keeps an address the operator typed meanwhile', async () => {
    const { page, client } = offlineStart();
    await vi.advanceTimersByTimeAsync(0);
    page.atemHost = '10.0.0.77';
    client.getStatus.mockResolvedValue(mockStatus);
    client.getSettings.mockResolvedValue({ frameRateHz: 50, atemHost: '10.0.0.9' });
    client.getSwitcherState.mockResolvedValue(cameras(8));
    await vi.advanceTimersByTimeAsync(500);
    expect(page.atemHost).toBe('10.0.0.77');
  });

  it('follows another model at the same address: its 40 cameras, and its names as they change', async () => {
    const { page, client, canvas, controller } = setup();
    const studio = { ...realStatus, productIdentifier: 'Studio' };
    page.daemonStatus = studio;
    client.getStatus.mockResolvedValue(studio);
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    client.getSwitcherState.mockResolvedValue(cameras(10));
    client.getSettings.mockResolvedValue({ frameRateHz: 50, atemHost: '10.0.0.2' });
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    expect(page.sourceOptions).toHaveLength(11);

    client.getStatus.mockResolvedValue({ ...realStatus, connection: 'connecting' });
    await vi.advanceTimersByTimeAsync(500);
    client.getStatus.mockResolvedValue({ ...realStatus, productIdentifier: 'Large' });
    client.getSwitcherState.mockResolvedValue(cameras(40));
    await vi.advanceTimersByTimeAsync(500);
    expect(page.sourceOptions.at(-1)).toEqual({ id: 40, name: 'Camera 40' });

    // A name changed on the switcher's panel shows at the next cycle, and the canvas labels with it.
    const renamed = cameras(40);
    renamed.inputs[0]!.shortName = 'HOST';
    client.getSwitcherState.mockResolvedValue(renamed);
    canvas.redrawBoxes.mockClear();
    await vi.advanceTimersByTimeAsync(1000);
    expect(page.inputShortNames[1]).toBe('HOST');
    expect(canvas.redrawBoxes).toHaveBeenCalledOnce();
  });

  it('takes a message about the daemon not answering off the line once it answers', async () => {
    const { page, client, controller } = setup();
    client.postCapture.mockRejectedValue(gone);
    page.daemonStatus = offline;
    await controller.capturePreset();
    expect(page.presetError).toBe('The daemon at 127.0.0.1:8090 is not answering');

    client.getStatus.mockResolvedValue(offline);
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    expect(page.presetError).toBe('The daemon at 127.0.0.1:8090 is not answering');
    client.getStatus.mockResolvedValue(mockStatus);
    client.getSettings.mockResolvedValue({ frameRateHz: 50 });
    client.getSwitcherState.mockResolvedValue(switcherState);
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    await vi.advanceTimersByTimeAsync(500);
    expect(page.presetError).toBe('');
  });

  it('turns a recall that failed while the switcher was away into a notice with Re-apply once it is back', async () => {
    const { editor, page, client, controller } = setup();
    editor.currentPresetId = 'a';
    page.daemonStatus = realStatus;
    client.postRecall.mockResolvedValue({ plan: { actions: [{ action: 'move' }] } });
    client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    client.getSwitcherState.mockResolvedValue(switcherState);
    client.getSettings.mockResolvedValue({ frameRateHz: 50 });
    const recall = (state: RecallOutcome['state']): RecallOutcome => ({
      presetId: 'a',
      state,
      startedAt: '2026-01-02T10:00:00.000Z',
      finishedAt: null,
      error: state === 'failed' ? 'The switcher at 10.0.0.2 (UDP port 9910) is not answering' : null,
    });
    client.getStatus.mockResolvedValue({ ...realStatus, recall: recall('running') });
    await controller.applyPreset();
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    client.getStatus.mockResolvedValue({ ...realStatus, connection: 'connecting', recall: recall('failed') });
    await vi.advanceTimersByTimeAsync(500);
    expect([page.presetError, page.recallRetryable]).toEqual([
      'Live recall failed: The switcher at 10.0.0.2 (UDP port 9910) is not answering',
      true,
    ]);

    client.getStatus.mockResolvedValue({ ...realStatus, recall: recall('failed') });
    await vi.advanceTimersByTimeAsync(500);
    expect([page.presetError, page.presetNotice, page.recallRetryable]).toEqual([
      '',
      'Live recall did not complete while the switcher was not answering. It answers again: Re-apply sends the same layout.',
      true,
    ]);
  });
});

describe('connecting', () => {
  it('connects, reads the switcher state and restarts the poll', async () => {
    const { page, client, canvas, controller } = setup();
    page.atemHost = ' 10.0.0.2 ';
    let finish: (status: DaemonStatus) => void = () => undefined;
    client.postConnection.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    client.getSwitcherState.mockResolvedValue(switcherState);
    page.connectionError = 'old';

    const connecting = controller.connectSwitcher();
    expect(page.connecting).toBe(true);
    expect(page.connectionError).toBe('');
    await controller.connectSwitcher(); // a second start while in flight sends nothing
    finish(realStatus);
    await connecting;

    expect(client.postConnection).toHaveBeenCalledExactlyOnceWith(' 10.0.0.2 ');
    expect(page.daemonStatus).toEqual(realStatus);
    expect(page.inputShortNames[2]).toBe('CAM2');
    expect(canvas.redrawBoxes).toHaveBeenCalledOnce();
    expect(page.connecting).toBe(false);
    expect(vi.getTimerCount()).toBe(1);
  });

  it.each([
    ['a refusal', 'postConnection', new Error('No switcher answers at 10.0.0.2'), mockStatus],
    ['a failed switcher state read', 'getSwitcherState', new Error('Daemon returned 502'), mockStatus],
    ['a failed status re-read too', 'postConnection', networkError(), null],
  ] as const)('shows %s in the connection bar and re-reads the status', async (_, failing, error, status) => {
    const { page, client, controller } = setup();
    page.atemHost = '10.0.0.2';
    client.postConnection.mockResolvedValue(realStatus);
    client.getSwitcherState.mockResolvedValue(switcherState);
    client.getSettings.mockResolvedValue({ frameRateHz: 50, atemHost: '10.0.0.2' });
    client[failing].mockRejectedValue(error);
    if (status) client.getStatus.mockResolvedValue(status);

    await controller.connectSwitcher();
    expect(page.connectionError).toBe(error.message);
    expect(page.presetError).toBe('');
    expect(page.daemonStatus).toEqual(status);
    expect(page.connecting).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('disconnects back to the simulated switcher and its inputs, or shows why not', async () => {
    const { page, client, canvas, controller } = setup();
    page.daemonStatus = realStatus;
    let finish: (status: DaemonStatus) => void = () => undefined;
    client.deleteConnection.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    client.getSwitcherState.mockResolvedValue(switcherState);
    page.connectionError = 'old';

    const disconnecting = controller.disconnectSwitcher();
    expect([page.disconnecting, page.connectionError]).toEqual([true, '']);
    await controller.disconnectSwitcher(); // a second press while it is on its way sends nothing
    finish(mockStatus);
    await disconnecting;
    expect(client.deleteConnection).toHaveBeenCalledOnce();
    expect([page.daemonStatus, page.disconnecting]).toEqual([mockStatus, false]);
    expect(canvas.redrawBoxes).toHaveBeenCalledOnce();
    expect(vi.getTimerCount()).toBe(1);

    client.deleteConnection.mockRejectedValue(new Error('The daemon at 127.0.0.1:8090 is not answering'));
    await controller.disconnectSwitcher();
    expect(page.connectionError).toBe('The daemon at 127.0.0.1:8090 is not answering');
  });

  it('sends nothing for a blank address', async () => {
    const { page, client, controller } = setup();
    page.atemHost = '   ';
    await controller.connectSwitcher();
    expect(client.postConnection).not.toHaveBeenCalled();
    expect(page.connecting).toBe(false);
  });
});

describe('frame rate', () => {
  it("stores the field's value, null when emptied, and keeps what was typed on failure", async () => {
    const { page, client, controller } = setup();
    page.frameRateHz = 24;
    client.putSettings.mockResolvedValue({ frameRateHz: 25 });
    await controller.saveFrameRate();
    expect(client.putSettings).toHaveBeenLastCalledWith({ frameRateHz: 24 });
    expect(page.frameRateHz).toBe(25);

    page.frameRateHz = null;
    client.putSettings.mockRejectedValue(new Error('Daemon returned 400'));
    await controller.saveFrameRate();
    expect(client.putSettings).toHaveBeenLastCalledWith({ frameRateHz: null });
    expect(page.connectionError).toBe('Daemon returned 400');
    expect(page.frameRateHz).toBeNull();
  });
});

describe('preset operations', () => {
  it('stores the editor as a new preset at the end of the rundown and makes it current', async () => {
    const { editor, page, client, controller, time } = setup();
    page.presetList = [summaryOf(record('old'))];
    editor.dirty = true;
    editor.squareGrid = true;
    editor.undoStack = [editor.baselineSnapshot];
    client.createPreset.mockImplementation(async (draft) => saved(record('new', { name: draft.name })));

    await controller.newPreset();
    const draft = client.createPreset.mock.calls[0]![0];
    expect(Object.keys(draft)).toEqual([
      'name',
      'superSource',
      'motion',
      'widescreenGridSubdivisions',
      'squareGridSubdivisions',
      'squareGrid',
    ]);
    expect(draft).toMatchObject({
      name: `Layout ${time}`,
      superSource: buildLayout(editor),
      squareGrid: true,
    });
    expect(page.presetList.map((s) => s.id)).toEqual(['old', 'new']);
    expect([editor.currentPresetId, editor.currentPresetName, editor.dirty]).toEqual([
      'new',
      `Layout ${time}`,
      false,
    ]);
    expect(editor.undoStack).toHaveLength(1);
  });

  it.each([
    ['the whole look, by default', null, true, true],
    ['the art, with the border left out', { art: true, border: false }, true, false],
    ['neither', { art: false, border: false }, false, false],
  ])(
    "New stores the switcher's art and borders the editor has none of: %s",
    async (_, takes, art, border) => {
      const { editor, page, client, controller } = setup();
      const framed = { ...defaultBoxBorder(), enabled: true };
      page.switcherSuperSources = [
        { id: 0, art: defaultArt(3), border: defaultBorder(), boxes: [{ ...sharedBox(1), border: framed }] },
      ];
      if (takes) {
        controller.startNew();
        page.newPresetTakes = takes;
      }
      client.createPreset.mockImplementation(async (draft) => saved(record('new', { name: draft.name })));
      await controller.newPreset('Wide');
      const { superSource } = client.createPreset.mock.calls[0]![0];
      expect([superSource.art, superSource.border, superSource.boxes[1]!.border]).toEqual([
        art ? defaultArt(3) : undefined,
        border ? defaultBorder() : undefined,
        border ? framed : undefined,
      ]);
      // What was stored is what the editor shows: it is not changed.
      expect(editor.dirty).toBe(false);
    },
  );

  it('leaves the editor as it was when the new preset could not be stored', async () => {
    const { editor, page, client, controller } = setup();
    page.switcherSuperSources = [{ id: 0, art: defaultArt(3), boxes: [] }];
    client.createPreset.mockRejectedValue(new Error('The disk is full'));
    await controller.newPreset('Wide');
    expect([editor.art, page.presetError]).toEqual([null, 'The disk is full']);
  });

  it('shows why an editor with an emptied field cannot be stored', async () => {
    const { editor, page, client, controller } = setup();
    editor.poses[0]!.x = null as unknown as number;
    await controller.newPreset();
    expect(page.presetError).toBe('Box 1 X is empty or not a number; enter a number first');
    expect(client.createPreset).not.toHaveBeenCalled();
  });

  it('loads a preset into the editor, adopts its grid and makes it current', async () => {
    const { editor, page, client, canvas, controller } = setup();
    page.presetError = 'old';
    page.recallSummary = 'Mock recall completed: 1 box changed';
    editor.dirty = true;
    client.getPreset.mockResolvedValue(record('a', { squareGridSubdivisions: 32, squareGrid: true }));

    await controller.loadPreset('a');
    expect(editor.poses.map((p) => p.x)).toEqual([100, 200, 300, 400]);
    expect(editor.gridSubdivisionValue).toBe(32);
    expect(canvas.rebuildGrid).toHaveBeenCalledOnce();
    expect(canvas.redrawBoxes).toHaveBeenCalledOnce();
    expect([editor.currentPresetId, editor.currentPresetName, editor.dirty]).toEqual([
      'a',
      'Preset a',
      false,
    ]);
    expect(page.presetError).toBe('');
    expect(page.recallSummary).toBe('Mock recall completed: 1 box changed');
  });

  it('loads a preset stored with a finer grid than the grid offers with its finest, and says so', async () => {
    const { editor, page, client, canvas, controller } = setup();
    client.getPreset.mockResolvedValue(
      record('a', { name: 'Old show', widescreenGridSubdivisions: 100000, squareGridSubdivisions: 32 }),
    );

    await controller.loadPreset('a');
    expect([editor.widescreenSubdivisions, editor.squareSubdivisions, editor.gridSubdivisionValue]).toEqual([
      64, 32, 64,
    ]);
    expect(canvas.rebuildGrid).toHaveBeenCalledOnce();
    expect([editor.currentPresetId, editor.dirty]).toEqual(['a', false]);
    expect(page.presetNotice).toBe(
      '"Old show" was stored with a grid of 100000 subdivisions; the editor shows it with 64, the most the grid offers.',
    );
    expect(page.presetError).toBe('');
  });

  it('keeps the editor and the current preset when a load fails', async () => {
    const { editor, page, client, canvas, controller } = setup();
    editor.currentPresetId = 'cur';
    editor.dirty = true;
    const before = JSON.stringify(editor);
    client.getPreset.mockResolvedValue(record('a', { superSource: { id: 0, boxes: [] } }));

    await controller.loadPreset('a');
    expect(page.presetError).toBe('Preset does not contain a SuperSource box');
    expect(JSON.stringify(editor)).toBe(before);
    expect(canvas.redrawBoxes).not.toHaveBeenCalled();
  });

  it('captures the picked SuperSource into the front of the list and loads the capture; a failure replaces the old message', async () => {
    const { editor, page, client, controller, time } = setup();
    page.presetError = 'old';
    editor.superSourceId = 1;
    client.postCapture.mockResolvedValue(summaryOf(record('cap')));
    client.getPreset.mockResolvedValue(record('cap'));
    const capturing = controller.capturePreset();
    expect(page.presetError).toBe('old');
    await capturing;
    expect(client.postCapture).toHaveBeenCalledWith({
      name: `Captured ${time}`,
      superSourceId: 1,
      widescreenGridSubdivisions: 16,
      squareGridSubdivisions: 16,
      squareGrid: false,
    });
    expect(page.presetList.map((s) => s.id)).toEqual(['cap']);
    expect(editor.currentPresetId).toBe('cap');
    expect(page.presetError).toBe('');

    client.postCapture.mockRejectedValue(networkError());
    await controller.capturePreset();
    expect(page.presetError).toBe('Failed to fetch');
  });

  it('stores the editor into the current preset, in its place in the list', async () => {
    const { editor, page, client, controller } = setup();
    page.presetList = [summaryOf(record('a')), summaryOf(record('b'))];
    editor.currentPresetId = 'b';
    editor.dirty = true;
    client.updatePreset.mockImplementation(async (id) => saved(record(id, { name: 'Stored' })));

    await controller.updateCurrentPreset();
    expect(client.updatePreset.mock.calls[0]![1].name).toBe('Untitled preset');
    expect(page.presetList.map((s) => s.name)).toEqual(['Preset a', 'Stored']);
    expect(editor.currentPresetName).toBeNull();
    expect(editor.dirty).toBe(false);

    editor.dirty = true;
    client.updatePreset.mockRejectedValue(new Error('Daemon returned 500'));
    await controller.updateCurrentPreset();
    expect(page.presetError).toBe('Daemon returned 500');
    expect(editor.dirty).toBe(true);
  });

  it.each(['updateCurrentPreset', 'exportCurrentPreset'] as const)(
    '%s does nothing without a current preset',
    async (operation) => {
      const { page, client, controller } = setup();
      page.daemonStatus = mockStatus;
      page.presetError = 'kept';
      await controller[operation]();
      expect(page.presetError).toBe('kept');
      expect(client.updatePreset).not.toHaveBeenCalled();
      expect(client.getPreset).not.toHaveBeenCalled();
      expect(client.postRecall).not.toHaveBeenCalled();
    },
  );
});

describe('delete', () => {
  it('deletes on a second press within 3 s, and arms again after that', async () => {
    const { page, client, controller } = setup();
    page.presetList = [summaryOf(record('a')), summaryOf(record('b'))];
    client.deletePreset.mockResolvedValue('deleted');

    await controller.requestDelete('a');
    expect(page.pendingDeleteId).toBe('a');
    await vi.advanceTimersByTimeAsync(3000);
    expect(page.pendingDeleteId).toBeNull();
    await controller.requestDelete('a');
    expect(client.deletePreset).not.toHaveBeenCalled();
    expect(page.pendingDeleteId).toBe('a');

    // Another row takes the confirmation over with a fresh 3 s.
    await vi.advanceTimersByTimeAsync(2000);
    await controller.requestDelete('b');
    expect(page.pendingDeleteId).toBe('b');
    await vi.advanceTimersByTimeAsync(2999);
    expect(page.pendingDeleteId).toBe('b');
    await controller.requestDelete('b');
    expect(client.deletePreset).toHaveBeenCalledExactlyOnceWith('b', null);
    expect(page.pendingDeleteId).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
    expect(page.presetList.map((s) => s.id)).toEqual(['a']);
  });

  it('deleting the current preset clears it and keeps the editor content', async () => {
    const { editor, page, client, controller } = setup();
    page.presetList = [summaryOf(record('a'))];
    Object.assign(editor, { currentPresetId: 'a', currentPresetName: 'Preset a', dirty: true });
    editor.poses[0]!.x = 123;
    client.deletePreset.mockResolvedValue('deleted');
    await controller.removePreset('a');
    expect([editor.currentPresetId, editor.currentPresetName, editor.dirty]).toEqual([null, null, false]);
    expect(editor.poses[0]!.x).toBe(123);
    expect(page.presetList).toEqual([]);
  });

  it('keeps the list when a delete fails', async () => {
    const { page, client, controller } = setup();
    page.presetList = [summaryOf(record('a'))];
    client.deletePreset.mockRejectedValue(new Error('Daemon returned 404'));
    await controller.removePreset('a');
    expect(page.presetError).toBe('Daemon returned 404');
    expect(page.presetList).toHaveLength(1);
  });
});

describe('rename', () => {
  it("stores the preset's own layout under the trimmed name and closes the field", async () => {
    const { editor, page, client, controller } = setup();
    const stored = record('a', { motion: null, squareGrid: false });
    page.presetList = [summaryOf(stored)];
    Object.assign(editor, { currentPresetId: 'a', currentPresetName: 'Preset a', dirty: true });
    client.getPreset.mockResolvedValue(stored);
    client.updatePreset.mockImplementation(async (id, draft) => saved(record(id, { name: draft.name })));

    controller.startRename(page.presetList[0]!);
    expect([page.renamingPresetId, page.renameText]).toEqual(['a', 'Preset a']);
    await controller.commitRename('a', '  Wide  ');
    expect(client.updatePreset).toHaveBeenCalledExactlyOnceWith(
      'a',
      { name: 'Wide', superSource: stored.superSource, motion: null, squareGrid: false },
      null,
    );
    expect(page.presetList[0]!.name).toBe('Wide');
    expect(editor.currentPresetName).toBe('Wide');
    expect(editor.dirty).toBe(true);
    expect([page.renamingPresetId, page.renameText]).toEqual([null, '']);
  });

  it('does nothing for a blank name, and keeps the field open when the save fails', async () => {
    const { page, client, controller } = setup();
    controller.startRename(summaryOf(record('a')));
    await controller.commitRename('a', '   ');
    expect(client.getPreset).not.toHaveBeenCalled();
    expect(page.renamingPresetId).toBe('a');

    client.getPreset.mockRejectedValue(new Error('Preset not found'));
    await controller.commitRename('a', 'Wide');
    expect(page.presetError).toBe('Preset not found');
    expect(page.renamingPresetId).toBe('a');
  });
});

describe('apply', () => {
  const outcome = (state: RecallOutcome['state'], over: Partial<RecallOutcome> = {}): RecallOutcome => ({
    presetId: 'a',
    state,
    startedAt: '2026-01-02T10:00:00.000Z',
    finishedAt: state === 'running' ? null : '2026-01-02T10:00:01.000Z',
    error: null,
    ...over,
  });

  function applying(status: DaemonStatus, actions: string[]) {
    const world = setup();
    Object.assign(world.editor, { currentPresetId: 'a', dirty: true });
    world.page.daemonStatus = status;
    world.client.postRecall.mockResolvedValue({ plan: { actions: actions.map((action) => ({ action })) } });
    world.client.getStatus.mockResolvedValue({ ...status, recall: outcome('running') });
    world.client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    return world;
  }

  it.each([
    [realStatus, ['move', 'unchanged', 'enter', 'unchanged'], true, 'Live recall', '2 boxes'],
    [mockStatus, ['move', 'exit', 'unchanged', 'unchanged'], false, 'Mock recall', '2 boxes'],
    [mockStatus, ['unchanged', 'move', 'unchanged', 'unchanged'], false, 'Mock recall', '1 box'],
    [mockStatus, ['unchanged', 'unchanged', 'unchanged', 'unchanged'], false, 'Mock recall', '0 boxes'],
  ])(
    'recalls the editor layout and says it completed once the daemon does (%o, %j)',
    async (status, actions, live, kind, boxes) => {
      const { editor, page, client, controller } = applying(status, actions);
      editor.poses[0]!.x = 77; // unsaved edits go out too
      await controller.applyPreset();
      expect(client.postRecall).toHaveBeenCalledWith(
        expect.objectContaining({ presetId: 'a', live, superSource: buildLayout(editor) }),
      );
      expect(page.recallSummary).toBe(`${kind} running: ${boxes} changing`);

      controller.pollStatus();
      await vi.advanceTimersByTimeAsync(500);
      expect(page.recallSummary).toBe(`${kind} running: ${boxes} changing`);
      client.getStatus.mockResolvedValue({ ...status, recall: outcome('completed') });
      await vi.advanceTimersByTimeAsync(500);
      expect(page.recallSummary).toBe(`${kind} completed: ${boxes} changed`);
      expect(editor.dirty).toBe(true);
    },
  );

  it('sends a layout that is not saved in a preset, under no preset id', async () => {
    const { editor, page, client, controller } = applying(mockStatus, [
      'move',
      'exit',
      'unchanged',
      'unchanged',
    ]);
    editor.currentPresetId = null;
    editor.poses[0]!.x = 77;
    await controller.applyPreset();
    expect(client.postRecall).toHaveBeenCalledExactlyOnceWith(
      expect.objectContaining({ presetId: null, live: false, superSource: buildLayout(editor) }),
    );
    expect(page.recallSummary).toBe('Mock recall running: 2 boxes changing');
    client.getStatus.mockResolvedValue({ ...mockStatus, recall: outcome('completed', { presetId: null }) });
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    expect(page.recallSummary).toBe('Mock recall completed: 2 boxes changed');
  });

  it('says which field is empty instead of sending a layout without a number', async () => {
    const { editor, page, client, controller } = applying(mockStatus, []);
    editor.poses[1]!.size = Number.NaN;
    await controller.applyPreset();
    expect(client.postRecall).not.toHaveBeenCalled();
    expect(page.presetError).toBe('Box 2 size is empty or not a number; enter a number first');
  });

  it('takes no status read before the answer for the outcome', async () => {
    const { page, client, controller } = applying(mockStatus, [
      'move',
      'unchanged',
      'unchanged',
      'unchanged',
    ]);
    let answer: (status: DaemonStatus) => void = () => undefined;
    client.getStatus.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500); // a read is on its way
    await controller.applyPreset();
    // The earlier recall's outcome, read before this recall began.
    answer({ ...mockStatus, recall: outcome('completed', { startedAt: '2026-01-02T09:00:00.000Z' }) });
    await vi.advanceTimersByTimeAsync(0);
    expect(page.recallSummary).toBe('Mock recall running: 1 box changing');
    await vi.advanceTimersByTimeAsync(500);
    client.getStatus.mockResolvedValue({ ...mockStatus, recall: outcome('completed') });
    await vi.advanceTimersByTimeAsync(500);
    expect(page.recallSummary).toBe('Mock recall completed: 1 box changed');
  });

  it.each([
    [
      'failed',
      outcome('failed', { error: 'The switcher at 10.0.0.2 (UDP port 9910) is not answering' }),
      'Live recall failed: The switcher at 10.0.0.2 (UDP port 9910) is not answering',
    ],
    [
      'replaced by another preset',
      outcome('running', { presetId: 'b' }),
      'Live recall stopped: a newer recall replaced it before it completed',
    ],
    [
      'replaced by the same preset again',
      outcome('completed', { startedAt: '2026-01-02T10:00:00.500Z' }),
      'Live recall stopped: a newer recall replaced it before it completed',
    ],
    [
      'forgotten by a restarted daemon',
      null,
      'Live recall stopped: the daemon restarted before it completed',
    ],
  ])('shows a recall %s in the message line in place of the running text', async (_, later, message) => {
    const { page, client, controller } = applying(realStatus, [
      'move',
      'unchanged',
      'unchanged',
      'unchanged',
    ]);
    await controller.applyPreset();
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    client.getStatus.mockResolvedValue({ ...realStatus, recall: later });
    await vi.advanceTimersByTimeAsync(500);
    expect(page.presetError).toBe(message);
    expect(page.recallSummary).toBe('');
  });

  it("says the daemon's warnings with the completed line, and none with the next recall", async () => {
    const { page, client, controller } = applying(mockStatus, [
      'move',
      'unchanged',
      'unchanged',
      'unchanged',
    ]);
    const warnings = ["This switcher has no border on each box: the boxes' borders are not shown"];
    await controller.applyPreset();
    controller.pollStatus();
    client.getStatus.mockResolvedValue({ ...mockStatus, recall: outcome('completed', { warnings }) });
    await vi.advanceTimersByTimeAsync(500);
    expect([page.recallSummary, page.recallWarnings]).toEqual([
      'Mock recall completed: 1 box changed',
      warnings,
    ]);

    await controller.applyPreset();
    expect([page.recallSummary, page.recallWarnings]).toEqual(['Mock recall running: 1 box changing', []]);
  });

  it('offers Re-apply on a failed recall, which sends the same layout and motion again', async () => {
    const { editor, page, client, controller } = applying(realStatus, [
      'move',
      'unchanged',
      'unchanged',
      'unchanged',
    ]);
    editor.poses[0]!.x = 77;
    const sent = { superSource: buildLayout(editor), motion: buildMotionPlan(editor) };
    await controller.applyPreset();
    controller.pollStatus();
    client.getStatus.mockResolvedValue({ ...realStatus, recall: outcome('failed', { error: 'No link' }) });
    await vi.advanceTimersByTimeAsync(500);
    expect([page.presetError, page.recallRetryable]).toEqual(['Live recall failed: No link', true]);

    editor.poses[0]!.x = 500; // edited since: Re-apply sends what failed, not this
    client.getStatus.mockResolvedValue({ ...realStatus, recall: outcome('running', { startedAt: 'later' }) });
    await controller.reapplyRecall();
    expect(client.postRecall).toHaveBeenCalledTimes(2);
    expect(client.postRecall).toHaveBeenLastCalledWith({ presetId: 'a', live: true, ...sent });
    expect([page.presetError, page.recallRetryable, page.recallSummary]).toEqual([
      '',
      false,
      'Live recall running: 1 box changing',
    ]);
    client.getStatus.mockResolvedValue({
      ...realStatus,
      recall: outcome('completed', { startedAt: 'later' }),
    });
    await vi.advanceTimersByTimeAsync(1000);
    expect(page.recallSummary).toBe('Live recall completed: 1 box changed');
  });

  it('does nothing before the first status, and shows a failed recall in the preset panel', async () => {
    const { editor, page, client, controller } = setup();
    editor.currentPresetId = 'a';
    await controller.applyPreset();
    expect(client.postRecall).not.toHaveBeenCalled();

    page.daemonStatus = offline;
    page.recallSummary = 'Mock recall completed: 1 box changed';
    client.postRecall.mockRejectedValue(new Error('The daemon at 127.0.0.1:8090 is not answering'));
    await controller.applyPreset();
    expect(page.presetError).toBe('The daemon at 127.0.0.1:8090 is not answering');
    expect(page.recallSummary).toBe('');
  });

  it('lets an error replace the success texts of earlier operations', async () => {
    const { page, client, controller } = setup();
    page.recallSummary = 'Mock recall completed: 1 box changed';
    page.presetNotice = 'Deleted "Wide".';
    client.getPreset.mockRejectedValue(new Error('No preset has the id a'));
    await controller.loadPreset('a');
    expect([page.presetError, page.presetNotice, page.recallSummary]).toEqual([
      'No preset has the id a',
      '',
      '',
    ]);
  });
});

describe("following the daemon's presets", () => {
  const listed = (...ids: string[]) => ids.map((id) => summaryOf(record(id)));

  function started(revision: string) {
    const world = setup();
    world.client.getStatus.mockResolvedValue({ ...mockStatus, presetsRevision: revision });
    world.client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    world.client.getSettings.mockResolvedValue({ frameRateHz: 50 });
    world.client.getSwitcherState.mockResolvedValue(switcherState);
    world.client.listPresets.mockResolvedValue(listed('a'));
    return world;
  }

  it('lists again when the presets revision changes, and only then', async () => {
    const { page, client, controller } = started('r1');
    controller.startPage();
    await vi.advanceTimersByTimeAsync(1000);
    const listings = client.listPresets.mock.calls.length;
    expect(page.presetList.map((s) => s.id)).toEqual(['a']);

    client.listPresets.mockResolvedValue(listed('b', 'a'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(client.listPresets).toHaveBeenCalledTimes(listings);

    client.getStatus.mockResolvedValue({ ...mockStatus, presetsRevision: 'r2' });
    await vi.advanceTimersByTimeAsync(500);
    expect(page.presetList.map((s) => s.id)).toEqual(['b', 'a']);
    expect(client.listPresets).toHaveBeenCalledTimes(listings + 1);
    expect(client.copyListedPresets).toHaveBeenCalled();
  });

  it('asks again for a list that crossed a change the page made', async () => {
    const { page, client, controller } = started('r1');
    client.getStatus.mockResolvedValue(mockStatus); // no revision to list again by
    let onDaemon = listed('a');
    let answer: (list: PresetSummary[]) => void = () => undefined;
    client.listPresets.mockImplementation(async () => onDaemon);
    client.listPresets.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    client.createPreset.mockImplementation(async () => {
      onDaemon = listed('new', 'a');
      return saved(record('new'));
    });
    controller.startPage();
    await controller.newPreset();
    answer(listed('a')); // read before the new preset was stored
    await vi.advanceTimersByTimeAsync(0);
    expect(page.presetList.map((s) => s.id)).toEqual(['new', 'a']);
  });
});

describe('offline work', () => {
  const report = (over: Partial<SyncReport>): SyncReport => ({ ...emptySyncReport(), ...over });

  function waiting(work: SyncReport) {
    const world = setup();
    let stamp = 'made offline';
    world.client.offlineWorkStamp.mockImplementation(() => stamp);
    world.client.sendOfflineWork.mockImplementation(async () => {
      if (work.failed.length === 0) stamp = '';
      return work;
    });
    world.client.getStatus.mockResolvedValue(mockStatus);
    world.client.getCompanionStatus.mockResolvedValue({ verifiedPresetIds: [] });
    world.client.listPresets.mockImplementation(async () => world.page.presetList);
    return world;
  }

  it('is sent when the daemon answers, and the stored presets take the place of the offline ones', async () => {
    const stored = summaryOf(record('daemon-1', { name: 'Layout 10:00:00' }));
    const copy = summaryOf(record('daemon-2', { name: 'Wide (offline copy)' }));
    const { editor, page, client, controller } = waiting(
      report({
        created: [{ offlineId: 'offline-1', summary: stored }],
        copied: [{ id: 'd1', summary: copy }],
      }),
    );
    // The stored preset is listed already, by a listing between its storing and the end of the sending.
    page.presetList = [summaryOf(record('offline-1')), summaryOf(record('d1')), stored];
    Object.assign(editor, {
      currentPresetId: 'offline-1',
      currentPresetName: 'Layout 10:00:00',
      dirty: true,
    });
    page.presetError = 'The daemon at 127.0.0.1:8090 is not answering';

    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    expect(client.sendOfflineWork).toHaveBeenCalledOnce();
    expect(page.presetList.map((s) => s.id)).toEqual(['daemon-2', 'daemon-1', 'd1']);
    expect([editor.currentPresetId, editor.dirty]).toEqual(['daemon-1', true]);
    expect(page.presetError).toBe('');
    expect(page.presetNotice).toBe(
      'Presets made offline are now stored by the daemon: "Layout 10:00:00". ' +
        'Changed on the daemon meanwhile, so the offline version is stored as a new preset: "Wide (offline copy)".',
    );
    await vi.advanceTimersByTimeAsync(1000);
    expect(client.sendOfflineWork).toHaveBeenCalledOnce();
  });

  it('moves the editor onto the new preset when its offline change went there', async () => {
    const copy = summaryOf(record('daemon-2', { name: 'Preset d1 (offline copy)' }));
    const { editor, controller } = waiting(report({ copied: [{ id: 'd1', summary: copy }] }));
    Object.assign(editor, { currentPresetId: 'd1', currentPresetName: 'Preset d1' });
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    expect([editor.currentPresetId, editor.currentPresetName]).toEqual([
      'daemon-2',
      'Preset d1 (offline copy)',
    ]);
  });

  it.each([
    {
      case: 'made offline in this editor',
      sent: { created: [{ offlineId: 'offline-1', summary: summaryOf(record('daemon-1')) }] },
      editor: { currentPresetId: 'offline-1', currentPresetRevision: null },
      after: ['daemon-1', '"sent"'],
    },
    {
      case: 'stored offline from this editor',
      sent: { updated: [summaryOf(record('d1'))] },
      editor: { currentPresetId: 'd1', currentPresetRevision: null },
      after: ['d1', '"sent"'],
    },
    {
      // Loaded before the daemon went away: the work sent came from another window, a change this one has not seen.
      case: 'changed offline in another window',
      sent: { updated: [summaryOf(record('d1'))] },
      editor: { currentPresetId: 'd1', currentPresetRevision: '"loaded"' },
      after: ['d1', '"loaded"'],
    },
  ])('gives the editor the revision of its preset as sent when it was $case', async (given) => {
    const id = given.after[0]!;
    const { editor, controller } = waiting(report({ ...given.sent, revisions: { [id]: '"sent"' } }));
    Object.assign(editor, given.editor);
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    expect([editor.currentPresetId, editor.currentPresetRevision]).toEqual(given.after);
  });

  it('that the daemon refused waits until the daemon has been away, or more work waits', async () => {
    const refused = report({ failed: [{ name: 'Wide', reason: 'superSource.boxes must not be empty' }] });
    const { page, client, controller } = waiting(refused);
    controller.pollStatus();
    await vi.advanceTimersByTimeAsync(500);
    expect(page.presetError).toBe(
      '"Wide" stays offline, as the daemon refused it: superSource.boxes must not be empty.',
    );
    await vi.advanceTimersByTimeAsync(1500);
    expect(client.sendOfflineWork).toHaveBeenCalledOnce();

    client.getStatus.mockResolvedValueOnce(offline);
    await vi.advanceTimersByTimeAsync(1000);
    expect(client.sendOfflineWork).toHaveBeenCalledTimes(2);

    client.offlineWorkStamp.mockReturnValue('more made offline');
    await vi.advanceTimersByTimeAsync(500);
    expect(client.sendOfflineWork).toHaveBeenCalledTimes(3);
  });
});

describe('a preset changed in another window since this one loaded it', () => {
  // Another window moved box 1 and saved: the daemon holds its version at revision r2.
  const theirs = record('a', {
    superSource: { id: 0, boxes: [box(0, 900), box(1, 200), box(2, 300), box(3, 400)] },
  });
  const refusal = () =>
    new PresetConflict('The preset a has changed since you read it', { record: theirs, revision: '"r2"' });

  async function loadedAndEdited() {
    const world = setup();
    const { editor, page, client, controller } = world;
    page.presetList = [summaryOf(record('a')), summaryOf(record('b'))];
    client.openPreset.mockResolvedValue({ record: record('a'), revision: '"r1"' });
    await controller.loadPreset('a');
    editor.poses[1]!.x = 555;
    editor.dirty = true;
    return world;
  }
  const draftOfEditor = (name: string) =>
    expect.objectContaining({ name, superSource: expect.objectContaining({ id: 0 }) });

  it('updates onto the revision it loaded, and then onto the one it stored', async () => {
    const { editor, client, controller } = await loadedAndEdited();
    expect(editor.currentPresetRevision).toBe('"r1"');
    client.updatePreset.mockResolvedValue(saved(record('a'), '"r3"'));
    await controller.updateCurrentPreset();
    expect(client.updatePreset).toHaveBeenLastCalledWith('a', draftOfEditor('Preset a'), '"r1"');
    expect([editor.currentPresetRevision, editor.dirty]).toEqual(['"r3"', false]);
    editor.dirty = true;
    await controller.updateCurrentPreset();
    expect(client.updatePreset).toHaveBeenLastCalledWith('a', draftOfEditor('Preset a'), '"r3"');
  });

  it('asks what to do when the update is refused, and keeps the edits meanwhile', async () => {
    const { editor, page, client, controller } = await loadedAndEdited();
    client.updatePreset.mockRejectedValue(refusal());
    await controller.updateCurrentPreset();
    expect(page.presetConflict).toEqual({
      kind: 'update',
      presetId: 'a',
      name: 'Preset a',
      stored: theirs,
      revision: '"r2"',
    });
    expect(conflictMessage(page.presetConflict!)).toBe(
      '"Preset a" was changed in another window or program since you loaded it; your changes are still in the editor.',
    );
    expect([page.presetError, page.presetNotice]).toEqual(['', '']);
    expect([editor.poses[1]!.x, editor.dirty, editor.currentPresetRevision]).toEqual([555, true, '"r1"']);
    expect(page.presetList.map((s) => s.id)).toEqual(['a', 'b']);
  });

  it('keeps the edits as a copy, and leaves the stored preset as the other window saved it', async () => {
    const { editor, page, client, controller } = await loadedAndEdited();
    client.updatePreset.mockRejectedValue(refusal());
    await controller.updateCurrentPreset();
    client.createPreset.mockImplementation(async (draft) =>
      saved(record('copy', { name: draft.name }), '"c1"'),
    );
    await controller.resolveConflict('copy');
    expect(client.createPreset).toHaveBeenCalledExactlyOnceWith(draftOfEditor('Preset a (copy)'));
    expect(client.updatePreset).toHaveBeenCalledOnce();
    expect(page.presetList.map((s) => s.id)).toEqual(['a', 'b', 'copy']);
    expect([editor.currentPresetId, editor.currentPresetName, editor.currentPresetRevision]).toEqual([
      'copy',
      'Preset a (copy)',
      '"c1"',
    ]);
    expect([editor.poses[1]!.x, editor.dirty]).toEqual([555, false]);
    expect([page.presetConflict, page.presetNotice]).toEqual([
      null,
      'Your version is stored as "Preset a (copy)".',
    ]);
  });

  it('loads the stored version in place of the edits', async () => {
    const { editor, page, client, controller } = await loadedAndEdited();
    client.updatePreset.mockRejectedValue(refusal());
    await controller.updateCurrentPreset();
    client.openPreset.mockResolvedValue({ record: theirs, revision: '"r2"' });
    await controller.resolveConflict('load');
    expect(client.openPreset).toHaveBeenLastCalledWith('a');
    expect(editor.poses.map((p) => p.x)).toEqual([900, 200, 300, 400]);
    expect([editor.currentPresetRevision, editor.dirty, page.presetConflict]).toEqual(['"r2"', false, null]);
  });

  it('overwrites the stored version with the edits, onto the revision it was told of', async () => {
    const { editor, page, client, controller } = await loadedAndEdited();
    client.updatePreset.mockRejectedValueOnce(refusal());
    await controller.updateCurrentPreset();
    client.updatePreset.mockResolvedValue(saved(record('a'), '"r3"'));
    await controller.resolveConflict('overwrite');
    expect(client.updatePreset).toHaveBeenLastCalledWith('a', draftOfEditor('Preset a'), '"r2"');
    expect([editor.currentPresetRevision, editor.dirty, page.presetConflict]).toEqual(['"r3"', false, null]);
  });

  it('asks before deleting a preset changed since, and deletes it or keeps it as chosen', async () => {
    const { editor, page, client, controller } = await loadedAndEdited();
    client.deletePreset.mockRejectedValue(refusal());
    await controller.removePreset('a');
    expect(client.deletePreset).toHaveBeenLastCalledWith('a', '"r1"');
    expect(page.presetConflict).toMatchObject({
      kind: 'delete',
      presetId: 'a',
      name: 'Preset a',
      revision: '"r2"',
    });
    expect(conflictMessage(page.presetConflict!)).toBe(
      '"Preset a" was changed in another window or program since this window read it.',
    );
    await controller.resolveConflict('keep');
    expect([page.presetConflict, client.deletePreset.mock.calls.length]).toEqual([null, 1]);
    expect(page.presetList.map((s) => s.id)).toEqual(['a', 'b']);

    await controller.removePreset('a');
    client.deletePreset.mockResolvedValue('deleted');
    await controller.resolveConflict('delete');
    expect(client.deletePreset).toHaveBeenLastCalledWith('a', '"r2"');
    expect(page.presetList.map((s) => s.id)).toEqual(['b']);
    expect([editor.currentPresetId, page.presetNotice, page.deleteUndoable]).toEqual([
      null,
      'Deleted "Preset a".',
      true,
    ]);
  });

  it('renames onto the revision it read, and moves the editor along when it was the one loaded', async () => {
    const { editor, client, controller } = await loadedAndEdited();
    client.updatePreset.mockImplementation(async (id, draft) =>
      saved(record(id, { name: draft.name }), '"r4"'),
    );
    await controller.commitRename('a', 'Renamed');
    expect(client.updatePreset).toHaveBeenLastCalledWith(
      'a',
      expect.objectContaining({ name: 'Renamed' }),
      '"r1"',
    );
    expect([editor.currentPresetName, editor.currentPresetRevision, editor.dirty]).toEqual([
      'Renamed',
      '"r4"',
      true,
    ]);
  });
});

describe('undoing a delete', () => {
  function deleting(outcome: DeleteOutcome = 'deleted') {
    const world = setup();
    world.page.presetList = [summaryOf(record('a')), summaryOf(record('b')), summaryOf(record('c'))];
    Object.assign(world.editor, { currentPresetId: 'b', currentPresetName: 'Preset b' });
    // An unsaved edit of the preset, which the delete leaves in the editor.
    world.editor.poses[0]!.x = 160;
    world.editor.dirty = true;
    world.client.getPreset.mockResolvedValue(record('b'));
    world.client.deletePreset.mockResolvedValue(outcome);
    world.client.restorePreset.mockResolvedValue(saved(record('b2', { name: 'Preset b' })));
    return world;
  }

  it('restores the deleted preset in its place, as the current one again', async () => {
    const { editor, page, client, controller } = deleting();
    await controller.removePreset('b');
    expect(page.presetNotice).toBe('Deleted "Preset b".');
    expect(page.deleteUndoable).toBe(true);
    expect([editor.currentPresetId, editor.dirty]).toEqual([null, false]);

    await controller.undoDelete();
    expect(client.restorePreset).toHaveBeenCalledExactlyOnceWith(record('b'));
    expect(page.presetList.map((s) => s.id)).toEqual(['a', 'b2', 'c']);
    expect([editor.currentPresetId, editor.currentPresetName, editor.dirty]).toEqual([
      'b2',
      'Preset b',
      true,
    ]);
    expect([page.presetNotice, page.deleteUndoable]).toEqual(['Restored "Preset b".', false]);
  });

  it('is offered for a few seconds, and until the next operation', async () => {
    const { page, client, controller } = deleting();
    await controller.removePreset('b');
    await vi.advanceTimersByTimeAsync(7999);
    expect(page.deleteUndoable).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect([page.presetNotice, page.deleteUndoable]).toEqual(['', false]);
    await controller.undoDelete();
    expect(client.restorePreset).not.toHaveBeenCalled();

    await controller.removePreset('a');
    client.getPreset.mockRejectedValue(new Error('No preset has the id x'));
    await controller.loadPreset('x');
    expect(page.deleteUndoable).toBe(false);
    await controller.undoDelete();
    expect(client.restorePreset).not.toHaveBeenCalled();
  });

  it('says a preset of the daemon deleted while it is away goes from the daemon later', async () => {
    const { page, controller } = deleting('queued');
    await controller.removePreset('b');
    expect(page.presetNotice).toBe(
      '"Preset b" is removed here and will be deleted from the daemon when it answers again.',
    );
    expect(page.deleteUndoable).toBe(true);
  });
});

describe('preset files', () => {
  it('exports the stored record of the current preset and says where it went', async () => {
    const { editor, page, client, download, controller } = setup();
    editor.currentPresetId = 'a';
    client.getPreset.mockResolvedValue(record('a', { name: 'Layout 10:42:17 AM' }));
    download.mockResolvedValue({ kind: 'saved', path: '/home/op/Layout-10-42-17-AM (2).json' });
    await controller.exportCurrentPreset();
    expect(download).toHaveBeenCalledExactlyOnceWith(
      'Layout-10-42-17-AM.json',
      JSON.stringify(record('a', { name: 'Layout 10:42:17 AM' }), null, 2),
    );
    expect(page.presetNotice).toBe(
      'Exported "Layout 10:42:17 AM", saved as /home/op/Layout-10-42-17-AM (2).json.',
    );

    client.getPreset.mockRejectedValue(new Error('Daemon returned 404'));
    await controller.exportCurrentPreset();
    expect([page.presetError, page.presetNotice]).toEqual(['Daemon returned 404', '']);
    expect(download).toHaveBeenCalledOnce();
  });

  it.each<[string, () => Promise<SavedFile>, string, string]>([
    [
      'handed to a browser',
      async () => ({ kind: 'browser', fileName: 'Wide.json' }),
      'Exported "Wide", handed to the browser as Wide.json.',
      '',
    ],
    [
      'cancelled in the save dialog',
      async () => ({ kind: 'cancelled' }),
      'Export cancelled: no file was saved.',
      '',
    ],
    [
      'that could not be written',
      async () => {
        throw new Error('The file could not be saved: Permission denied');
      },
      '',
      'The file could not be saved: Permission denied',
    ],
  ])('says so of an export %s', async (_, outcome, notice, error) => {
    const { editor, page, client, download, controller } = setup();
    editor.currentPresetId = 'a';
    client.getPreset.mockResolvedValue(record('a', { name: 'Wide' }));
    download.mockImplementation(outcome);
    await controller.exportCurrentPreset();
    expect([page.presetNotice, page.presetError]).toEqual([notice, error]);
  });

  const picker = (text: string) => ({ files: [{ text: async () => text }], value: 'C:\\fakepath\\a.json' });

  it('imports a file as a new preset, opens it and clears the picker each time', async () => {
    const { editor, page, client, controller } = setup();
    const exported = record('old-id', { name: 'Wide', squareGrid: true });
    let made = 0;
    client.createPreset.mockImplementation(async (draft) =>
      saved(record(`new-${++made}`, { name: draft.name })),
    );
    client.getPreset.mockImplementation(async (id) => record(id, { name: 'Wide' }));

    const chosen = picker(JSON.stringify(exported));
    await controller.importPresetFile(chosen);
    await controller.importPresetFile(chosen);
    expect(client.createPreset).toHaveBeenCalledTimes(2);
    expect(client.createPreset).toHaveBeenCalledWith({
      name: 'Wide',
      superSource: exported.superSource,
      squareGrid: true,
    });
    expect(page.presetList.map((s) => s.id)).toEqual(['new-1', 'new-2']);
    expect(editor.currentPresetId).toBe('new-2');
    expect(chosen.value).toBe('');
  });

  it.each([
    ['not JSON', '{name', /JSON/],
    ['not a preset', '{"name":"A"}', /^The selected file is not an Orbitcast preset$/],
  ])('refuses a file that is %s and stores nothing', async (_, text, message) => {
    const { page, client, controller } = setup();
    const chosen = picker(text);
    await controller.importPresetFile(chosen);
    expect(page.presetError).toMatch(message);
    expect(client.createPreset).not.toHaveBeenCalled();
    expect(chosen.value).toBe('');
  });

  it('keeps an imported preset listed when opening it fails', async () => {
    const { editor, page, client, controller } = setup();
    const empty = record('new', { superSource: { id: 0, boxes: [] } });
    client.createPreset.mockResolvedValue(saved(empty));
    client.getPreset.mockResolvedValue(empty);
    await controller.importPresetFile(picker(JSON.stringify(empty)));
    expect(page.presetList.map((s) => s.id)).toEqual(['new']);
    expect(page.presetError).toBe('Preset does not contain a SuperSource box');
    expect(editor.currentPresetId).toBeNull();
  });

  it('does nothing when no file was chosen', async () => {
    const { page, controller } = setup();
    page.presetError = 'kept';
    const none = { files: [], value: '' };
    await controller.importPresetFile(none);
    expect(page.presetError).toBe('kept');
  });
});

describe('unreadable offline presets', () => {
  it('are reported once in the preset panel, after the operation that set them aside', async () => {
    const storage = memoryStorage({ [offlinePresetsKey]: '{"not":"a list"}' });
    const editor = createEditorState();
    const page = createPageState();
    const canvas = { redrawBoxes: vi.fn(), selectBox: vi.fn(), rebuildGrid: vi.fn() };
    let reported: (key: string) => void = () => undefined;
    let ids = 0;
    const client = createDaemonClient({
      fetch: fakeFetch().fetch,
      offline: createOfflineStore({
        storage,
        randomId: () => `id-${++ids}`,
        onUnreadableKept: (key) => reported(key),
      }),
    });
    const controller = createPageController({ editor, page, client, canvas });
    reported = controller.reportUnreadableOfflinePresets;

    const file = { name: 'Imported', superSource: buildLayout(editor) };
    await controller.importPresetFile({ files: [{ text: async () => JSON.stringify(file) }], value: 'x' });
    const backupKey = [...storage.items.keys()].find((key) => key !== offlinePresetsKey)!;
    expect(storage.getItem(backupKey)).toBe('{"not":"a list"}');
    expect(page.presetError).toBe(unreadableOfflinePresetsMessage(backupKey));
    expect(editor.currentPresetId).toBe('id-1');

    await controller.newPreset();
    expect(page.presetError).toBe('');
    expect(page.presetList).toHaveLength(2);
  });
});

import { describe, expect, it, vi } from 'vitest';
import {
  createPageState,
  offlineMoveRefusal,
  type PresetRecord,
  type PresetSummary,
  type ShowPreview,
} from '../model';
import type { DaemonClient } from '../client/client';
import type { PageSync } from './page-sync';
import { createRundownOperations, importedMessage, showNeedsDaemonMessage } from './rundown-operations';
import { showFile } from '../files/show-files';
import type { SavedFile } from '../files/preset-files';
import { DaemonRefusal, DaemonUnreachable } from '../client/wire';
import { box, layoutOf } from '../testing/boxes';

const summary = (id: string) => ({ id, name: id.toUpperCase() }) as PresetSummary;

function setup(daemonList: string[], offline: string[] = []) {
  const page = createPageState();
  page.presetList = [...daemonList, ...offline].map(summary);
  // The daemon's rundown, moved as the daemon moves it.
  let order = [...daemonList];
  const client = {
    offlinePresetIds: vi.fn(() => offline),
    movePreset: vi.fn((id: string, before: string | null) => {
      order = order.filter((listed) => listed !== id);
      order.splice(before === null ? order.length : order.indexOf(before), 0, id);
      return Promise.resolve([...order]);
    }),
    storedPresetIds: vi.fn(() => Promise.resolve(daemonList)),
    readStoredShow: vi.fn(() => Promise.reject(new Error('every stored record read'))),
    putSettings: vi.fn(() => Promise.resolve({ frameRateHz: 25 })),
    importShow: vi.fn(() =>
      Promise.resolve({ added: ['a'], replaced: ['b'], skipped: [], damaged: [] as string[] }),
    ),
  };
  const sync = {
    setList: vi.fn((list: PresetSummary[]) => (page.presetList = list)),
    refreshList: vi.fn(() => {
      page.presetList = daemonList.map(summary);
      return Promise.resolve();
    }),
  };
  const download = vi.fn<(fileName: string, text: string) => Promise<SavedFile>>();
  const operations = createRundownOperations({
    client: client as unknown as DaemonClient,
    page,
    sync: sync as unknown as PageSync,
    async presetOperation(run) {
      try {
        await run();
      } catch (error) {
        page.presetError = (error as Error).message;
      }
    },
    clearMessages: () => ((page.presetError = ''), (page.presetNotice = '')),
    showNotice: (message) => (page.presetNotice = message),
    download,
    now: () => new Date(2026, 2, 14, 21, 7),
  });
  const listed = () => page.presetList.map((listed) => listed.id);
  return { page, client, sync, operations, listed, download };
}

describe('moving presets in the rundown', () => {
  it.each<
    [string, (operations: ReturnType<typeof setup>['operations']) => Promise<void>, string, string | null]
  >([
    ['up a place', (o) => o.stepPreset('c', -1), 'c', 'b'],
    ['down a place', (o) => o.stepPreset('a', 1), 'a', 'c'],
    ['to the top', (o) => o.movePreset('c', 0), 'c', 'a'],
    ['last among the stored ones', (o) => o.stepPreset('b', 1), 'b', null],
  ])(
    "sends the daemon one preset moved %s, and keeps those made offline after the daemon's",
    async (_, move, id, before) => {
      const { client, operations, listed } = setup(['a', 'b', 'c'], ['x']);
      await move(operations);
      expect(client.movePreset).toHaveBeenCalledExactlyOnceWith(id, before);
      const order = await client.movePreset.mock.results[0]!.value;
      expect(listed()).toEqual([...order, 'x']);
    },
  );

  it('refuses to move a preset made offline without asking the daemon', async () => {
    const { client, operations, page, listed } = setup(['a'], ['x', 'y']);
    await operations.movePreset('y', 0);
    expect(client.movePreset).not.toHaveBeenCalled();
    expect(page.presetError).toBe(offlineMoveRefusal);
    expect(listed()).toEqual(['a', 'x', 'y']);
  });

  it.each([
    ['refuses it', new DaemonRefusal('No preset has the id a', 404), 'No preset has the id a', ['b', 'n']],
    [
      'is away',
      new DaemonUnreachable('not answering'),
      'The daemon is not answering, so the rundown cannot be changed now',
      ['a', 'b'],
    ],
  ])("shows the daemon's list when the daemon %s", async (_, failure, message, daemonNow) => {
    const { client, operations, page, listed } = setup(daemonNow);
    page.presetList = ['a', 'b'].map(summary);
    client.movePreset.mockRejectedValueOnce(failure);
    await operations.movePreset('b', 0);
    expect(page.presetError).toBe(message);
    expect(listed()).toEqual(daemonNow);
  });
});

describe('exporting the show', () => {
  it('names the file by the minute and says where it was saved', async () => {
    const { page, client, operations, download } = setup(['a', 'b']);
    const records = ['a', 'b'].map((id) => ({ id, name: id }) as unknown as PresetRecord);
    client.readStoredShow.mockResolvedValueOnce({ records, settings: { frameRateHz: 50 } } as never);
    download.mockResolvedValueOnce({ kind: 'saved', path: '/home/op/orbitcast-show-2026-03-14-2107.json' });
    await operations.exportShow();
    expect(download.mock.calls[0]?.[0]).toBe('orbitcast-show-2026-03-14-2107.json');
    expect(page.presetNotice).toBe(
      'Exported the show: 2 presets, saved as /home/op/orbitcast-show-2026-03-14-2107.json.',
    );
  });
});

describe('importing a show', () => {
  it('reads which presets of the file are stored from the listing, not from every stored record', async () => {
    const [a, b] = ['0b0e6f3c-1111-4aaa-8bbb-123456789abc', '1b0e6f3c-1111-4aaa-8bbb-123456789abc'];
    const { operations, page } = setup([b, 'other']);
    const record = (id: string) =>
      ({
        id,
        name: 'Wide',
        createdAt: '2026-01-02T03:04:05.000Z',
        superSource: layoutOf(box(0)),
      }) as PresetRecord;
    const file = JSON.stringify(
      showFile([record(a), record(b)], { frameRateHz: 25, atemHost: '' }, new Date()),
    );
    await operations.readShow({ files: [{ text: () => Promise.resolve(file) }], value: 'show.json' });
    expect(page.presetError).toBe('');
    expect(page.showPreview?.existingIds).toEqual([b]);
  });

  it('names the presets whose stored files are damaged and says what to do', () => {
    const names = new Map([
      ['a', 'Wide'],
      ['b', 'Two shot'],
    ]);
    expect(
      importedMessage({ added: ['c'], replaced: [], skipped: [], damaged: ['a', 'b'] }, false, (id) =>
        names.get(id)!,
      ),
    ).toBe(
      'Imported the show: 1 added. Not imported: Wide, Two shot. Files with their ids in the preset folder are ' +
        'damaged and are kept as they are; move those files out of the folder to import these presets.',
    );
  });

  const preview: ShowPreview = {
    presets: [],
    order: ['a', 'b'],
    settings: { frameRateHz: 25 },
    existingIds: ['b'],
  };

  it.each([
    [false, false, 'Imported the show: 1 added, 1 replaced.'],
    [true, true, 'Imported the show: 1 added, 1 replaced; settings taken from the file.'],
  ])('with replacing %s takes the settings: %s', async (replace, settingsTaken, notice) => {
    const { client, operations, page, sync } = setup([]);
    page.showPreview = preview;
    await operations.importShow(replace);
    expect(client.putSettings).toHaveBeenCalledTimes(settingsTaken ? 1 : 0);
    expect(client.importShow).toHaveBeenCalledWith({
      presets: [],
      order: ['a', 'b'],
      replaceExisting: replace,
    });
    expect(sync.refreshList).toHaveBeenCalled();
    expect(page.showPreview).toBeNull();
    expect(page.presetNotice).toBe(notice);
  });

  it('stores nothing when the settings are refused, and keeps the preview', async () => {
    const { client, operations, page } = setup([]);
    page.showPreview = preview;
    client.putSettings.mockRejectedValueOnce(
      new DaemonRefusal('frameRateHz must be a number from 1 to 60', 400),
    );
    await operations.importShow(true);
    expect(client.importShow).not.toHaveBeenCalled();
    expect(page.presetError).toBe('frameRateHz must be a number from 1 to 60');
    expect(page.showPreview).toBe(preview);
  });

  it('says the daemon is needed when it is away', async () => {
    const { client, operations, page } = setup([]);
    page.showPreview = preview;
    client.importShow.mockRejectedValueOnce(new DaemonUnreachable('not answering'));
    await operations.importShow(false);
    expect(page.presetError).toBe(showNeedsDaemonMessage);
  });
});

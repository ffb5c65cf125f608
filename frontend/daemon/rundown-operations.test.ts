import { describe, expect, it, vi } from 'vitest';
import { createPageState, offlineMoveRefusal, type PresetSummary, type ShowPreview } from '../model';
import type { DaemonClient } from './client';
import type { PageSync } from './page-sync';
import { createRundownOperations, showNeedsDaemonMessage } from './rundown-operations';
import { DaemonRefusal, DaemonUnreachable } from './wire';

const summary = (id: string) => ({ id, name: id.toUpperCase() }) as PresetSummary;

function setup(daemonList: string[], offline: string[] = []) {
  const page = createPageState();
  page.presetList = [...daemonList, ...offline].map(summary);
  const client = {
    offlinePresetIds: vi.fn(() => offline),
    setPresetOrder: vi.fn((ids: string[]) => Promise.resolve([...ids, ...offline].map(summary))),
    putSettings: vi.fn(() => Promise.resolve({ frameRateHz: 25 })),
    importShow: vi.fn(() => Promise.resolve({ added: ['a'], replaced: ['b'], skipped: [] })),
  };
  const sync = {
    setList: vi.fn((list: PresetSummary[]) => (page.presetList = list)),
    refreshList: vi.fn(() => {
      page.presetList = daemonList.map(summary);
      return Promise.resolve();
    }),
  };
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
    download: vi.fn(),
    now: () => new Date('2026-03-14T10:00:00Z'),
  });
  const listed = () => page.presetList.map((listed) => listed.id);
  return { page, client, sync, operations, listed };
}

describe('moving presets in the rundown', () => {
  it("sends the daemon's presets in their new order and keeps those made offline after them", async () => {
    const { client, operations, listed } = setup(['a', 'b', 'c'], ['x']);
    await operations.stepPreset('c', -1);
    expect(client.setPresetOrder).toHaveBeenCalledWith(['a', 'c', 'b']);
    expect(listed()).toEqual(['a', 'c', 'b', 'x']);
  });

  it('refuses to move a preset made offline without asking the daemon', async () => {
    const { client, operations, page, listed } = setup(['a'], ['x', 'y']);
    await operations.movePreset('y', 0);
    expect(client.setPresetOrder).not.toHaveBeenCalled();
    expect(page.presetError).toBe(offlineMoveRefusal);
    expect(listed()).toEqual(['a', 'x', 'y']);
  });

  it.each([
    [
      'refuses it',
      new DaemonRefusal(
        'The presets changed since they were listed: ids lacks n; list the presets again',
        409,
      ),
      'The presets changed since they were listed: ids lacks n; list the presets again',
      ['a', 'b', 'n'],
    ],
    [
      'is away',
      new DaemonUnreachable('not answering'),
      'The daemon is not answering, so the rundown cannot be changed now',
      ['a', 'b'],
    ],
  ])("shows the daemon's list when the daemon %s", async (_, failure, message, daemonNow) => {
    const { client, operations, page, listed } = setup(daemonNow);
    page.presetList = ['a', 'b'].map(summary);
    client.setPresetOrder.mockRejectedValueOnce(failure);
    await operations.movePreset('b', 0);
    expect(page.presetError).toBe(message);
    expect(listed()).toEqual(daemonNow);
  });
});

describe('importing a show', () => {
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

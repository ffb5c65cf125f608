import { describe, expect, it } from 'vitest';
import type { PresetRecord } from '../model';
import { oneBoxLayout as layout, memoryStorage } from './fakes';
import { createOfflineStore, type OfflineStore } from './offline-store';
import { emptySyncReport, sendOfflineWork, syncMessages, type DaemonRecords } from './offline-sync';
import {
  DaemonRefusal,
  DaemonUnreachable,
  PresetConflict,
  toPresetSummary,
  type PresetDraft,
  type RevisedRecord,
} from './wire';

/**
 * The daemon's preset storage in memory: it gives ids, times and revisions, refuses names it is told to, answers a
 * create key sent again as the daemon does, can go away, and can lose the answers of creates it carried out.
 */
function fakeDaemon(initial: PresetRecord[] = []) {
  const records = new Map(initial.map((record) => [record.id, record]));
  const refused = new Map<string, string>();
  const keys = new Map<string, { draft: string; id: string }>();
  const sentKeys: (string | undefined)[] = [];
  let ids = 0;
  let answersLeft = Infinity;
  let answersToLose = 0;
  let beforeCreate: (draft: PresetDraft) => void = () => undefined;
  const unreachable = () => new DaemonUnreachable('The daemon at 127.0.0.1:8090 is not answering');
  const answer = () => {
    if (answersLeft-- <= 0) throw unreachable();
  };
  const revised = (record: PresetRecord): RevisedRecord => ({ record, revision: `"${record.updatedAt}"` });
  const store = (id: string, draft: PresetDraft, createdAt: string): PresetRecord => {
    const refusal = refused.get(draft.name);
    if (refusal) throw new DaemonRefusal(refusal, 400);
    const record: PresetRecord = {
      schemaVersion: 1,
      id,
      name: draft.name,
      createdAt,
      updatedAt: `2026-02-0${ids}T00:00:00.000Z`,
      source: { mode: 'mock', productIdentifier: 'Simulated switcher', apiVersion: 'v1' },
      superSource: draft.superSource,
      ...(draft.motion ? { motion: draft.motion } : {}),
    };
    records.set(id, record);
    return record;
  };
  const daemon: DaemonRecords = {
    async readRecord(id) {
      answer();
      return records.get(id) ?? null;
    },
    async createRecord(draft, key) {
      answer();
      sentKeys.push(key);
      const made = key === undefined ? undefined : keys.get(key);
      if (made) {
        const stored = records.get(made.id);
        if (!stored)
          throw new DaemonRefusal(`The preset ${made.id} that this key made has been deleted since`, 410);
        if (made.draft !== JSON.stringify(draft))
          throw new PresetConflict('The key came with another request', revised(stored));
        return revised(stored);
      }
      ids += 1;
      beforeCreate(draft);
      const record = store(`daemon-${ids}`, draft, `2026-01-0${ids}T00:00:00.000Z`);
      if (key !== undefined) keys.set(key, { draft: JSON.stringify(draft), id: record.id });
      if (answersToLose > 0) {
        answersToLose -= 1;
        throw unreachable();
      }
      return revised(record);
    },
    async updateRecord(id, draft) {
      answer();
      const stored = records.get(id);
      if (!stored) throw new DaemonRefusal(`No preset has the id ${id}`, 404);
      ids += 1;
      return revised(store(id, draft, stored.createdAt));
    },
    async deleteRecord(id) {
      answer();
      if (!records.delete(id)) throw new DaemonRefusal(`No preset has the id ${id}`, 404);
    },
  };
  return {
    daemon,
    records,
    names: () => [...records.values()].map((record) => record.name),
    refuse: (name: string, reason: string) => refused.set(name, reason),
    answerOnly: (n: number) => (answersLeft = n),
    /** The next n creates are carried out, but their answers never arrive (the window closed meanwhile). */
    loseAnswers: (n: number) => (answersToLose = n),
    sentKeys,
    onCreate: (run: (draft: PresetDraft) => void) => (beforeCreate = run),
  };
}

function offlineStore(): OfflineStore {
  let ids = 0;
  return createOfflineStore({
    storage: memoryStorage(),
    now: () => new Date(Date.UTC(2026, 0, 20)),
    randomId: () => `offline-${++ids}`,
  });
}

const onDaemon: PresetRecord = {
  schemaVersion: 1,
  id: 'd1',
  name: 'Wide',
  createdAt: '2025-12-01T00:00:00.000Z',
  updatedAt: '2025-12-02T00:00:00.000Z',
  source: { mode: 'mock', productIdentifier: 'Simulated switcher', apiVersion: 'v1' },
  superSource: layout(-800),
};

describe('sending presets made offline', () => {
  it.each([
    { case: 'all stored', setUp: () => undefined, created: ['A', 'B', 'C'], left: [], failed: [] },
    {
      case: 'one refused',
      setUp: (d: ReturnType<typeof fakeDaemon>) => d.refuse('B', 'superSource.boxes must not be empty'),
      created: ['A', 'C'],
      left: ['B'],
      failed: [{ name: 'B', reason: 'superSource.boxes must not be empty' }],
    },
    {
      case: 'the daemon gone after the first',
      setUp: (d: ReturnType<typeof fakeDaemon>) => d.answerOnly(1),
      created: ['A'],
      left: ['C', 'B'],
      failed: [],
    },
  ])('creates them oldest first and keeps each until it is stored ($case)', async (expected) => {
    const store = offlineStore();
    for (const name of ['A', 'B', 'C']) store.offlineCreatePreset({ name, superSource: layout(0) });
    const fake = fakeDaemon();
    expected.setUp(fake);

    const report = await sendOfflineWork(store, fake.daemon);
    expect(fake.names()).toEqual(expected.created);
    expect(report.created.map((entry) => entry.summary.name)).toEqual(expected.created);
    expect(report.created[0]).toEqual({
      offlineId: 'offline-1',
      summary: toPresetSummary(fake.records.get('daemon-1')!),
    });
    expect(report.failed).toEqual(expected.failed);
    expect(report.interrupted).toBe(expected.case === 'the daemon gone after the first');
    expect(store.readOfflinePresets().map((record) => record.name)).toEqual(expected.left);
    // The daemon's new presets are kept for offline use.
    // The rundown: the daemon's, with the new ones at its end, then those still offline as they were made.
    expect(store.offlineListPresets().map((summary) => summary.name)).toEqual([
      ...expected.created,
      ...[...expected.left].reverse(),
    ]);
  });

  it('keeps work done on a preset while it was on its way, as work on the stored preset', async () => {
    const store = offlineStore();
    store.offlineCreatePreset({ name: 'A', superSource: layout(0) });
    const fake = fakeDaemon();
    fake.onCreate(() => store.offlineUpdatePreset('offline-1', { name: 'A', superSource: layout(300) }));

    const report = await sendOfflineWork(store, fake.daemon);
    expect(report.created.map((entry) => entry.summary.id)).toEqual(['daemon-1']);
    expect(report.updated.map((summary) => summary.id)).toEqual(['daemon-1']);
    expect(fake.records.get('daemon-1')!.superSource).toEqual(layout(300));
    expect(fake.names()).toEqual(['A']);
    expect(store.offlineWorkStamp()).toBe('');
  });
});

describe('sending offline work again after its answer was lost', () => {
  it.each([
    { case: 'as it was', between: () => undefined, stored: [{ name: 'A', x: 0 }], gone: [] },
    {
      case: 'changed offline since',
      between: (store: OfflineStore) =>
        void store.offlineUpdatePreset('offline-1', { name: 'A', superSource: layout(300) }),
      stored: [{ name: 'A', x: 300 }],
      gone: [],
    },
    {
      case: 'deleted on the daemon since',
      between: (_: OfflineStore, fake: ReturnType<typeof fakeDaemon>) => void fake.records.clear(),
      stored: [],
      gone: ['A'],
    },
  ])('stores a preset made offline once ($case)', async ({ between, stored, gone }) => {
    const store = offlineStore();
    store.offlineCreatePreset({ name: 'A', superSource: layout(0) });
    const fake = fakeDaemon();
    fake.loseAnswers(1);
    const lost = await sendOfflineWork(store, fake.daemon);
    expect(lost).toMatchObject({ created: [], interrupted: true });
    expect(fake.names()).toEqual(['A']);

    // The next window finds the work still waiting, and sends it with the same key: the offline record's id.
    between(store, fake);
    const report = await sendOfflineWork(store, fake.daemon);
    expect(fake.sentKeys).toEqual(['offline-1', 'offline-1']);
    expect([...fake.records.values()].map((r) => ({ name: r.name, x: r.superSource.boxes[0]!.x }))).toEqual(
      stored,
    );
    expect(report.gone).toEqual(gone);
    expect(report.failed).toEqual([]);
    expect(store.offlineWorkStamp()).toBe('');
    if (stored.length > 0) {
      expect(report.created.map((entry) => entry.summary.id)).toEqual(['daemon-1']);
      expect(report.revisions['daemon-1']).toBe(`"${fake.records.get('daemon-1')!.updatedAt}"`);
    }
  });

  it('stores the offline copy of a preset changed on both sides once', async () => {
    const store = offlineStore();
    store.rememberRecord(onDaemon);
    store.offlineUpdatePreset('d1', { name: 'Wide', superSource: layout(400) });
    const fake = fakeDaemon([{ ...onDaemon, name: 'Wide left' }]);
    fake.loseAnswers(1);
    expect((await sendOfflineWork(store, fake.daemon)).interrupted).toBe(true);
    const report = await sendOfflineWork(store, fake.daemon);
    expect(fake.names()).toEqual(['Wide left', 'Wide (offline copy)']);
    expect(report.copied.map((entry) => entry.summary.name)).toEqual(['Wide (offline copy)']);
    expect(new Set(fake.sentKeys).size).toBe(1);
    expect(store.offlineWorkStamp()).toBe('');
  });
});

describe("sending offline changes of the daemon's presets", () => {
  const changedOffline = () => {
    const store = offlineStore();
    store.rememberRecord(onDaemon);
    store.offlineUpdatePreset('d1', { name: 'Wide', superSource: layout(400) });
    return store;
  };

  it.each([
    { case: 'as it was', daemonHas: onDaemon, sent: 'update' },
    {
      case: 'only saved again',
      daemonHas: { ...onDaemon, updatedAt: '2025-12-09T00:00:00.000Z' },
      sent: 'update',
    },
    { case: 'changed', daemonHas: { ...onDaemon, superSource: layout(-900) }, sent: 'copy' },
    { case: 'renamed', daemonHas: { ...onDaemon, name: 'Wide left' }, sent: 'copy' },
    { case: 'deleted', daemonHas: null, sent: 'copy' },
  ])('with the preset on the daemon $case: sent as $sent', async ({ daemonHas, sent }) => {
    const store = changedOffline();
    const fake = fakeDaemon(daemonHas ? [daemonHas] : []);
    const report = await sendOfflineWork(store, fake.daemon);

    if (sent === 'update') {
      expect(fake.records.get('d1')!.superSource).toEqual(layout(400));
      expect(report.updated.map((summary) => summary.id)).toEqual(['d1']);
      expect(report.copied).toEqual([]);
    } else {
      // The daemon's preset stays as someone else left it; the offline version is a new preset.
      expect(fake.records.get('d1') ?? null).toEqual(daemonHas);
      const copy = fake.records.get('daemon-1')!;
      expect(copy).toMatchObject({ name: 'Wide (offline copy)', superSource: layout(400) });
      expect(report.copied).toEqual([{ id: 'd1', summary: toPresetSummary(copy) }]);
      expect(report.updated).toEqual([]);
    }
    expect(store.offlineWorkStamp()).toBe('');
  });

  it.each([
    { case: 'as it was', daemonHas: onDaemon, gone: true },
    { case: 'changed', daemonHas: { ...onDaemon, name: 'Wide left' }, gone: false },
    { case: 'deleted already', daemonHas: null, gone: true },
  ])('deletes a preset deleted offline only when the daemon has it $case', async ({ daemonHas, gone }) => {
    const store = offlineStore();
    store.rememberRecord(onDaemon);
    expect(store.offlineDeletePreset('d1')).toBe('queued');
    const fake = fakeDaemon(daemonHas ? [daemonHas] : []);

    const report = await sendOfflineWork(store, fake.daemon);
    expect(fake.records.has('d1')).toBe(!gone);
    expect(report.deleted).toEqual(gone ? ['Wide'] : []);
    expect(report.kept.map((summary) => summary.name)).toEqual(gone ? [] : ['Wide left']);
    expect(store.offlineWorkStamp()).toBe('');
    expect(store.offlineListPresets().map((summary) => summary.name)).toEqual(gone ? [] : ['Wide left']);
  });

  it('keeps a change the daemon refuses, and one it could not send, for the next time', async () => {
    const store = changedOffline();
    const fake = fakeDaemon([onDaemon]);
    fake.refuse('Wide', 'superSource.boxes[0].size must be a number');
    const refusedReport = await sendOfflineWork(store, fake.daemon);
    expect(refusedReport.failed).toEqual([
      { name: 'Wide', reason: 'superSource.boxes[0].size must be a number' },
    ]);

    fake.refuse('Wide', '');
    fake.answerOnly(1); // the read, not the update
    const interrupted = await sendOfflineWork(store, fake.daemon);
    expect(interrupted).toMatchObject({ interrupted: true, updated: [] });
    expect(store.readOfflineChanges().map((change) => change.id)).toEqual(['d1']);
    expect(fake.records.get('d1')).toEqual(onDaemon);
  });
});

describe('the message of a sending', () => {
  const summary = (id: string, name: string) => ({ ...toPresetSummary(onDaemon), id, name });

  it.each([
    ['nothing to tell', emptySyncReport(), { notice: '', error: '' }],
    [
      'everything sent',
      {
        ...emptySyncReport(),
        created: [
          { offlineId: 'o1', summary: summary('n1', 'Wide') },
          { offlineId: 'o2', summary: summary('n2', 'Tight') },
        ],
        updated: [summary('d1', 'Quad')],
        copied: [{ id: 'd2', summary: summary('n3', 'Side (offline copy)') }],
        deleted: ['Old'],
        kept: [summary('d4', 'Kept')],
        gone: ['Sent'],
      },
      {
        notice:
          'Presets made offline are now stored by the daemon: "Wide", "Tight". ' +
          'Offline changes sent to the daemon: "Quad". ' +
          'Changed on the daemon meanwhile, so the offline version is stored as a new preset: "Side (offline copy)". ' +
          'Deleted on the daemon as well: "Old". ' +
          'Not deleted, as it changed on the daemon meanwhile: "Kept". ' +
          'Sent earlier and deleted on the daemon since, so not stored again: "Sent".',
        error: '',
      },
    ],
    [
      'something refused and the rest cut short',
      {
        ...emptySyncReport(),
        created: [{ offlineId: 'o1', summary: summary('n1', 'Wide') }],
        failed: [{ name: 'Tight', reason: 'superSource.boxes must not be empty' }],
        interrupted: true,
      },
      {
        notice: '',
        error:
          'Presets made offline are now stored by the daemon: "Wide". ' +
          '"Tight" stays offline, as the daemon refused it: superSource.boxes must not be empty. ' +
          'The daemon stopped answering; the rest is sent when it answers again.',
      },
    ],
  ])('%s', (_, report, expected) => {
    expect(syncMessages(report)).toEqual(expected);
  });
});

import { describe, expect, it, vi } from 'vitest';
import { oneBoxLayout as layout, memoryStorage } from './fakes';
import { createOfflineStore, daemonCopyKey, offlineChangesKey, offlinePresetsKey } from './offline-store';
import type { MotionPlan, PresetRecord } from '../model';
import { toPresetSummary } from './wire';

const motion = (masterDurationMs: number) => ({ masterDurationMs, boxes: [] }) as MotionPlan;
const daemonPreset = (id: string, name: string): PresetRecord => ({
  schemaVersion: 1,
  id,
  name,
  createdAt: '2025-12-01T00:00:00.000Z',
  updatedAt: '2025-12-02T00:00:00.000Z',
  source: { mode: 'mock', productIdentifier: 'Simulated switcher', apiVersion: 'v1' },
  superSource: layout(-800),
});

function setup(initial: Record<string, string> = {}) {
  const storage = memoryStorage(initial);
  let tick = 0;
  let ids = 0;
  const kept = vi.fn();
  const store = createOfflineStore({
    storage,
    now: () => new Date(Date.UTC(2026, 0, 2, 3, 4, 5, tick++)),
    randomId: () => `id-${++ids}`,
    onUnreadableKept: kept,
  });
  const stored = () => JSON.parse(storage.getItem(offlinePresetsKey) ?? 'null');
  return { storage, store, stored, kept };
}

describe('offline store', () => {
  it('builds a record with its members in order, the name trimmed and only the given members', () => {
    const { storage, store } = setup();
    const summary = store.offlineCreatePreset({
      name: '  Wide shot ',
      superSource: layout(),
      motion: null,
      squareGridSubdivisions: null,
      squareGrid: true,
    });
    const [record] = JSON.parse(storage.getItem(offlinePresetsKey)!);
    expect(Object.keys(record)).toEqual([
      'schemaVersion',
      'id',
      'name',
      'createdAt',
      'updatedAt',
      'source',
      'squareGridSubdivisions',
      'squareGrid',
      'superSource',
    ]);
    expect(record).toMatchObject({
      schemaVersion: 1,
      id: 'id-1',
      name: 'Wide shot',
      createdAt: '2026-01-02T03:04:05.000Z',
      updatedAt: '2026-01-02T03:04:05.000Z',
      source: { mode: 'mock', productIdentifier: 'Offline editor', apiVersion: null },
      squareGridSubdivisions: null,
    });
    expect(summary).toEqual({
      id: 'id-1',
      name: 'Wide shot',
      createdAt: '2026-01-02T03:04:05.000Z',
      source: record.source,
      boxes: layout().boxes,
    });
    expect(store.offlineCreatePreset({ name: '   ', superSource: layout() }).name).toBe('');
  });

  it('lists them in the order they were made, and an update keeps its place, its motion and grid unless given', () => {
    const { store, stored } = setup();
    store.offlineCreatePreset({ name: 'A', superSource: layout(), motion: motion(500), squareGrid: false });
    store.offlineCreatePreset({ name: 'B', superSource: layout() });
    expect(store.offlineListPresets().map((s) => s.name)).toEqual(['A', 'B']);

    store.offlineUpdatePreset('id-1', { name: ' A2 ', superSource: layout(80) });
    let older = stored()[1];
    expect(store.offlineListPresets().map((s) => s.name)).toEqual(['A2', 'B']);
    expect(older).toMatchObject({ name: 'A2', createdAt: '2026-01-02T03:04:05.000Z', squareGrid: false });
    expect(older.updatedAt).toBe('2026-01-02T03:04:05.002Z');
    expect(older.superSource.boxes[0].x).toBe(80);
    expect(older.motion).toEqual(motion(500));

    store.offlineUpdatePreset('id-1', {
      name: 'A3',
      superSource: layout(),
      motion: motion(900),
      widescreenGridSubdivisions: 12,
    });
    older = stored()[1];
    expect(older.motion).toEqual(motion(900));
    // A member the record had keeps its position; a new one goes to the end.
    expect(Object.keys(older).slice(-4)).toEqual([
      'squareGrid',
      'superSource',
      'motion',
      'widescreenGridSubdivisions',
    ]);
  });

  it.each([
    ['a get', (s: ReturnType<typeof setup>['store']) => s.offlineGetPreset('nope')],
    [
      'an update',
      (s: ReturnType<typeof setup>['store']) =>
        s.offlineUpdatePreset('nope', { name: 'x', superSource: layout() }),
    ],
  ])('fails %s of an unknown id with "Preset not found" and writes nothing', (_, run) => {
    const { store, storage } = setup({ [offlinePresetsKey]: '[]' });
    const setItem = vi.spyOn(storage, 'setItem');
    expect(() => run(store)).toThrow('Preset not found');
    expect(setItem).not.toHaveBeenCalled();
  });

  it("deletes a preset made offline at once, and queues the delete of the daemon's preset", () => {
    const { store, stored, storage } = setup();
    const daemonRecord = daemonPreset('d1', 'On the daemon');
    store.rememberListed([toPresetSummary(daemonRecord)]);
    store.rememberRecord(daemonRecord);
    store.offlineCreatePreset({ name: 'A', superSource: layout() });
    store.offlineCreatePreset({ name: 'B', superSource: layout() });
    expect(store.offlineListPresets().map((s) => s.name)).toEqual(['On the daemon', 'A', 'B']);

    expect(store.offlineDeletePreset('id-1')).toBe('deleted');
    expect(stored().map((r: { name: string }) => r.name)).toEqual(['B']);
    expect(store.offlineDeletePreset('d1')).toBe('queued');
    expect(JSON.parse(storage.getItem(offlineChangesKey)!)).toEqual([
      { id: 'd1', base: daemonRecord, edited: null },
    ]);
    expect(store.offlineListPresets().map((s) => s.name)).toEqual(['B']);
    expect(() => store.offlineGetPreset('d1')).toThrow('Preset not found');
    // An id that nothing here holds: nothing to delete.
    expect(store.offlineDeletePreset('id-9')).toBe('deleted');
    expect(stored().map((r: { name: string }) => r.name)).toEqual(['B']);
  });

  it("changes a copy of the daemon's preset as offline work on the version it was read in", () => {
    const { store, storage } = setup();
    const daemonRecord = daemonPreset('d1', 'On the daemon');
    store.rememberRecord(daemonRecord);
    store.offlineUpdatePreset('d1', { name: ' Wide ', superSource: layout(80) });
    store.offlineUpdatePreset('d1', { name: 'Wider', superSource: layout(90), motion: motion(300) });
    const [change] = JSON.parse(storage.getItem(offlineChangesKey)!);
    expect(change.base).toEqual(daemonRecord);
    expect(change.edited).toMatchObject({ id: 'd1', name: 'Wider', motion: motion(300) });
    expect(change.edited.superSource.boxes[0].x).toBe(90);
    expect(store.offlineGetPreset('d1')).toEqual(change.edited);
    // The daemon's list shows the change; the copy of the daemon's own version is kept as it was.
    expect(store.withOfflineWork([toPresetSummary(daemonRecord)])).toEqual([toPresetSummary(change.edited)]);
    expect(JSON.parse(storage.getItem(daemonCopyKey)!).records.d1).toEqual(daemonRecord);
  });

  it('drops a kept record whose summary the daemon lists changed, and lists nothing it no longer has', () => {
    const { store } = setup();
    const kept = daemonPreset('d1', 'Kept');
    const renamed = daemonPreset('d2', 'Old name');
    store.rememberRecord(renamed);
    store.rememberRecord(kept);
    store.rememberRecord(daemonPreset('d3', 'Deleted elsewhere'));
    store.rememberListed([toPresetSummary(kept), { ...toPresetSummary(renamed), name: 'New name' }]);
    expect(store.unkeptRecordIds()).toEqual(['d2']);
    expect(store.offlineListPresets().map((s) => s.name)).toEqual(['Kept', 'New name']);
    expect(store.offlineGetPreset('d1')).toEqual(kept);
    expect(() => store.offlineGetPreset('d3')).toThrow('Preset not found');
  });

  it('never shares a record with its callers', () => {
    const { store } = setup();
    const given = layout();
    const plan = motion(700);
    const summary = store.offlineCreatePreset({ name: 'A', superSource: given, motion: plan });
    given.boxes[0]!.x = 999;
    plan.masterDurationMs = 1;
    summary.boxes[0]!.x = 998;
    const record = store.offlineGetPreset('id-1');
    record.superSource.boxes[0]!.x = 997;
    const again = store.offlineGetPreset('id-1');
    expect(again.superSource.boxes[0]!.x).toBe(0);
    expect(again.motion!.masterDurationMs).toBe(700);
    expect(store.offlineListPresets()[0]!.boxes[0]!.x).toBe(0);
  });

  it.each([[''], ['[]']])('reads %j as an empty list and keeps no backup', (text) => {
    const { store, storage, kept } = setup({ [offlinePresetsKey]: text });
    expect(store.offlineListPresets()).toEqual([]);
    store.offlineCreatePreset({ name: 'A', superSource: layout() });
    expect([...storage.items.keys()]).toEqual([offlinePresetsKey]);
    expect(kept).not.toHaveBeenCalled();
  });

  it.each([['not json'], ['null'], ['{}'], ['5']])(
    'reads %j as an empty list and keeps it under a backup key before the first write over it',
    (text) => {
      const { store, storage, stored, kept } = setup({ [offlinePresetsKey]: text });
      expect(store.offlineListPresets()).toEqual([]);
      expect(storage.getItem(offlinePresetsKey)).toBe(text);

      store.offlineCreatePreset({ name: 'A', superSource: layout() });
      // The clock is read for the record first, then for the backup's key.
      const backupKey = 'orbitcast.offline-presets.unreadable-2026-01-02T03:04:05.001Z';
      expect(storage.getItem(backupKey)).toBe(text);
      expect(stored().map((r: { name: string }) => r.name)).toEqual(['A']);
      expect(kept).toHaveBeenCalledExactlyOnceWith(backupKey);

      store.offlineDeletePreset('id-1');
      expect(kept).toHaveBeenCalledOnce();
      expect(storage.items.size).toBe(2);
    },
  );

  it('does not overwrite an earlier backup taken at the same time', () => {
    const storage = memoryStorage({ [offlinePresetsKey]: 'first' });
    const store = createOfflineStore({ storage, now: () => new Date(0), randomId: () => 'id' });
    store.offlineCreatePreset({ name: 'A', superSource: layout() });
    storage.setItem(offlinePresetsKey, 'second');
    store.offlineCreatePreset({ name: 'A', superSource: layout() });
    const prefix = 'orbitcast.offline-presets.unreadable-1970-01-01T00:00:00.000Z';
    expect(storage.getItem(prefix)).toBe('first');
    expect(storage.getItem(`${prefix}-2`)).toBe('second');
  });

  it("gives up the copy of the daemon's presets when offline work needs its room", () => {
    const { store, storage, stored } = setup();
    store.rememberRecord(daemonPreset('d1', 'On the daemon'));
    storage.limitTo(storage.getItem(daemonCopyKey)!.length + 200);
    store.offlineCreatePreset({ name: 'A', superSource: layout() });
    expect(stored().map((r: { name: string }) => r.name)).toEqual(['A']);
    expect(storage.getItem(daemonCopyKey)).toBeNull();
    // With no copy left to give up, a full storage fails the work as before.
    storage.limitTo(0);
    expect(() => store.offlineCreatePreset({ name: 'B', superSource: layout() })).toThrow(
      'The quota has been exceeded.',
    );
  });

  it('fails with the storage error when a write is refused, and leaves what was stored', () => {
    const { store, storage, kept } = setup({ [offlinePresetsKey]: '[{"id":"a"}]' });
    storage.refuseWritesOf(offlinePresetsKey);
    expect(() => store.offlineDeletePreset('a')).toThrow('The quota has been exceeded.');
    expect(storage.getItem(offlinePresetsKey)).toBe('[{"id":"a"}]');

    storage.items.set(offlinePresetsKey, 'unreadable');
    expect(() => store.offlineCreatePreset({ name: 'A', superSource: layout() })).toThrow(DOMException);
    // No backup is left behind while the unreadable text itself is still in place.
    expect([...storage.items.entries()]).toEqual([[offlinePresetsKey, 'unreadable']]);
    expect(kept).not.toHaveBeenCalled();
  });
});

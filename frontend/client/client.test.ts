import { describe, expect, it } from 'vitest';
import { createDaemonClient, type DaemonClient } from './client';
import { fakeFetch, jsonAnswer, memoryStorage, unreachable } from './fakes';
import { createOfflineStore, offlineChangesKey, offlinePresetsKey } from './offline-store';
import type { PresetRecord, SuperSourceLayout } from '../model';
import { DaemonRefusal, DaemonUnreachable, PresetConflict, toPresetSummary } from './wire';
import { box, layoutOf } from '../testing/boxes';

const layout: SuperSourceLayout = layoutOf(box(0, { x: -800, y: 450 }));
const record: PresetRecord = {
  schemaVersion: 1,
  id: 'p1',
  name: 'Quad',
  createdAt: '2026-01-02T03:04:05.000Z',
  updatedAt: '2026-01-02T03:04:05.000Z',
  source: { mode: 'mock', productIdentifier: 'Mock ATEM', apiVersion: '1' },
  superSource: layout,
};
const summary = {
  id: 'p1',
  name: 'Quad',
  createdAt: record.createdAt,
  source: record.source,
  boxes: layout.boxes,
};

function setup(routes: Parameters<typeof fakeFetch>[0] = {}) {
  const network = fakeFetch(routes);
  const storage = memoryStorage();
  const now = () => new Date(Date.UTC(2026, 4, 6, 7, 8, 9, 10));
  let ids = 0;
  const offline = createOfflineStore({ storage, now, randomId: () => `offline-${++ids}` });
  const client = createDaemonClient({ baseUrl: 'http://127.0.0.1:4321', fetch: network.fetch, offline, now });
  return { client, storage, ...network };
}

type Operation = [string, (client: DaemonClient) => Promise<unknown>];

const failingOffline: Operation[] = [
  ['getCompanionStatus', (c) => c.getCompanionStatus()],
  ['getSettings', (c) => c.getSettings()],
  ['putSettings', (c) => c.putSettings({ frameRateHz: 25 })],
  ['postConnection', (c) => c.postConnection('10.0.0.2')],
  ['deleteConnection', (c) => c.deleteConnection()],
  ['getSwitcherState', (c) => c.getSwitcherState()],
  ['postRecall', (c) => c.postRecall({ presetId: 'p1', superSource: layout })],
  ['postCapture', (c) => c.postCapture({ name: 'Captured' })],
];

describe('daemon client with no daemon listening', () => {
  it('makes up the offline status', async () => {
    const { client } = setup();
    expect(await client.getStatus()).toEqual({
      mode: 'mock',
      connection: 'disconnected',
      updatedAt: '2026-05-06T07:08:09.010Z',
    });
  });

  it('runs the five preset operations on the offline store', async () => {
    const { client, storage } = setup();
    const { summary: created, revision } = await client.createPreset({
      name: ' Offline ',
      superSource: layout,
    });
    expect(created).toMatchObject({ id: 'offline-1', name: 'Offline', boxes: layout.boxes });
    expect(revision).toBeNull();
    expect(await client.listPresets()).toEqual([created]);
    await client.updatePreset('offline-1', { name: 'Renamed', superSource: layout });
    expect((await client.getPreset('offline-1')).name).toBe('Renamed');
    await expect(client.getPreset('other')).rejects.toThrow('Preset not found');
    expect(await client.deletePreset('offline-1')).toBe('deleted');
    expect(storage.getItem(offlinePresetsKey)).toBe('[]');
  });

  it.each(failingOffline)('fails %s saying that the daemon is not answering', async (_, run) => {
    const { client, storage } = setup();
    const failure = await run(client).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(DaemonUnreachable);
    expect((failure as Error).message).toBe('The daemon at 127.0.0.1:4321 is not answering');
    expect(storage.items.size).toBe(0);
  });

  it('takes only a failure of the request itself for a network failure', async () => {
    const aborted = new DOMException('The operation was aborted.', 'AbortError');
    const { client, storage } = setup({ 'GET /api/v1/status': aborted, 'GET /api/v1/presets': aborted });
    await expect(client.getStatus()).rejects.toBe(aborted);
    await expect(client.listPresets()).rejects.toBe(aborted);
    expect(storage.items.size).toBe(0);
  });
});

describe("the daemon's presets while it is away", () => {
  const other: PresetRecord = { ...record, id: 'p2', name: 'Other', createdAt: '2026-01-01T00:00:00.000Z' };
  const otherSummary = { ...summary, id: 'p2', name: 'Other', createdAt: other.createdAt };
  const goAway = (routes: Record<string, unknown>) =>
    Object.keys(routes).forEach((key) => delete routes[key]);

  function seen() {
    const daemon = setup({
      'GET /api/v1/presets': jsonAnswer([summary, otherSummary]),
      'GET /api/v1/presets/p1': jsonAnswer(record),
      'GET /api/v1/presets/p2': jsonAnswer(other),
    });
    return daemon;
  }

  it('lists and opens what it listed and read, and reads what it only listed when asked to', async () => {
    const { client, routes, sent } = seen();
    await client.listPresets();
    await client.getPreset('p1');
    routes['GET /api/v1/presets/p2'] = jsonAnswer({ error: 'No preset has the id p2' }, 404);
    await client.copyListedPresets(); // deleted on the daemon meanwhile
    goAway(routes);
    expect(await client.listPresets()).toEqual([summary, otherSummary]);
    expect(await client.getPreset('p1')).toEqual(record);
    await expect(client.getPreset('p2')).rejects.toThrow(
      new Error('"Other" can be opened once the daemon answers again: this window keeps no copy of it'),
    );
    await expect(client.deletePreset('p2')).rejects.toThrow(
      new Error('"Other" can be deleted once the daemon answers again: this window keeps no copy of it'),
    );

    routes['GET /api/v1/presets/p2'] = jsonAnswer(other);
    const before = sent.length;
    await client.copyListedPresets();
    expect(sent.slice(before).map((request) => request.url)).toEqual([
      'http://127.0.0.1:4321/api/v1/presets/p2',
    ]);
    goAway(routes);
    expect(await client.getPreset('p2')).toEqual(other);
  });

  it('copies what was listed while an earlier copying was on its way', async () => {
    const network = fakeFetch({
      'GET /api/v1/presets': jsonAnswer([summary]),
      'GET /api/v1/presets/p1': jsonAnswer(record),
      'GET /api/v1/presets/p2': jsonAnswer(other),
    });
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    const client = createDaemonClient({
      // The first record read waits until the test lets it go.
      fetch: async (input, init) => {
        if (String(input).endsWith('/p1')) await held;
        return network.fetch(input, init);
      },
      offline: createOfflineStore({ storage: memoryStorage() }),
    });
    await client.listPresets();
    const first = client.copyListedPresets();
    network.routes['GET /api/v1/presets'] = jsonAnswer([summary, otherSummary]);
    await client.listPresets();
    const second = client.copyListedPresets();
    release();
    await Promise.all([first, second]);
    goAway(network.routes);
    expect(await client.getPreset('p1')).toEqual(record);
    expect(await client.getPreset('p2')).toEqual(other);
  });

  it('copies records a batch at a time and stops once the storage is full', async () => {
    const many = Array.from({ length: 120 }, (_, n) => ({ ...record, id: `p${n}`, name: `Preset ${n}` }));
    const routes: Parameters<typeof fakeFetch>[0] = {
      'GET /api/v1/presets': jsonAnswer(many.map(toPresetSummary)),
    };
    for (const copy of many) routes[`GET /api/v1/presets/${copy.id}`] = jsonAnswer(copy);
    const { client, storage, sent } = setup(routes);
    await client.listPresets();
    // Room for the list and a few records, not for a batch of them.
    storage.limitTo([...storage.items.values()].reduce((sum, text) => sum + text.length, 0) + 2000);
    await client.copyListedPresets();
    expect(sent.filter((request) => /\/presets\/p\d+$/.test(request.url))).toHaveLength(50);
  });

  it('queues changes and deletes of them, and shows them over what the daemon lists', async () => {
    const { client, routes, storage } = seen();
    await client.listPresets();
    await client.getPreset('p1');
    await client.getPreset('p2');
    goAway(routes);

    const { summary: made } = await client.createPreset({ name: 'Made offline', superSource: layout });
    expect(await client.updatePreset('p1', { name: ' Quad 2 ', superSource: layout })).toMatchObject({
      summary: { id: 'p1', name: 'Quad 2' },
      revision: null,
    });
    expect(await client.deletePreset('p2')).toBe('queued');
    expect(JSON.parse(storage.getItem(offlineChangesKey)!)).toEqual([
      {
        id: 'p1',
        base: record,
        edited: { ...record, name: 'Quad 2', updatedAt: '2026-05-06T07:08:09.010Z' },
      },
      { id: 'p2', base: other, edited: null },
    ]);
    const shown = [{ ...summary, name: 'Quad 2' }, made];
    expect(await client.listPresets()).toEqual(shown);

    // Back again: the daemon's list still has the old versions until the work is sent.
    routes['GET /api/v1/presets'] = jsonAnswer([summary, otherSummary]);
    expect(await client.listPresets()).toEqual(shown);
    expect((await client.getPreset('p1')).name).toBe('Quad 2');

    // Taking the delete back brings the preset back as it was.
    expect(await client.restorePreset(other)).toEqual({ summary: otherSummary, revision: null });
    expect(await client.listPresets()).toEqual([shown[0], otherSummary, made]);

    // An update the daemon stores replaces the offline change.
    routes['PUT /api/v1/presets/p1'] = jsonAnswer({ ...record, name: 'Quad 3' });
    await client.updatePreset('p1', { name: 'Quad 3', superSource: layout });
    expect(JSON.parse(storage.getItem(offlineChangesKey)!)).toEqual([]);
  });
});

describe('daemon client answers', () => {
  const allOperations: Operation[] = [
    ['getStatus', (c) => c.getStatus()],
    ['listPresets', (c) => c.listPresets()],
    ['getPreset', (c) => c.getPreset('p1')],
    ['createPreset', (c) => c.createPreset({ name: 'A', superSource: layout })],
    ['updatePreset', (c) => c.updatePreset('p1', { name: 'A', superSource: layout })],
    ['deletePreset', (c) => c.deletePreset('p1')],
    ...failingOffline,
  ];

  it.each(allOperations)(
    "fails %s with the daemon's reason, or its status code when it gives none",
    async (_, run) => {
      const storage = memoryStorage();
      let body = '{"error":"motion.masterDurationMs must not be negative"}';
      const daemon = createDaemonClient({
        fetch: fakeFetch({}, () => new Response(body, { status: 400 })).fetch,
        offline: createOfflineStore({ storage }),
      });
      await expect(run(daemon)).rejects.toThrow(
        new DaemonRefusal('motion.masterDurationMs must not be negative', 400),
      );
      body = '{"detail":"broken"}';
      await expect(run(daemon)).rejects.toThrow(new DaemonRefusal('Daemon returned 400', 400));
      expect(storage.items.size).toBe(0);
    },
  );

  it.each([
    ['the status for a body that is not JSON', 'Bad Request'],
    ['the status when error is not text', '{"error":{"code":1}}'],
    ['the status for a JSON null body', 'null'],
  ])('reads %s', async (_, body) => {
    const { client } = setup({ 'POST /api/v1/connection': new Response(body, { status: 502 }) });
    await expect(client.postConnection('10.0.0.2')).rejects.toThrow(
      new DaemonRefusal('Daemon returned 502', 502),
    );
  });

  it('passes create, update and capture answers through toPresetSummary and takes the list as it comes', async () => {
    const listed = [{ ...summary, extra: true }];
    const { client } = setup({
      'GET /api/v1/presets': jsonAnswer(listed),
      'POST /api/v1/presets': tagged(record, 201, '"0000000000000001"'),
      'PUT /api/v1/presets/p1': jsonAnswer(record),
      'POST /api/v1/presets/capture': jsonAnswer(record, 201),
    });
    expect(await client.listPresets()).toEqual(listed);
    expect(await client.createPreset({ name: 'Quad', superSource: layout })).toEqual({
      summary,
      revision: '"0000000000000001"',
    });
    expect(await client.updatePreset('p1', { name: 'Quad', superSource: layout })).toEqual({
      summary,
      revision: null,
    });
    expect(await client.postCapture({ name: 'Quad' })).toEqual(summary);
  });

  it('names in a summary the SuperSource of a preset that is not for the first one', async () => {
    const second = { ...record, superSource: { ...layout, id: 1 } };
    const { client } = setup({ 'POST /api/v1/presets/capture': jsonAnswer(second, 201) });
    expect(await client.postCapture({ name: 'Quad', superSourceId: 1 })).toEqual({
      ...summary,
      superSourceId: 1,
    });
  });

  it('succeeds on a delete answered 204 without a body', async () => {
    const { client } = setup({ 'DELETE /api/v1/presets/p1': new Response(null, { status: 204 }) });
    await expect(client.deletePreset('p1')).resolves.toBe('deleted');
  });

  it('fails a create whose answer is not JSON with the decoding error and leaves the offline store alone', async () => {
    const { client, storage } = setup({ 'POST /api/v1/presets': new Response('<html>', { status: 200 }) });
    await expect(client.createPreset({ name: 'A', superSource: layout })).rejects.toThrow(SyntaxError);
    expect(storage.items.size).toBe(0);
  });

  it('fails a stored answer without a SuperSource layout instead of listing it', async () => {
    const { client } = setup({ 'POST /api/v1/presets': jsonAnswer({ id: 'p1', name: 'A' }) });
    await expect(client.createPreset({ name: 'A', superSource: layout })).rejects.toThrow(
      'The preset has no list of SuperSource boxes',
    );
  });
});

/** An answer with an ETag, as the daemon gives a preset with its revision. */
function tagged(body: unknown, status: number, etag: string): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'content-type': 'application/json', etag },
  });
}

describe('revisions and keys of presets', () => {
  const json = { 'content-type': 'application/json' };
  const draft = { name: 'Quad', superSource: layout };

  it('opens a preset with the revision of its ETag and names a revision in If-Match on update and delete', async () => {
    const { client, sent } = setup({
      'GET /api/v1/presets/p1': tagged(record, 200, '"0000000000000001"'),
      'PUT /api/v1/presets/p1': tagged(record, 200, '"0000000000000002"'),
      'DELETE /api/v1/presets/p1': new Response(null, { status: 204 }),
    });
    expect(await client.openPreset('p1')).toEqual({ record, revision: '"0000000000000001"' });
    expect(await client.updatePreset('p1', draft, '"0000000000000001"')).toEqual({
      summary,
      revision: '"0000000000000002"',
    });
    await client.updatePreset('p1', draft, null);
    await client.deletePreset('p1', '"0000000000000002"');
    await client.deletePreset('p1');
    expect(sent.slice(1).map((request) => [request.method, request.headers])).toEqual([
      ['PUT', { ...json, 'if-match': '"0000000000000001"' }],
      ['PUT', json],
      ['DELETE', { 'if-match': '"0000000000000002"' }],
      ['DELETE', undefined],
    ]);
  });

  it.each([
    ['update', (c: DaemonClient) => c.updatePreset('p1', draft, '"0000000000000001"')],
    ['delete', (c: DaemonClient) => c.deletePreset('p1', '"0000000000000001"')],
  ])('fails an %s onto an older revision with the preset the daemon holds now', async (_, run) => {
    const now = { ...record, name: 'Quad, moved elsewhere' };
    const refusal = {
      error: 'The preset p1 has changed since you read it',
      preset: now,
      revision: '0000000000000009',
    };
    const { client, storage } = setup({
      'PUT /api/v1/presets/p1': tagged(refusal, 409, '"0000000000000009"'),
      'DELETE /api/v1/presets/p1': tagged(refusal, 409, '"0000000000000009"'),
    });
    const failure = await run(client).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(PresetConflict);
    expect(failure).toMatchObject({
      message: 'The preset p1 has changed since you read it',
      status: 409,
      current: { record: now, revision: '"0000000000000009"' },
    });
    expect(storage.items.size).toBe(0);
  });

  it('sends each preset made offline with its own id as the Idempotency-Key', async () => {
    const { client, routes, sent } = setup();
    await client.createPreset({ name: 'Made offline', superSource: layout });
    routes['POST /api/v1/presets'] = tagged(record, 201, '"0000000000000001"');
    const report = await client.sendOfflineWork();
    expect(report.revisions).toEqual({ p1: '"0000000000000001"' });
    expect(sent.at(-1)).toMatchObject({
      method: 'POST',
      headers: { ...json, 'idempotency-key': 'offline-1' },
    });
  });
});

describe('daemon client requests', () => {
  const layoutText = JSON.stringify(layout);
  const motion = { masterDurationMs: 1000, boxes: [] };
  const json = { 'content-type': 'application/json' };

  it.each<[string, (c: DaemonClient) => Promise<unknown>, string, string, string | undefined]>([
    ['getStatus', (c) => c.getStatus(), 'GET', '/api/v1/status', undefined],
    ['getCompanionStatus', (c) => c.getCompanionStatus(), 'GET', '/api/v1/companion/status', undefined],
    ['getSettings', (c) => c.getSettings(), 'GET', '/api/v1/settings', undefined],
    [
      'putSettings with an emptied field',
      (c) => c.putSettings({ frameRateHz: null }),
      'PUT',
      '/api/v1/settings',
      '{"frameRateHz":null}',
    ],
    [
      'postConnection, host untrimmed',
      (c) => c.postConnection(' 10.0.0.2 '),
      'POST',
      '/api/v1/connection',
      '{"host":" 10.0.0.2 "}',
    ],
    ['listPresets', (c) => c.listPresets(), 'GET', '/api/v1/presets', undefined],
    ['getSwitcherState', (c) => c.getSwitcherState(), 'GET', '/api/v1/state', undefined],
    ['getPreset', (c) => c.getPreset('a-1'), 'GET', '/api/v1/presets/a-1', undefined],
    ['deletePreset', (c) => c.deletePreset('a-1'), 'DELETE', '/api/v1/presets/a-1', undefined],
    ['deleteConnection', (c) => c.deleteConnection(), 'DELETE', '/api/v1/connection', undefined],
    [
      'movePreset last',
      (c) => c.movePreset('a-1', null),
      'PUT',
      '/api/v1/presets/order',
      '{"move":"a-1","before":null}',
    ],
    ['storedPresetIds', (c) => c.storedPresetIds(), 'GET', '/api/v1/presets', undefined],
    [
      'createPreset from a file without motion or grid members',
      (c) => c.createPreset({ name: ' File ', superSource: layout }),
      'POST',
      '/api/v1/presets',
      `{"name":" File ","superSource":${layoutText}}`,
    ],
    [
      'createPreset with every member, given out of order',
      (c) =>
        c.createPreset({
          squareGrid: false,
          squareGridSubdivisions: 32,
          widescreenGridSubdivisions: null,
          motion,
          superSource: layout,
          name: 'All',
        }),
      'POST',
      '/api/v1/presets',
      `{"name":"All","superSource":${layoutText},"motion":${JSON.stringify(motion)},` +
        '"widescreenGridSubdivisions":null,"squareGridSubdivisions":32,"squareGrid":false}',
    ],
    [
      'updatePreset with a null motion',
      (c) => c.updatePreset('a-1', { name: 'N', superSource: layout, motion: null, squareGrid: true }),
      'PUT',
      '/api/v1/presets/a-1',
      `{"name":"N","superSource":${layoutText},"motion":null,"squareGrid":true}`,
    ],
    [
      'postRecall, not live when not given',
      (c) => c.postRecall({ motion, superSource: layout, presetId: 'a-1' }),
      'POST',
      '/api/v1/recalls',
      `{"presetId":"a-1","live":false,"superSource":${layoutText},"motion":${JSON.stringify(motion)}}`,
    ],
    [
      'postCapture',
      (c) => c.postCapture({ squareGrid: true, name: 'Captured', widescreenGridSubdivisions: 16 }),
      'POST',
      '/api/v1/presets/capture',
      '{"name":"Captured","widescreenGridSubdivisions":16,"squareGrid":true}',
    ],
  ])('%s', async (_, run, method, path, body) => {
    // Every request is refused, so each operation must end in that refusal and in nothing else: a fault of
    // its own (a body it cannot build, an answer it misreads) would show as a different failure.
    const network = fakeFetch({}, () => jsonAnswer({ error: 'Refused by the test.' }, 409));
    const client = createDaemonClient({
      baseUrl: 'http://127.0.0.1:4321',
      fetch: network.fetch,
      offline: createOfflineStore({ storage: memoryStorage() }),
    });
    const sent = network.sent;
    await expect(run(client)).rejects.toEqual(new DaemonRefusal('Refused by the test.', 409));
    expect(sent).toEqual([
      { method, url: `http://127.0.0.1:4321${path}`, headers: body === undefined ? undefined : json, body },
    ]);
  });

  it('sends to 127.0.0.1:8090 unless told otherwise', async () => {
    const network = fakeFetch();
    await expect(
      createDaemonClient({
        fetch: network.fetch,
        offline: createOfflineStore({ storage: memoryStorage() }),
      }).getStatus(),
    ).resolves.toMatchObject({ connection: 'disconnected' });
    expect(network.sent[0]!.url).toBe('http://127.0.0.1:8090/api/v1/status');
  });
});

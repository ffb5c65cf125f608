// The client against the real daemon, started on a free port with its own data directory.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createDaemonClient, type DaemonClient } from './client';
import { memoryStorage } from './fakes';
import { createOfflineStore, offlinePresetsKey } from './offline-store';
import { PresetConflict } from './wire';
import type { MotionPlan, SuperSourceLayout } from '../model';
import { layoutOf, quadBoxes } from '../testing/boxes';

const daemonPath = fileURLToPath(new URL('../../build/orbitcast-daemon', import.meta.url));

const quad = layoutOf(...quadBoxes());
// Box 1 further left, box 4 off.
const moved = layoutOf(...quadBoxes());
moved.boxes[0]!.x = -1200;
moved.boxes[3]!.enabled = false;

function motionOf(layout: SuperSourceLayout): MotionPlan {
  return {
    masterDurationMs: 200,
    boxes: layout.boxes.map((b) => ({
      entry: b,
      live: b,
      exit: b,
      delayMs: 0,
      durationMs: 200,
      easing: 'linear',
      sourceTransition: 'cut-midpoint',
      entryBehavior: 'nearest-edge',
      exitBehavior: 'nearest-edge',
      entryScaleFromZero: false,
      exitScaleToZero: false,
      cutPoint: 0.5,
      cropAspect: { width: 16, height: 9, linked: false },
    })),
  } as MotionPlan;
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolve(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

interface RunningDaemon {
  process: ChildProcess;
  baseUrl: string;
  stop(): Promise<void>;
}

async function startDaemon(dataDir: string, port?: number): Promise<RunningDaemon> {
  if (!existsSync(daemonPath)) {
    throw new Error(`${daemonPath} is missing: build the daemon first (make build)`);
  }
  port ??= await freePort();
  const daemon = spawn(daemonPath, [], {
    env: {
      ...process.env,
      ORBITCAST_PORT: String(port),
      ORBITCAST_DATA_DIR: join(dataDir, 'presets'),
      ORBITCAST_SETTINGS_PATH: join(dataDir, 'settings.json'),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  let output = '';
  daemon.stderr!.on('data', (chunk) => (errors += String(chunk)));
  daemon.stdout!.on('data', (chunk) => (output += String(chunk)));
  const exited = new Promise<void>((resolve) => daemon.once('exit', () => resolve()));
  const baseUrl = `http://127.0.0.1:${port}`;

  const deadline = Date.now() + 10_000;
  for (;;) {
    if (daemon.exitCode !== null) throw new Error(`The daemon exited with ${daemon.exitCode}: ${errors}`);
    // Its own line says it holds the port (it ends instead when another process does), so the answer below
    // comes from this daemon and not from another test's that took the same free port.
    const ready =
      output.includes(`listening on ${baseUrl}/`) &&
      (await fetch(`${baseUrl}/api/v1/status`).then(
        (answer) => answer.ok,
        () => false,
      ));
    if (ready) break;
    if (Date.now() > deadline) {
      daemon.kill('SIGKILL');
      throw new Error(`The daemon did not answer on port ${port} within 10 s: ${errors}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  return {
    process: daemon,
    baseUrl,
    async stop() {
      if (daemon.exitCode === null && daemon.signalCode === null) daemon.kill('SIGTERM');
      await exited;
    },
  };
}

describe('daemon client against the real daemon', () => {
  let dataDir: string;
  let daemon: RunningDaemon | undefined;
  let startError: unknown;
  let client: DaemonClient;
  const storage = memoryStorage();

  // A daemon that cannot start fails every case rather than leaving them skipped.
  const running = (): RunningDaemon => {
    if (!daemon) throw startError;
    return daemon;
  };

  beforeAll(async () => {
    dataDir = mkdtempSync(join(tmpdir(), 'orbitcast-client-'));
    try {
      daemon = await startDaemon(dataDir);
    } catch (error) {
      startError = error;
      return;
    }
    client = createDaemonClient({
      baseUrl: daemon.baseUrl,
      offline: createOfflineStore({ storage }),
    });
  });

  afterAll(async () => {
    await daemon?.stop();
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  });

  it('reports the simulated switcher in its status', async () => {
    running();
    expect(await client.getStatus()).toMatchObject({ mode: 'mock', connection: 'connected' });
  });

  it('creates, lists, reads, updates, renames and deletes a preset', async () => {
    running();
    const { summary: created, revision } = await client.createPreset({
      name: 'Quad',
      superSource: quad,
      motion: motionOf(quad),
      widescreenGridSubdivisions: 12,
      squareGridSubdivisions: 32,
      squareGrid: false,
    });
    expect(created).toMatchObject({ name: 'Quad', boxes: quad.boxes });
    expect(Object.keys(created)).toEqual(['id', 'name', 'createdAt', 'source', 'boxes']);
    expect(revision).toMatch(/^"[0-9a-f]{16}"$/);
    expect(Number.isNaN(Date.parse(created.createdAt))).toBe(false);
    expect(readdirSync(join(dataDir, 'presets')).sort()).toEqual([`${created.id}.json`, 'rundown.json']);

    const { summary: second } = await client.createPreset({ name: 'Bare', superSource: moved });
    expect((await client.listPresets()).map((s) => s.id)).toEqual([created.id, second.id]);

    const record = await client.getPreset(created.id);
    expect(record).toMatchObject({
      id: created.id,
      name: 'Quad',
      widescreenGridSubdivisions: 12,
      squareGridSubdivisions: 32,
      squareGrid: false,
      superSource: quad,
      motion: motionOf(quad),
    });

    const { summary: updated } = await client.updatePreset(created.id, {
      name: 'Quad',
      superSource: moved,
      motion: motionOf(moved),
    });
    expect(updated).toMatchObject({ id: created.id, boxes: moved.boxes });
    expect((await client.listPresets()).map((s) => s.id)).toEqual([created.id, second.id]);

    // A rename stores the record's own layout under the new name.
    const stored = await client.getPreset(created.id);
    const { summary: renamed } = await client.updatePreset(stored.id, {
      name: 'Wide left',
      superSource: stored.superSource,
      motion: stored.motion,
    });
    expect(renamed.name).toBe('Wide left');
    expect((await client.getPreset(created.id)).superSource).toEqual(moved);

    expect(await client.deletePreset(created.id)).toBe('deleted');
    expect((await client.listPresets()).map((s) => s.id)).toEqual([second.id]);
    await expect(client.getPreset(created.id)).rejects.toThrow(`No preset has the id ${created.id}`);
    // What the daemon answered is kept for offline use; there is no offline work.
    expect(client.offlineWorkStamp()).toBe('');
    expect(storage.getItem(offlinePresetsKey)).toBeNull();
  });

  it("captures the switcher's layout, marks it verified, and recalls another", async () => {
    running();
    const state = await client.getSwitcherState();
    const live = state.superSources.find((s) => s.id === 0)!;
    expect(live.boxes).toHaveLength(4);

    const captured = await client.postCapture({ name: 'Captured', squareGrid: true });
    expect(captured).toMatchObject({ name: 'Captured', boxes: live.boxes });
    expect((await client.getPreset(captured.id)).squareGrid).toBe(true);
    expect((await client.getCompanionStatus()).verifiedPresetIds).toContain(captured.id);

    const result = await client.postRecall({
      presetId: captured.id,
      superSource: moved,
      motion: motionOf(moved),
    });
    const changed = result.plan.actions.filter((a) => a.action !== 'unchanged');
    expect(changed).toHaveLength(2); // box 0 moves, box 3 leaves

    await expect(
      client.postRecall({ presetId: captured.id, live: true, superSource: quad, motion: motionOf(quad) }),
    ).rejects.toThrow(
      'A live recall needs a switcher on the network; the simulated switcher is active, so recall with live set to false',
    );
  });

  it('stores the frame rate and refuses one out of range', async () => {
    running();
    expect((await client.putSettings({ frameRateHz: 25 })).frameRateHz).toBe(25);
    expect((await client.getSettings()).frameRateHz).toBe(25);
    await expect(client.putSettings({ frameRateHz: 0 })).rejects.toThrow(
      'frameRateHz must be a number from 1 to 60',
    );
    expect((await client.getSettings()).frameRateHz).toBe(25);
  });

  it("shows the daemon's own reason when it refuses a connection", async () => {
    running();
    const message = await client.postConnection('').then(
      () => 'accepted',
      (error: Error) => error.message,
    );
    expect(message).not.toMatch(/^(accepted|Daemon returned)/);
    expect(message).not.toBe('');
  });

  it('refuses a window its update and delete onto a revision that another window has saved over', async () => {
    const daemonUrl = running().baseUrl;
    const windowOf = () =>
      createDaemonClient({ baseUrl: daemonUrl, offline: createOfflineStore({ storage: memoryStorage() }) });
    const [a, b] = [windowOf(), windowOf()];
    const { summary } = await a.createPreset({ name: 'Two windows', superSource: quad });
    const loadedByA = await a.openPreset(summary.id);
    const loadedByB = await b.openPreset(summary.id);
    expect(loadedByB.revision).toBe(loadedByA.revision);

    const savedByA = await a.updatePreset(
      summary.id,
      { name: 'Two windows', superSource: moved },
      loadedByA.revision,
    );
    const refused = await b
      .updatePreset(summary.id, { name: 'Two windows', superSource: quad }, loadedByB.revision)
      .catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(PresetConflict);
    expect((refused as PresetConflict).current).toEqual({
      record: await a.getPreset(summary.id),
      revision: savedByA.revision,
    });
    expect((await b.getPreset(summary.id)).superSource).toEqual(moved);
    await expect(b.deletePreset(summary.id, loadedByB.revision)).rejects.toBeInstanceOf(PresetConflict);
    expect(await b.deletePreset(summary.id, savedByA.revision)).toBe('deleted');
  });

  it('stores offline work once when the window closed before it took in the answer of its sending', async () => {
    const daemonUrl = running().baseUrl;
    const shared = memoryStorage();
    let phase: 'away' | 'answer lost' | 'back' = 'away';
    const windowOf = () =>
      createDaemonClient({
        baseUrl: daemonUrl,
        offline: createOfflineStore({ storage: shared }),
        fetch: async (input, init) => {
          if (phase === 'away') throw new TypeError('Failed to fetch');
          const answer = await fetch(input, init);
          // The daemon has stored the preset; the window is gone before the answer reaches it.
          if (phase === 'answer lost' && init?.method === 'POST') throw new TypeError('Failed to fetch');
          return answer;
        },
      });
    const first = windowOf();
    await first.createPreset({ name: 'Made while away', superSource: quad });
    phase = 'answer lost';
    expect((await first.sendOfflineWork()).interrupted).toBe(true);

    phase = 'back';
    const next = windowOf();
    const report = await next.sendOfflineWork();
    expect(report.created.map((entry) => entry.summary.name)).toEqual(['Made while away']);
    expect(next.offlineWorkStamp()).toBe('');
    const listed = await client.listPresets();
    expect(listed.filter((listedPreset) => listedPreset.name === 'Made while away')).toHaveLength(1);
    await client.deletePreset(report.created[0]!.summary.id);
  });

  it("works on its copy of the daemon's presets once the daemon has stopped, and sends that work when it is back", async () => {
    const before = await client.listPresets();
    const [kept] = before;
    await client.copyListedPresets();
    await running().stop();

    expect(await client.getStatus()).toMatchObject({ mode: 'mock', connection: 'disconnected' });
    expect(await client.listPresets()).toEqual(before);
    const { summary: offline } = await client.createPreset({ name: ' Offline ', superSource: quad });
    expect(offline.name).toBe('Offline');
    const keptRecord = await client.getPreset(kept!.id);
    await client.updatePreset(kept!.id, { ...keptRecord, name: 'Changed offline', superSource: moved });
    // Made offline: after the daemon's presets, at the end of the rundown.
    expect((await client.listPresets()).map((s) => s.name)).toEqual([
      'Changed offline',
      ...before.slice(1).map((s) => s.name),
      'Offline',
    ]);
    await expect(client.getSwitcherState()).rejects.toThrow(
      new RegExp('^The daemon at 127.0.0.1:\\d+ is not answering$'),
    );
    await expect(client.postCapture({ name: 'Captured' })).rejects.toThrow(/is not answering$/);

    daemon = await startDaemon(dataDir, Number(new URL(running().baseUrl).port));
    const report = await client.sendOfflineWork();
    expect(report).toMatchObject({ failed: [], interrupted: false });
    expect(report.created.map((entry) => entry.summary.name)).toEqual(['Offline']);
    expect(report.updated.map((summary) => summary.id)).toEqual([kept!.id]);
    expect(client.offlineWorkStamp()).toBe('');
    const files = readdirSync(join(dataDir, 'presets'));
    expect(files).toContain(`${report.created[0]!.summary.id}.json`);
    expect((await client.getPreset(kept!.id)).superSource).toEqual(moved);
  });
});

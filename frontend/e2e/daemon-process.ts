// The real companion daemon on its fixed port, with its presets and settings in a directory of the test's own.
import { spawn, type ChildProcess } from 'node:child_process';
import { access, mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assertPortFree } from './ports';

export const daemonPort = 8090;
export const daemonUrl = `http://127.0.0.1:${daemonPort}`;

export interface DaemonProcess {
  /** Where the daemon keeps one `<id>.json` per preset. */
  readonly presetDir: string;
  readonly settingsPath: string;
  readonly running: boolean;
  /**
   * Starts the daemon (again) on the same files, with extra environment variables, and waits until it answers.
   */
  start(environment?: Record<string, string>): Promise<void>;
  /** Stops it with SIGTERM and waits for its exit. */
  stop(): Promise<void>;
  /** Stops it and removes its files. */
  dispose(): Promise<void>;
  /** The stored preset files, parsed. */
  storedPresets(): Promise<unknown[]>;
}

async function waitUntilAnswering(child: ChildProcess, errors: () => string): Promise<void> {
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) {
      throw new Error(`orbitcast-daemon ended with status ${child.exitCode} before answering: ${errors()}`);
    }
    try {
      const answer = await fetch(`${daemonUrl}/api/v1/status`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`orbitcast-daemon did not answer ${daemonUrl}/api/v1/status within 10 s: ${errors()}`);
}

export async function createDaemon(executable: string): Promise<DaemonProcess> {
  try {
    await access(executable);
  } catch {
    throw new Error(`${executable} is missing: build the daemon first (make build)`);
  }
  const root = await mkdtemp(join(tmpdir(), 'orbitcast-e2e-'));
  const presetDir = join(root, 'presets');
  const settingsPath = join(root, 'settings.json');
  let child: ChildProcess | undefined;
  // A test runner that dies must not leave the daemon holding the port.
  const killOnExit = () => child?.kill('SIGKILL');
  process.on('exit', killOnExit);

  const stop = async () => {
    const running = child;
    child = undefined;
    if (!running || running.exitCode !== null || running.signalCode !== null) return;
    const exited = new Promise((resolve) => running.once('exit', resolve));
    running.kill('SIGTERM');
    const timer = setTimeout(() => running.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  };

  return {
    presetDir,
    settingsPath,
    get running() {
      return child !== undefined && child.exitCode === null;
    },
    async start(environment = {}) {
      if (child) throw new Error('the daemon is already running');
      await assertPortFree(daemonPort, 'the companion daemon');
      let stderr = '';
      child = spawn(executable, [], {
        env: {
          ...process.env,
          // The page is served from the development server's origin, http://localhost:5173.
          ORBITCAST_DEV_ORIGINS: '1',
          ...environment,
          ORBITCAST_DATA_DIR: presetDir,
          ORBITCAST_SETTINGS_PATH: settingsPath,
        },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
      try {
        await waitUntilAnswering(child, () => stderr.trim() || '(nothing on standard error)');
      } catch (error) {
        await stop();
        throw error;
      }
    },
    stop,
    async dispose() {
      await stop();
      process.off('exit', killOnExit);
      await rm(root, { recursive: true, force: true });
    },
    async storedPresets() {
      let names: string[];
      try {
        names = await readdir(presetDir);
      } catch {
        return [];
      }
      // The rundown (rundown.json) sits beside the presets.
      const files = names.filter((name) => name.endsWith('.json') && name !== 'rundown.json');
      return Promise.all(
        files.map(async (name) => JSON.parse(await readFile(join(presetDir, name), 'utf8'))),
      );
    },
  };
}

// The real application, driven through WebKitWebDriver: a copy of build/orbitcast with a daemon beside it in a
// temporary folder, a temporary HOME and data directory, its own Xvfb with openbox, and one driver per test.
// The application starts its daemon itself; the daemon outlives it, so the workspace ends every daemon
// started from its copy.
import { spawn, type ChildProcess } from 'node:child_process';
import { access, chmod, copyFile, mkdir, mkdtemp, readdir, readlink, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { assertPortFree } from '../e2e/ports';
import { newSession, request, type Session } from './webdriver';

const top = resolve(import.meta.dirname, '../..');
export const buildDir = resolve(top, process.env.ORBITCAST_BUILD_DIR ?? 'build');
export const screen = { width: 1600, height: 1000 };
const driverPort = 4444;

async function waitUntil<T>(
  what: string,
  probe: () => Promise<T | undefined> | T | undefined,
  ms: number,
): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const found = await probe();
    if (found !== undefined) return found;
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

function exited(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once('exit', () => done()));
}

async function stopProcess(child: ChildProcess | undefined): Promise<void> {
  if (!child) return;
  const gone = exited(child);
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await gone;
  clearTimeout(timer);
}

/** Xvfb on a free display number, with openbox so that the window opens maximised as on a desktop. */
export interface Display {
  readonly name: string;
  close(): Promise<void>;
}

export async function startDisplay(): Promise<Display> {
  const xvfb = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', `${screen.width}x${screen.height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
  );
  const name = await new Promise<string>((done, fail) => {
    let text = '';
    xvfb.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
    xvfb.once('exit', (status) =>
      fail(new Error(`Xvfb ended with status ${status} before naming its display`)),
    );
    xvfb.once('error', fail);
  });
  const openbox = spawn('openbox', [], { env: { ...process.env, DISPLAY: name }, stdio: 'ignore' });
  return {
    name,
    async close() {
      await stopProcess(openbox);
      await stopProcess(xvfb);
    },
  };
}

/**
 * What answers the application: its real daemon, or a stand-in that ends at once, so that the page is offline.
 */
export type DaemonKind = 'real' | 'none';

export interface Workspace {
  readonly root: string;
  readonly home: string;
  /** The copy of the application, with the daemon beside it. */
  readonly app: string;
  readonly env: Record<string, string>;
  /** The running processes started from the workspace's copies, with their executables. */
  processes(): Promise<{ pid: number; exe: string }[]>;
  dispose(): Promise<void>;
}

/**
 * `env` is added to the application's environment; in it "{root}" stands for the workspace's folder.
 */
export async function createWorkspace(
  display: Display,
  daemon: DaemonKind,
  env: Record<string, string> = {},
): Promise<Workspace> {
  const application = join(buildDir, 'orbitcast');
  const realDaemon = join(buildDir, 'orbitcast-daemon');
  for (const needed of daemon === 'real' ? [application, realDaemon] : [application]) {
    try {
      await access(needed);
    } catch {
      throw new Error(`${needed} is missing: build the application first (make build)`);
    }
  }
  const root = await mkdtemp(join(tmpdir(), 'orbitcast-app-'));
  const appDir = join(root, 'app');
  const home = join(root, 'home');
  await Promise.all([mkdir(appDir), mkdir(home)]);
  // Copies, not links: the application finds its daemon beside its own resolved path.
  const app = join(appDir, 'orbitcast');
  await copyFile(application, app);
  await chmod(app, 0o755);
  const daemonCopy = join(appDir, 'orbitcast-daemon');
  if (daemon === 'real') await copyFile(realDaemon, daemonCopy);
  else await writeFile(daemonCopy, '#!/bin/sh\nexit 0\n');
  await chmod(daemonCopy, 0o755);

  const processes = async () => {
    const found: { pid: number; exe: string }[] = [];
    for (const entry of await readdir('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const exe = await readlink(`/proc/${entry}/exe`);
        if (exe.startsWith(`${appDir}/`)) found.push({ pid: Number(entry), exe });
      } catch {
        // gone, or not ours to read
      }
    }
    return found;
  };
  const added = Object.fromEntries(
    Object.entries(env).map(([name, value]) => [name, value.replaceAll('{root}', root)]),
  );
  return {
    root,
    home,
    app,
    env: { DISPLAY: display.name, HOME: home, XDG_DATA_HOME: join(root, 'data'), ...added },
    processes,
    async dispose() {
      const signal = async (name: NodeJS.Signals) => {
        for (const { pid } of await processes()) {
          try {
            process.kill(pid, name);
          } catch {
            // already gone
          }
        }
      };
      const ended = async (limitMs: number) => {
        const deadline = Date.now() + limitMs;
        while ((await processes()).length > 0 && Date.now() < deadline) {
          await new Promise((done) => setTimeout(done, 50));
        }
      };
      // The daemon writes its index of presets as it ends: the folder goes once nothing of ours runs.
      await signal('SIGTERM');
      await ended(10_000);
      await signal('SIGKILL');
      await ended(5000);
      await rm(root, { recursive: true, force: true });
    },
  };
}

/** WebKitWebDriver on its fixed port, starting the application with the workspace's environment. */
export interface Driver {
  readonly url: string;
  close(): Promise<void>;
}

export async function startDriver(workspace: Workspace): Promise<Driver> {
  await assertPortFree(driverPort, 'WebKitWebDriver');
  const url = `http://127.0.0.1:${driverPort}`;
  const child = spawn('WebKitWebDriver', [`--port=${driverPort}`], {
    env: { ...process.env, WAYLAND_DISPLAY: '', ...workspace.env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  child.once('error', () => undefined);
  await waitUntil(
    'WebKitWebDriver to answer',
    async () => {
      if (child.exitCode !== null || child.signalCode !== null) {
        throw new Error(
          `WebKitWebDriver ended before answering (is webkit2gtk-driver installed?): ${stderr}`,
        );
      }
      try {
        return (await request<{ ready: boolean }>(url, 'GET', '/status')).ready ? true : undefined;
      } catch {
        return undefined;
      }
    },
    10_000,
  );
  return { url, close: () => stopProcess(child) };
}

/** One run of the application under the driver. */
export interface Launched {
  readonly session: Session;
  /** Milliseconds from the session's request to the page's first frame with the editor's boxes. */
  readonly startMs: number;
  /** Closes the main window, waits for the application to end, and ends the session. */
  close(): Promise<void>;
}

/**
 * The page has mounted its editor: the canvas is laid out and takes the pointer, and the inspector shows a box or
 * no selection.
 */
export const editorReadyScript = `
  const canvas = document.querySelector('.stage[aria-busy="false"] canvas');
  const heading = [...document.querySelectorAll('h2, h3')].some((h) => /^(Box \\d|No selection)$/.test(h.textContent.trim()));
  return Boolean(canvas && canvas.getBoundingClientRect().width > 0 && heading);`;

export async function launch(driver: Driver, workspace: Workspace): Promise<Launched> {
  const started = performance.now();
  const session = await newSession(driver.url, workspace.app, ['--automation']);
  await waitUntil(
    'the editor on the page',
    async () => ((await session.execute<boolean>(editorReadyScript)) ? true : undefined),
    30_000,
  );
  const startMs = performance.now() - started;
  return {
    session,
    startMs,
    async close() {
      const app = (await workspace.processes()).find((p) => p.exe === workspace.app)?.pid;
      if (app === undefined) throw new Error('the application is not running');
      // The driver closes the window through the web view, as the page's own close does; the page has no
      // unsaved changes here, so the application ends.
      await session.closeWindow();
      await waitUntil(
        'the application to end',
        async () => ((await workspace.processes()).some((p) => p.pid === app) ? undefined : true),
        15_000,
      );
      await session.close().catch(() => undefined);
    },
  };
}

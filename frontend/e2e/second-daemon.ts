// Another control program on the same switcher: a second companion daemon on a port of its own, with files of its
// own, connected to the switcher emulator. What it recalls the page sees only through the switcher.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { assertPortFree } from './ports';

const port = 8091;
const url = `http://127.0.0.1:${port}/api/v1`;

export interface SecondDaemon {
  send<T>(method: string, path: string, body?: unknown): Promise<T>;
  stop(): Promise<void>;
}

export async function startSecondDaemon(switcherPort: number): Promise<SecondDaemon> {
  await assertPortFree(port, 'the second daemon');
  const root = await mkdtemp(join(tmpdir(), 'orbitcast-e2e-second-'));
  const child: ChildProcess = spawn(resolve(import.meta.dirname, '../../build/orbitcast-daemon'), [], {
    env: {
      ...process.env,
      ORBITCAST_PORT: String(port),
      ORBITCAST_SWITCHER_PORT: String(switcherPort),
      ORBITCAST_DATA_DIR: join(root, 'presets'),
      ORBITCAST_SETTINGS_PATH: join(root, 'settings.json'),
    },
    stdio: 'ignore',
  });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      await exited;
    }
    await rm(root, { recursive: true, force: true });
  };
  const send = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const answer = await fetch(`${url}${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${path} answered ${answer.status}: ${await answer.text()}`);
    return (await answer.json()) as T;
  };
  const deadline = Date.now() + 10_000;
  for (;;) {
    try {
      await send('GET', '/status');
      break;
    } catch (error) {
      if (Date.now() > deadline || child.exitCode !== null) {
        await stop();
        throw new Error(`the second daemon did not answer: ${String(error)}`);
      }
      await new Promise((done) => setTimeout(done, 50));
    }
  }
  await send('POST', '/connection', { host: '127.0.0.1' });
  return { send, stop };
}

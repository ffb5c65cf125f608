import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { afterEach, expect, test } from 'vitest';
import { useApplication } from './fixture';
import { text, waitFor } from './operator';

const app = useApplication();
let holder: ChildProcess | undefined;

afterEach(() => {
  holder?.kill();
  holder = undefined;
});

// Binds the port without listening on it, as a program that holds a port but serves nothing there does: the
// daemon cannot listen there, and nothing answers the application's question of who holds it. Connections of
// earlier tests must have left TIME_WAIT first.
async function holdPort(port: number): Promise<void> {
  const script = [
    'import socket, sys, time',
    's = socket.socket()',
    'deadline = time.monotonic() + 90',
    'while True:',
    '    try:',
    `        s.bind(("127.0.0.1", ${port}))`,
    '        break',
    '    except OSError:',
    '        if time.monotonic() > deadline: sys.exit(1)',
    '        time.sleep(0.5)',
    'print("bound", flush=True)',
    'time.sleep(600)',
  ].join('\n');
  holder = spawn('python3', ['-c', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = (await once(holder.stdout!, 'data')) as [Buffer];
  expect(line.toString().trim()).toBe('bound');
}

test('with the daemon port held by another program the page says what holds it, not that the daemon is not answering', async () => {
  await holdPort(8090);
  const { session } = await app.start();
  const cause =
    'Another program holds 127.0.0.1:8090; Orbitcast could not start its daemon (it ended with status 3: port in use).';
  await waitFor(
    'the cause in the connection bar',
    async () => (await text(session, '.connection-settings .capture-error')) === cause,
    20_000,
  );
});

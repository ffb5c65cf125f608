// Starts a real orbitcast-daemon on a free port with its own data directory, and talks raw HTTP/1.1 to it.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { createSocket } from 'node:dgram';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The sanitizer build's daemon unless ORBITCAST_DAEMON names another (scripts/test decides).
export const defaultDaemonPath =
  process.env.ORBITCAST_DAEMON ?? fileURLToPath(new URL('../../build/sanitize/orbitcast-daemon', import.meta.url));

// A UDP port that nothing listens on right now: the daemon's switcher datagrams go nowhere.
export function closedUdpPort() {
  return new Promise((resolve, reject) => {
    const socket = createSocket('udp4');
    socket.on('error', reject);
    socket.bind(0, '127.0.0.1', () => {
      const { port } = socket.address();
      socket.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startDaemon({ daemonPath = defaultDaemonPath, environment = {} } = {}) {
  if (!existsSync(daemonPath)) {
    throw new Error(`the daemon is missing at ${daemonPath}: build it or set ORBITCAST_DAEMON`);
  }
  const dir = mkdtempSync(join(tmpdir(), 'orbitcast-api-contract-'));
  const presetDirectory = join(dir, 'presets');
  const settingsPath = join(dir, 'settings.json');
  const child = spawn(daemonPath, [], {
    env: {
      ...process.env,
      // The daemon picks a free port and names it in its first line: no other process can take it between.
      ORBITCAST_PORT: '0',
      ORBITCAST_DATA_DIR: presetDirectory,
      ORBITCAST_SETTINGS_PATH: settingsPath,
      ORBITCAST_SWITCHER_PORT: String(await closedUdpPort()),
      ...environment,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let standardOutput = '';
  child.stdout.on('data', (chunk) => {
    standardOutput += chunk;
  });
  let standardError = '';
  child.stderr.on('data', (chunk) => {
    standardError += chunk;
  });
  let exited = null;
  const exit = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      exited = { code, signal };
      resolve(exited);
    });
  });
  const deadline = Date.now() + 20000;
  let port;
  for (;;) {
    if (exited) {
      throw new Error(`the daemon ended at start (${JSON.stringify(exited)}): ${standardError}`);
    }
    const listening = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(standardOutput);
    if (listening) {
      port = Number(listening[1]);
      break;
    }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error('the daemon did not listen within 20 s');
    }
    await sleep(20);
  }
  return {
    port,
    dir,
    presetDirectory,
    settingsPath,
    host: `127.0.0.1:${port}`,
    exited: () => exited,
    standardError: () => standardError,
    async stop() {
      if (!exited) {
        child.kill('SIGTERM');
        let timer;
        await Promise.race([exit, new Promise((resolve) => (timer = setTimeout(resolve, 20000)))]);
        clearTimeout(timer);
        if (!exited) {
          child.kill('SIGKILL');
          await exit;
        }
      }
      rmSync(dir, { recursive: true, force: true });
      return exited;
    },
  };
}


// One request on its own connection. `head` lines are sent as given (no Host is added), so a test can
// send any header or none; `raw` replaces the whole request with the given bytes.
export function rawExchange(port, { method = 'GET', target, head = [], body, raw }, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no answer to ${method} ${target} within ${timeoutMs} ms`));
    }, timeoutMs);
    socket.on('connect', () => {
      if (raw !== undefined) {
        socket.end(raw);
        return;
      }
      const bodyBytes = body === undefined ? Buffer.alloc(0) : Buffer.from(body);
      const lines = [`${method} ${target} HTTP/1.1`, ...head];
      if (body !== undefined || method === 'POST' || method === 'PUT') {
        lines.push(`Content-Length: ${bodyBytes.length}`);
      }
      lines.push('Connection: close', '', '');
      socket.write(Buffer.concat([Buffer.from(lines.join('\r\n'), 'latin1'), bodyBytes]));
    });
    socket.on('data', (chunk) => chunks.push(chunk));
    // The daemon may answer early and close while a large body is still being sent.
    socket.on('error', (error) => {
      if (chunks.length === 0) {
        clearTimeout(timer);
        reject(error);
      }
    });
    socket.on('close', () => {
      clearTimeout(timer);
      try {
        resolve(parseAnswer(Buffer.concat(chunks)));
      } catch (error) {
        reject(error);
      }
    });
  });
}

export function parseAnswer(bytes) {
  const text = bytes.toString('latin1');
  const end = text.indexOf('\r\n\r\n');
  const match = /^HTTP\/1\.1 (\d{3}) /.exec(text);
  if (!match || end < 0) {
    throw new Error(`not an HTTP answer: ${JSON.stringify(text.slice(0, 200))}`);
  }
  const headers = {};
  for (const line of text.slice(0, end).split('\r\n').slice(1)) {
    const colon = line.indexOf(':');
    headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  let body = bytes.subarray(end + 4);
  if (headers['content-length'] !== undefined) {
    body = body.subarray(0, Number(headers['content-length']));
  }
  return { status: Number(match[1]), headers, body: body.toString('utf8') };
}

// One browser test file's world: the built page on http://localhost:5173, the real daemon on 8090 with files of
// its own for every test, and Debian's Chromium. Nothing is built here; dist/ and build/orbitcast-daemon must exist.
import { resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import type { DaemonStatus, PresetRecord, PresetSummary, SuperSourceLayout } from '../model';
import { createDaemon, daemonUrl, type DaemonProcess } from './daemon-process';
import { editorReady } from './canvas';
import { assertPortFree } from './ports';
import { serveStatic, type StaticServer } from './static-server';

const top = resolve(import.meta.dirname, '../..');
export const pagePort = 5173;

export interface SwitcherState {
  inputs: { id: number; shortName: string; longName: string }[];
  superSources: SuperSourceLayout[];
}

/** Reads of the daemon's own answers: the oracle the page's work is checked against. */
export const daemonApi = {
  async get<T>(path: string): Promise<T> {
    const answer = await fetch(`${daemonUrl}/api/v1${path}`);
    if (!answer.ok) throw new Error(`GET ${path} answered ${answer.status}: ${await answer.text()}`);
    return (await answer.json()) as T;
  },
  presets: () => daemonApi.get<PresetSummary[]>('/presets'),
  preset: (id: string) => daemonApi.get<PresetRecord>(`/presets/${id}`),
  state: () => daemonApi.get<SwitcherState>('/state'),
  status: () => daemonApi.get<DaemonStatus>('/status'),
  /** A write through the API, as another window or program makes it. */
  async send<T>(method: string, path: string, body?: unknown): Promise<T> {
    const answer = await fetch(`${daemonUrl}/api/v1${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${path} answered ${answer.status}: ${await answer.text()}`);
    return (answer.status === 204 ? undefined : await answer.json()) as T;
  },
};

export interface OpenOptions {
  width?: number;
  height?: number;
  /** Wait until the connection bar reports the simulated switcher (default: while the daemon runs). */
  waitConnected?: boolean;
  /** Wait until the canvas editor takes the pointer (default: true). */
  waitEditor?: boolean;
  /** Runs on the new page before it navigates: to route its requests, for example. */
  beforeLoad?: (page: Page) => Promise<unknown>;
}

export interface Orbitcast {
  readonly page: Page;
  readonly context: BrowserContext;
  readonly daemon: DaemonProcess;
  /** Opens the page in a fresh browser context (its own local storage) and waits until it has mounted. */
  open(options?: OpenOptions): Promise<Page>;
}

/** Registers the hooks of one test file and gives each test a fresh daemon; `open` starts the page. */
export function useOrbitcast(): Orbitcast {
  let browser: Browser | undefined;
  let server: StaticServer | undefined;
  let daemon: DaemonProcess | undefined;
  let context: BrowserContext | undefined;
  let page: Page | undefined;

  beforeAll(async () => {
    await assertPortFree(pagePort, 'the page');
    server = await serveStatic(resolve(top, 'dist'), pagePort);
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-gpu',
      ],
    });
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  beforeEach(async () => {
    daemon = await createDaemon(resolve(top, 'build/orbitcast-daemon'));
    await daemon.start();
  });

  afterEach(async () => {
    await context?.close();
    context = undefined;
    page = undefined;
    await daemon?.dispose();
    daemon = undefined;
  });

  const need = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`${what} is not there: call open() in the test first`);
    return value;
  };

  return {
    get page() {
      return need(page, 'the page');
    },
    get context() {
      return need(context, 'the browser context');
    },
    get daemon() {
      return need(daemon, 'the daemon');
    },
    async open(options = {}) {
      const { width = 1600, height = 1000 } = options;
      context = await need(browser, 'the browser').newContext({
        viewport: { width, height },
        acceptDownloads: true,
      });
      page = await context.newPage();
      const pageErrors: string[] = [];
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await options.beforeLoad?.(page);
      await page.goto(`${need(server, 'the page server').url}/`);
      try {
        if (options.waitEditor ?? true) await editorReady(page);
        else await page.locator('.stage canvas').waitFor({ timeout: 10_000 });
        if (options.waitConnected ?? daemon?.running) {
          await page.getByText('Simulated switcher', { exact: true }).waitFor({ timeout: 10_000 });
        }
      } catch (error) {
        const detail = pageErrors.length ? ` (errors on the page: ${pageErrors.join('; ')})` : '';
        throw new Error(`the page did not come up: ${(error as Error).message}${detail}`);
      }
      return page;
    },
  };
}

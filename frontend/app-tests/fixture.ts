// One application test file's world: its own display, and for every test a fresh workspace and driver.
import { afterAll, afterEach, beforeAll } from 'vitest';
import {
  createWorkspace,
  launch,
  startDisplay,
  startDriver,
  type DaemonKind,
  type Display,
  type Driver,
  type Launched,
  type Workspace,
} from './application';

export interface Application {
  readonly workspace: Workspace;
  /**
   * Prepares a workspace with the given daemon and environment ("{root}" in a value is the workspace's folder)
   * and starts the application in it.
   */
  start(daemon?: DaemonKind, env?: Record<string, string>): Promise<Launched>;
  /** Starts the application again in the same workspace, once the last run has been closed. */
  restart(): Promise<Launched>;
}

export function useApplication(): Application {
  let display: Display | undefined;
  let workspace: Workspace | undefined;
  let driver: Driver | undefined;
  let running: Launched | undefined;

  beforeAll(async () => {
    display = await startDisplay();
  });

  afterEach(async () => {
    await running?.session.close().catch(() => undefined);
    running = undefined;
    await driver?.close();
    driver = undefined;
    await workspace?.dispose();
    workspace = undefined;
  });

  afterAll(async () => {
    await display?.close();
  });

  return {
    get workspace() {
      if (!workspace) throw new Error('no application has been started');
      return workspace;
    },
    async start(daemon = 'real', env = {}) {
      workspace = await createWorkspace(display!, daemon, env);
      driver = await startDriver(workspace);
      running = await launch(driver, workspace);
      return running;
    },
    async restart() {
      running = await launch(driver!, workspace!);
      return running;
    },
  };
}

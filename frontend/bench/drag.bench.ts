// Benchmark (not a test): dragging box 1 along the same path of 3 s at 120 pointer moves a second with the X
// server's pointer, in the application's web view (started through WebKitWebDriver) and in Debian's Chromium on
// the same Xvfb, and the time from start to the first frame with the editor's boxes in each. The drivers only
// start the browsers and read the page's frame record: the moves are real X input in both. Run by
// shell/bench/drag, in a network namespace of its own.
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { createDaemon } from '../e2e/daemon-process';
import { assertPortFree } from '../e2e/ports';
import { serveStatic } from '../e2e/static-server';
import {
  createWorkspace,
  editorReadyScript,
  launch,
  screen,
  startDisplay,
  startDriver,
  type Display,
} from '../app-tests/application';
import { describeRecord, dragWithXPointer, percentile, type DragRecord } from '../app-tests/frames';

const top = resolve(import.meta.dirname, '../..');
const seconds = 3;
const rate = 120;

interface Run {
  drag: DragRecord;
  startMs: number;
}

async function inChromium(display: Display): Promise<Run> {
  await assertPortFree(5173, 'the page');
  const server = await serveStatic(resolve(top, 'dist'), 5173);
  const daemon = await createDaemon(resolve(top, 'build/orbitcast-daemon'));
  await daemon.start();
  try {
    const started = performance.now();
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: false,
      env: { ...process.env, DISPLAY: display.name },
      args: [
        '--no-sandbox',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-gpu',
        `--window-size=${screen.width},${screen.height}`,
      ],
    });
    try {
      const page = await browser.newPage({ viewport: null });
      await page.goto(`${server.url}/`);
      await page.waitForFunction(`(() => { ${editorReadyScript} })()`, undefined, { polling: 'raf' });
      const startMs = performance.now() - started;
      await page.getByText('Simulated switcher', { exact: true }).waitFor();

      const drag = await dragWithXPointer(
        (body) => page.evaluate(`(() => { ${body} })()`),
        display.name,
        seconds,
        rate,
      );
      return { drag, startMs };
    } finally {
      await browser.close();
    }
  } finally {
    await daemon.dispose();
    await server.close();
  }
}

async function inApplication(display: Display): Promise<Run> {
  const workspace = await createWorkspace(display, 'real');
  const driver = await startDriver(workspace);
  try {
    const launched = await launch(driver, workspace);
    const drag = await dragWithXPointer(
      (body) => launched.session.execute(body),
      display.name,
      seconds,
      rate,
    );
    await launched.close();
    return { drag, startMs: launched.startMs };
  } finally {
    await driver.close();
    await workspace.dispose();
  }
}

function check(name: string, run: Run): void {
  // A drag that did not reach the page measures nothing: stop rather than print its figures. (Chromium hands
  // the page at most one pointer move a frame, so the page's count is no measure of the moves sent.)
  if (run.drag.moves < 10 || run.drag.intervals.length < 10) {
    throw new Error(`${name}: the drag did not reach the page (${describeRecord(run.drag)})`);
  }
}

const display = await startDisplay();
try {
  const chromiumRun = await inChromium(display);
  check('Chromium', chromiumRun);
  const appRun = await inApplication(display);
  check('application', appRun);

  const figures = (run: Run) => {
    const { intervals } = run.drag;
    return {
      median: percentile(intervals, 50),
      p95: percentile(intervals, 95),
      over50: intervals.filter((i) => i > 50).length,
      start: run.startMs,
    };
  };
  const a = figures(appRun);
  const c = figures(chromiumRun);
  console.log(
    `dragging box 1 along a path of ${seconds * rate} pointer moves (${seconds} s at ${rate} moves/s) on Xvfb ${screen.width}x${screen.height}:`,
  );
  console.log(`  application: ${describeRecord(appRun.drag)}`);
  console.log(`  Chromium:    ${describeRecord(chromiumRun.drag)}`);
  console.log(
    `  application / Chromium: median ${(a.median / c.median).toFixed(2)}, p95 ${(a.p95 / c.p95).toFixed(2)}, ` +
      `over 50 ms ${a.over50} vs ${c.over50}`,
  );
  console.log(
    `start to the first frame with the editor: application ${a.start.toFixed(0)} ms (through the driver), ` +
      `Chromium ${c.start.toFixed(0)} ms; ratio ${(a.start / c.start).toFixed(2)}`,
  );
} finally {
  await display.close();
}

// Benchmarks of the built page (not tests): its weight as the application stores it, and dragging a box in
// Chromium. Needs dist/ and build/orbitcast-daemon; run with `npm run bench:page`.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { chromium } from 'playwright-core';
import { createDaemon } from '../e2e/daemon-process';
import { assertPortFree } from '../e2e/ports';
import { serveStatic } from '../e2e/static-server';
import { FRAME_MARGIN } from '../model';

const top = resolve(import.meta.dirname, '../..');
const dist = resolve(top, 'dist');
const dragSeconds = 3;
const movesPerSecond = 120;

function files(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

/**
 * Every file compressed as the application's asset table holds it: one Brotli stream at the highest quality.
 */
function pageWeight(): void {
  console.log('page weight (Brotli, quality 11, as compiled into the application):');
  let total = 0;
  for (const path of files(dist).sort()) {
    const raw = readFileSync(path);
    const packed = brotliCompressSync(raw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    total += packed;
    console.log(
      `  ${relative(dist, path).padEnd(34)} ${String(raw.length).padStart(8)} B raw  ${String(packed).padStart(7)} B`,
    );
  }
  console.log(`  total ${(total / 1000).toFixed(1)} kB (goal: at most 100 kB)`);
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

/** Drags box 1 in circles for a few seconds at a steady pointer rate and reads the page's frame intervals. */
async function dragging(): Promise<void> {
  await assertPortFree(5173, 'the page');
  const server = await serveStatic(dist, 5173);
  const daemon = await createDaemon(resolve(top, 'build/orbitcast-daemon'));
  await daemon.start();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-gpu'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
    await page.goto(`${server.url}/`);
    await page.getByText('Simulated switcher', { exact: true }).waitFor();
    const stage = await page.locator('.stage canvas').first().boundingBox();
    if (!stage) throw new Error('the canvas is not on screen');
    // The frame's centre, with the margin around the frame.
    const scale = stage.width / (960 + 2 * FRAME_MARGIN);
    const centre = { x: stage.x + (FRAME_MARGIN + 480) * scale, y: stage.y + (FRAME_MARGIN + 270) * scale };

    await page.evaluate(() => {
      const frames: number[] = [];
      (window as unknown as { benchFrames: number[] }).benchFrames = frames;
      const tick = (time: number) => {
        frames.push(time);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const x = page.getByRole('spinbutton', { name: 'X value', exact: true });
    const before = await x.inputValue();
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.down();
    const start = performance.now();
    let moves = 0;
    const pending: Promise<void>[] = [];
    for (;;) {
      const elapsed = performance.now() - start;
      if (elapsed >= dragSeconds * 1000) break;
      const angle = (elapsed / (dragSeconds * 1000)) * 5 * Math.PI; // two and a half turns
      // Not awaited one by one: a round trip to the browser takes longer than the interval between moves.
      pending.push(
        page.mouse.move(
          centre.x + 150 * scale * Math.sin(angle),
          centre.y + 80 * scale * (1 - Math.cos(angle)),
        ),
      );
      moves += 1;
      const next = start + (moves * 1000) / movesPerSecond;
      const wait = next - performance.now();
      if (wait > 0) await new Promise((done) => setTimeout(done, wait));
    }
    await Promise.all(pending);
    const seconds = (performance.now() - start) / 1000;
    await page.mouse.up();
    // The drag ends half a turn from where it began, so a drag that was not followed shows here.
    if ((await x.inputValue()) === before) throw new Error('box 1 did not move: the drag was not measured');
    const frames = await page.evaluate(() => (window as unknown as { benchFrames: number[] }).benchFrames);
    const intervals = frames
      .slice(1)
      .map((time, i) => time - frames[i]!)
      .sort((a, b) => a - b);
    console.log(
      `dragging box 1 in Chromium for ${seconds.toFixed(1)} s, ${(moves / seconds).toFixed(0)} pointer moves/s:`,
    );
    console.log(
      `  ${intervals.length} frame intervals: median ${percentile(intervals, 50).toFixed(1)} ms, ` +
        `p95 ${percentile(intervals, 95).toFixed(1)} ms (goal at most 17), max ${intervals.at(-1)!.toFixed(1)} ms, ` +
        `${intervals.filter((interval) => interval > 50).length} longer than 50 ms (goal none)`,
    );
  } finally {
    await browser.close();
    await daemon.dispose();
    await server.close();
  }
}

pageWeight();
await dragging();

// Frame intervals while box 1 is dragged: the page's requestAnimationFrame times while the mouse button is
// down, bounded by the press and the release (a drag without a frame is one long interval), read back with the
// number of pointer moves the page received. Shared by the frame-rate
// guard and the drag benchmark, in the application and in Chromium.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { FRAME_MARGIN } from '../model';

const run = promisify(execFile);

export interface Point {
  x: number;
  y: number;
}

export interface DragRecord {
  /** Sorted frame intervals in milliseconds. */
  intervals: number[];
  /** Pointer moves the page received while the button was down. */
  moves: number;
  /** How long the button was down, by the page's clock, in seconds. */
  seconds: number;
}

/**
 * The page's frame intervals while nothing happens, for `ms`: sorted, in milliseconds. What the machine's load
 * alone does to the frames, beside which a drag's are judged.
 */
export const idleFramesScript = (ms: number) => `
  return new Promise((resolve) => {
    const frames = [];
    const start = performance.now();
    const tick = (time) => {
      frames.push(time);
      if (time - start < ${ms}) requestAnimationFrame(tick);
      else resolve(frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b));
    };
    requestAnimationFrame(tick);
  });`;

/** Installs the recorder in the page; `readDragRecordScript` reads (and stops) it. */
export const recordFramesScript = `
  const record = { frames: [], moves: 0, down: 0, up: 0, pressed: false };
  window.orbitcastFrames = record;
  addEventListener('pointerdown', (e) => { record.pressed = true; record.down = e.timeStamp; }, true);
  addEventListener('pointerup', (e) => { record.pressed = false; record.up = e.timeStamp; }, true);
  addEventListener('pointermove', () => { if (record.pressed) record.moves += 1; }, true);
  const tick = (time) => {
    if (record.pressed) record.frames.push(time);
    if (!record.done) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

export const readDragRecordScript = `
  const record = window.orbitcastFrames;
  record.done = true;
  return {
    frames: [record.down, ...record.frames, record.up],
    moves: record.moves,
    seconds: (record.up - record.down) / 1000,
  };`;

export function toDragRecord(raw: { frames: number[]; moves: number; seconds: number }): DragRecord {
  const intervals = raw.frames
    .slice(1)
    .map((time, i) => time - raw.frames[i]!)
    .sort((a, b) => a - b);
  return { intervals, moves: raw.moves, seconds: raw.seconds };
}

export function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

export function describeRecord(record: DragRecord): string {
  const { intervals } = record;
  return (
    `${intervals.length} frame intervals: median ${percentile(intervals, 50).toFixed(1)} ms, ` +
    `p95 ${percentile(intervals, 95).toFixed(1)} ms, ${intervals.filter((i) => i > 50).length} over 50 ms; ` +
    `${record.moves} pointer moves in ${record.seconds.toFixed(2)} s`
  );
}

/**
 * The pointer's path, in viewport pixels: circles around the frame's centre (on box 1 at the start), one point
 * per move at `rate` moves per second for `seconds`.
 */
export function circlePath(
  stage: { x: number; y: number; width: number },
  seconds: number,
  rate: number,
): Point[] {
  const scale = stage.width / (960 + 2 * FRAME_MARGIN);
  const centre = { x: stage.x + (FRAME_MARGIN + 480) * scale, y: stage.y + (FRAME_MARGIN + 270) * scale };
  const count = Math.round(seconds * rate);
  return Array.from({ length: count + 1 }, (_, i) => {
    const angle = (i / count) * 5 * Math.PI; // two and a half turns: the box ends away from where it began
    return { x: centre.x + 150 * scale * Math.sin(angle), y: centre.y + 80 * scale * (1 - Math.cos(angle)) };
  });
}

/**
 * Runs a script body (with `return`) in the page: through WebDriver in the application, through Playwright in
 * Chromium.
 */
export type PageScript = <T>(body: string) => Promise<T>;

/**
 * Drags box 1 along the circles with the X server's own pointer (xdotool on `display`), as an operator's mouse
 * does: the moves come at about `rate` a second whatever the page does with them, and reach the page as real
 * input, the same way in either browser. The script runner only installs and reads the recorder. Where a screen
 * point lands in the page is found first by moving the pointer and reading the page's coordinates of it.
 */
export async function dragWithXPointer(
  execute: PageScript,
  display: string,
  seconds: number,
  rate: number,
): Promise<DragRecord> {
  const xdotool = (args: string[]) => run('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  const stage = await execute<{ x: number; y: number; width: number }>(
    `const r = document.querySelector('.stage canvas').getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width };`,
  );
  const [start, ...path] = circlePath(stage, seconds, rate);
  await execute(
    recordFramesScript +
      `; addEventListener('pointermove', (e) => { window.orbitcastLastMove = { x: e.clientX, y: e.clientY }; }, true);`,
  );
  const probe = { x: Math.round(start!.x), y: Math.round(start!.y) + 200 };
  let seen: Point | null = null;
  for (let attempt = 0; attempt < 20 && !seen; attempt++) {
    // A move the page sees: from just beside the point onto it.
    const x = String(probe.x + attempt);
    await xdotool(['mousemove', '--sync', String(probe.x + attempt + 1), String(probe.y)]);
    await xdotool(['mousemove', '--sync', x, String(probe.y)]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    seen = await execute<Point | null>('return window.orbitcastLastMove ?? null');
    if (seen) seen = { x: seen.x - attempt, y: seen.y };
  }
  if (!seen) throw new Error("the page saw none of the X pointer's moves");
  const offset = { x: probe.x - seen.x, y: probe.y - seen.y };
  const screen = (p: Point) => [String(Math.round(p.x + offset.x)), String(Math.round(p.y + offset.y))];
  const pause = (1 / rate).toFixed(4);
  const chain = ['mousemove', ...screen(start!), 'mousedown', '1'];
  for (const point of path) chain.push('sleep', pause, 'mousemove', ...screen(point));
  chain.push('mouseup', '1');
  await xdotool(chain);
  // xdotool is done once the X server has the release; the page may not have had it yet.
  const deadline = Date.now() + 5000;
  while (!(await execute<boolean>('return window.orbitcastFrames.up > 0'))) {
    if (Date.now() > deadline) throw new Error('the page never saw the pointer released');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return toDragRecord(await execute(readDragRecordScript));
}

// Frame intervals while box 1 is dragged: the page's requestAnimationFrame times while the mouse button is
// down, bounded by the press and the release (a drag without a frame is one long interval), read back with the
// number of pointer moves the page received. Shared by the frame-rate
// guard and the drag benchmark, in the application and in Chromium.
import { FRAME_MARGIN } from '../model';
import type { Session } from './webdriver';

export interface Point {
  x: number;
  y: number;
}

export interface DragRecord {
  /// Sorted frame intervals in milliseconds.
  intervals: number[];
  /// Pointer moves the page received while the button was down.
  moves: number;
  /// How long the button was down, by the page's clock, in seconds.
  seconds: number;
}

/// Installs the recorder in the page; `readDragRecordScript` reads (and stops) it.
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

/// The pointer's path, in viewport pixels: circles around the frame's centre (on box 1 at the start), one point
/// per move at `rate` moves per second for `seconds`.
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

/// Drags box 1 along the circles in the application, one WebDriver pointer move per point; returns what the
/// page recorded. The driver paces the moves itself: it starts the next only once the page has handled the last,
/// about one a display frame, so the page receives fewer moves a second than `rate` (the record says how many).
export async function dragInApplication(
  session: Session,
  seconds: number,
  rate: number,
): Promise<DragRecord> {
  const stage = await session.execute<{ x: number; y: number; width: number }>(
    `const r = document.querySelector('.stage canvas').getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width };`,
  );
  const [start, ...path] = circlePath(stage, seconds, rate);
  await session.execute(recordFramesScript);
  await session.pointer([
    { type: 'pointerMove', ...start! },
    { type: 'pointerDown' },
    ...path.map((p) => ({ type: 'pointerMove' as const, ...p })),
    { type: 'pointerUp' },
  ]);
  return toDragRecord(await session.execute(readDragRecordScript));
}

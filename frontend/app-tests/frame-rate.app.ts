import { expect, test } from 'vitest';
import { useApplication } from './fixture';
import { describeRecord, dragWithXPointer, idleFramesScript, percentile } from './frames';
import { inspectorPose } from './operator';

const app = useApplication();

// The page is drawn without GL compositing; with it a box drag in the web view runs at a few frames a second
// (p95 over 600 ms here). A second's drag with the X pointer at about 120 moves a second must keep 95 % of the
// frames within two display frames: under 34 ms, or, on a machine so busy that the page misses frames while
// nothing happens, within twice the idle page's p95. The best of three tries counts, so that one burst of load
// elsewhere does not fail it. (The driver's own pointer actions are not used: the driver sends a move only once
// the page has handled the last, which paces the frames.)
test('dragging box 1 keeps the frame interval under 34 ms at the 95th percentile', async () => {
  const { session } = await app.start();
  const before = await inspectorPose(session);
  const tries: string[] = [];
  let passed = false;
  for (let attempt = 0; attempt < 3 && !passed; attempt++) {
    const idle = await session.execute<number[]>(idleFramesScript(500));
    const record = await dragWithXPointer(
      (body) => session.execute(body),
      app.workspace.env.DISPLAY!,
      1,
      120,
    );
    const bound = Math.max(34, 2 * percentile(idle, 95));
    tries.push(
      `idle p95 ${percentile(idle, 95).toFixed(1)} ms, bound ${bound.toFixed(1)} ms; ${describeRecord(record)}`,
    );
    // The drag reached the page and the page drew while it went on.
    expect(record.seconds).toBeGreaterThan(0.8);
    expect(record.moves).toBeGreaterThan(10);
    passed = percentile(record.intervals, 95) < bound;
  }
  console.log(`application drag:\n  ${tries.join('\n  ')}`);
  expect(await inspectorPose(session)).not.toEqual(before);
  expect(passed, tries.join('; ')).toBe(true);
});

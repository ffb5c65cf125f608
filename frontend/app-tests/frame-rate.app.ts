import { expect, test } from 'vitest';
import { useApplication } from './fixture';
import { describeRecord, dragWithXPointer, percentile } from './frames';
import { inspectorPose } from './operator';

const app = useApplication();

// The page is drawn without GL compositing; with it a box drag in the web view runs at a few frames a second.
// A second's drag with the X pointer at 120 moves a second must keep 95 % of the frames within two display
// frames. (The driver's own pointer actions wait for the page after every move, which paces the frames.)
test('dragging box 1 keeps the frame interval under 34 ms at the 95th percentile', async () => {
  const { session } = await app.start();
  const before = await inspectorPose(session);
  const record = await dragWithXPointer((body) => session.execute(body), app.workspace.env.DISPLAY!, 1, 120);
  console.log(`application drag: ${describeRecord(record)}`);
  // The drag reached the page and moved the box, and the page drew while it went on.
  expect(record.seconds).toBeGreaterThan(0.8);
  expect(record.moves).toBeGreaterThan(30);
  expect(await inspectorPose(session)).not.toEqual(before);
  expect(percentile(record.intervals, 95)).toBeLessThan(34);
});

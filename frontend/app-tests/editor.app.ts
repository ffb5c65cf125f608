import { spawnSync } from 'node:child_process';
import { expect, test } from 'vitest';
import { daemonApi } from '../e2e/fixture';
import { useApplication } from './fixture';
import { click, drag, headingShown, inspectorPose, text, waitFor, waitForHeading } from './operator';

const app = useApplication();

function clipboard(env: Record<string, string>): string | undefined {
  const read = spawnSync('xclip', ['-o', '-selection', 'clipboard'], {
    env: { ...process.env, ...env },
    timeout: 5000,
  });
  return read.status === 0 ? read.stdout.toString() : undefined;
}

test('the application starts its daemon; Capture opens the four boxes; a drag snaps box 1 and Update stores it; the link button copies the recall URL', async () => {
  const { session } = await app.start();
  expect(await session.title()).toBe('Orbitcast - Milestone 0');
  await waitFor('the connection to the daemon', () =>
    session.execute<boolean>(
      `return document.querySelector('.connection-indicator')?.classList.contains('simulated');`,
    ),
  );
  expect(await text(session, '.preset-panel')).toContain('No presets yet. Arrange the boxes and press New');

  await click(session, 'Capture');
  // The simulated switcher starts as a quad: box 1 at x -800, y 450, size 500, all four boxes on.
  await waitFor('the captured quad', async () => {
    const pose = await inspectorPose(session);
    return pose.x === -800 && pose.y === 450 && pose.size === 500;
  });
  const [captured] = await daemonApi.presets();
  const before = (await daemonApi.preset(captured!.id)).superSource.boxes;
  expect(before.map((box) => box.enabled)).toEqual([true, true, true, true]);
  expect(await headingShown(session, 'Presets')).toBe(true);

  // Box 1 covers 0..480 by 0..270 on the canvas. Dropped 100 right and 50 down, its left edge snaps from 100
  // to the 16:9 grid's 120 and its top from 50 to 33.75: its centre lands on 360, 168.75, x -400 and y 337.5.
  await drag(session, { x: 240, y: 135 }, { x: 340, y: 185 });
  await waitForHeading(session, 'Presets *');
  const moved = await inspectorPose(session);
  expect(moved).toEqual({ x: -400, y: 338, size: 500 });

  await click(session, 'Update preset');
  await waitForHeading(session, 'Presets');
  const stored = (await daemonApi.preset(captured!.id)).superSource.boxes;
  expect(stored[0]).toMatchObject({ x: -400, y: 338, size: 500 });
  expect(stored.slice(1)).toEqual(before.slice(1));

  await click(session, `Copy recall URL of ${captured!.name}`);
  const url = `http://127.0.0.1:8090/api/v1/presets/${captured!.id}/recall`;
  await waitFor('the recall URL on the clipboard', async () => clipboard(app.workspace.env) === url);
});

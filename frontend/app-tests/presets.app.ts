import { expect, test } from 'vitest';
import { daemonApi } from '../e2e/fixture';
import { useApplication } from './fixture';
import {
  click,
  fill,
  headingShown,
  hover,
  inspectorPose,
  isDisabled,
  moveFocusAway,
  named,
  text,
  waitFor,
  waitForHeading,
} from './operator';
import { keys, type Session } from './webdriver';
import { freshBoxes, layoutOf } from '../testing/boxes';

const app = useApplication();

const rows = (session: Session) =>
  session.execute<string[]>(
    `return [...document.querySelectorAll('.preset-row .preset-name-main span[title]')].map((e) => e.title);`,
  );

async function newPreset(session: Session): Promise<void> {
  const before = (await rows(session)).length;
  await click(session, 'New');
  // The name New offers is selected in its field; Enter keeps it.
  const name = await waitFor('the name field', () => named(session, 'input', 'Name of the new preset'));
  await session.type(name, keys.enter);
  await waitFor('the new preset row', async () => (await rows(session)).length === before + 1);
  await waitForHeading(session, 'Presets');
}

const poseIs = (session: Session, expected: { x: number; y: number; size: number }) =>
  waitFor(`the inspector at ${JSON.stringify(expected)}`, async () => {
    const pose = await inspectorPose(session);
    return pose.x === expected.x && pose.y === expected.y && pose.size === expected.size;
  });

test('an inspector edit, then undo and redo by Ctrl+Z and Ctrl+Shift+Z, and Update stores the result', async () => {
  const { session } = await app.start();
  await newPreset(session);
  const [created] = await daemonApi.presets();

  await fill(session, 'Size value', '300');
  await waitForHeading(session, 'Presets *');
  expect(await inspectorPose(session)).toEqual({ x: 0, y: 0, size: 300 });
  // One arrow key with snapping on: the box (336, 189, 288 by 162) snaps to 360, 202.5, then moves one column
  // of 60: its centre lands on 564, 283.5.
  await moveFocusAway(session);
  await session.chord(keys.arrowRight);
  await poseIs(session, { x: 280, y: -45, size: 300 });
  await session.chord(keys.control, 'z');
  await poseIs(session, { x: 0, y: 0, size: 300 });
  await session.chord(keys.control, 'z');
  await poseIs(session, { x: 0, y: 0, size: 400 });
  expect(await isDisabled(session, 'Undo')).toBe(true);
  await session.chord(keys.control, keys.shift, 'z');
  await session.chord(keys.control, keys.shift, 'z');
  await poseIs(session, { x: 280, y: -45, size: 300 });
  expect(await isDisabled(session, 'Redo')).toBe(true);

  expect((await daemonApi.preset(created!.id)).superSource.boxes[0]).toMatchObject({ x: 0, y: 0, size: 400 });
  await click(session, 'Update preset');
  await waitForHeading(session, 'Presets');
  expect((await daemonApi.preset(created!.id)).superSource.boxes[0]).toMatchObject({
    x: 280,
    y: -45,
    size: 300,
  });
});

test('New, rename, New again, load the first, and the two-step delete', async () => {
  const { session } = await app.start();
  await fill(session, 'Size value', '200');
  await newPreset(session);
  const [first] = await daemonApi.presets();

  // The rename button shows while the pointer is over the row's name.
  await hover(session, (await named(session, '.preset-name', `Load ${first!.name}`))!);
  await click(session, `Rename ${first!.name}`);
  const field = await waitFor('the rename field', () => named(session, 'input', 'Rename preset'));
  await session.execute('arguments[0].select();', field);
  await session.type(field, `Studio wide${keys.enter}`);
  await waitFor('the renamed preset', async () => (await rows(session)).includes('Studio wide'));
  expect((await daemonApi.preset(first!.id)).name).toBe('Studio wide');
  expect(await headingShown(session, 'Presets')).toBe(true);

  await newPreset(session); // the same layout again: the editor is clean, so nothing asks
  await fill(session, 'Size value', '250');
  await click(session, 'Update preset');
  await waitForHeading(session, 'Presets');
  const second = (await daemonApi.presets()).find((p) => p.id !== first!.id)!;
  expect((await daemonApi.preset(second.id)).superSource.boxes[0]?.size).toBe(250);

  await click(session, 'Load Studio wide');
  await waitFor(
    'the first preset loaded',
    async () => (await text(session, '.current-preset-name')) === 'Studio wide',
  );
  await poseIs(session, { x: 0, y: 0, size: 200 });

  await click(session, 'Delete Studio wide');
  await waitFor('the confirmation', () => named(session, 'button', 'Click again to delete Studio wide'));
  expect(await daemonApi.presets()).toHaveLength(2);
  await click(session, 'Click again to delete Studio wide');
  await waitFor('the row to go', async () => !(await rows(session)).includes('Studio wide'));
  expect((await daemonApi.presets()).map((p) => p.id)).toEqual([second.id]);
});

test("Preview leaves the switcher as it is; Apply recalls the editor's layout on it", async () => {
  const { session } = await app.start();
  await newPreset(session); // Apply recalls the current preset, with the editor's changes
  const before = (await daemonApi.state()).superSources.find((s) => s.id === 0)!.boxes;
  await fill(session, 'X value', '-400');
  await fill(session, 'Size value', '300');

  await click(session, 'Preview');
  await waitFor('the preview to play', () => isDisabled(session, 'Preview'));
  expect((await daemonApi.state()).superSources.find((s) => s.id === 0)!.boxes).toEqual(before);
  await waitFor('the preview to end', async () => !(await isDisabled(session, 'Preview')), 15_000);
  expect((await daemonApi.state()).superSources.find((s) => s.id === 0)!.boxes).toEqual(before);

  await click(session, 'Apply');
  await waitFor(
    'the recall to complete',
    async () => (await text(session, '.recall-summary'))?.includes('Mock recall completed') ?? false,
    15_000,
  );
  const boxes = await waitFor('the switcher at the editor layout', async () => {
    const shown = (await daemonApi.state()).superSources.find((s) => s.id === 0)!.boxes;
    return shown[0]?.x === -400 ? shown : undefined;
  });
  expect(boxes[0]).toMatchObject({ enabled: true, x: -400, y: 0, size: 300 });
  expect(boxes.slice(1).map((box) => box.enabled)).toEqual([false, false, false]);
});

test("without a daemon, New keeps the preset in the page's own storage, and after a restart it is listed and loads", async () => {
  const first = await app.start('none');
  const { session } = first;
  await waitFor('the page to report the daemon gone', async () =>
    (await text(session, 'body'))?.includes('Disconnected'),
  );
  await fill(session, 'Size value', '300');
  await newPreset(session);
  const [name] = await rows(session);
  expect(name).toMatch(/^Layout \d/);
  await first.close();

  const again = await app.restart();
  await waitFor('the kept preset listed', async () => (await rows(again.session)).includes(name!));
  expect(await inspectorPose(again.session)).toEqual({ x: 0, y: 0, size: 400 });
  await click(again.session, `Load ${name}`);
  await poseIs(again.session, { x: 0, y: 0, size: 300 });
  expect(await text(again.session, '.current-preset-name')).toBe(name);
});

test('the rundown keys: Ctrl+Down and Ctrl+Up load the next and previous preset, Ctrl+Enter applies it', async () => {
  const { session } = await app.start();
  for (const [name, x] of [
    ['Open', -800],
    ['Interview', 0],
    ['Close', 800],
  ] as const) {
    await daemonApi.send('POST', '/presets', {
      name,
      superSource: layoutOf(...freshBoxes({ x })),
    });
  }
  await waitFor('the three presets listed in their order', async () => {
    const listed = await rows(session);
    return listed.join() === 'Open,Interview,Close';
  });
  const current = () => text(session, '.current-preset-name');
  const loaded = (name: string, x: number) =>
    waitFor(
      `${name} in the editor`,
      async () => (await current()) === name && (await inspectorPose(session)).x === x,
    );

  await moveFocusAway(session);
  await session.chord(keys.control, keys.arrowDown);
  await loaded('Open', -800);
  await session.chord(keys.control, keys.arrowDown);
  await loaded('Interview', 0);
  await session.chord(keys.control, keys.arrowDown);
  await loaded('Close', 800);
  await session.chord(keys.control, keys.arrowUp);
  await loaded('Interview', 0);
  // Nothing went on air from the keys that load.
  expect((await daemonApi.status()).recall ?? null).toBeNull();

  await session.chord(keys.control, keys.enter);
  await waitFor('the switcher showing Interview', async () => {
    const box = (await daemonApi.state()).superSources[0]?.boxes[0];
    return box?.x === 0 && box.size === 400 && box.enabled === true;
  });
  expect((await daemonApi.status()).recall?.presetId).toBe((await daemonApi.presets())[1]!.id);
});

import { expect, test } from 'vitest';
import { daemonApi } from '../e2e/fixture';
import { freshBoxes, layoutOf } from '../testing/boxes';
import { useApplication } from './fixture';
import {
  click,
  fill,
  headingShown,
  inspectorPose,
  moveFocusAway,
  settled,
  text,
  waitFor,
  waitForHeading,
} from './operator';
import { keys, type Session } from './webdriver';

const app = useApplication();

async function storePreset(name: string, size: number): Promise<string> {
  const stored = await daemonApi.send<{ id: string }>('POST', '/presets', {
    name,
    superSource: layoutOf(...freshBoxes({ size })),
  });
  return stored.id;
}

const storedSize = async (id: string) => (await daemonApi.preset(id)).superSource.boxes[0]!.size;

async function load(session: Session, name: string, size: number): Promise<void> {
  await click(session, `Load ${name}`);
  await waitFor(
    `${name} in the editor`,
    async () =>
      (await text(session, '.current-preset-name')) === name && (await inspectorPose(session)).size === size,
  );
}

/** The open question about unsaved changes: its text, its buttons' words and the focused button. */
const prompt = (session: Session) =>
  session.execute<{ message: string; buttons: string[]; focused: string } | null>(`
    const dialog = document.querySelector('dialog[open]');
    if (!dialog) return null;
    return {
      message: dialog.querySelector('p').textContent,
      buttons: [...dialog.querySelectorAll('button')].map((b) => b.textContent.trim()),
      focused: dialog.contains(document.activeElement) ? document.activeElement.textContent.trim() : '',
    };`);

const promptClosed = (session: Session) =>
  waitFor('the question to close', async () => (await prompt(session)) === null);

test('undo back to the stored layout leaves nothing unsaved; the question has the focus on Cancel, and Enter and Escape cancel', async () => {
  const { session } = await app.start();
  await storePreset('Wide', 400);
  const tight = await storePreset('Tight', 300);
  await waitFor('the presets listed', async () => (await text(session, '.preset-list'))?.includes('Tight'));

  await load(session, 'Wide', 400);
  await fill(session, 'Size value', '350');
  await waitForHeading(session, 'Presets *');
  await moveFocusAway(session);
  await session.chord(keys.control, 'z');
  await waitForHeading(session, 'Presets');
  // Nothing is unsaved, so nothing asks.
  await load(session, 'Tight', 300);
  expect(await prompt(session)).toBeNull();

  await fill(session, 'Size value', '320');
  await waitForHeading(session, 'Presets *');
  const question = {
    message: 'The changes to "Tight" are not saved. Loading "Wide" puts its layout in their place.',
    buttons: ['Save to "Tight", then load', 'Load without saving', 'Cancel'],
    focused: 'Cancel',
  };
  for (const key of [keys.enter, keys.escape]) {
    await click(session, 'Load Wide');
    await waitFor('the question', () => prompt(session));
    expect(await prompt(session)).toEqual(question);
    await session.chord(key);
    await promptClosed(session);
    expect(await inspectorPose(session)).toMatchObject({ size: 320 });
    expect(await text(session, '.current-preset-name')).toBe('Tight');
    expect(await headingShown(session, 'Presets *')).toBe(true);
  }
  expect(await storedSize(tight)).toBe(300);

  await click(session, 'Load Wide');
  await waitFor('the question', () => prompt(session));
  await click(session, 'Load without saving');
  await promptClosed(session);
  await load(session, 'Wide', 400);
  expect(await storedSize(tight)).toBe(300);
});

test('the question is laid out as a small dialog at three window sizes', async () => {
  const { session } = await app.start();
  await storePreset('Wide', 400);
  await waitFor('the preset listed', async () => (await text(session, '.preset-list'))?.includes('Wide'));
  await load(session, 'Wide', 400);
  await fill(session, 'Size value', '350');
  await waitForHeading(session, 'Presets *');

  for (const size of [null, { width: 1280, height: 800 }, { width: 900, height: 640 }]) {
    if (size) await session.setWindowRect({ x: 0, y: 0, ...size });
    await click(session, 'Capture');
    await waitFor('the question', () => prompt(session));
    await settled(session);
    const shown = await session.execute<{
      viewport: { width: number; height: number };
      dialog: DOMRect;
      parts: DOMRect[];
      buttons: DOMRect[];
    }>(`
      const dialog = document.querySelector('dialog[open]');
      const rect = (e) => e.getBoundingClientRect().toJSON();
      return {
        viewport: { width: innerWidth, height: innerHeight },
        dialog: rect(dialog),
        parts: [...dialog.querySelectorAll('h2, p')].map(rect),
        buttons: [...dialog.querySelectorAll('button')].map(rect),
      };`);
    const where = `at ${shown.viewport.width} by ${shown.viewport.height}`;
    if (size) expect(shown.viewport.width, where).toBe(size.width);
    const { dialog } = shown;
    // Over the middle of the window, as high as what it holds: a heading, two lines and a row of buttons.
    expect(dialog.height, where).toBeLessThan(260);
    expect(dialog.top, where).toBeGreaterThan(0);
    expect(dialog.bottom, where).toBeLessThan(shown.viewport.height);
    expect(Math.abs(dialog.left + dialog.width / 2 - shown.viewport.width / 2), where).toBeLessThan(2);
    expect(Math.abs(dialog.top + dialog.height / 2 - shown.viewport.height / 2), where).toBeLessThan(
      shown.viewport.height / 4,
    );
    for (const part of [...shown.parts, ...shown.buttons]) {
      expect(part.left, where).toBeGreaterThanOrEqual(dialog.left);
      expect(part.right, where).toBeLessThanOrEqual(dialog.right);
      expect(part.top, where).toBeGreaterThanOrEqual(dialog.top);
      expect(part.bottom, where).toBeLessThanOrEqual(dialog.bottom);
    }
    for (const button of shown.buttons) {
      // A button as high as one line of its text, wider than high.
      expect(button.height, where).toBeLessThan(40);
      expect(button.width, where).toBeGreaterThan(button.height);
    }
    await session.chord(keys.escape);
    await promptClosed(session);
  }
});

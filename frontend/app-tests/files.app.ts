import { spawnSync } from 'node:child_process';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { daemonApi } from '../e2e/fixture';
import { freshBoxes, layoutOf } from '../testing/boxes';
import { buildDir } from './application';
import { useApplication } from './fixture';
import { click, text, waitFor } from './operator';
import type { Session } from './webdriver';

const app = useApplication();
const showName = /^orbitcast-show-\d{4}-\d\d-\d\d-\d{4}\.json$/;

const notice = (session: Session) => text(session, '.preset-notice > span');
const error = (session: Session) => text(session, '.capture-error');

const noticeIs = (session: Session, expected: string) =>
  waitFor(`the message "${expected}"`, async () => (await notice(session)) === expected, 15_000);

/** A stored preset "Studio wide", loaded into the editor so that Export preset exports it. */
async function loadStudioWide(session: Session): Promise<void> {
  await daemonApi.send('POST', '/presets', { name: 'Studio wide', superSource: layoutOf(...freshBoxes()) });
  await click(session, 'Load Studio wide');
  await waitFor(
    'Studio wide in the editor',
    async () => (await text(session, '.current-preset-name')) === 'Studio wide',
  );
}

function xdotool(...args: string[]): string {
  const run = spawnSync('xdotool', args, { env: { ...process.env, ...app.workspace.env }, timeout: 10_000 });
  return run.stdout.toString().trim();
}

/** Waits for the application's save dialog, gives it the key, and waits for it to go; `shot` keeps the screen. */
async function answerSaveDialog(key: 'Return' | 'Escape', shot?: string): Promise<void> {
  const dialog = await waitFor(
    'the save dialog',
    async () => xdotool('search', '--onlyvisible', '--name', '^Save File$') || undefined,
  );
  xdotool('windowactivate', '--sync', dialog);
  // The file name field takes the keys once the dialog has drawn itself.
  await new Promise((done) => setTimeout(done, 500));
  if (shot) spawnSync('import', ['-window', 'root', shot], { env: { ...process.env, ...app.workspace.env } });
  xdotool('key', key);
  await waitFor(
    'the save dialog to close',
    async () => !xdotool('search', '--onlyvisible', '--name', '^Save File$'),
  );
}

test('Export show and Export preset save where the save dialog answers, next to earlier files, and the message says where', async () => {
  const { session } = await app.start('real', { ORBITCAST_TEST_SAVE_FOLDER: '{root}/saved' });
  const folder = join(app.workspace.root, 'saved');
  await mkdir(folder);
  await loadStudioWide(session);
  await writeFile(join(folder, 'Studio-wide.json'), 'an earlier export');

  const [stored] = await daemonApi.presets();
  const record = await daemonApi.preset(stored!.id);
  for (const numbered of ['Studio-wide (2).json', 'Studio-wide (3).json']) {
    await click(session, 'Export preset');
    await noticeIs(session, `Exported "Studio wide", saved as ${join(folder, numbered)}.`);
    expect(await readFile(join(folder, numbered), 'utf8')).toBe(JSON.stringify(record, null, 2));
  }
  expect(await readFile(join(folder, 'Studio-wide.json'), 'utf8')).toBe('an earlier export');

  await click(session, 'Export show');
  const message = await waitFor('the message of the show export', async () => {
    const shown = await notice(session);
    return shown?.startsWith('Exported the show') ? shown : undefined;
  });
  const shows = (await readdir(folder)).filter((name) => name.startsWith('orbitcast-show-'));
  expect(shows).toHaveLength(1);
  expect(shows[0]).toMatch(showName);
  expect(message).toBe(`Exported the show: 1 presets, saved as ${join(folder, shows[0]!)}.`);
  expect(JSON.parse(await readFile(join(folder, shows[0]!), 'utf8'))).toMatchObject({
    format: 'orbitcast-show',
    presets: [record],
  });
});

test('the save dialog itself: Escape saves nothing, Save keeps the offered name, and the next offer is numbered', async () => {
  const { session } = await app.start();
  await loadStudioWide(session);
  const home = app.workspace.home;
  const saved = async () => (await readdir(home)).filter((name) => name.endsWith('.json')).sort();

  await click(session, 'Export preset');
  await answerSaveDialog('Escape', join(buildDir, 'app-test-save-dialog.png'));
  await noticeIs(session, 'Export cancelled: no file was saved.');
  expect(await saved()).toEqual([]);

  for (const name of ['Studio-wide.json', 'Studio-wide (2).json']) {
    await click(session, 'Export preset');
    await answerSaveDialog('Return');
    await noticeIs(session, `Exported "Studio wide", saved as ${join(home, name)}.`);
  }
  expect(await saved()).toEqual(['Studio-wide (2).json', 'Studio-wide.json']);
});

test('a file that cannot be written is reported in the message line', async () => {
  const { session } = await app.start('real', { ORBITCAST_TEST_SAVE_FOLDER: '{root}/missing' });
  await loadStudioWide(session);
  await click(session, 'Export preset');
  const shown = await waitFor('the failure', () => error(session));
  expect(shown).toMatch(/^The file could not be saved: ./);
  expect(await notice(session)).toBeNull();
});

// What an operator does and reads on the page, by the names the page gives its controls.
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';

export function numberField(page: Page, name: string): Locator {
  return page.getByRole('spinbutton', { name, exact: true });
}

export function button(page: Page, name: string): Locator {
  return page.getByRole('button', { name, exact: true });
}

export function heading(page: Page, name: string): Locator {
  return page.getByRole('heading', { name, exact: true });
}

/** Selects box `n` (1 to 4) by its inspector tab and waits for the inspector to show it. */
export async function selectTab(page: Page, n: number): Promise<void> {
  await page
    .locator('.box-tabs')
    .getByRole('button', { name: String(n), exact: true })
    .click();
  await heading(page, `Box ${n}`).waitFor();
}

/** The inspector's position and size of the selected box, as the operator reads them. */
export async function inspectorPose(page: Page): Promise<{ x: number; y: number; size: number }> {
  const read = async (name: string) => Number(await numberField(page, name).inputValue());
  return { x: await read('X value'), y: await read('Y value'), size: await read('Size value') };
}

/**
 * Loads a stored preset by clicking its row, in an editor without unsaved edits, and waits until the load is done:
 * its name is the current one. (Neither the pose nor a clean heading tells: the page starts clean, with box 1 at
 * 0, 0, size 400.)
 */
export async function loadPreset(page: Page, name: string): Promise<void> {
  await page.locator('.preset-row', { hasText: name }).locator('.preset-name').click();
  await page.locator('.current-preset-name', { hasText: name }).waitFor();
}

/**
 * Waits for the preset panel's unsaved mark ("Presets *") after an edit. When it does not come, the error says what
 * the page showed instead: the heading, the inspector's pose and the focused control.
 */
export async function markedUnsaved(page: Page): Promise<void> {
  try {
    await heading(page, 'Presets *').waitFor();
  } catch (error) {
    const shown = await page.locator('.preset-panel > .preset-heading h2').textContent();
    const focused = await page.evaluate(
      () => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName ?? 'none',
    );
    throw new Error(
      `no unsaved mark: the heading reads "${shown}", the inspector shows ${JSON.stringify(await inspectorPose(page))}, the focus is on ${focused}`,
      { cause: error },
    );
  }
}

/** Presses New and keeps the name it offers, with Enter in its name field. */
export async function pressNew(page: Page): Promise<void> {
  await button(page, 'New').click();
  await page.getByRole('textbox', { name: 'Name of the new preset', exact: true }).press('Enter');
}

/** Stores the editor as a new preset and waits until it is the current, clean preset. */
export async function newPreset(page: Page): Promise<void> {
  const rows = await page.locator('.preset-row').count();
  await pressNew(page);
  await page.locator('.preset-row').nth(rows).waitFor();
  await page.locator('.preset-actions').waitFor();
  await heading(page, 'Presets').waitFor();
}

/** Stores the editor into the current preset and waits until the panel shows it clean again. */
export async function updatePreset(page: Page): Promise<void> {
  await button(page, 'Update preset').click();
  await heading(page, 'Presets').waitFor();
}

/** Moves the keyboard focus off every field and button, so that window-level keys reach the canvas editor. */
export async function focusNothing(page: Page): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

/** Waits until the page has drawn what it requested (renders run on the next display frames). */
export function settled(page: Page): Promise<void> {
  return page.evaluate(
    () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))),
  );
}

/** The question the page asks before unsaved changes would be lost. */
export function unsavedPrompt(page: Page): Locator {
  return page.getByRole('dialog', { name: 'Unsaved changes', exact: true });
}

/**
 * Waits for the question about unsaved changes, checks what it says, and answers it with one of its buttons.
 */
export async function answerUnsaved(page: Page, message: string, answer: string): Promise<void> {
  const prompt = unsavedPrompt(page);
  await prompt.waitFor();
  expect(await prompt.locator('#unsaved-prompt-message').textContent()).toBe(message);
  await prompt.getByRole('button', { name: answer, exact: true }).click();
  await prompt.waitFor({ state: 'hidden' });
}

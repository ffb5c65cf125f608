// What an operator does and reads on the page in the application, by the names the page gives its controls,
// through the WebDriver session.
import { FRAME_MARGIN } from '../model';
import { canvasHeight, canvasWidth, type Point } from '../e2e/canvas';
import { keys, type ElementRef, type Session } from './webdriver';

const stageWidth = canvasWidth + 2 * FRAME_MARGIN;
const stageHeight = canvasHeight + 2 * FRAME_MARGIN;

/** Polls `probe` until it gives something other than undefined, false or null. */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | null | false>,
  ms = 10_000,
): Promise<T> {
  const deadline = Date.now() + ms;
  let last: unknown;
  for (;;) {
    const found = await probe();
    if (found !== undefined && found !== null && found !== false) return found;
    last = found;
    if (Date.now() > deadline)
      throw new Error(`timed out after ${ms} ms waiting for ${what} (last: ${String(last)})`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

// An element's accessible name as the page gives it: its label, else its text, else its title.
const nameOf = `(e) => (e.getAttribute('aria-label') ?? (e.textContent.trim() || e.getAttribute('title') || '')).trim()`;

/** The visible element matching `selector` whose name is `name`, or null. */
export function named(session: Session, selector: string, name: string): Promise<ElementRef | null> {
  return session.find(
    `[...document.querySelectorAll(arguments[0])].find((e) => (${nameOf})(e) === arguments[1] && e.getClientRects().length > 0) ?? null`,
    selector,
    name,
  );
}

export function button(session: Session, name: string): Promise<ElementRef> {
  return waitFor(`the button "${name}"`, () => named(session, 'button', name));
}

export async function click(session: Session, name: string): Promise<void> {
  await session.click(await button(session, name));
}

/** Moves the mouse over the middle of `element`. */
export async function hover(session: Session, element: ElementRef): Promise<void> {
  const at = await session.execute<{ x: number; y: number }>(
    'const r = arguments[0].getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };',
    element,
  );
  await session.pointer([{ type: 'pointerMove', ...at }]);
}

export async function isDisabled(session: Session, name: string): Promise<boolean> {
  return session.execute<boolean>('return arguments[0].disabled;', await button(session, name));
}

export function headingShown(session: Session, name: string): Promise<boolean> {
  return named(session, 'h1, h2, h3', name).then((found) => found !== null);
}

export function waitForHeading(session: Session, name: string, ms?: number): Promise<true> {
  return waitFor(`the heading "${name}"`, () => headingShown(session, name), ms);
}

export function numberField(session: Session, name: string): Promise<ElementRef> {
  return waitFor(`the field "${name}"`, () => named(session, 'input', name));
}

/**
 * Types `value` over a field's text and leaves the field with Tab. The text is selected by the field's own
 * select(): the driver's Ctrl+A does not select in the web view.
 */
export async function fill(session: Session, name: string, value: string): Promise<void> {
  const field = await numberField(session, name);
  await session.execute('arguments[0].focus(); arguments[0].select();', field);
  await session.type(field, `${value}${keys.tab}`);
}

export async function inspectorPose(session: Session): Promise<{ x: number; y: number; size: number }> {
  const read = (name: string) =>
    session.execute<string>(
      `return [...document.querySelectorAll('input')].find((e) => e.getAttribute('aria-label') === arguments[0])?.value ?? 'NaN';`,
      name,
    );
  return {
    x: Number(await read('X value')),
    y: Number(await read('Y value')),
    size: Number(await read('Size value')),
  };
}

export function text(session: Session, selector: string): Promise<string | null> {
  return session.execute<string | null>(
    'return document.querySelector(arguments[0])?.textContent ?? null;',
    selector,
  );
}

export async function moveFocusAway(session: Session): Promise<void> {
  await session.execute('document.activeElement?.blur();');
}

/** Where canvas point `p` lies in the viewport (the layer that receives the pointer is the upper canvas). */
export async function screenPoint(session: Session, p: Point): Promise<Point> {
  const box = await session.execute<{ x: number; y: number; width: number; height: number }>(
    `const r = [...document.querySelectorAll('.stage canvas')].at(-1).getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height };`,
  );
  return {
    x: box.x + ((p.x + FRAME_MARGIN) * box.width) / stageWidth,
    y: box.y + ((p.y + FRAME_MARGIN) * box.height) / stageHeight,
  };
}

/** Presses at `from`, moves in eight steps to `to` and releases there, in canvas units. */
export async function drag(session: Session, from: Point, to: Point): Promise<void> {
  const start = await screenPoint(session, from);
  const end = await screenPoint(session, to);
  const steps = Array.from({ length: 8 }, (_, i) => ({
    type: 'pointerMove' as const,
    x: start.x + ((end.x - start.x) * (i + 1)) / 8,
    y: start.y + ((end.y - start.y) * (i + 1)) / 8,
    duration: 16,
  }));
  await session.pointer([
    { type: 'pointerMove', ...start },
    { type: 'pointerDown' },
    ...steps,
    { type: 'pointerUp' },
  ]);
}

/** Waits until the page has drawn what it requested (renders run on the next display frames). */
export function settled(session: Session): Promise<void> {
  return session.executeAsync(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
}

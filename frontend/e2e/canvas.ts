// The editor canvas as the operator's mouse meets it: the frame's 960 by 540 canvas units and the margin around
// them, stretched over the stage.
import { mkdir, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { FRAME_MARGIN } from '../model';

export const canvasWidth = 960;
export const canvasHeight = 540;
/** The whole drawing: the frame and its margin on every side. */
const stageWidth = canvasWidth + 2 * FRAME_MARGIN;
const stageHeight = canvasHeight + 2 * FRAME_MARGIN;

export interface Point {
  x: number;
  y: number;
}

/**
 * Waits until the canvas editor takes the pointer: its scene is loaded, and the sketch shown until then is gone.
 */
export async function editorReady(page: Page, timeout = 10_000): Promise<void> {
  await page.locator('.stage[aria-busy="false"]').waitFor({ timeout });
}

/** Where canvas point `p` lies on the screen (the layer that receives the pointer is the upper canvas). */
export async function screenPoint(page: Page, p: Point): Promise<Point> {
  const box = await page.locator('.stage canvas').last().boundingBox();
  if (!box) throw new Error('the canvas is not on screen');
  return {
    x: box.x + ((p.x + FRAME_MARGIN) * box.width) / stageWidth,
    y: box.y + ((p.y + FRAME_MARGIN) * box.height) / stageHeight,
  };
}

/** How many canvas units one screen pixel spans: the pointer lands on whole pixels. */
export async function canvasUnitsPerPixel(page: Page): Promise<number> {
  const box = await page.locator('.stage canvas').last().boundingBox();
  if (!box) throw new Error('the canvas is not on screen');
  return stageWidth / box.width;
}

/**
 * Presses at `from`, moves in steps to each of `path` and releases at the last point, all in canvas units.
 */
export async function drag(page: Page, from: Point, ...path: Point[]): Promise<void> {
  const start = await screenPoint(page, from);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (const p of path) {
    const to = await screenPoint(page, p);
    await page.mouse.move(to.x, to.y, { steps: 8 });
  }
  await page.mouse.up();
}

export async function click(page: Page, p: Point): Promise<void> {
  const at = await screenPoint(page, p);
  await page.mouse.click(at.x, at.y);
}

/** The drawn picture: the drawing layer's pixels as a data URL, for comparing one moment with another. */
export function canvasImage(page: Page): Promise<string> {
  return page
    .locator('.stage canvas')
    .first()
    .evaluate((canvas) => (canvas as HTMLCanvasElement).toDataURL());
}

/**
 * The share of the drawing's pixels that differ now from an earlier `canvasImage` by more than a faint blend
 * (0 to 1): a box or an outline out of place changes several per cent, a redraw's edge shading a few pixels.
 */
export function differingShare(page: Page, earlier: string): Promise<number> {
  return page
    .locator('.stage canvas')
    .first()
    .evaluate(async (element, earlier) => {
      const canvas = element as HTMLCanvasElement;
      const image = new Image();
      image.src = earlier;
      await image.decode();
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      const copyContext = copy.getContext('2d');
      const context = canvas.getContext('2d');
      if (!copyContext || !context) throw new Error('the canvas has no 2D context');
      copyContext.drawImage(image, 0, 0);
      const before = copyContext.getImageData(0, 0, copy.width, copy.height).data;
      const now = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let differing = 0;
      for (let i = 0; i < now.length; i += 4) {
        for (let c = 0; c < 4; c++) {
          if (Math.abs(now[i + c]! - before[i + c]!) > 24) {
            differing++;
            break;
          }
        }
      }
      return differing / (now.length / 4);
    }, earlier);
}

/** The colour drawn at each canvas point, as [red, green, blue]. */
export function colorsAt(page: Page, points: Point[]): Promise<[number, number, number][]> {
  return page
    .locator('.stage canvas')
    .first()
    .evaluate(
      (element, { points, width, margin }) => {
        const canvas = element as HTMLCanvasElement;
        const scale = canvas.width / width;
        const context = canvas.getContext('2d');
        if (!context) throw new Error('the canvas has no 2D context');
        return points.map((p) => {
          const at = (v: number) => Math.floor((v + margin) * scale);
          const [r, g, b] = context.getImageData(at(p.x), at(p.y), 1, 1).data;
          return [r, g, b] as [number, number, number];
        });
      },
      { points, width: stageWidth, margin: FRAME_MARGIN },
    );
}

/**
 * The visible rectangle of a pose on the canvas, in canvas units (the switcher's units: x ±1600 and y ±900
 * reach the frame's edges, size 1000 fills it, crops in 32000ths of the width and 18000ths of the height).
 */
export function visibleRect(pose: {
  x: number;
  y: number;
  size: number;
  cropTop: number;
  cropRight: number;
  cropBottom: number;
  cropLeft: number;
}) {
  const width = (canvasWidth * pose.size) / 1000;
  const height = (canvasHeight * pose.size) / 1000;
  const left = canvasWidth / 2 + (pose.x / 1600) * (canvasWidth / 2) - width / 2;
  const top = canvasHeight / 2 - (pose.y / 900) * (canvasHeight / 2) - height / 2;
  return {
    left: left + (width * pose.cropLeft) / 32000,
    top: top + (height * pose.cropTop) / 18000,
    right: left + width - (width * pose.cropRight) / 32000,
    bottom: top + height - (height * pose.cropBottom) / 18000,
  };
}

/**
 * Writes pictures taken by `canvasImage` as PNG files beside the test logs (build/test-logs/pictures/), named
 * `<name>-<key>.png`, for a failure that a picture explains better than a number.
 */
export async function keepPictures(name: string, pictures: Record<string, string>): Promise<void> {
  const folder = fileURLToPath(new URL('../../build/test-logs/pictures/', import.meta.url));
  await mkdir(folder, { recursive: true });
  for (const [key, dataUrl] of Object.entries(pictures)) {
    const base64 = dataUrl.slice(dataUrl.indexOf(',') + 1);
    await writeFile(`${folder}${name}-${key}.png`, Buffer.from(base64, 'base64'));
  }
}

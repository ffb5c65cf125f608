// The layout's first picture, drawn straight onto the stage's canvas while the canvas library is still loading, so
// that the boxes show as soon as the page does: the grid, then each box with its labels, back box first. It draws
// what it is given, in canvas units, with the scene's colours and mapping; the scene draws over it when it takes
// the element. It takes no pointer events.
import { CANVAS_HEIGHT, CANVAS_WIDTH, FRAME_MARGIN, OUTLINE_STROKE, type Rect } from '../../model';
import type { BoxColors, LabelStyle, LineSpec, LineStyle } from './scene';

/** The whole drawing: the frame and its margin on every side, in canvas units. */
export const STAGE_WIDTH = CANVAS_WIDTH + 2 * FRAME_MARGIN;
export const STAGE_HEIGHT = CANVAS_HEIGHT + 2 * FRAME_MARGIN;
export const LABEL_FONT = 'ui-monospace, SFMono-Regular, Menlo, monospace';

export interface SketchLabel {
  text: string;
  /** Where the text's centre lies. */
  x: number;
  y: number;
  style: LabelStyle;
}

export interface SketchBox {
  /** The centre line of the box's stroke, as the scene's box outline. */
  outline: Rect;
  colors: BoxColors;
  labels: readonly SketchLabel[];
}

export interface Sketch {
  grid: readonly LineSpec[];
  gridStyle: LineStyle;
  /** Back to front: the last one is drawn over the others. */
  boxes: readonly SketchBox[];
}

/**
 * Draws `sketch` over the whole element at the size the page's style gives it, sharp on a high-density display.
 * An element not laid out yet (no width) is left as it is.
 */
export function drawSketch(element: HTMLCanvasElement, sketch: Sketch): void {
  const shown = element.clientWidth;
  const context = element.getContext('2d');
  if (shown <= 0 || !context) return;
  const density = window.devicePixelRatio || 1;
  element.width = Math.round(shown * density);
  element.height = Math.round((shown * STAGE_HEIGHT * density) / STAGE_WIDTH);
  const zoom = (shown * density) / STAGE_WIDTH;
  context.setTransform(zoom, 0, 0, zoom, FRAME_MARGIN * zoom, FRAME_MARGIN * zoom);

  context.strokeStyle = sketch.gridStyle.stroke;
  context.lineWidth = sketch.gridStyle.width;
  context.beginPath();
  for (const line of sketch.grid) {
    context.moveTo(line.x1, line.y1);
    context.lineTo(line.x2, line.y2);
  }
  context.stroke();

  context.textAlign = 'center';
  context.textBaseline = 'middle';
  for (const box of sketch.boxes) {
    const { left, top, width, height } = box.outline;
    context.fillStyle = box.colors.fill;
    context.fillRect(left, top, width, height);
    context.lineWidth = OUTLINE_STROKE;
    context.strokeStyle = box.colors.stroke;
    context.strokeRect(left, top, width, height);
    for (const { text, x, y, style } of box.labels) {
      context.font = `${style.fontWeight} ${style.fontSize}px ${LABEL_FONT}`;
      context.fillStyle = style.color;
      context.fillText(text, x, y);
    }
  }
}

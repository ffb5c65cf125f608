// The switcher's layout now, drawn on the canvas under the edited boxes: a dashed outline per enabled box with its
// number at the top left corner inside. Made of lines and labels, which take no pointer events, so the edited
// boxes keep every click and drag.
import { BOX_COUNT, type AirOutline } from '../../model';
import type { LabelStyle, LineSpec, LineStyle, Scene } from './scene';

/** Cyan: apart from the four box colours and the amber guides, and bright on the dark frame. */
export const AIR_COLOR = '#22d3ee';
const AIR_LINE: LineStyle = { stroke: AIR_COLOR, width: 2, dash: [8, 5] };
const AIR_LABEL: LabelStyle = { color: AIR_COLOR, fontSize: 12, fontWeight: 'bold' };
/** Where the number's centre sits from the outline's top left corner. */
const LABEL_INSET = { x: 22, y: 10 };

export interface AirLayer {
  /** Shows these outlines, and hides the rest. */
  draw(outlines: readonly AirOutline[]): void;
}

/** Adds the outlines' objects to the scene; objects added afterwards, the boxes among them, lie over them. */
export function createAirLayer(scene: Scene): AirLayer {
  const slots = Array.from({ length: BOX_COUNT }, () => ({
    sides: Array.from({ length: 4 }, () => scene.addLine(AIR_LINE, null)),
    label: scene.addLabel(AIR_LABEL),
  }));
  return {
    draw(outlines) {
      slots.forEach((slot, n) => {
        const rect = outlines.find((outline) => outline.box === n)?.rect;
        const sides: (LineSpec | null)[] = rect ? rectSides(rect) : [null, null, null, null];
        slot.sides.forEach((id, k) => scene.setLine(id, sides[k]!));
        scene.setLabel(
          slot.label,
          `Air ${n + 1}`,
          (rect?.left ?? 0) + LABEL_INSET.x,
          (rect?.top ?? 0) + LABEL_INSET.y,
          rect !== undefined,
        );
      });
      scene.requestRender();
    },
  };
}

function rectSides({ left, top, width, height }: AirOutline['rect']): LineSpec[] {
  const right = left + width;
  const bottom = top + height;
  return [
    { x1: left, y1: top, x2: right, y2: top },
    { x1: right, y1: top, x2: right, y2: bottom },
    { x1: right, y1: bottom, x2: left, y2: bottom },
    { x1: left, y1: bottom, x2: left, y2: top },
  ];
}

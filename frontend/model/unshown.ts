// What a switcher cannot show of a layout: art, a border round all the boxes, or a border on each box that it does not
// have. A recall leaves those parts out, and the daemon says so in the same sentences.
import type { SuperSourceArt, SuperSourceBorder, SuperSourceBox, SwitcherSuperSource } from './records';

export interface UnshownPart {
  /** What the part is called in a preset row's note. */
  name: string;
  /** The daemon's sentence for it. */
  warning: string;
}

/**
 * The parts of the layout the switcher's SuperSource lacks, in the daemon's order: art, border, box borders. None
 * while the switcher's SuperSource is not known.
 */
export function unshownParts(
  layout: { boxes?: readonly SuperSourceBox[]; art?: SuperSourceArt; border?: SuperSourceBorder },
  superSource: SwitcherSuperSource | undefined,
): UnshownPart[] {
  if (!superSource) return [];
  const parts: UnshownPart[] = [];
  const boxBorders = superSource.boxes.some((box) => box.border !== undefined);
  if (layout.art && !superSource.art) {
    parts.push({ name: 'art', warning: 'This switcher has no SuperSource art: the art is not shown' });
  }
  if (layout.border && !superSource.border) {
    parts.push({
      name: 'border',
      warning: boxBorders
        ? "This switcher has a border on each box instead of one round all the boxes: the SuperSource's border is not shown"
        : 'This switcher has no SuperSource border: the border is not shown',
    });
  }
  const framed = (layout.boxes ?? []).some(
    (box) => box?.border !== undefined && !superSource.boxes.find((shown) => shown.id === box.id)?.border,
  );
  if (framed) {
    parts.push({
      name: 'box borders',
      warning: "This switcher has no border on each box: the boxes' borders are not shown",
    });
  }
  return parts;
}

/**
 * A preset row's note of them: "Not shown on this switcher: art and box borders"; empty when it shows all.
 */
export function unshownNote(parts: readonly UnshownPart[]): string {
  if (parts.length === 0) return '';
  const names = parts.map((part) => part.name);
  const list = names.length === 1 ? names[0] : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
  return `Not shown on this switcher: ${list}`;
}

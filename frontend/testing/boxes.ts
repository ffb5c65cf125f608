// Boxes and layouts of boxes for the tests: the switcher's flat form, members in wire order.
import type { SuperSourceBox, SuperSourceLayout } from '../model';

/** Box `id`, enabled, with input id + 1 at the centre, size 500, uncropped; `over` changes or adds members. */
export function box(id: number, over: Partial<SuperSourceBox> = {}): SuperSourceBox {
  return {
    id,
    enabled: true,
    source: id + 1,
    x: 0,
    y: 0,
    size: 500,
    cropTop: 0,
    cropRight: 0,
    cropBottom: 0,
    cropLeft: 0,
    ...over,
  };
}

type PerBox = (id: number) => Partial<SuperSourceBox>;

/** Boxes 0 to 3 as `box` makes them, each changed by `over`. */
export function fourBoxes(over: PerBox = () => ({})): SuperSourceBox[] {
  return [0, 1, 2, 3].map((id) => box(id, over(id)));
}

/** The boxes of a fresh editor, all at the centre at size 400, box 0 alone enabled and changed by `first`. */
export function freshBoxes(first: Partial<SuperSourceBox> = {}): SuperSourceBox[] {
  return fourBoxes((id) => ({ enabled: id === 0, size: 400, ...(id === 0 ? first : {}) }));
}

/** The switcher's first layout, a 2 by 2 quad: boxes 0 and 1 above (y 450), 2 and 3 below, at x -800 and 800. */
export function quadBoxes(over: PerBox = () => ({})): SuperSourceBox[] {
  return fourBoxes((id) => ({ x: id % 2 ? 800 : -800, y: id < 2 ? 450 : -450, ...over(id) }));
}

/** SuperSource 0 with these boxes. */
export function layoutOf(...boxes: SuperSourceBox[]): SuperSourceLayout {
  return { id: 0, boxes };
}

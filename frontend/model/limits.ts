// The switcher's limits, and the bounds of what drives the editor's work (transition times, the grid): the one table
// that the model, the inspector and the file checks read. The daemon keeps the same table in
// protocol/limits.hpp; limits.test.ts compares the two and the daemon's API description.

export interface NumberRange {
  min: number;
  max: number;
}

/** Input ids: a switcher holds them in 16 bits. */
const SOURCE_ID = { min: 0, max: 65535 };
/** Border widths in hundredths: 0.00 to 16.00. */
const WIDTH = { min: 0, max: 1600 };
const TENTHS_OF_PERCENT = { min: 0, max: 1000 };
const TENTHS_OF_DEGREE = { min: 0, max: 3599 };
const SOFTNESS = { min: 0, max: 100 };
/** The longest transition, and the longest delay or duration of a box, in milliseconds. */
const DURATION_MS = { min: 0, max: 60_000 };
/** The grid slider offers at most 64 subdivisions; each is a line the canvas draws. */
const GRID_SUBDIVISIONS = { min: 1, max: 64 };

/**
 * Each number a preset holds, by its record part and its name on the wire. Box positions are hundredths of a frame
 * unit (the frame is 32 by 18 units), sizes thousandths, crops units of the box's own width (left, right) and height
 * (top, bottom).
 */
export const SWITCHER_LIMITS = {
  box: {
    source: SOURCE_ID,
    x: { min: -4800, max: 4800 },
    y: { min: -3400, max: 3400 },
    size: { min: 70, max: 1000 },
    cropTop: { min: 0, max: 18000 },
    cropRight: { min: 0, max: 32000 },
    cropBottom: { min: 0, max: 18000 },
    cropLeft: { min: 0, max: 32000 },
  },
  art: {
    fillSource: SOURCE_ID,
    cutSource: SOURCE_ID,
    clip: TENTHS_OF_PERCENT,
    gain: TENTHS_OF_PERCENT,
  },
  border: {
    outerWidth: WIDTH,
    innerWidth: WIDTH,
    outerSoftness: SOFTNESS,
    innerSoftness: SOFTNESS,
    bevelSoftness: SOFTNESS,
    bevelPosition: SOFTNESS,
    hue: TENTHS_OF_DEGREE,
    saturation: TENTHS_OF_PERCENT,
    luma: TENTHS_OF_PERCENT,
    lightSourceDirection: TENTHS_OF_DEGREE,
    lightSourceAltitude: { min: 10, max: 100 },
  },
  boxBorder: {
    outerVertical: WIDTH,
    outerHorizontal: WIDTH,
    innerLeft: WIDTH,
    innerRight: WIDTH,
    innerTop: WIDTH,
    innerBottom: WIDTH,
    hue: TENTHS_OF_DEGREE,
    saturation: TENTHS_OF_PERCENT,
    luma: TENTHS_OF_PERCENT,
  },
  motion: {
    masterDurationMs: DURATION_MS,
    delayMs: DURATION_MS,
    durationMs: DURATION_MS,
  },
  grid: {
    widescreenGridSubdivisions: GRID_SUBDIVISIONS,
    squareGridSubdivisions: GRID_SUBDIVISIONS,
  },
} as const satisfies Record<string, Record<string, NumberRange>>;

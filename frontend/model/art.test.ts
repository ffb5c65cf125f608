import { describe, expect, it } from 'vitest';
import {
  BORDER_RANGES,
  DEGREE_UNIT,
  PERCENT_UNIT,
  PLAIN_UNIT,
  WIDTH_UNIT,
  artPlacementText,
  borderBands,
  borderColor,
  borderDrawing,
  defaultArt,
  defaultBorder,
  defaultBoxBorder,
  drawnLook,
  fromShown,
  keptNote,
  keptParts,
  mixArt,
  mixBorder,
  mixBoxBorder,
  mixHue,
  readArt,
  readBorder,
  readBoxBorder,
  takeFromSwitcher,
  takeSwitcherLook,
  toShown,
  unitStep,
} from './art';
import { buildLayout, loadIntoEditor } from './editor';
import {
  createEditorState,
  takeSnapshot,
  type BoxBorder,
  type SuperSourceArt,
  type SwitcherSuperSource,
  type SuperSourceLayout,
} from './records';
import { box } from '../testing/boxes';

describe('reading art and borders', () => {
  it('copies a valid record with its members in wire order and drops unknown ones', () => {
    const art = {
      invertKey: true,
      gain: 0,
      clip: 1000,
      preMultiplied: false,
      placement: 'foreground',
      cutSource: 3,
      fillSource: 2,
      extra: 1,
    };
    const read = readArt(art, 'Art');
    expect(Object.keys(read)).toEqual([
      'fillSource',
      'cutSource',
      'placement',
      'preMultiplied',
      'clip',
      'gain',
      'invertKey',
    ]);
    expect(read).toEqual({
      ...defaultArt(2),
      cutSource: 3,
      placement: 'foreground',
      preMultiplied: false,
      clip: 1000,
      gain: 0,
      invertKey: true,
    });
  });

  it.each([
    [readArt, { ...defaultArt(), clip: 1001 }, 'Art has "clip" 1001, not a whole number from 0 to 1000'],
    [readArt, { ...defaultArt(), gain: 2.5 }, 'Art has "gain" 2.5, not a whole number from 0 to 1000'],
    [
      readArt,
      { ...defaultArt(), placement: 'middle' },
      'Art has "placement" "middle", not one of "background", "foreground"',
    ],
    [readArt, { ...defaultArt(), invertKey: 1 }, 'Art has "invertKey" 1, not true or false'],
    [
      readArt,
      { ...defaultArt(), fillSource: -1 },
      'Art has "fillSource" -1, not a whole number from 0 to 65535',
    ],
    [readBorder, { ...defaultBorder(), hue: 3600 }, 'Art has "hue" 3600, not a whole number from 0 to 3599'],
    [
      readBorder,
      { ...defaultBorder(), lightSourceAltitude: 9 },
      'Art has "lightSourceAltitude" 9, not a whole number from 10 to 100',
    ],
    [
      readBorder,
      { ...defaultBorder(), outerWidth: 1601 },
      'Art has "outerWidth" 1601, not a whole number from 0 to 1600',
    ],
    [
      readBorder,
      { ...defaultBorder(), bevel: 'both' },
      'Art has "bevel" "both", not one of "none", "in-out", "in", "out"',
    ],
    [readBorder, { ...defaultBorder(), bevelPosition: undefined }, 'Art has no "bevelPosition"'],
    [
      readBoxBorder,
      { ...defaultBoxBorder(), innerBottom: '5' },
      'Art has "innerBottom" "5", not a whole number from 0 to 1600',
    ],
    [readBoxBorder, [], 'Art is not a record'],
  ] as const)('refuses a wrong member, naming it: %#', (read, value, message) => {
    expect(() => read(value, 'Art')).toThrow(message);
  });

  it('accepts both ends of every border range', () => {
    for (const end of ['min', 'max'] as const) {
      const border = { ...defaultBorder() } as Record<string, unknown>;
      for (const [key, range] of Object.entries(BORDER_RANGES)) border[key] = range[end];
      expect(() => readBorder(border, 'Border')).not.toThrow();
    }
  });
});

describe('a preset with art and borders in the editor', () => {
  const art = { ...defaultArt(4), placement: 'foreground' as const, clip: 123 };
  const border = { ...defaultBorder(), enabled: true, hue: 2000, outerWidth: 75 };
  const boxBorder = { ...defaultBoxBorder(), enabled: true, outerVertical: 300 };

  it('loads and builds them back unchanged, with the SuperSource id', () => {
    const layout = {
      id: 1,
      boxes: [box(0, { border: boxBorder }), box(1), box(2), box(3)],
      art,
      border,
    } as SuperSourceLayout;
    const state = createEditorState();
    loadIntoEditor(state, layout);
    expect(state.superSourceId).toBe(1);
    expect(state.boxBorders).toEqual([boxBorder, null, null, null]);
    expect(buildLayout(state)).toEqual(layout);
    expect(JSON.stringify(buildLayout(state))).toBe(JSON.stringify(layout));
  });

  it('builds an old layout without them exactly as before: no art, border or box border members', () => {
    const layout = { id: 0, boxes: [box(0), box(1), box(2), box(3)] } as SuperSourceLayout;
    const state = createEditorState();
    state.art = art;
    state.boxBorders[2] = boxBorder;
    loadIntoEditor(state, layout);
    expect(JSON.stringify(buildLayout(state))).toBe(JSON.stringify(layout));
  });

  it('refuses a stored preset with a wrong member and leaves the editor as it was', () => {
    const state = createEditorState();
    const before = takeSnapshot(state);
    const bad = (over: object) => ({ id: 0, boxes: [box(0)], ...over }) as unknown as SuperSourceLayout;
    expect(() => loadIntoEditor(state, bad({ art: { ...art, gain: -1 } }))).toThrow(
      'Preset art has "gain" -1',
    );
    expect(() => loadIntoEditor(state, bad({ border: { ...border, bevel: 'x' } }))).toThrow(
      'Preset border has "bevel"',
    );
    expect(() =>
      loadIntoEditor(state, { id: 0, boxes: [box(0), box(1, { border: { enabled: true } as BoxBorder })] }),
    ).toThrow('Preset box 2 border has no "outerVertical"');
    expect(() => loadIntoEditor(state, bad({ id: -1 }))).toThrow('Preset SuperSource has the id -1');
    expect(takeSnapshot(state)).toEqual(before);
  });
});

describe('adding from the switcher', () => {
  it('takes copies of the present values of the SuperSource the editor works on, and nothing it did not report', () => {
    const art = defaultArt(7);
    const border = { ...defaultBorder(), hue: 1234 };
    const boxBorder = { ...defaultBoxBorder(), innerTop: 9 };
    const page = {
      switcherSuperSources: [
        { id: 0, boxes: [box(0)], art: defaultArt(1) },
        { id: 1, boxes: [box(0), box(2, { border: boxBorder })], art, border },
      ],
    };
    const state = createEditorState();
    expect(takeFromSwitcher(state, page, 'border')).toBe(false);
    expect(takeFromSwitcher(state, page, { box: 2 })).toBe(false);
    expect([state.border, state.boxBorders[2]]).toEqual([null, null]);

    state.superSourceId = 1;
    for (const member of ['art', 'border', { box: 2 }] as const)
      expect(takeFromSwitcher(state, page, member)).toBe(true);
    expect(takeFromSwitcher(state, page, { box: 0 })).toBe(false);
    expect([state.art, state.border, state.boxBorders]).toEqual([art, border, [null, null, boxBorder, null]]);
    state.art!.clip = 1;
    state.boxBorders[2]!.hue = 1;
    expect([art.clip, boxBorder.hue]).toEqual([500, 0]);
  });
});

describe('shown units', () => {
  it.each([
    [WIDTH_UNIT, 1600, 16, '0.01'],
    [WIDTH_UNIT, 29, 0.29, '0.01'],
    [PERCENT_UNIT, 705, 70.5, '0.1'],
    [DEGREE_UNIT, 3599, 359.9, '0.1'],
    [PLAIN_UNIT, 25, 25, '1'],
  ])('stores what it shows and back: %#', (unit, stored, shown, step) => {
    expect(toShown(stored, unit)).toBe(shown);
    expect(fromShown(shown, unit, { min: 0, max: 5000 })).toBe(stored);
    expect(unitStep(unit)).toBe(step);
  });

  it('rounds a shown value between two stored ones and clamps it to the stored range', () => {
    expect(fromShown(12.346, WIDTH_UNIT, { min: 0, max: 1600 })).toBe(1235);
    expect(fromShown(17, WIDTH_UNIT, { min: 0, max: 1600 })).toBe(1600);
    expect(fromShown(5, PLAIN_UNIT, { min: 10, max: 100 })).toBe(10);
  });
});

describe('moving art and borders', () => {
  it.each([
    [3500, 100, 0.5, 0],
    [3500, 100, 0.25, 3550],
    [100, 3500, 0.75, 3550],
    [0, 900, 0.5, 450],
    [0, 1800, 0.5, 900],
    [1800, 0, 0.5, 2700],
    [1000, 1000, 0.3, 1000],
    [3599, 1, 1, 1],
  ])(
    'an angle from %i to %i at %f is %i: the shorter way round, half a turn upward as the daemon goes',
    (a, b, f, hue) => {
      expect(mixHue(a, b, f)).toBe(hue);
    },
  );

  it('moves numbers linearly and switches flags and words at the middle', () => {
    const from = defaultArt(1);
    const to = {
      ...defaultArt(5),
      placement: 'foreground' as const,
      preMultiplied: false,
      clip: 1000,
      gain: 0,
    };
    expect(mixArt(from, to, 0.25)).toEqual({ ...from, clip: 625, gain: 525 });
    expect(mixArt(from, to, 0.49).fillSource).toBe(1);
    expect(mixArt(from, to, 0.5)).toEqual({ ...to, clip: 750, gain: 350 });
    const border = mixBorder(
      defaultBorder(),
      { ...defaultBorder(), enabled: true, bevel: 'in', hue: 3000, lightSourceDirection: 3000 },
      0.5,
    );
    expect(border).toMatchObject({ enabled: true, bevel: 'in', hue: 3300, lightSourceDirection: 3480 });
    const boxBorder = mixBoxBorder(
      defaultBoxBorder(),
      { ...defaultBoxBorder(), enabled: true, outerVertical: 150 },
      0.4,
    );
    expect(boxBorder).toMatchObject({ enabled: false, outerVertical: 90 });
  });
});

describe('drawing a border', () => {
  it.each([
    [0, 1000, 500, 'rgb(255, 0, 0)'],
    [1200, 1000, 500, 'rgb(0, 255, 0)'],
    [2400, 1000, 250, 'rgb(0, 0, 128)'],
    [0, 0, 1000, 'rgb(255, 255, 255)'],
    [0, 0, 0, 'rgb(0, 0, 0)'],
    [600, 500, 500, 'rgb(191, 191, 64)'],
  ])('hue %i, saturation %i, luma %i is %s', (hue, saturation, luma, color) => {
    expect(borderColor(hue, saturation, luma)).toBe(color);
  });

  it('draws the bands to scale: 1.00 frame unit is 30 canvas units out, 0.50 is 15 in', () => {
    const visible = { left: 100, top: 100, width: 200, height: 100 };
    const widths = {
      outerLeft: 100,
      outerRight: 100,
      outerTop: 100,
      outerBottom: 100,
      innerLeft: 50,
      innerRight: 50,
      innerTop: 50,
      innerBottom: 50,
    };
    expect(borderBands(visible, widths)).toEqual([
      { left: 70, top: 70, width: 260, height: 45 },
      { left: 70, top: 185, width: 260, height: 45 },
      { left: 70, top: 115, width: 45, height: 70 },
      { left: 285, top: 115, width: 45, height: 70 },
    ]);
  });

  it('gives a box its own border before the SuperSource one, and none when the one that applies is off', () => {
    const visible = { left: 0, top: 0, width: 100, height: 100 };
    const red = { ...defaultBorder(), enabled: true, saturation: 1000, luma: 500, outerWidth: 100 };
    const own = { ...defaultBoxBorder(), enabled: true, outerVertical: 100, outerHorizontal: 0, luma: 0 };
    expect(borderDrawing(visible, null, null)).toBeNull();
    expect(borderDrawing(visible, { ...red, enabled: false }, null)).toBeNull();
    expect(borderDrawing(visible, red, null)).toEqual({
      color: 'rgb(255, 0, 0)',
      bands: [
        { left: -30, top: -30, width: 160, height: 30 },
        { left: -30, top: 100, width: 160, height: 30 },
        { left: -30, top: 0, width: 30, height: 100 },
        { left: 100, top: 0, width: 30, height: 100 },
      ],
    });
    expect(borderDrawing(visible, red, { ...own, enabled: false })).toBeNull();
    expect(borderDrawing(visible, red, own)).toEqual({
      color: 'rgb(0, 0, 0)',
      bands: [
        { left: -30, top: 0, width: 30, height: 100 },
        { left: 100, top: 0, width: 30, height: 100 },
      ],
    });
  });

  it('names where the art lies', () => {
    expect(artPlacementText(null)).toBe('');
    expect(artPlacementText(defaultArt())).toBe('ART BEHIND');
    expect(artPlacementText({ ...defaultArt(), placement: 'foreground' })).toBe('ART IN FRONT');
  });
});

describe("the switcher's look a layout leaves as it is", () => {
  const art = defaultArt();
  const border = defaultBorder();
  const framed = defaultBoxBorder();
  const shown = (over: Partial<SwitcherSuperSource> = {}): SwitcherSuperSource => ({
    id: 0,
    boxes: [{ id: 0 }, { id: 1 }] as SwitcherSuperSource['boxes'],
    ...over,
  });
  it.each<[string, Parameters<typeof keptParts>[0], SwitcherSuperSource | undefined, string]>([
    ['the switcher not read yet', { boxes: [] }, undefined, ''],
    ['a switcher without art or borders', { boxes: [] }, shown(), ''],
    [
      'art and border left out',
      { boxes: [] },
      shown({ art, border }),
      "Leaves the switcher's art and border as they are",
    ],
    [
      'only the border left out',
      { boxes: [], art },
      shown({ art, border }),
      "Leaves the switcher's border as it is",
    ],
    ['all stored', { boxes: [], art, border }, shown({ art, border }), ''],
    [
      'a box without the border the switcher has on it',
      { boxes: [{ id: 0, border: framed }, { id: 1 }], art },
      shown({
        art,
        boxes: [
          { id: 0, border: framed },
          { id: 1, border: framed },
        ] as SwitcherSuperSource['boxes'],
      }),
      "Leaves the switcher's box borders as they are",
    ],
    [
      'everything',
      { boxes: [] },
      shown({ art, border, boxes: [{ id: 2, border: framed }] as SwitcherSuperSource['boxes'] }),
      "Leaves the switcher's art, border and box borders as they are",
    ],
  ])('%s', (_, layout, superSource, note) => {
    expect(keptNote(keptParts(layout, superSource))).toBe(note);
  });

  it('New takes what the layout lacks, as chosen, and keeps what it has', () => {
    const own: SuperSourceArt = { ...defaultArt(), fillSource: 1 };
    const page = {
      switcherSuperSources: [
        shown({ art, border, boxes: [{ id: 1, border: framed }] as SwitcherSuperSource['boxes'] }),
      ],
    };
    const state = { superSourceId: 0, art: own, border: null, boxBorders: [null, null, null, null] };
    takeSwitcherLook(state, page, { art: true, border: false });
    expect(state).toEqual({ superSourceId: 0, art: own, border: null, boxBorders: [null, null, null, null] });
    takeSwitcherLook(state, page, { art: true, border: true });
    expect(state).toEqual({ superSourceId: 0, art: own, border, boxBorders: [null, framed, null, null] });
  });
});

describe('the art and borders the canvas draws', () => {
  const framed = { ...defaultBoxBorder(), enabled: true };
  const switcher: SwitcherSuperSource = {
    id: 0,
    art: defaultArt(),
    border: defaultBorder(),
    boxes: [{ ...box(0), border: framed }],
  };
  const none = { art: null, border: null, boxBorders: [null, null, null, null] };
  it.each<[string, Parameters<typeof drawnLook>[0], SwitcherSuperSource | null, string, boolean]>([
    [
      "the layout has none: the switcher's, marked so",
      none,
      switcher,
      "SWITCHER'S ART BEHIND · SWITCHER'S BORDER",
      true,
    ],
    ['no switcher connected', none, null, '', false],
    [
      "the layout's own",
      {
        art: { ...defaultArt(), placement: 'foreground' },
        border: defaultBorder(),
        boxBorders: [framed, null, null, null],
      },
      switcher,
      'ART IN FRONT',
      true,
    ],
  ])('%s', (_, state, superSource, note, bordered) => {
    const look = drawnLook(state, superSource);
    expect([look.note, look.border !== null, look.boxBorders[0] !== null]).toEqual([
      note,
      bordered,
      bordered,
    ]);
  });
});

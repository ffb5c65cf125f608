import { describe, expect, it } from 'vitest';
import { defaultArt, defaultBorder, defaultBoxBorder } from './art';
import {
  airOutlines,
  shownAirOutlines,
  takeFromAirBlocked,
  takeFromAirTitle,
  takeLayoutFromAir,
  takeSwitcherSuperSources,
} from './on-air';
import {
  createEditorState,
  createPageState,
  takeSnapshot,
  type DaemonStatus,
  type SuperSourceBox,
  type SwitcherSuperSource,
} from './records';
import { box } from '../testing/boxes';

const connected: DaemonStatus = {
  mode: 'connected',
  connection: 'connected',
  updatedAt: '2026-01-01T00:00:00Z',
};

function pageWith(superSources: SwitcherSuperSource[], status: DaemonStatus | null = connected) {
  const page = createPageState();
  page.switcherSuperSources = superSources;
  page.daemonStatus = status;
  return page;
}

describe('airOutlines', () => {
  // Size 500 at the centre is 480 by 270 canvas units from 240, 135.
  const quadOf = (boxes: SuperSourceBox[]) => [
    { id: 0, boxes },
    { id: 1, boxes: [box(0, { x: 1600, y: 900 })] },
  ];
  it.each([
    {
      name: 'only the enabled boxes, front box first',
      boxes: [box(2), box(0, { enabled: false }), box(1, { x: -800, y: 450 })],
      id: 0,
      outlines: [
        { box: 1, rect: { left: 0, top: 0, width: 480, height: 270 } }, // x -800 is a quarter frame left of centre
        { box: 2, rect: { left: 240, top: 135, width: 480, height: 270 } },
      ],
    },
    {
      name: 'the crops of each side, flat or nested',
      boxes: [
        box(0, { cropLeft: 8000, cropTop: 9000 }), // a quarter of 480 wide, half of 270 high
        { ...box(3), crop: { top: 0, right: 16000, bottom: 4500, left: 0 } } as SuperSourceBox,
      ],
      id: 0,
      outlines: [
        { box: 0, rect: { left: 360, top: 270, width: 360, height: 135 } },
        { box: 3, rect: { left: 240, top: 135, width: 240, height: 202.5 } },
      ],
    },
    {
      name: 'the picked SuperSource only',
      boxes: [box(0)],
      id: 1,
      outlines: [{ box: 0, rect: { left: 720, top: -135, width: 480, height: 270 } }],
    },
    { name: 'nothing for a SuperSource the switcher does not list', boxes: [box(0)], id: 2, outlines: [] },
    {
      name: 'no box of an index beyond the four, nor one with a value missing',
      boxes: [box(4), box(1, { size: undefined as unknown as number }), box(2, { cropRight: null as never })],
      id: 0,
      outlines: [],
    },
  ])('$name', ({ boxes, id, outlines }) => {
    expect(airOutlines(pageWith(quadOf(boxes)), id)).toEqual(outlines);
  });

  it('draws nothing unless a switcher is connected, the simulated one included, and the operator shows them', () => {
    const superSources = [{ id: 0, boxes: [box(0)] }];
    const mock = { ...connected, mode: 'mock' };
    expect(airOutlines(pageWith(superSources, mock), 0)).toHaveLength(1);
    for (const status of [
      null,
      { ...connected, connection: 'connecting' },
      { ...mock, connection: 'disconnected' },
    ]) {
      expect(airOutlines(pageWith(superSources, status), 0)).toEqual([]);
    }
    // On by default with a switcher on the network, off with the simulated one; the operator's choice holds.
    const page = pageWith(superSources);
    expect(shownAirOutlines(page, 0)).toHaveLength(1);
    page.onAirShown = false;
    expect(shownAirOutlines(page, 0)).toEqual([]);
    const simulated = pageWith(superSources, mock);
    expect(shownAirOutlines(simulated, 0)).toEqual([]);
    simulated.onAirShown = true;
    expect(shownAirOutlines(simulated, 0)).toHaveLength(1);
  });
});

describe('Take from air', () => {
  it('says why it cannot run, naming the SuperSource the editor works on', () => {
    const listed = [{ id: 0, boxes: [box(0)] }];
    expect(takeFromAirBlocked(pageWith(listed, null), 0)).toBe('No switcher state: no switcher is connected');
    expect(takeFromAirBlocked(pageWith(listed, { ...connected, connection: 'connecting' }), 0)).toBe(
      'No switcher state: no switcher is connected',
    );
    expect(takeFromAirBlocked(pageWith(listed), 1)).toBe(
      'No switcher state: the switcher reports no SuperSource 2',
    );
    expect(takeFromAirBlocked(pageWith(listed), 0)).toBeNull();
    expect(takeFromAirTitle(pageWith(listed), 0)).toBe(
      'Load the layout SuperSource 1 shows now into the editor',
    );
  });

  it('loads all four boxes, the art and the borders the switcher reports, and refreshes the inspector', () => {
    const state = createEditorState();
    state.selectedBox = 1;
    const art = { ...defaultArt(3), placement: 'foreground' as const };
    const border = { ...defaultBorder(), enabled: true, outerWidth: 120 };
    const boxBorder = { ...defaultBoxBorder(), enabled: true };
    takeLayoutFromAir(state, {
      id: 1,
      boxes: [
        box(3, { enabled: false, source: 7 }),
        box(0, { x: -400, cropRight: 100 }),
        { ...box(1, { y: 300 }), border: boxBorder },
        box(2, { size: 250 }),
      ],
      art,
      border,
    });
    expect(state.poses).toEqual([
      {
        enabled: true,
        source: 1,
        x: -400,
        y: 0,
        size: 500,
        crop: { top: 0, right: 100, bottom: 0, left: 0 },
      },
      { enabled: true, source: 2, x: 0, y: 300, size: 500, crop: { top: 0, right: 0, bottom: 0, left: 0 } },
      { enabled: true, source: 3, x: 0, y: 0, size: 250, crop: { top: 0, right: 0, bottom: 0, left: 0 } },
      { enabled: false, source: 7, x: 0, y: 0, size: 500, crop: { top: 0, right: 0, bottom: 0, left: 0 } },
    ]);
    expect([state.art, state.border, state.boxBorders]).toEqual([art, border, [null, boxBorder, null, null]]);
    expect(state.inspectorPose).toEqual(state.poses[1]);
  });

  it('keeps what the switcher does not report, and changes nothing when a box cannot be read', () => {
    const state = createEditorState();
    const art = defaultArt(2);
    state.art = art;
    const before = takeSnapshot(state);
    takeLayoutFromAir(state, { id: 0, boxes: [box(2, { x: 800 })] });
    expect(state.poses[2]).toMatchObject({ enabled: true, x: 800 });
    expect({ ...takeSnapshot(state), poses: before.poses }).toEqual(before);
    expect([state.poses[0], state.poses[1], state.poses[3]]).toEqual([0, 1, 3].map((n) => before.poses[n]));

    const taken = takeSnapshot(state);
    expect(() =>
      takeLayoutFromAir(state, { id: 0, boxes: [box(0, { x: -100 }), box(1, { x: Number.NaN })] }),
    ).toThrow('The switcher reported box 2 without a readable position, size or crop');
    expect(takeSnapshot(state)).toEqual(taken);
  });
});

describe('takeSwitcherSuperSources', () => {
  it('replaces the list only when the read differs', () => {
    const page = createPageState();
    const first = [{ id: 0, boxes: [box(0)] }];
    expect(takeSwitcherSuperSources(page, first)).toBe(true);
    const kept = page.switcherSuperSources;
    expect(takeSwitcherSuperSources(page, JSON.parse(JSON.stringify(first)))).toBe(false);
    expect(page.switcherSuperSources).toBe(kept);
    expect(takeSwitcherSuperSources(page, [{ id: 0, boxes: [box(0, { x: 1 })] }])).toBe(true);
    expect(page.switcherSuperSources[0]!.boxes[0]!.x).toBe(1);
    expect(takeSwitcherSuperSources(page, undefined)).toBe(true);
    expect(page.switcherSuperSources).toEqual([]);
  });
});

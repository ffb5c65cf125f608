import { describe, expect, it } from 'vitest';
import { motionCases } from './motion-cases.fixture';
import { beginPreview, buildPreviewTracks, drawnPose, endPreview, livePoses, previewFrame } from './preview';
import {
  createEditorState,
  createPageState,
  type BoxPose,
  type EditorState,
  type SuperSourceBox,
} from './records';
import { box as sharedBox } from '../testing/boxes';

describe('drawnPose, the shared motion cases', () => {
  it.each(motionCases.drawnPose)('$name', ({ from, to, easing, zeroScaleSwap, p, expected }) => {
    expect(drawnPose(from, to, easing, zeroScaleSwap, p)).toEqual(expected);
  });
});

const box = (id: number, over: Partial<SuperSourceBox> = {}) => sharedBox(id, { size: 400, ...over });

// Master 1000, start 0, end 1, cubic. Box 0 moves from x 0 with source 1 on the switcher to x 800 with source 2.
function scene(): { state: EditorState; live: BoxPose[] } {
  const state = createEditorState();
  state.poses[0] = { ...state.poses[0]!, source: 2, x: 800 };
  const switcher = {
    superSources: [
      { id: 1, boxes: [] },
      { id: 0, boxes: [box(0), box(1, { enabled: false }), box(3, { x: 123 })] },
    ],
  };
  return { state, live: livePoses(switcher, state.poses) };
}

const xAt = (state: EditorState, live: BoxPose[], s: number, t = 0) => {
  const frame = previewFrame(buildPreviewTracks(state, live), live, state, {}, s);
  return frame.boxes[t]!;
};

describe('the preview', () => {
  it('reads SuperSource 0, keeping the editor pose of a box the switcher does not list', () => {
    const { state, live } = scene();
    expect(live.map((p) => [p.enabled, p.x])).toEqual([
      [true, 0],
      [false, 0],
      [false, 0], // box 2 is missing: the editor's pose, so it does not move
      [true, 123],
    ]);
    expect(live[2]).not.toBe(state.poses[2]);
    expect(() => livePoses({ superSources: [{ id: 1, boxes: [] }] }, state.poses)).toThrow(
      'Current SuperSource state is unavailable',
    );
  });

  it('reads the SuperSource the editor works on', () => {
    const state = createEditorState();
    const switcher = {
      superSources: [
        { id: 0, boxes: [box(0, { x: 100 })] },
        { id: 1, boxes: [box(0, { x: 900 })] },
      ],
    };
    expect(livePoses(switcher, state.poses, 1)[0]!.x).toBe(900);
    expect(() => livePoses(switcher, state.poses, 2)).toThrow('Current SuperSource state is unavailable');
  });

  it('holds the switcher layout for 150 ms, then moves each box in its window', () => {
    const { state, live } = scene();
    expect(xAt(state, live, 100).pose.x).toBe(0);
    expect(xAt(state, live, 150 + 250).pose).toMatchObject({ x: 50, source: 1 });
    expect(xAt(state, live, 150 + 500).pose).toMatchObject({ x: 400, source: 2 });
    expect(xAt(state, live, 150 + 750).pose.x).toBe(750);
  });

  it('swaps through size 70 only after the hold', () => {
    const { state, live } = scene();
    state.sourceTransitions[0] = 'zero-scale-swap';
    expect(xAt(state, live, 149).pose).toMatchObject({ x: 0, size: 400, source: 1 });
    expect(xAt(state, live, 150 + 250).pose).toMatchObject({ x: 0, size: 235, source: 1 });
    expect(xAt(state, live, 150 + 750).pose).toMatchObject({ x: 400, size: 235, source: 2 });
  });

  it('moves a box set to the zero-scale swap at its size when its source does not change', () => {
    const { state, live } = scene();
    state.poses[0] = { ...state.poses[0]!, source: 1 };
    state.sourceTransitions[0] = 'zero-scale-swap';
    expect(xAt(state, live, 150 + 250).pose).toMatchObject({ x: 50, size: 400, source: 1 });
  });

  it('slides an entering box in from its target, hidden during the hold', () => {
    const { state, live } = scene();
    state.poses[1] = { ...state.poses[1]!, enabled: true, x: 800, y: 300 };
    state.entryScaleFromZero[1] = true;
    expect(xAt(state, live, 100, 1).shown).toBe(false);
    expect(xAt(state, live, 150 + 500, 1)).toMatchObject({ shown: true, pose: { x: 1520, size: 235 } });
  });

  it('slides a leaving box out and keeps a box disabled at both ends hidden', () => {
    const { state, live } = scene();
    state.poses[3] = { ...state.poses[3]!, enabled: false };
    state.exitBehaviors[3] = 'right';
    const leaving = xAt(state, live, 150 + 1000, 3);
    expect(leaving.pose).toMatchObject({ x: 2240, enabled: false });
    expect([xAt(state, live, 100, 2).shown, xAt(state, live, 600, 2).shown]).toEqual([false, false]);
  });

  it('jumps a window of no length at its start time and ends after the master duration', () => {
    const { state, live } = scene();
    state.transitionStarts[0] = 0.5;
    state.transitionEnds[0] = 0.5;
    expect(xAt(state, live, 150 + 499).pose.x).toBe(0);
    expect(xAt(state, live, 150 + 500).pose.x).toBe(800);
    const tracks = buildPreviewTracks(state, live);
    expect(previewFrame(tracks, live, state, {}, 1149).finished).toBe(false);
    expect(previewFrame(tracks, live, state, {}, 1150).finished).toBe(true);
    state.transitionDurationMs = 0;
    expect(previewFrame(tracks, live, state, {}, 149).finished).toBe(false);
    expect(previewFrame(tracks, live, state, {}, 150).finished).toBe(true);
  });

  it('labels each box with its number and drawn source, and outlines its visible rectangle', () => {
    const { state, live } = scene();
    const drawn = xAt(state, live, 0);
    expect([drawn.numberLabel, drawn.sourceLabel]).toEqual(['Box 1', 'IN 1']);
    expect(drawn.outline).toEqual({ left: 289.5, top: 163.5, width: 381, height: 213 });
  });

  it('refuses an emptied editor field before anything moves', () => {
    const { state, live } = scene();
    state.poses[2]!.size = null as never;
    expect(() => buildPreviewTracks(state, live)).toThrow('Box 3 size is empty or not a number');
  });

  it('runs one preview at a time and reports its failure in the preset panel', () => {
    const page = createPageState();
    page.presetError = 'old';
    expect(beginPreview(page)).toBe(true);
    expect([page.presetError, page.previewRunning]).toEqual(['', true]);
    expect(beginPreview(page)).toBe(false);
    endPreview(page, new Error('Daemon returned 500'));
    expect([page.presetError, page.previewRunning]).toEqual(['Daemon returned 500', false]);
  });
});

import { describe, expect, it } from 'vitest';
import { motionCases } from './motion-cases.fixture';
import {
  beginTransitionWindowDrag,
  boxTiming,
  dragTransitionWindow,
  durationPercentText,
  ease,
  gradientStops,
  offscreenTarget,
  setTransitionPoint,
  timelineStyle,
  toggleSourceTransition,
  transitionTimesText,
} from './motion';
import { round } from './numbers';
import { createEditorState } from './records';

describe('the shared motion cases', () => {
  it.each(motionCases.round)('round($value) = $expected', ({ value, expected }) => {
    expect(round(value)).toBe(expected);
  });

  it.each(motionCases.ease)('ease($p, $easing) = $expected', ({ p, easing, expected }) => {
    expect(ease(p, easing)).toBeCloseTo(expected, 12);
  });

  it.each(motionCases.offscreenTarget)('offscreenTarget: $name', ({ pose, behavior, scale, expected }) => {
    const target = offscreenTarget(pose, behavior, scale);
    const { x, y, ...rest } = target;
    const { x: ex, y: ey, ...expectedRest } = expected;
    expect(Math.abs(x - ex)).toBeLessThan(1e-9);
    expect(Math.abs(y - ey)).toBeLessThan(1e-9);
    expect(rest).toEqual(expectedRest);
    expect(target.crop).not.toBe(pose.crop);
  });
});

describe('values read from a file', () => {
  it('an easing named like an object property still behaves as cubic', () => {
    expect(ease(0.25, 'constructor')).toBe(0.0625);
  });
});

describe('timing and the timeline', () => {
  it('shows the window as a share, with start and end in milliseconds', () => {
    expect(durationPercentText(0.25, 0.75)).toBe('50%');
    expect(durationPercentText(0.8, 0.6)).toBe('0%');
    expect(transitionTimesText(0.25, 0.75, 1000)).toBe('Start: 250 ms \u00b7 End: 750 ms');
  });

  it('keeps the fractions when the master duration changes', () => {
    const state = createEditorState();
    state.transitionStarts[0] = 0.25;
    state.transitionEnds[0] = 0.75;
    expect(boxTiming(state, 0)).toEqual({ delayMs: 250, durationMs: 500 });
    state.transitionDurationMs = 2000;
    expect(boxTiming(state, 0)).toEqual({ delayMs: 500, durationMs: 1000 });
  });

  it.each([
    { which: 'start' as const, value: 0.9, start: 0.3, end: 0.6, expected: [0.6, 0.6] },
    { which: 'end' as const, value: 0.1, start: 0.3, end: 0.6, expected: [0.3, 0.3] },
    { which: 'start' as const, value: 0.1, start: 0.3, end: 0.6, expected: [0.1, 0.6] },
    // Typed values beyond the transition, also where a loaded end lies beyond it.
    { which: 'start' as const, value: -0.5, start: 0.3, end: 0.6, expected: [0, 0.6] },
    { which: 'end' as const, value: 7, start: 0.3, end: 0.6, expected: [0.3, 1] },
    { which: 'start' as const, value: 1.2, start: 0, end: 1.3, expected: [1, 1.3] },
  ])(
    'the $which point set to $value stays within the transition and stops at the other point',
    ({ which, value, start, end, expected }) => {
      const state = createEditorState();
      state.selectedBox = 2;
      state.transitionStarts[2] = start;
      state.transitionEnds[2] = end;
      let commits = 0;
      setTransitionPoint(state, which, value, () => commits++);
      expect([state.transitionStarts[2], state.transitionEnds[2]]).toEqual(expected);
      expect(commits).toBe(1);
    },
  );

  it.each([
    { d: 0.5, start: 0.6, end: 1 },
    { d: -0.5, start: 0, end: 0.4 },
    { d: 0.1, start: 0.3, end: 0.7 },
  ])('dragging a window of span 0.4 by $d stops at the ends', ({ d, start, end }) => {
    const state = createEditorState();
    state.transitionStarts[0] = 0.2;
    state.transitionEnds[0] = 0.6;
    const drag = beginTransitionWindowDrag(state)!;
    dragTransitionWindow(state, drag, d, () => {});
    expect(state.transitionStarts[0]).toBeCloseTo(start, 12);
    expect(state.transitionEnds[0]).toBeCloseTo(end, 12);
  });

  it('places and shades the window, clamping the start and giving a reversed window no width', () => {
    expect(timelineStyle(0.25, 0.75, 'linear')).toBe(
      '--transition-start: 25%; --transition-width: 50%; ' +
        '--transition-velocity: linear-gradient(90deg, rgba(247, 200, 92, .3) 0%, rgba(247, 200, 92, .3) 100%)',
    );
    expect(timelineStyle(0.8, 0.6, 'ease-in-out-cubic')).toContain(
      '--transition-start: 80%; --transition-width: 0%;',
    );
    expect(timelineStyle(-0.5, 1.3, 'ease-in-out-cubic')).toContain(
      '--transition-start: 0%; --transition-width: 100%;',
    );
    expect(gradientStops('toString')).toBe(gradientStops('ease-in-out-quintic'));
    expect(gradientStops('ease-in-out-quadratic')).toBe(
      'rgba(247, 200, 92, .1) 0%, rgba(247, 200, 92, .36) 50%, rgba(247, 200, 92, .1) 100%',
    );
  });
});

describe('toggleSourceTransition', () => {
  it('flips an enabled box both ways, records and marks the editor changed', () => {
    const state = createEditorState();
    let records = 0;
    expect(toggleSourceTransition(state, () => records++)).toBe(true);
    expect(state.sourceTransitions[0]).toBe('zero-scale-swap');
    expect(state.dirty).toBe(true);
    toggleSourceTransition(state, () => records++);
    expect([state.sourceTransitions[0], records]).toEqual(['cut-midpoint', 2]);
  });

  it('does nothing for a disabled box', () => {
    const state = createEditorState();
    state.selectedBox = 1;
    expect(toggleSourceTransition(state, () => expect.unreachable())).toBe(false);
    expect([state.sourceTransitions[1], state.dirty]).toEqual(['cut-midpoint', false]);
  });
});

import { describe, expect, it } from 'vitest';
import type { RecallOutcome } from './records';
import { isTakeKey, nextPresetId, onAirPresetId, rowOfKey, type ShowKey } from './show';

const rundown = ['open', 'talk', 'close'];
const recall = (presetId: string | null, state: RecallOutcome['state'] = 'completed'): RecallOutcome => ({
  presetId,
  state,
  startedAt: '2026-01-02T10:00:00.000Z',
  finishedAt: state === 'running' ? null : '2026-01-02T10:00:01.000Z',
  error: state === 'failed' ? 'The switcher is not answering' : null,
});

describe('the rundown on air', () => {
  it.each<[string, RecallOutcome | null, string[], string | null, string | null]>([
    ['nothing recalled, nothing matched', null, [], null, 'open'],
    ['a recall completed, by a button panel too', recall('talk'), [], 'talk', 'close'],
    ['the switcher matching the recalled preset', recall('talk'), ['talk'], 'talk', 'close'],
    [
      'a recall still running: what the switcher matches',
      recall('close', 'running'),
      ['open'],
      'open',
      'talk',
    ],
    ['a failed recall', recall('close', 'failed'), [], null, 'open'],
    ['the layout changed on the panel since the recall', recall('open'), ['close', 'talk'], 'talk', 'close'],
    ['a layout of no preset recalled', recall(null), ['close'], 'close', null],
    ['a preset no longer in the rundown', recall('gone'), [], null, 'open'],
  ])('%s', (_, outcome, verified, onAir, next) => {
    const found = onAirPresetId(rundown, { recall: outcome, verifiedPresetIds: verified });
    expect([found, nextPresetId(rundown, found)]).toEqual([onAir, next]);
  });

  it('has no next row in an empty rundown', () => {
    expect(nextPresetId([], null)).toBeNull();
  });
});

describe('the show keys', () => {
  const key = (key: string, code: string, mods: Partial<ShowKey> = {}): ShowKey => ({
    key,
    code,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    ...mods,
  });
  it.each<[string, ReturnType<typeof key>, number | null]>([
    ['1', key('1', 'Digit1'), 0],
    ['3 on the number pad', key('3', 'Numpad3'), 2],
    ['the number pad without Num Lock', key('End', 'Numpad1'), 0],
    ['a row the rundown lacks', key('4', 'Digit4'), null],
    ['0', key('0', 'Digit0'), null],
    ['Ctrl+1', key('1', 'Digit1', { ctrlKey: true }), null],
    ['a letter', key('a', 'KeyA'), null],
  ])('%s', (_, event, row) => {
    expect(rowOfKey(event, 3)).toBe(row);
  });

  it.each([
    [key('Enter', 'Enter', { ctrlKey: true }), true],
    [key('Enter', 'NumpadEnter', { ctrlKey: true }), true],
    [key('Enter', 'Enter'), false],
    [key('Enter', 'Enter', { ctrlKey: true, altKey: true }), false],
  ])('Take on %o: %s', (event, take) => {
    expect(isTakeKey(event)).toBe(take);
  });
});

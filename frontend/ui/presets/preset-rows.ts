// What a row of the preset list shows of its summary: the thumbnail's rectangles and the creation date.
import {
  isFiniteNumber,
  stackDepth,
  superSourceName,
  thumbnailRect,
  type PresetSummary,
  type Rect,
} from '../../model';

const BOX_CLASSES = ['box-one', 'box-two', 'box-three', 'box-four'];

export interface ThumbnailBox {
  className: string;
  rect: Rect;
}

/**
 * The enabled boxes of a summary, each with its classes and its rectangle on the 160 by 90 drawing, in drawing order:
 * back to front as the switcher layers them, so box 1 comes last and lies over the others. A summary without a box
 * list, or a box without usable numbers, draws nothing.
 */
export function thumbnailBoxes(summary: Pick<PresetSummary, 'boxes'>): ThumbnailBox[] {
  if (!Array.isArray(summary.boxes)) return [];
  const backToFront = summary.boxes
    .filter((box) => box?.enabled === true)
    .sort((a, b) => stackDepth(b.id) - stackDepth(a.id));
  const drawn: ThumbnailBox[] = [];
  for (const box of backToFront) {
    const rect = thumbnailRect(box);
    if (![rect.left, rect.top, rect.width, rect.height].every(isFiniteNumber)) continue;
    const boxClass = BOX_CLASSES[box.id];
    drawn.push({ className: boxClass ? `preset-thumbnail-box ${boxClass}` : 'preset-thumbnail-box', rect });
  }
  return drawn;
}

/**
 * The creation time in the web view's locale, medium date and medium time; empty when it does not read as a date.
 */
export function presetDateText(createdAt: string | undefined): string {
  const date = new Date(createdAt ?? '');
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'medium' });
}

/**
 * The row's note of the SuperSource its preset is for: shown when that is not the first one, or when the switcher has
 * several; "" otherwise.
 */
export function superSourceNote(
  summary: Pick<PresetSummary, 'superSourceId'>,
  switcherCount: number,
): string {
  const id = isFiniteNumber(summary.superSourceId) ? summary.superSourceId : 0;
  return id !== 0 || switcherCount > 1 ? superSourceName(id) : '';
}

/** What the empty rundown tells a first start. */
export const emptyRundownText =
  'No presets yet. Arrange the boxes and press New to store the layout, or press Capture to store what the switcher shows now.';

type KeyLike = Pick<KeyboardEvent, 'key' | 'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

/** Alt+Up and Alt+Down on a focused row: the step it moves in the rundown; null for any other key. */
export function rundownMoveStep(event: KeyLike): -1 | 1 | null {
  if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return null;
  return event.key === 'ArrowUp' ? -1 : event.key === 'ArrowDown' ? 1 : null;
}

/**
 * What a key does to the rundown anywhere on the page: Ctrl (or Command) with Down or Up loads the next or previous
 * preset, with Enter applies. Keys typed into a field stay the field's.
 */
export function rundownKeyAction(
  event: KeyLike & { target: EventTarget | null },
): 'next' | 'previous' | 'apply' | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null;
  const target = event.target as { closest?: (selector: string) => unknown } | null;
  if (target?.closest?.('input, textarea, select, [contenteditable="true"]')) return null;
  if (event.key === 'ArrowDown') return 'next';
  if (event.key === 'ArrowUp') return 'previous';
  if (event.key === 'Enter') return 'apply';
  return null;
}

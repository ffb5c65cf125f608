// What a row of the preset list shows of its summary: the thumbnail's rectangles and the creation date.
import { isFiniteNumber, thumbnailRect, type PresetSummary, type Rect } from '../model';

const BOX_CLASSES = ['box-one', 'box-two', 'box-three', 'box-four'];

export interface ThumbnailBox {
  className: string;
  rect: Rect;
}

/// The enabled boxes of a summary in its order (later ones drawn over earlier ones), each with its classes and its
/// rectangle on the 160 by 90 drawing. A summary without a box list, or a box without usable numbers, draws nothing.
export function thumbnailBoxes(summary: Pick<PresetSummary, 'boxes'>): ThumbnailBox[] {
  if (!Array.isArray(summary.boxes)) return [];
  const drawn: ThumbnailBox[] = [];
  for (const box of summary.boxes) {
    if (box?.enabled !== true) continue;
    const rect = thumbnailRect(box);
    if (![rect.left, rect.top, rect.width, rect.height].every(isFiniteNumber)) continue;
    const boxClass = BOX_CLASSES[box.id];
    drawn.push({ className: boxClass ? `preset-thumbnail-box ${boxClass}` : 'preset-thumbnail-box', rect });
  }
  return drawn;
}

/// The creation time in the web view's locale, medium date and medium time; empty when it does not read as a date.
export function presetDateText(createdAt: string | undefined): string {
  const date = new Date(createdAt ?? '');
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'medium' });
}

// Drag-to-change for every number field inside an element: dragging the pointer up or down on a field steps its
// value, one step per 5 screen pixels, upward counting up. Listening on the container serves fields that appear later.
import { fieldNumber, fieldPrecision, fieldStep, isNumberField } from './number-fields';

const PIXELS_PER_STEP = 5;

interface NumberDragRecord {
  input: HTMLInputElement;
  pointerId: number;
  startY: number;
  startValue: number;
  step: number;
  precision: number;
  active: boolean;
}

// A min or max attribute as a limit; empty, absent or unreadable means no limit on that side.
function limit(attribute: string | null, none: number): number {
  if (attribute === null || attribute.trim() === '') return none;
  const value = Number(attribute);
  return Number.isFinite(value) ? value : none;
}

/** Svelte action for the page's main element. */
export function numberDrag(node: HTMLElement): { destroy(): void } {
  let record: NumberDragRecord | null = null;

  function onPointerDown(event: PointerEvent) {
    const input = event.target;
    if (!isNumberField(input) || event.button !== 0) return;
    const startValue = fieldNumber(input);
    if (startValue === null) return;
    const stepAttribute = input.getAttribute('step');
    record = {
      input,
      pointerId: event.pointerId,
      startY: event.clientY,
      startValue,
      step: fieldStep(stepAttribute),
      precision: fieldPrecision(stepAttribute),
      active: false,
    };
    input.setPointerCapture(event.pointerId);
  }

  function onPointerMove(event: PointerEvent) {
    const drag = record;
    if (!drag || event.pointerId !== drag.pointerId || !drag.input.hasPointerCapture(drag.pointerId)) return;
    const steps = Math.trunc((drag.startY - event.clientY) / PIXELS_PER_STEP);
    if (!drag.active && steps === 0) return;
    drag.active = true;
    event.preventDefault();
    const { input } = drag;
    const lo = limit(input.getAttribute('min'), -Infinity);
    const hi = limit(input.getAttribute('max'), Infinity);
    const value = Math.max(lo, Math.min(hi, drag.startValue + steps * drag.step));
    input.value = value.toFixed(drag.precision);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function onPointerEnd(event: PointerEvent) {
    const drag = record;
    if (!drag || event.pointerId !== drag.pointerId) return;
    record = null;
    const { input } = drag;
    if (input.hasPointerCapture(drag.pointerId)) input.releasePointerCapture(drag.pointerId);
    // A dragged value is settled like a typed one, so fields that save on change save it.
    if (drag.active && fieldNumber(input) !== drag.startValue) {
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }

  node.addEventListener('pointerdown', onPointerDown);
  node.addEventListener('pointermove', onPointerMove);
  node.addEventListener('pointerup', onPointerEnd);
  node.addEventListener('pointercancel', onPointerEnd);
  return {
    destroy() {
      node.removeEventListener('pointerdown', onPointerDown);
      node.removeEventListener('pointermove', onPointerMove);
      node.removeEventListener('pointerup', onPointerEnd);
      node.removeEventListener('pointercancel', onPointerEnd);
      if (record?.input.hasPointerCapture(record.pointerId)) {
        record.input.releasePointerCapture(record.pointerId);
      }
      record = null;
    },
  };
}

// Drag-to-change for every number field inside an element: dragging the pointer up or down on a field steps its
// value, one step per 5 screen pixels, upward counting up. Listening on the container serves fields that appear later.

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

// The step a drag moves by: the field's step attribute, 1 when it is "any", absent, empty or not a positive number.
function dragStep(stepAttribute: string | null): number {
  if (stepAttribute === null || stepAttribute.trim() === '' || stepAttribute === 'any') return 1;
  const step = Number(stepAttribute);
  return Number.isFinite(step) && step > 0 ? step : 1;
}

// Decimals written while dragging: the characters after the first "." of the step attribute ("0.01" gives 2).
function dragPrecision(stepAttribute: string | null): number {
  const dot = stepAttribute?.indexOf('.') ?? -1;
  return dot < 0 ? 0 : stepAttribute!.length - dot - 1;
}

// A min or max attribute as a limit; empty, absent or unreadable means no limit on that side.
function limit(attribute: string | null, none: number): number {
  if (attribute === null || attribute.trim() === '') return none;
  const value = Number(attribute);
  return Number.isFinite(value) ? value : none;
}

function isNumberField(target: EventTarget | null): target is HTMLInputElement {
  return target instanceof HTMLInputElement && target.type === 'number';
}

/// Svelte action for the page's main element.
export function numberDrag(node: HTMLElement): { destroy(): void } {
  let record: NumberDragRecord | null = null;

  function onPointerDown(event: PointerEvent) {
    const input = event.target;
    if (!isNumberField(input) || event.button !== 0) return;
    const startValue = input.valueAsNumber;
    if (!Number.isFinite(startValue)) return;
    const stepAttribute = input.getAttribute('step');
    record = {
      input,
      pointerId: event.pointerId,
      startY: event.clientY,
      startValue,
      step: dragStep(stepAttribute),
      precision: dragPrecision(stepAttribute),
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
    if (drag.active && input.valueAsNumber !== drag.startValue) {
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

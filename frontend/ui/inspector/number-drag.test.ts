// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { numberDrag } from './number-drag';

// jsdom has neither pointer events nor pointer capture: mouse events carrying a pointer id, and a capture table.
let captures: Map<number, Element>;
const captureMethods = ['setPointerCapture', 'hasPointerCapture', 'releasePointerCapture'] as const;

beforeEach(() => {
  captures = new Map();
  Object.assign(Element.prototype, {
    setPointerCapture(this: Element, id: number) {
      captures.set(id, this);
    },
    hasPointerCapture(this: Element, id: number) {
      return captures.get(id) === this;
    },
    releasePointerCapture(this: Element, id: number) {
      if (captures.get(id) === this) captures.delete(id);
    },
  });
});

afterEach(() => {
  for (const method of captureMethods) delete (Element.prototype as Partial<Element>)[method];
  document.body.replaceChildren();
});

function pointer(target: Element, type: string, clientY: number, { pointerId = 1, button = 0 } = {}) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientY, button });
  Object.defineProperty(event, 'pointerId', { value: pointerId });
  target.dispatchEvent(event);
  return event;
}

function numberField(value: string, attributes: Record<string, string> = {}): HTMLInputElement {
  const input = document.createElement('input');
  input.type = 'number';
  for (const [name, text] of Object.entries(attributes)) input.setAttribute(name, text);
  input.value = value;
  return input;
}

// A main element with numberDrag attached; `typed` collects every value its input handlers see.
function page(...fields: HTMLInputElement[]) {
  const main = document.createElement('main');
  main.append(...fields);
  document.body.append(main);
  const typed: string[] = [];
  main.addEventListener('input', (event) => typed.push((event.target as HTMLInputElement).value));
  return { main, typed, action: numberDrag(main) };
}

const SIZE = { min: '70', max: '1000', step: '1' };
const START = { min: '0', max: '1', step: '0.01' };

describe('numberDrag', () => {
  it.each([
    ['up 12 px from 400 steps twice', '400', SIZE, -12, '402'],
    ['down 4 px is less than a step', '400', SIZE, 4, null],
    ['far down stops at the min', '400', SIZE, 5000, '70'],
    ['far up stops at the max', '400', SIZE, -5000, '1000'],
    ['a step of 0.01 writes two decimals', '0.5', START, -25, '0.55'],
    ['no min and no max means no limit', '0', { step: '1' }, 50_000, '-10000'],
    ['no step attribute steps by 1', '10', {}, -10, '12'],
    ['a step of "any" steps by 1', '10', { step: 'any' }, -10, '12'],
    ['an unusable step steps by 1', '10', { step: '-3' }, -10, '12'],
    ['an empty min is no limit', '0', { min: '', step: '5' }, 10, '-10'],
  ])('%s', (_, value, attributes, dy, expected) => {
    const input = numberField(value, attributes);
    const { typed } = page(input);
    pointer(input, 'pointerdown', 300);
    pointer(input, 'pointermove', 300 + dy);
    expect(input.value).toBe(expected ?? value);
    expect(typed).toEqual(expected === null ? [] : [expected]);
  });

  it('writes the start value back when a started drag returns to its height, and stops the default', () => {
    const input = numberField('400', SIZE);
    const { typed } = page(input);
    pointer(input, 'pointerdown', 300);
    expect(pointer(input, 'pointermove', 290).defaultPrevented).toBe(true);
    pointer(input, 'pointermove', 300);
    expect(typed).toEqual(['402', '400']);
  });

  it('drags a text field that reads as a number, and not one whose text is no number', () => {
    const field = (value: string) => {
      const input = document.createElement('input');
      input.setAttribute('role', 'spinbutton');
      input.setAttribute('step', '1');
      input.value = value;
      return input;
    };
    const [typed, bad] = [field('-40'), field('12abc')];
    const { typed: seen } = page(typed, bad);
    for (const input of [typed, bad]) {
      pointer(input, 'pointerdown', 300);
      pointer(input, 'pointermove', 290);
      pointer(input, 'pointerup', 290);
    }
    expect([typed.value, bad.value, seen]).toEqual(['-38', '12abc', ['-38']]);
  });

  it('serves fields added after it was attached and ignores other elements', () => {
    const { main, typed } = page();
    const text = document.createElement('input');
    text.value = '5';
    const later = numberField('1', { step: '1' });
    main.append(text, later);
    for (const target of [text, later]) {
      pointer(target, 'pointerdown', 300);
      pointer(target, 'pointermove', 280);
      pointer(target, 'pointerup', 280);
    }
    expect([text.value, later.value]).toEqual(['5', '5']);
    expect(typed).toEqual(['5']);
  });

  it.each([
    ['a press with another button', '400', { button: 2 }],
    ['a field holding no number', '', {}],
  ])('ignores %s', (_, value, press) => {
    const input = numberField(value, SIZE);
    const { typed } = page(input);
    pointer(input, 'pointerdown', 300, press);
    pointer(input, 'pointermove', 200);
    expect(typed).toEqual([]);
  });

  it('follows only its own pointer, and only while the field holds the capture', () => {
    const input = numberField('400', SIZE);
    const { typed } = page(input);
    pointer(input, 'pointerdown', 300, { pointerId: 7 });
    pointer(input, 'pointermove', 200, { pointerId: 8 });
    pointer(input, 'pointerup', 200, { pointerId: 8 });
    pointer(input, 'pointermove', 295, { pointerId: 7 });
    input.releasePointerCapture(7);
    pointer(input, 'pointermove', 200, { pointerId: 7 });
    expect(typed).toEqual(['401']);
  });

  it('ends at the release: frees the capture, settles a changed value with a change event', () => {
    const input = numberField('400', SIZE);
    const { typed } = page(input);
    const changes: string[] = [];
    input.addEventListener('change', () => changes.push(input.value));
    pointer(input, 'pointerdown', 300);
    expect(input.hasPointerCapture(1)).toBe(true);
    pointer(input, 'pointermove', 285);
    pointer(input, 'pointerup', 285);
    expect(input.hasPointerCapture(1)).toBe(false);
    input.setPointerCapture(1);
    pointer(input, 'pointermove', 200);
    expect([typed, changes]).toEqual([['403'], ['403']]);
  });

  it('does nothing once destroyed', () => {
    const input = numberField('400', SIZE);
    const { typed, action } = page(input);
    pointer(input, 'pointerdown', 300);
    action.destroy();
    expect(input.hasPointerCapture(1)).toBe(false);
    pointer(input, 'pointerdown', 300);
    pointer(input, 'pointermove', 200);
    expect(typed).toEqual([]);
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { createEditorState, createPageState, type EditorState } from '../../model';
import { createCanvasEditor } from './canvas-editor';
import type { CanvasEditor } from './canvas-editor-api';
import { createFakeScene } from './fake-scene';

let mounted: CanvasEditor | null = null;

afterEach(() => {
  mounted?.dispose();
  mounted = null;
  document.body.innerHTML = '';
});

// The editor listening on the real window, as the page mounts it.
function setup(configure?: (editor: EditorState) => void) {
  const editor = createEditorState();
  configure?.(editor);
  const canvas = createCanvasEditor({
    editor,
    page: createPageState(),
    readSwitcherState: () => Promise.reject(new Error('not read here')),
    createScene: createFakeScene,
  });
  canvas.mount(document.createElement('canvas'));
  mounted = canvas;
  return { editor, canvas };
}

function press(key: string, modifiers: KeyboardEventInit = {}, target: EventTarget = document.body) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
  target.dispatchEvent(event);
  return event;
}

describe('keyboard', () => {
  it.each([
    // Left 288 and top 162 first snap to 300 and 168.75 (cells of 60 and 33.75), then move one cell.
    { snap: true, key: 'ArrowRight', x: 240, y: -22 }, // centre (552, 276.75); y -22.5 rounds up
    { snap: true, key: 'ArrowUp', x: 40, y: 90 }, // centre (492, 243)
    // One canvas unit: 1600 / 480 = 3.33 in x, 900 / 270 = 3.33 in y.
    { snap: false, key: 'ArrowLeft', x: -3, y: 0 },
    { snap: false, key: 'ArrowDown', x: 0, y: -3 },
  ])('$key with snapping $snap nudges the selected box as one entry', ({ snap, key, x, y }) => {
    const { editor } = setup((e) => {
      e.snapEnabled = snap;
    });
    const event = press(key);
    expect([editor.poses[0]!.x, editor.poses[0]!.y]).toEqual([x, y]);
    expect(editor.undoStack).toHaveLength(1);
    expect(event.defaultPrevented).toBe(true);
  });

  it('nudges a disabled selected box in the state', () => {
    const { editor, canvas } = setup((e) => {
      e.snapEnabled = false;
    });
    canvas.selectBox(1);
    press('ArrowRight');
    expect(editor.poses[1]).toMatchObject({ enabled: false, x: 3 });
  });

  it.each([
    { name: 'Ctrl+Z', init: { ctrlKey: true }, key: 'z' },
    { name: 'Cmd+Z', init: { metaKey: true }, key: 'z' },
    { name: 'Ctrl+Z with caps lock', init: { ctrlKey: true }, key: 'Z' },
  ])('$name undoes and with Shift redoes', ({ init, key }) => {
    const { editor } = setup();
    press('ArrowRight');
    const undo = press(key, init);
    expect(editor.poses[0]!.x).toBe(0);
    expect(undo.defaultPrevented).toBe(true);
    press(key.toUpperCase(), { ...init, shiftKey: true });
    expect(editor.poses[0]!.x).toBe(240);
  });

  const element =
    (tag: string, attributes: Record<string, string> = {}) =>
    () => {
      const made = document.createElement(tag);
      for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
      return made;
    };

  it.each([
    { name: 'a text field', make: element('input'), ownUndo: true },
    { name: 'a host field', make: element('input', { type: 'url' }), ownUndo: true },
    { name: 'a text area', make: element('textarea'), ownUndo: true },
    { name: 'editable text', make: element('div', { contenteditable: 'true' }), ownUndo: true },
    { name: 'a number field', make: element('input', { type: 'text', role: 'spinbutton' }), ownUndo: false },
    { name: 'a slider', make: element('input', { type: 'range' }), ownUndo: false },
    { name: 'a check box', make: element('input', { type: 'checkbox' }), ownUndo: false },
    { name: 'a select', make: element('select'), ownUndo: false },
    { name: 'a button', make: element('button'), ownUndo: false },
  ])(
    'leaves the arrow keys in $name to it, and Ctrl+Z when it edits text (own undo $ownUndo)',
    ({ make, ownUndo }) => {
      const { editor } = setup();
      press('ArrowRight');
      const field = make();
      document.body.append(field);
      const arrow = press('ArrowLeft', {}, field);
      const undo = press('z', { ctrlKey: true }, field);
      expect([editor.poses[0]!.x, arrow.defaultPrevented]).toEqual([ownUndo ? 240 : 0, false]);
      expect([editor.undoStack.length, undo.defaultPrevented]).toEqual(ownUndo ? [1, false] : [0, true]);
    },
  );

  it('does nothing without a selected box, and stops listening when disposed', () => {
    const { editor, canvas } = setup();
    press('ArrowRight');
    canvas.clearSelection();
    press('z', { ctrlKey: true });
    press('ArrowRight');
    expect([editor.poses[0]!.x, editor.undoStack.length]).toEqual([240, 1]);
    canvas.selectBox(0);
    canvas.dispose();
    press('ArrowRight');
    expect(editor.poses[0]!.x).toBe(240);
  });
});

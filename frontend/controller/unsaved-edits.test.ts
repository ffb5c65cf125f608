import { describe, expect, it } from 'vitest';
import { createEditorState, type EditorState } from '../model';
import type { PageController, PresetFilePicker } from './controller';
import {
  closeRequestEvent,
  guardPageExit,
  guardUnsavedEdits,
  unsavedQuestion,
  type UnsavedAction,
  type UnsavedChoice,
  type UnsavedQuestion,
} from './unsaved-edits';

type Operation = 'loadPreset' | 'newPreset' | 'capturePreset' | 'importPresetFile';

interface World {
  editor: EditorState;
  calls: string[];
  questions: UnsavedQuestion[];
  picker: PresetFilePicker;
  closed: number;
}

/** A controller that records what it was asked to do; a save succeeds unless `saveFails`. */
function world(options: { current: boolean; dirty: boolean; answer?: UnsavedChoice; saveFails?: boolean }) {
  const editor = createEditorState();
  editor.dirty = options.dirty;
  if (options.current) {
    editor.currentPresetId = 'a';
    editor.currentPresetName = 'Studio wide';
  }
  const w: World = {
    editor,
    calls: [],
    questions: [],
    picker: { files: null, value: 'C:\\fakepath\\x.json' },
    closed: 0,
  };
  const saved = () => {
    if (!options.saveFails) editor.dirty = false;
  };
  const controller = {
    client: {},
    loadPreset: async (id: string) => void w.calls.push(`loadPreset ${id}`),
    newPreset: async () => {
      w.calls.push('newPreset');
      saved();
    },
    updateCurrentPreset: async () => {
      w.calls.push('updateCurrentPreset');
      saved();
    },
    capturePreset: async () => void w.calls.push('capturePreset'),
    importPresetFile: async () => void w.calls.push('importPresetFile'),
  } as unknown as PageController;
  const guard = guardUnsavedEdits({
    editor,
    controller,
    ask: async (question) => {
      w.questions.push(question);
      return options.answer ?? 'cancel';
    },
    closeWindow: () => void (w.closed += 1),
  });
  const run = (operation: Operation) =>
    operation === 'loadPreset'
      ? guard.controller.loadPreset('b')
      : operation === 'importPresetFile'
        ? guard.controller.importPresetFile(w.picker)
        : guard.controller[operation]();
  return { w, guard, run };
}

describe('operations that replace the editor content', () => {
  const cases: {
    operation: Operation;
    current: boolean;
    dirty: boolean;
    answer?: UnsavedChoice;
    asked: boolean;
    calls: string[];
  }[] = [
    { operation: 'loadPreset', current: true, dirty: false, asked: false, calls: ['loadPreset b'] },
    { operation: 'loadPreset', current: true, dirty: true, answer: 'cancel', asked: true, calls: [] },
    {
      operation: 'loadPreset',
      current: true,
      dirty: true,
      answer: 'discard',
      asked: true,
      calls: ['loadPreset b'],
    },
    {
      operation: 'loadPreset',
      current: true,
      dirty: true,
      answer: 'save',
      asked: true,
      calls: ['updateCurrentPreset', 'loadPreset b'],
    },
    // Edits made before any preset was loaded are saved as a new preset.
    {
      operation: 'loadPreset',
      current: false,
      dirty: true,
      answer: 'save',
      asked: true,
      calls: ['newPreset', 'loadPreset b'],
    },
    // New without a loaded preset stores the edits itself.
    { operation: 'newPreset', current: false, dirty: true, asked: false, calls: ['newPreset'] },
    {
      operation: 'newPreset',
      current: true,
      dirty: true,
      answer: 'save',
      asked: true,
      calls: ['updateCurrentPreset', 'newPreset'],
    },
    {
      operation: 'newPreset',
      current: true,
      dirty: true,
      answer: 'discard',
      asked: true,
      calls: ['newPreset'],
    },
    { operation: 'newPreset', current: true, dirty: true, answer: 'cancel', asked: true, calls: [] },
    { operation: 'capturePreset', current: true, dirty: true, answer: 'cancel', asked: true, calls: [] },
    {
      operation: 'capturePreset',
      current: false,
      dirty: true,
      answer: 'discard',
      asked: true,
      calls: ['capturePreset'],
    },
    {
      operation: 'importPresetFile',
      current: true,
      dirty: true,
      answer: 'discard',
      asked: true,
      calls: ['importPresetFile'],
    },
    {
      operation: 'importPresetFile',
      current: true,
      dirty: true,
      answer: 'save',
      asked: true,
      calls: ['updateCurrentPreset', 'importPresetFile'],
    },
  ];

  it.each(cases)(
    '$operation with a loaded preset $current, unsaved edits $dirty, answered $answer',
    async ({ operation, current, dirty, answer, asked, calls }) => {
      const { w, run } = world({ current, dirty, answer });
      await run(operation);
      expect(w.questions.length).toBe(asked ? 1 : 0);
      expect(w.calls).toEqual(calls);
    },
  );

  it('a save that fails stays: the edits are neither replaced nor lost', async () => {
    const { w, run } = world({ current: true, dirty: true, answer: 'save', saveFails: true });
    await run('loadPreset');
    expect(w.calls).toEqual(['updateCurrentPreset']);
    expect(w.editor.dirty).toBe(true);
  });

  it('a cancelled import clears the file picker, so that the same file can be chosen again', async () => {
    const { w, run } = world({ current: true, dirty: true, answer: 'cancel' });
    await run('importPresetFile');
    expect(w.picker.value).toBe('');
  });

  it('a second request while the question is open is dropped', async () => {
    const editor = createEditorState();
    editor.dirty = true;
    let answer: (choice: UnsavedChoice) => void = () => undefined;
    const guard = guardUnsavedEdits({
      editor,
      controller: {} as PageController,
      ask: () => new Promise((resolve) => (answer = resolve)),
    });
    const first = guard.settle({ kind: 'close' });
    expect(await guard.settle({ kind: 'close' })).toBe(false);
    answer('discard');
    expect(await first).toBe(true);
  });

  it('the question before loading names the preset that would take the place of the edits', async () => {
    const { w } = world({ current: true, dirty: true, answer: 'cancel' });
    const guard = guardUnsavedEdits({
      editor: w.editor,
      controller: {} as PageController,
      ask: async (question) => (w.questions.push(question), 'cancel'),
      presetName: (id) => (id === 'b' ? 'Close-up' : undefined),
    });
    await guard.controller.loadPreset('b');
    expect(w.questions[0]!.message).toBe(
      'The changes to "Studio wide" are not saved. Loading "Close-up" puts its layout in their place.',
    );
  });
});

describe('the question says what each answer does', () => {
  const loaded = 'The changes to "Studio wide" are not saved.';
  const fresh = 'The layout in the editor is not saved in a preset.';
  it.each<[UnsavedAction, boolean, UnsavedQuestion]>([
    [
      { kind: 'load', name: 'Close-up' },
      true,
      {
        message: `${loaded} Loading "Close-up" puts its layout in their place.`,
        saveLabel: 'Save to "Studio wide", then load',
        discardLabel: 'Load without saving',
      },
    ],
    [
      { kind: 'load', name: 'Close-up' },
      false,
      {
        message: `${fresh} Loading "Close-up" puts its layout in their place.`,
        saveLabel: 'Save as a new preset, then load',
        discardLabel: 'Load without saving',
      },
    ],
    // New keeps the edits in the preset it makes: the choice is only whether the loaded preset takes them too.
    [
      { kind: 'new' },
      true,
      {
        message:
          'New stores the editor\'s layout as a new preset. The changes in it are not saved in "Studio wide".',
        saveLabel: 'Save them in "Studio wide" too',
        discardLabel: 'Leave "Studio wide" as stored',
      },
    ],
    [
      { kind: 'capture' },
      true,
      {
        message: `${loaded} Capture puts the switcher's layout in their place.`,
        saveLabel: 'Save to "Studio wide", then capture',
        discardLabel: 'Capture without saving',
      },
    ],
    [
      { kind: 'import' },
      false,
      {
        message: `${fresh} Import puts the file's preset in their place.`,
        saveLabel: 'Save as a new preset, then import',
        discardLabel: 'Import without saving',
      },
    ],
    [
      { kind: 'close' },
      true,
      {
        message: `${loaded} Closing the window loses them.`,
        saveLabel: 'Save to "Studio wide", then close',
        discardLabel: 'Close without saving',
      },
    ],
    [
      { kind: 'lock' },
      true,
      {
        message: `${loaded} While the show is locked nothing can be edited or saved.`,
        saveLabel: 'Save to "Studio wide", then lock',
        discardLabel: 'Discard them and lock',
      },
    ],
  ])('%o with a preset loaded: %s', (action, current, question) => {
    const editor = createEditorState();
    if (current) Object.assign(editor, { currentPresetId: 'a', currentPresetName: 'Studio wide' });
    expect(unsavedQuestion(editor, action)).toEqual(question);
  });
});

describe('leaving the page', () => {
  it.each([
    { dirty: false, answer: undefined, asked: 0, closed: 1, calls: [] },
    { dirty: true, answer: 'cancel', asked: 1, closed: 0, calls: [] },
    { dirty: true, answer: 'discard', asked: 1, closed: 1, calls: [] },
    { dirty: true, answer: 'save', asked: 1, closed: 1, calls: ['updateCurrentPreset'] },
  ] as const)(
    "the application's close request with unsaved edits $dirty, answered $answer",
    async ({ dirty, answer, asked, closed, calls }) => {
      const { w, guard } = world({ current: true, dirty, answer });
      const target = new EventTarget();
      guardPageExit(target, guard);
      const request = new Event(closeRequestEvent, { cancelable: true });
      target.dispatchEvent(request);
      // The page takes the request over, whatever it then decides.
      expect(request.defaultPrevented).toBe(true);
      await expect.poll(() => w.questions.length + w.closed).toBe(asked + closed);
      expect(w.closed).toBe(closed);
      expect(w.calls).toEqual(calls);
    },
  );

  it('the unload asks the web view to confirm only while edits would be lost', async () => {
    // The web view's unload event, whose return value engines that predate its cancelling read as the answer.
    const unloadPrevented = (target: EventTarget) => {
      const event = new Event('beforeunload', { cancelable: true });
      Object.defineProperty(event, 'returnValue', { value: '', writable: true });
      target.dispatchEvent(event);
      expect((event as BeforeUnloadEvent).returnValue !== '').toBe(event.defaultPrevented);
      return event.defaultPrevented;
    };
    const clean = world({ current: true, dirty: false });
    const cleanPage = new EventTarget();
    guardPageExit(cleanPage, clean.guard);
    expect(unloadPrevented(cleanPage)).toBe(false);

    const { w, guard } = world({ current: true, dirty: true, answer: 'discard' });
    const page = new EventTarget();
    const stop = guardPageExit(page, guard);
    expect(unloadPrevented(page)).toBe(true);
    // Once the operator has chosen to leave, the unload that closes the window goes through.
    await guard.closeRequested();
    expect(w.closed).toBe(1);
    expect(unloadPrevented(page)).toBe(false);

    const again = world({ current: true, dirty: true });
    const stopAgain = guardPageExit(page, again.guard);
    stop();
    expect(unloadPrevented(page)).toBe(true);
    stopAgain();
    expect(unloadPrevented(page)).toBe(false);
  });
});

// Unsaved edits are never dropped without a word: every operation that replaces the editor's content (loading a
// preset, Capture, Import, New over a loaded preset), locking the show and every way of leaving the page asks the
// operator first whether to save them, go on without saving or stay.
import type { EditorState } from '../model';
import type { PageController, PresetFilePicker } from './controller';

export type UnsavedChoice = 'save' | 'discard' | 'cancel';

/** What the operator is about to do that would replace or drop the editor's unsaved edits. */
export type UnsavedAction =
  | { kind: 'load'; name: string }
  | { kind: 'new' }
  | { kind: 'capture' }
  | { kind: 'import' }
  | { kind: 'close' }
  | { kind: 'lock' };

/** What the prompt says: its text and what its save and discard buttons say they do. */
export interface UnsavedQuestion {
  message: string;
  saveLabel: string;
  discardLabel: string;
}

export type AskAboutUnsavedEdits = (question: UnsavedQuestion) => Promise<UnsavedChoice>;

/** The application's request to close the window, dispatched on the page's window; cancelled when it is taken. */
export const closeRequestEvent = 'orbitcast:close-request';

export const unsavedHeading = 'Unsaved changes';

// What happens to the edits when the operator goes on without saving: a sentence, and the button's words.
function consequence(action: UnsavedAction): { then: string; without: string } {
  switch (action.kind) {
    case 'load':
      return {
        then: `Loading "${action.name}" puts its layout in their place.`,
        without: 'Load without saving',
      };
    case 'capture':
      return {
        then: "Capture puts the switcher's layout in their place.",
        without: 'Capture without saving',
      };
    case 'import':
      return { then: "Import puts the file's preset in their place.", without: 'Import without saving' };
    case 'close':
      return { then: 'Closing the window loses them.', without: 'Close without saving' };
    case 'lock':
      return {
        then: 'While the show is locked nothing can be edited or saved.',
        without: 'Discard them and lock',
      };
    case 'new':
      return { then: '', without: '' };
  }
}

/**
 * The question before `action`, in words that say what each answer does. New keeps the edits in the preset it
 * makes, so its question is only whether the loaded preset takes them too.
 */
export function unsavedQuestion(editor: EditorState, action: UnsavedAction): UnsavedQuestion {
  const name = editor.currentPresetId === null ? null : (editor.currentPresetName ?? 'Untitled preset');
  if (action.kind === 'new') {
    return {
      message: `New stores the editor's layout as a new preset. The changes in it are not saved in "${name}".`,
      saveLabel: `Save them in "${name}" too`,
      discardLabel: `Leave "${name}" as stored`,
    };
  }
  const { then, without } = consequence(action);
  if (name === null) {
    return {
      message: `The layout in the editor is not saved in a preset. ${then}`,
      saveLabel: `Save as a new preset, then ${action.kind}`,
      discardLabel: without,
    };
  }
  return {
    message: `The changes to "${name}" are not saved. ${then}`,
    saveLabel: `Save to "${name}", then ${action.kind}`,
    discardLabel: without,
  };
}

export interface UnsavedEditsGuardOptions {
  editor: EditorState;
  controller: PageController;
  ask: AskAboutUnsavedEdits;
  /** The name a preset of the list goes by, for the question before it is loaded. */
  presetName?: (id: string) => string | undefined;
  /** Ends the page once the operator has agreed; the application closes its window. */
  closeWindow?: () => void;
}

export interface UnsavedEditsGuard {
  /** The controller, with the operations that replace the editor's content asking first. */
  readonly controller: PageController;
  /**
   * Asks, before `action`, when there are unsaved edits, and saves them if so chosen; true when the caller may go
   * on.
   */
  settle(action: UnsavedAction): Promise<boolean>;
  /** Whether leaving the page now would lose edits: the page's unload then asks the web view to confirm. */
  wouldLoseEdits(): boolean;
  /** The application asks to close its window: ask first, then close unless the operator stays. */
  closeRequested(): Promise<void>;
}

export function guardUnsavedEdits(options: UnsavedEditsGuardOptions): UnsavedEditsGuard {
  const { editor, controller, ask } = options;
  const closeWindow = options.closeWindow ?? (() => window.close());
  let asking = false;
  // Set once the operator has chosen to leave: the unload that follows must not ask again.
  let leaving = false;

  async function settle(action: UnsavedAction): Promise<boolean> {
    if (!editor.dirty) return true;
    // A second request while the prompt is open (another close request) waits for nothing: it is dropped.
    if (asking) return false;
    asking = true;
    let choice: UnsavedChoice;
    try {
      choice = await ask(unsavedQuestion(editor, action));
    } finally {
      asking = false;
    }
    if (choice === 'cancel') return false;
    if (choice === 'discard') return true;
    if (editor.currentPresetId !== null) await controller.updateCurrentPreset();
    else await controller.newPreset();
    // A failed save has put its message into the preset panel and left the edits unsaved: stay.
    return !editor.dirty;
  }

  const guarded: PageController = Object.create(controller) as PageController;
  Object.assign(guarded, {
    async loadPreset(id: string) {
      const name = options.presetName?.(id) ?? 'the preset';
      if (await settle({ kind: 'load', name })) await controller.loadPreset(id);
    },
    async newPreset(name?: string) {
      // Without a loaded preset New itself stores the edits.
      if (editor.currentPresetId === null || (await settle({ kind: 'new' })))
        await controller.newPreset(name);
    },
    async capturePreset() {
      if (await settle({ kind: 'capture' })) await controller.capturePreset();
    },
    async importPresetFile(picker: PresetFilePicker) {
      if (await settle({ kind: 'import' })) await controller.importPresetFile(picker);
      // Choosing the same file again then asks again.
      else picker.value = '';
    },
  } satisfies Partial<PageController>);

  return {
    controller: guarded,
    settle,
    wouldLoseEdits: () => editor.dirty && !leaving,
    async closeRequested() {
      if (!(await settle({ kind: 'close' }))) return;
      leaving = true;
      closeWindow();
    },
  };
}

type EventTargetLike = Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;

/**
 * Guards the ways of leaving the page: an unload with unsaved edits asks the web view to confirm (a reload, or
 * the application closing the window), and the application's close request is answered with the page's own
 * question. Returns the function that stops listening.
 */
export function guardPageExit(target: EventTargetLike, guard: UnsavedEditsGuard): () => void {
  const beforeUnload = (event: Event) => {
    if (!guard.wouldLoseEdits()) return;
    event.preventDefault();
    // Engines that predate the cancelable unload ask only when a return value is set.
    (event as BeforeUnloadEvent).returnValue = unsavedHeading;
  };
  const closeRequest = (event: Event) => {
    // Cancelling tells the application that the page asks the operator itself.
    event.preventDefault();
    void guard.closeRequested();
  };
  target.addEventListener('beforeunload', beforeUnload);
  target.addEventListener(closeRequestEvent, closeRequest);
  return () => {
    target.removeEventListener('beforeunload', beforeUnload);
    target.removeEventListener(closeRequestEvent, closeRequest);
  };
}

// Unsaved edits are never dropped without a word: every operation that replaces the editor's content (loading a
// preset, Capture, Import, New over a loaded preset) and every way of leaving the page asks the operator first
// whether to save them, discard them or stay.
import type { EditorState } from '../model';
import type { PageController, PresetFilePicker } from './controller';

export type UnsavedChoice = 'save' | 'discard' | 'cancel';

/** What the prompt says: its text and the label of its save button. */
export interface UnsavedQuestion {
  message: string;
  saveLabel: string;
}

export type AskAboutUnsavedEdits = (question: UnsavedQuestion) => Promise<UnsavedChoice>;

/** The application's request to close the window, dispatched on the page's window; cancelled when it is taken. */
export const closeRequestEvent = 'orbitcast:close-request';

export const unsavedHeading = 'Unsaved changes';

export function unsavedQuestion(editor: EditorState): UnsavedQuestion {
  if (editor.currentPresetId === null) {
    return {
      message: 'The changes in the editor are not saved in a preset.',
      saveLabel: 'Save as new preset',
    };
  }
  const name = editor.currentPresetName ?? 'Untitled preset';
  return { message: `The changes to "${name}" are not saved.`, saveLabel: 'Save' };
}

export interface UnsavedEditsGuardOptions {
  editor: EditorState;
  controller: PageController;
  ask: AskAboutUnsavedEdits;
  /** Ends the page once the operator has agreed; the application closes its window. */
  closeWindow?: () => void;
}

export interface UnsavedEditsGuard {
  /** The controller, with the operations that replace the editor's content asking first. */
  readonly controller: PageController;
  /** Asks when there are unsaved edits and saves them if so chosen; true when the caller may go on. */
  settle(): Promise<boolean>;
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

  async function settle(): Promise<boolean> {
    if (!editor.dirty) return true;
    // A second request while the prompt is open (another close request) waits for nothing: it is dropped.
    if (asking) return false;
    asking = true;
    let choice: UnsavedChoice;
    try {
      choice = await ask(unsavedQuestion(editor));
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
      if (await settle()) await controller.loadPreset(id);
    },
    async newPreset() {
      // Without a loaded preset New itself stores the edits.
      if (editor.currentPresetId === null || (await settle())) await controller.newPreset();
    },
    async capturePreset() {
      if (await settle()) await controller.capturePreset();
    },
    async importPresetFile(picker: PresetFilePicker) {
      if (await settle()) await controller.importPresetFile(picker);
      // Choosing the same file again then asks again.
      else picker.value = '';
    },
  } satisfies Partial<PageController>);

  return {
    controller: guarded,
    settle,
    wouldLoseEdits: () => editor.dirty && !leaving,
    async closeRequested() {
      if (!(await settle())) return;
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

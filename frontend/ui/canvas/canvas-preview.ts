// The transition preview on the canvas: reads the switcher's current layout, then draws the model's preview frames on
// display-frame callbacks until the last one, and finally draws the editor's layout again. Nothing is committed.
import {
  beginPreview,
  buildPreviewTracks,
  endPreview,
  keptNote,
  keptParts,
  layoutLook,
  liveLook,
  livePoses,
  previewFrame,
  type EditorState,
  type PageState,
  type SuperSourceState,
} from '../../model';
import type { Scene } from './scene';

/** Display-frame callbacks and the millisecond clock the preview runs on. */
export interface FrameClock {
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
  now(): number;
}

export function browserFrameClock(): FrameClock {
  return {
    requestFrame: (callback) => requestAnimationFrame(() => callback()),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
    now: () => performance.now(),
  };
}

export interface PreviewHost {
  readonly editor: EditorState;
  readonly page: PageState;
  readonly scene: Scene | null;
  readonly clock: FrameClock;
  readSwitcherState(): Promise<SuperSourceState>;
  /**
   * Sets the texts and visibility of the two labels of box `index` and places them on its object's current centre.
   */
  setLabelTexts(index: number, numberText: string, sourceText: string, visible: boolean): void;
  /** Shows the note of where the art lies; "" hides it. */
  setArtText(text: string): void;
  redrawBoxes(): void;
}

export interface PreviewRunner {
  run(): Promise<void>;
  /** Ends a running preview at once (the page is torn down); nothing is drawn afterwards. */
  stop(): void;
}

export function createPreviewRunner(host: PreviewHost): PreviewRunner {
  let frameHandle: number | null = null;
  // Set while a preview's frames run; the preview it belongs to resolves when it is called.
  let finish: (() => void) | null = null;

  const end = (error?: unknown) => {
    if (frameHandle !== null) host.clock.cancelFrame(frameHandle);
    frameHandle = null;
    endPreview(host.page, error);
    const done = finish;
    finish = null;
    done?.();
  };

  return {
    async run() {
      if (!host.scene || host.page.previewRunning) return;
      if (!beginPreview(host.page)) return;
      let live;
      let look;
      let tracks;
      // What the recall would leave on air as it is, said beside the art's note while the preview plays.
      let kept = '';
      try {
        const state = await host.readSwitcherState();
        live = livePoses(state, host.editor.poses, host.editor.superSourceId);
        look = liveLook(state, host.editor.superSourceId);
        const shown = Array.isArray(state.superSources)
          ? state.superSources.find((superSource) => superSource.id === host.editor.superSourceId)
          : undefined;
        kept = keptNote(keptParts(layoutLook(host.editor), shown));
        tracks = buildPreviewTracks(host.editor, live);
      } catch (error) {
        endPreview(host.page, error);
        return;
      }
      // The page may have been torn down while the state was on its way.
      if (!host.scene || !host.page.previewRunning) {
        endPreview(host.page);
        return;
      }
      const t0 = host.clock.now();
      const frame = () => {
        frameHandle = null;
        const scene = host.scene;
        if (!scene) return end();
        let finished: boolean;
        try {
          const shown = previewFrame(
            tracks,
            live,
            host.editor,
            host.page.inputShortNames,
            host.clock.now() - t0,
            look,
          );
          shown.boxes.forEach((box, t) => {
            scene.setBoxOutline(t, box.outline);
            scene.setBoxVisible(t, box.shown);
            const border = box.shown ? box.border : null;
            scene.setBoxBorder(t, border?.bands ?? [], border?.color ?? '');
            host.setLabelTexts(t, box.numberLabel, box.sourceLabel, box.shown);
          });
          host.setArtText([shown.artText, kept.toUpperCase()].filter((text) => text !== '').join(' · '));
          scene.requestRender();
          finished = shown.finished;
        } catch (error) {
          // A frame that cannot be drawn must not leave the Preview button disabled for good.
          end(error);
          host.redrawBoxes();
          return;
        }
        if (!finished) {
          frameHandle = host.clock.requestFrame(frame);
          return;
        }
        end();
        host.redrawBoxes();
      };
      await new Promise<void>((resolve) => {
        finish = resolve;
        frameHandle = host.clock.requestFrame(frame);
      });
    },
    stop() {
      if (finish) end();
    },
  };
}

import { describe, expect, it } from 'vitest';
import { render } from 'svelte/server';
import type { PageController } from '../../controller';
import { box } from '../../testing/boxes';
import {
  createEditorState,
  createPageState,
  defaultArt,
  defaultBorder,
  defaultBoxBorder,
  type DaemonStatus,
  type EditorState,
  type PageState,
  type PresetSummary,
  type SuperSourceBox,
} from '../../model';
import App from './App.svelte';
import CanvasPanel from '../canvas/CanvasPanel.svelte';
import ConnectionBar from './ConnectionBar.svelte';
import type { CanvasEditor } from '../canvas/canvas-editor-api';
import Inspector from '../inspector/Inspector.svelte';
import PresetPanel from '../presets/PresetPanel.svelte';

// Server rendering draws the markup without running anything, so the operations are never called.
const idle = <T>() => ({}) as T;

function html(body: string): string {
  return body.replace(/<!--[^>]*-->/g, '');
}

/** Fails unless every piece occurs in the text, each after the one before. */
function expectInOrder(text: string, pieces: string[]): void {
  let from = 0;
  for (const piece of pieces) {
    const at = text.indexOf(piece, from);
    expect(at, `"${piece}" after position ${from}`).toBeGreaterThanOrEqual(0);
    from = at + piece.length;
  }
}

/** The opening tag of the button that holds `content`. */
function buttonWith(text: string, content: string): string {
  const at = text.indexOf(content);
  expect(at, content).toBeGreaterThanOrEqual(0);
  const start = text.lastIndexOf('<button', at);
  return text.slice(start, text.indexOf('>', start) + 1);
}

const status: DaemonStatus = { mode: 'mock', connection: 'connected', updatedAt: '2026-01-01T00:00:00Z' };

const summary = (id: string, name: string, boxes: SuperSourceBox[]): PresetSummary => ({
  id,
  name,
  createdAt: '2026-03-04T05:06:07Z',
  source: { mode: 'mock', productIdentifier: 'Mock ATEM', apiVersion: 1 },
  boxes,
});

describe('the page', () => {
  it('lays out the connection bar, the canvas panel with its header, the presets and the inspector in order', () => {
    expectInOrder(html(render(App).body), [
      '<main>',
      '<section class="workspace" aria-label="ATEM SuperSource canvas prototype">',
      '<div class="canvas-column">',
      '<section class="connection-settings bottom-bar">',
      '<div class="connection-host"><label for="atem-host">Switcher address</label>',
      '<input id="atem-host" type="text" inputmode="url" maxlength="253"',
      '>Connect</button>',
      '<div class="connection-control"><span class="connection-indicator" aria-hidden="true"></span>',
      '<span>Disconnected</span>',
      '<label class="animation-rate">Animation rate <span class="rate-control">',
      'aria-label="Animation frame rate" min="1" max="60" step="1" value="50"',
      '<small>Hz</small>',
      '<div class="canvas-panel"><div class="canvas-label">',
      '<div class="canvas-history" role="group" aria-label="Canvas actions">',
      'class="history-button" title="Undo" aria-label="Undo" disabled',
      'class="history-button" title="Redo" aria-label="Redo" disabled',
      '<div class="on-air" role="group" aria-label="On air">',
      '<input type="checkbox"/> On air <svg',
      'class="canvas-action take-from-air" title="No switcher state: no switcher is connected" disabled="">Take from air</button>',
      '<div class="grid-controls" role="group" aria-label="Canvas grid">',
      '<label class="grid-snapping"><input type="checkbox" checked=""/> Snap <svg',
      '<div class="grid-aspect" role="group" aria-label="Grid aspect">',
      'aria-label="Square grid" aria-pressed="false">1:1</button>',
      'class="active" title="16:9 grid" aria-label="16:9 grid" aria-pressed="true">16:9</button>',
      '<label class="grid-subdivisions"><span class="grid-subdivision-value">16</span>',
      'aria-label="Grid subdivisions" min="6" max="64" step="1" value="16"',
      '<div class="canvas-actions"><label class="transition-duration">Transition <input type="text" role="spinbutton"',
      'aria-label="Preset transition duration" aria-valuenow="1000" aria-valuemin="0" aria-valuemax="60000"',
      'min="0" max="60000" step="50"',
      '<small>ms</small>',
      'class="canvas-action preview-action" title="Preview the current editor layout">Preview</button>',
      'class="canvas-action apply-action" title="The daemon is not answering, so nothing can be applied now" disabled="">Apply</button>',
      '<div class="stage" aria-busy="true"><canvas></canvas></div>',
      '<section class="preset-panel">',
      '<div class="editor-column"><aside>',
    ]);
  });
});

describe('the connection bar', () => {
  it.each<[string, DaemonStatus | null, boolean, string[], string[]]>([
    ['the simulated switcher', status, false, ['>Connect</button>'], ['Disconnect']],
    [
      'a switcher on the network being reached',
      { ...status, mode: 'connected', connection: 'connecting' },
      false,
      ['>Connect</button>', '<button type="button">Disconnect</button>'],
      [],
    ],
    [
      'a disconnect on its way',
      { ...status, mode: 'connected', productIdentifier: 'Studio 4K' },
      true,
      ['<button type="button" disabled="">Disconnecting</button>'],
      [],
    ],
  ])(
    'offers Disconnect only while a switcher on the network is chosen: %s',
    (_, daemonStatus, disconnecting, pieces, absent) => {
      const page = createPageState();
      page.atemHost = 'switcher.studio';
      page.daemonStatus = daemonStatus;
      page.disconnecting = disconnecting;
      const text = html(render(ConnectionBar, { props: { page, controller: idle<PageController>() } }).body);
      expectInOrder(text, pieces);
      for (const piece of absent) expect(text).not.toContain(piece);
    },
  );
});

describe('the canvas header', () => {
  it.each<[string, (editor: EditorState, page: PageState) => void, string[]]>([
    [
      'after an edit, on the square grid, during a preview',
      (editor, page) => {
        editor.undoStack.push(editor.baselineSnapshot);
        editor.squareGrid = true;
        editor.gridSubdivisionValue = 32;
        page.previewRunning = true;
      },
      [
        'aria-label="Undo">',
        'aria-label="Redo" disabled',
        'class="active" title="Square grid" aria-label="Square grid" aria-pressed="true"',
        'aria-label="16:9 grid" aria-pressed="false"',
        '<span class="grid-subdivision-value">32</span>',
        'min="16" max="64" step="16" value="32"',
        'title="Preview the current editor layout" disabled',
      ],
    ],
    [
      'after an undo, with a preset loaded and a real switcher',
      (editor, page) => {
        editor.redoStack.push(editor.baselineSnapshot);
        editor.currentPresetId = 'p1';
        editor.currentPresetName = 'Wide';
        page.daemonStatus = { ...status, mode: 'connected', productIdentifier: 'Studio 4K' };
      },
      [
        'aria-label="Undo" disabled',
        'aria-label="Redo">',
        'class="canvas-action apply-action" title="Apply &quot;Wide&quot; to Studio 4K">Apply</button>',
      ],
    ],
  ])('%s', (_, arrange, pieces) => {
    const editor = createEditorState();
    const page = createPageState();
    arrange(editor, page);
    const canvas = idle<CanvasEditor>();
    const controller = idle<PageController>();
    expectInOrder(html(render(CanvasPanel, { props: { editor, page, canvas, controller } }).body), pieces);
  });
});

describe('the SuperSource picker and notes', () => {
  const listed = (...ids: number[]) => ids.map((id) => ({ id, boxes: [] }));

  it("offers the SuperSources only when the switcher lists several, with the editor's one chosen", () => {
    const editor = createEditorState();
    const page = createPageState();
    const panel = () =>
      html(
        render(CanvasPanel, {
          props: { editor, page, canvas: idle<CanvasEditor>(), controller: idle<PageController>() },
        }).body,
      );
    expect(panel()).not.toContain('aria-label="SuperSource"');
    page.switcherSuperSources = listed(0);
    expect(panel()).not.toContain('aria-label="SuperSource"');
    page.switcherSuperSources = listed(1, 0);
    editor.superSourceId = 1;
    expectInOrder(panel(), [
      '<select aria-label="SuperSource">',
      '<option value="0">SuperSource 1</option>',
      '<option value="1" selected="">SuperSource 2</option>',
      '</select>',
    ]);
  });

  it('notes on a row the SuperSource of its preset when that is not the first, or when the switcher has several', () => {
    const editor = createEditorState();
    const page = createPageState();
    page.presetList = [summary('a', 'First', []), { ...summary('b', 'Second', []), superSourceId: 1 }];
    const notes = () =>
      [
        ...html(
          render(PresetPanel, { props: { editor, page, controller: idle<PageController>() } }).body,
        ).matchAll(/<span class="preset-super-source">([^<]*)<\/span>/g),
      ].map((m) => m[1]);
    expect(notes()).toEqual(['SuperSource 2']);
    page.switcherSuperSources = listed(0, 1);
    expect(notes()).toEqual(['SuperSource 1', 'SuperSource 2']);
  });
});

describe('the art and border section', () => {
  const inspector = (editor: EditorState, page: PageState) =>
    html(render(Inspector, { props: { editor, page, canvas: idle<CanvasEditor>() } }).body);

  /** The opening tag of the number field with this label. */
  const field = (text: string, label: string) => {
    const at = text.indexOf(`aria-label="${label}"`);
    expect(at, label).toBeGreaterThanOrEqual(0);
    const start = text.lastIndexOf('<input', at);
    return text.slice(start, text.indexOf('>', start) + 1);
  };

  it('offers to add only what the switcher reports, and says what a recall does without it', () => {
    const page = createPageState();
    page.switcherSuperSources = [{ id: 0, boxes: [], art: defaultArt(1) }];
    const text = inspector(createEditorState(), page);
    expectInOrder(text, [
      '<h2>Art and border</h2>',
      'title="Add the switcher\'s present art"',
      "Recalls leave the switcher's art as it is.",
      'disabled',
      'title="The switcher reports no border round all boxes"',
      "Recalls leave the switcher's border as it is.",
    ]);
    expect(text).not.toContain('Box border');
  });

  it('shows every number in the unit an operator reads, within its range', () => {
    const editor = createEditorState();
    editor.art = { ...defaultArt(1), clip: 505, gain: 1000 };
    editor.border = { ...defaultBorder(), outerWidth: 1234, hue: 3599, lightSourceAltitude: 10, luma: 1 };
    editor.boxBorders[0] = { ...defaultBoxBorder(), innerTop: 1600, saturation: 333 };
    const text = inspector(editor, createPageState());
    const cases: [string, string, string, string][] = [
      ['Art clip', '50.5', '0', '100'],
      ['Art gain', '100', '0', '100'],
      ['Border outer width', '12.34', '0', '16'],
      ['Border hue', '359.9', '0', '359.9'],
      ['Border luma', '0.1', '0', '100'],
      ['Border light direction', '36', '0', '359.9'],
      ['Border light altitude', '10', '10', '100'],
      ['Border bevel position', '50', '0', '100'],
      ['Box border inner top', '16', '0', '16'],
      ['Box border saturation', '33.3', '0', '100'],
    ];
    for (const [label, now, min, max] of cases) {
      expect(field(text, label)).toContain(
        `aria-valuenow="${now}" aria-valuemin="${min}" aria-valuemax="${max}"`,
      );
    }
    expect(field(text, 'Border outer width')).toContain('step="0.01"');
    expect(field(text, 'Art clip')).toContain('step="0.1"');
    expectInOrder(text, [
      'Box border',
      'Leave out',
      'Border on',
      '<h2>Art and border</h2>',
      'Leave out',
      'Leave out',
    ]);
  });
});

describe('the inspector', () => {
  // The selection changes without a tab click too: a preset load selects box 1, a click on no box selects nothing.
  it.each([
    { name: 'box 4', selected: 3, heading: '<h2>Box 4</h2>', lit: ['4'] },
    { name: 'box 1', selected: 0, heading: '<h2>Box 1</h2>', lit: ['1'] },
    { name: 'nothing', selected: null, heading: '<h2>No selection</h2>', lit: [] },
  ])('with $name selected names it in the heading and lights only its tab', (c) => {
    const editor = createEditorState();
    editor.selectedBox = c.selected;
    const text = html(
      render(Inspector, { props: { editor, page: createPageState(), canvas: idle<CanvasEditor>() } }).body,
    );
    expect(text).toContain(c.heading);
    const tabs = [...text.matchAll(/<button type="button"([^>]*)>\s*(\d)\s*<\/button>/g)].map((m) => ({
      tab: m[2],
      lit: m[1]!.includes('class="active-preset"') && m[1]!.includes('aria-pressed="true"'),
    }));
    expect(tabs.map((t) => t.tab)).toEqual(['1', '2', '3', '4']);
    expect(tabs.filter((t) => t.lit).map((t) => t.tab)).toEqual(c.lit);
  });
});

describe('the preset panel', () => {
  const controller = idle<PageController>();

  it('shows the empty text, an unedited heading and Capture disabled before any status', () => {
    const text = html(
      render(PresetPanel, { props: { editor: createEditorState(), page: createPageState(), controller } })
        .body,
    );
    expect(text).toContain('<h2>Presets</h2>');
    expect(buttonWith(text, 'Capture</button>')).toContain('disabled');
    expect(text).toContain(
      '<p class="empty-presets">No presets yet. Arrange the boxes and press New to store the layout, or press Capture to store what the switcher shows now.</p>',
    );
    expect(text).toContain(
      '<div class="current-preset"><p class="no-current-preset">The editor\'s layout is not saved in a preset.</p></div>',
    );
    for (const absent of ['capture-error', 'recall-summary', 'preset-actions', 'preset-row']) {
      expect(text).not.toContain(absent);
    }
  });

  it.each<[string, Partial<PageState>, string[], string[]]>([
    [
      'a notice with the undo of a delete, beside the recall line',
      {
        presetNotice: 'Deleted "Wide".',
        deleteUndoable: true,
        recallSummary: 'Mock recall running: 1 box changing',
      },
      [
        '<p class="preset-notice"><span>Deleted "Wide".</span>  <button type="button" class="undo-delete" aria-label="Undo delete">Undo</button></p>',
        '<p class="recall-summary">Mock recall running: 1 box changing</p>',
      ],
      ['capture-error'],
    ],
    [
      'an error, in place of the notice and the recall line',
      {
        presetError: 'The daemon at 127.0.0.1:8090 is not answering',
        presetNotice: 'Deleted "Wide".',
        deleteUndoable: true,
        recallSummary: 'Mock recall completed: 1 box changed',
      },
      ['<p class="capture-error">The daemon at 127.0.0.1:8090 is not answering</p>'],
      ['preset-notice', 'recall-summary', 'Undo', 'Re-apply'],
    ],
    [
      'a failed recall, with Re-apply',
      { presetError: 'Live recall failed: No link', recallRetryable: true },
      [
        '<p class="capture-error">Live recall failed: No link<button type="button" class="reapply-recall" title="Apply the same layout again">',
        'Re-apply</button></p>',
      ],
      ['recall-summary'],
    ],
    [
      'a failed recall gone stale, with Re-apply still',
      { presetNotice: 'Live recall did not complete.', recallRetryable: true },
      [
        '<p class="preset-notice"><span>Live recall did not complete.</span> <button type="button" class="reapply-recall" title="Apply the same layout again">',
        'Re-apply</button>',
      ],
      ['capture-error', 'Undo'],
    ],
    [
      'the name New asks for, in the place of the current preset',
      { newPresetName: 'Layout 10:42:17' },
      [
        '<div class="current-preset"><div class="new-preset" role="group" aria-label="New preset"><input class="new-preset-input" type="text" aria-label="Name of the new preset" maxlength="80" value="Layout 10:42:17"/>',
        'title="Store the editor\'s layout as a new preset with this name (Enter)" aria-label="Create preset">',
        'title="Make no new preset (Escape)" aria-label="Cancel new preset">',
      ],
      ['no-current-preset', 'preset-actions'],
    ],
    [
      'a completed recall with what the switcher could not show',
      {
        recallSummary: 'Mock recall completed: 1 box changed',
        recallWarnings: ['No art here', 'No borders here'],
      },
      [
        '<p class="recall-summary">Mock recall completed: 1 box changed</p>',
        '<ul class="recall-warnings" aria-label="Recall warnings"><li>No art here</li><li>No borders here</li></ul>',
      ],
      ['capture-error'],
    ],
  ])('shows one message: %s', (_, lines, pieces, absent) => {
    const page = Object.assign(createPageState(), lines);
    const text = html(render(PresetPanel, { props: { editor: createEditorState(), page, controller } }).body);
    expectInOrder(text, pieces);
    for (const piece of absent) expect(text).not.toContain(piece);
  });

  it('says on a row which parts of its preset the switcher cannot show, before Apply', () => {
    const page = createPageState();
    const border = {
      enabled: true,
      outerVertical: 500,
      outerHorizontal: 500,
      innerLeft: 0,
      innerRight: 0,
      innerTop: 0,
      innerBottom: 0,
      hue: 0,
      saturation: 0,
      luma: 1000,
    };
    page.presetList = [summary('a', 'Framed', [box(0, { border })]), summary('b', 'Plain', [box(0)])];
    const panel = () =>
      html(render(PresetPanel, { props: { editor: createEditorState(), page, controller } }).body);
    expect(panel()).not.toContain('preset-unshown'); // the switcher not read yet
    page.switcherSuperSources = [{ id: 0, boxes: [box(0), box(1)] }];
    const text = panel();
    expect(text.split('class="preset-unshown"').length).toBe(2);
    expectInOrder(text, [
      'data-preset-id="a"',
      'class="preset-unshown"',
      '>Not shown on this switcher: box borders</span>',
      'data-preset-id="b"',
    ]);
  });

  it('shows the lines, the current preset and each row in its state, in order', () => {
    const editor = createEditorState();
    const page = createPageState();
    editor.dirty = true;
    editor.currentPresetId = 'a';
    editor.currentPresetName = 'Wide & tall';
    page.daemonStatus = status;
    page.presetError = 'Daemon returned 500';
    page.verifiedPresetIds = ['a'];
    page.pendingDeleteId = 'b';
    page.renamingPresetId = 'c';
    page.renameText = '   ';
    page.presetList = [
      summary('a', 'Wide & tall', [box(0), box(1, { enabled: false }), box(2), box(7)]),
      summary('b', 'Quad', [box(3)]),
      summary('c', 'Old', []),
    ];
    const text = html(render(PresetPanel, { props: { editor, page, controller } }).body);

    expect(text).not.toContain('empty-presets');
    expect(buttonWith(text, 'Capture</button>')).not.toContain('disabled');
    expectInOrder(text, [
      '<h2>Presets *</h2>',
      'class="import-preset" type="file" aria-label="Import preset" accept="application/json,.json"',
      '<div class="preset-messages" role="status" aria-label="Messages"><p class="capture-error">Daemon returned 500</p>',
      '<div class="current-preset"><div class="preset-actions"><span class="current-preset-name" title="Wide &amp; tall">Wide &amp; tall</span>',
      'title="Update preset" aria-label="Update preset">',
      'title="Export preset" aria-label="Export preset">',
      // The current, live row: its enabled boxes only, back to front: one with no box class of its own, box 3,
      // box 1.
      '<div class="preset-row editor-preset live-preset" role="listitem" data-preset-id="a" draggable="true">',
      '<button type="button" class="preset-thumbnail-button" aria-label="Load Wide &amp; tall">',
      '<svg class="preset-thumbnail" viewBox="0 0 160 90" role="img" aria-label="Wide &amp; tall layout"><title>Wide &amp; tall layout</title>',
      '<rect class="preset-thumbnail-box" ',
      '<rect class="preset-thumbnail-box box-three"',
      '<rect class="preset-thumbnail-box box-one" x="40" y="22.5" width="80" height="45">',
      '</svg>',
      '<div class="preset-name active-preset" role="button" tabindex="0" aria-label="Load Wide &amp; tall" aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown" title="Load Wide &amp; tall. Alt+Up and Alt+Down move it in the rundown; a double click on its name renames it">',
      // Shortened when long, the name shows whole on hover.
      '<span title="Wide &amp; tall">Wide &amp; tall</span>',
      'class="preset-rename" title="Rename preset" aria-label="Rename Wide &amp; tall"',
      '<span class="preset-date">',
      'class="delete-preset" title="Delete Wide &amp; tall" aria-label="Delete Wide &amp; tall"',
      // Armed for deletion, and next in the rundown after the editor's preset.
      '<div class="preset-row next-preset" role="listitem" data-preset-id="b" draggable="true">',
      '<rect class="preset-thumbnail-box box-four"',
      '<span class="preset-date"><span class="next-mark" title="Ctrl+Down loads this preset next">Next</span>',
      'class="delete-preset confirm-delete" title="Click again to delete Quad" aria-label="Click again to delete Quad"><span class="confirm-delete-text">Click again to delete Quad</span></button>',
      // In rename form, with only spaces typed: not to be dragged while its text is selected.
      '<div class="preset-row" role="listitem" data-preset-id="c" draggable="false">',
      '<input class="preset-name-input" type="text" aria-label="Rename preset" maxlength="80" value="   "/>',
      'class="preset-icon-button" title="Save name" aria-label="Save Old name" disabled',
      'class="preset-icon-button" title="Cancel rename" aria-label="Cancel rename"',
      'aria-label="Delete Old"',
    ]);
    expect(text.match(/<rect /g)).toHaveLength(4);
    expect(text).not.toContain('aria-label="Rename Old"');
  });
});

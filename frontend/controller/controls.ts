// Texts and enabled states of the controls that show the controller's state, for the components to bind to.
import type { EditorState, PageState } from '../model';

type Status = Pick<PageState, 'daemonStatus'>;

export function isSwitcherConnected(page: Status): boolean {
  return page.daemonStatus?.connection === 'connected';
}

export function connectionText(page: Pick<PageState, 'daemonStatus' | 'connecting'>): string {
  const status = page.daemonStatus;
  if (status?.connection === 'connected') {
    if (status.mode === 'mock') return 'Simulated switcher';
    return `Connected: ${status.productIdentifier ?? 'unnamed switcher'}`;
  }
  if (status?.connection === 'connecting' || page.connecting) return 'Connecting';
  return 'Disconnected';
}

/** Green only for a switcher on the network: the simulated one is neutral, whatever it answers. */
export function connectionIndicatorClass(page: Status): string {
  const status = page.daemonStatus;
  if (status?.connection === 'connected')
    return status.mode === 'mock' ? 'connection-indicator simulated' : 'connection-indicator connected';
  return 'connection-indicator';
}

export function connectButtonText(page: Pick<PageState, 'connecting'>): string {
  return page.connecting ? 'Connecting' : 'Connect';
}

/** Also the rule for Enter in the address field. */
export function connectDisabled(page: Pick<PageState, 'atemHost' | 'connecting'>): boolean {
  return page.connecting || page.atemHost.trim() === '';
}

/** Offered while a switcher on the network is chosen, also while the daemon is still connecting to it. */
export function showDisconnect(page: Status): boolean {
  return page.daemonStatus?.mode === 'connected';
}

export function disconnectButtonText(page: Pick<PageState, 'disconnecting'>): string {
  return page.disconnecting ? 'Disconnecting' : 'Disconnect';
}

export function showConnectionError(page: Pick<PageState, 'connectionError'>): boolean {
  return page.connectionError !== '';
}

export function captureDisabled(page: Status): boolean {
  return page.daemonStatus === null;
}

export function updateDisabled(editor: Pick<EditorState, 'dirty'>): boolean {
  return !editor.dirty;
}

/** Whether the daemon answers now: the status made up while it does not reads "disconnected". */
function daemonAnswers(page: Status): boolean {
  return page.daemonStatus !== null && page.daemonStatus.connection !== 'disconnected';
}

/**
 * Apply sends whatever the editor shows, saved or not; it waits only for the first status. Without the daemon it says
 * why nothing was applied.
 */
export function applyDisabled(page: Status): boolean {
  return page.daemonStatus === null;
}

/** The switcher a recall goes to, as the tooltips name it. */
export function switcherName(page: Pick<PageState, 'daemonStatus' | 'atemHost'>): string {
  const status = page.daemonStatus;
  if (status?.mode !== 'connected') return 'the simulated switcher';
  if (status.productIdentifier) return status.productIdentifier;
  const host = page.atemHost.trim();
  return host === '' ? 'the switcher' : `the switcher at ${host}`;
}

/** What Apply will do: which layout it sends, and where. */
export function applyTitle(
  editor: Pick<EditorState, 'currentPresetId' | 'currentPresetName' | 'dirty'>,
  page: Pick<PageState, 'daemonStatus' | 'atemHost'>,
): string {
  if (!daemonAnswers(page)) return 'The daemon is not answering, so nothing can be applied now';
  const target = switcherName(page);
  if (editor.currentPresetId === null)
    return `Apply the editor's layout, which is not saved in a preset, to ${target}`;
  const name = editor.currentPresetName ?? 'Untitled preset';
  if (editor.dirty) return `Apply the editor's layout, with its unsaved changes to "${name}", to ${target}`;
  return `Apply "${name}" to ${target}`;
}

export function presetHeading(editor: Pick<EditorState, 'dirty'>): string {
  return editor.dirty ? 'Presets *' : 'Presets';
}

// Texts and enabled states of the controls that show the controller's state, for the components to bind to.
import type { EditorState, PageState } from '../model';

type Status = Pick<PageState, 'daemonStatus'>;

export function isSwitcherConnected(page: Status): boolean {
  return page.daemonStatus?.connection === 'connected';
}

export function connectionText(page: Pick<PageState, 'daemonStatus' | 'connecting'>): string {
  const status = page.daemonStatus;
  if (status?.connection === 'connected') {
    const name = status.mode === 'mock' ? 'Mock ATEM' : (status.productIdentifier ?? 'Unknown ATEM');
    return `Connected: ${name}`;
  }
  if (status?.connection === 'connecting' || page.connecting) return 'Connecting';
  return 'Disconnected';
}

export function connectionIndicatorClass(page: Status): string {
  return isSwitcherConnected(page) ? 'connection-indicator connected' : 'connection-indicator';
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

export function applyDisabled(editor: Pick<EditorState, 'currentPresetId'>): boolean {
  return editor.currentPresetId === null;
}

export function applyTitle(page: Status): string {
  return page.daemonStatus?.mode === 'connected'
    ? 'Apply the selected layout to the ATEM'
    : 'Apply to mock ATEM';
}

export function presetHeading(editor: Pick<EditorState, 'dirty'>): string {
  return editor.dirty ? 'Presets *' : 'Presets';
}

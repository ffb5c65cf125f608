import { describe, expect, it } from 'vitest';
import type { DaemonStatus } from '../model';
import {
  applyDisabled,
  applyTitle,
  captureDisabled,
  connectButtonText,
  connectDisabled,
  connectionIndicatorClass,
  connectionText,
  disconnectButtonText,
  presetHeading,
  showDisconnect,
  updateDisabled,
} from './controls';

const status = (over: Partial<DaemonStatus>): DaemonStatus => ({
  mode: 'mock',
  connection: 'connected',
  updatedAt: '2026-01-01T00:00:00Z',
  ...over,
});

describe('connection bar', () => {
  it.each<[string, DaemonStatus | null, boolean, string, string]>([
    ['no status yet', null, false, 'Disconnected', 'connection-indicator'],
    ['the simulated switcher', status({}), false, 'Simulated switcher', 'connection-indicator simulated'],
    [
      'a named switcher, during a further connect',
      status({ mode: 'connected', productIdentifier: 'Studio 4K' }),
      true,
      'Connected: Studio 4K',
      'connection-indicator connected',
    ],
    [
      'a switcher without a product name',
      status({ mode: 'connected', productIdentifier: null }),
      false,
      'Connected: unnamed switcher',
      'connection-indicator connected',
    ],
    [
      'the daemon connecting',
      status({ mode: 'connected', connection: 'connecting' }),
      false,
      'Connecting',
      'connection-indicator',
    ],
    [
      'a connect in flight',
      status({ connection: 'disconnected' }),
      true,
      'Connecting',
      'connection-indicator',
    ],
    [
      'the offline status',
      status({ connection: 'disconnected' }),
      false,
      'Disconnected',
      'connection-indicator',
    ],
  ])('with %s', (_, daemonStatus, connecting, text, indicator) => {
    expect(connectionText({ daemonStatus, connecting })).toBe(text);
    expect(connectionIndicatorClass({ daemonStatus })).toBe(indicator);
    expect(captureDisabled({ daemonStatus })).toBe(daemonStatus === null);
    // Disconnect is there while a switcher on the network is chosen, connected or not yet.
    expect(showDisconnect({ daemonStatus })).toBe(daemonStatus?.mode === 'connected');
  });

  it.each([
    ['10.0.0.2', false, 'Connect', false],
    ['  ', false, 'Connect', true],
    ['', false, 'Connect', true],
    ['10.0.0.2', true, 'Connecting', true],
  ])('Connect button for %j while connecting=%s', (atemHost, connecting, text, disabled) => {
    expect(connectButtonText({ connecting })).toBe(text);
    expect(connectDisabled({ atemHost, connecting })).toBe(disabled);
  });

  it.each([
    [false, 'Disconnect'],
    [true, 'Disconnecting'],
  ])('Disconnect button while disconnecting=%s', (disconnecting, text) => {
    expect(disconnectButtonText({ disconnecting })).toBe(text);
  });
});

describe('preset controls', () => {
  it.each([
    [false, 'Presets', true],
    [true, 'Presets *', false],
  ])('dirty=%s', (dirty, heading, updateOff) => {
    expect(presetHeading({ dirty })).toBe(heading);
    expect(updateDisabled({ dirty })).toBe(updateOff);
  });

  const fresh = { currentPresetId: null, currentPresetName: null, dirty: true };
  const wide = { currentPresetId: 'p1', currentPresetName: 'Wide', dirty: false };
  it.each<[string, Parameters<typeof applyTitle>[0], DaemonStatus | null, string, string | null]>([
    [
      'a layout not saved in a preset',
      fresh,
      status({}),
      '',
      "Apply the editor's layout, which is not saved in a preset, to the simulated switcher",
    ],
    ['a loaded preset', wide, status({}), '', 'Apply "Wide" to the simulated switcher'],
    [
      'a loaded preset with unsaved changes',
      { ...wide, dirty: true },
      status({ mode: 'connected', productIdentifier: 'Studio 4K' }),
      '',
      'Apply the editor\'s layout, with its unsaved changes to "Wide", to Studio 4K',
    ],
    [
      'a switcher still being reached',
      wide,
      status({ mode: 'connected', connection: 'connecting' }),
      '10.0.0.9',
      'Apply "Wide" to the switcher at 10.0.0.9',
    ],
    ['no status yet', wide, null, '', null],
    ['the daemon not answering', fresh, status({ connection: 'disconnected' }), '', null],
  ])('Apply with %s', (_, editor, daemonStatus, atemHost, title) => {
    expect(applyDisabled({ daemonStatus })).toBe(daemonStatus === null);
    expect(applyTitle(editor, { daemonStatus, atemHost })).toBe(
      title ?? 'The daemon is not answering, so nothing can be applied now',
    );
  });
});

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
    ['no status yet', null, false, 'Disconnected', 'Apply to mock ATEM'],
    ['the simulated switcher', status({}), false, 'Connected: Mock ATEM', 'Apply to mock ATEM'],
    [
      'a named switcher, during a further connect',
      status({ mode: 'connected', productIdentifier: 'ATEM 2 M/E' }),
      true,
      'Connected: ATEM 2 M/E',
      'Apply the selected layout to the ATEM',
    ],
    [
      'a switcher without a product name',
      status({ mode: 'connected', productIdentifier: null }),
      false,
      'Connected: Unknown ATEM',
      'Apply the selected layout to the ATEM',
    ],
    [
      'the daemon connecting',
      status({ mode: 'connected', connection: 'connecting' }),
      false,
      'Connecting',
      'Apply the selected layout to the ATEM',
    ],
    ['a connect in flight', status({ connection: 'disconnected' }), true, 'Connecting', 'Apply to mock ATEM'],
    [
      'the offline status',
      status({ connection: 'disconnected' }),
      false,
      'Disconnected',
      'Apply to mock ATEM',
    ],
  ])('with %s', (_, daemonStatus, connecting, text, title) => {
    expect(connectionText({ daemonStatus, connecting })).toBe(text);
    expect(connectionIndicatorClass({ daemonStatus })).toBe(
      text.startsWith('Connected') ? 'connection-indicator connected' : 'connection-indicator',
    );
    expect(applyTitle({ daemonStatus })).toBe(title);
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
    [false, null, 'Presets', true, true],
    [true, 'p1', 'Presets *', false, false],
  ])('dirty=%s, current=%s', (dirty, currentPresetId, heading, updateOff, applyOff) => {
    expect(presetHeading({ dirty })).toBe(heading);
    expect(updateDisabled({ dirty })).toBe(updateOff);
    expect(applyDisabled({ currentPresetId })).toBe(applyOff);
  });
});

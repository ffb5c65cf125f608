// Daemon access for the page: the client, the offline store, preset files and the page controller.
export * from './wire';
export * from './client';
export * from './offline-store';
export * from './preset-files';
export * from './controls';
export * from './controller';
export * from './unsaved-edits';

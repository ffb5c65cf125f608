// Daemon access for the page: the client, the offline store and its sending, preset files and the page controller.
export * from './wire';
export * from './client';
export * from './offline-store';
export * from './offline-sync';
export * from './preset-files';
export * from './show-files';
export * from './rundown-operations';
export * from './controls';
export * from './recall-watch';
export * from './page-sync';
export * from './message-line';
export * from './preset-writes';
export * from './controller';
export * from './unsaved-edits';

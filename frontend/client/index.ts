// The page's access to the daemon: the HTTP client, its wire types, and the offline store and its sending.
export * from './wire';
export * from './client';
export * from './offline-store';
export * from './offline-sync';

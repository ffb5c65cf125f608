// Presets and shows leaving the application as files and coming back.
export * from './preset-files';
export * from './show-files';

// The page controller and its parts: what the components call and the texts and states they show.
export * from './rundown-operations';
export * from './controls';
export * from './recall-watch';
export * from './page-sync';
export * from './message-line';
export * from './preset-writes';
export * from './controller';
export * from './unsaved-edits';

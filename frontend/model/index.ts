// The page's layout model: records, editor state and the pure rules over them. Nothing here touches the DOM, the
// canvas library, the interface framework or the network.
export * from './numbers';
export * from './records';
export * from './editor';
export * from './sources';
export * from './mapping';
export * from './snap';
export * from './crop';
export * from './motion';
export * from './preview';

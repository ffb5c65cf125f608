// The page's layout model: records, editor state and the pure rules over them. Nothing here touches the DOM, the
// canvas library, the interface framework or the network. Functions take the state they act on; rules that end in a
// commit take the caller's commit, and rules that end on the canvas return what to show.
//   limits    the switcher's ranges and the bounds of transitions and the grid, the table the daemon shares
//   numbers   round (halves toward positive infinity), clamp
//   records   records, EditorState and PageState with their defaults, takeSnapshot, deep copies
//   editor    toWireBox, buildLayout, buildMotionPlan, poseFromBox, loadIntoEditor, adoptGridSettings
//   sources   sourceLabel, buildSourceOptions
//   mapping   switcher units and the canvas mapping, thumbnails
//   snap      grid geometry, snapping, guides, nudges, grid controls
//   snap-targets  the other boxes, the frame's centre lines and the safe areas as snapping lines
//   layout    layout tools: align, distribute, mirror, swap, copy size and crop
//   crop      crop handles, aspect lock, crop editor, resolution readouts
//   motion    timing, easing, off-screen targets, timeline edits and texts
//   preview   the transition preview's tracks and frames
//   art       art and borders: ranges, reading, shown units, mixing, border drawing
//   on-air    the switcher's layout now: canvas outlines, Take from air
//   rundown   the order of the presets, moves in it, the next and previous preset
//   unshown   what a switcher cannot show of a layout
//   saved     whether the editor differs from what its preset stores
//   show      the show view: the row on air, the next one, the number keys
export * from './limits';
export * from './numbers';
export * from './records';
export * from './editor';
export * from './sources';
export * from './mapping';
export * from './snap';
export * from './snap-targets';
export * from './crop';
export * from './layout';
export * from './motion';
export * from './preview';
export * from './art';
export * from './on-air';
export * from './unshown';
export * from './saved';
export * from './rundown';
export * from './show';

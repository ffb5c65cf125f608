// Benchmark of one commit's history step on the four-box editor (`npm run bench`; not part of the tests).
// Each sample changes one value and calls recordHistory: takeSnapshot, the JSON comparison and the push.
import { createEditorState, type EditorState } from '../../model';
import { recordHistory } from './history';

function measure(
  name: string,
  state: EditorState,
  samples: number,
  change: (state: EditorState, i: number) => void,
) {
  const times: number[] = [];
  for (let i = 0; i < samples; i++) {
    change(state, i);
    const start = process.hrtime.bigint();
    recordHistory(state);
    times.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  const measured = times.slice(samples / 5).sort((a, b) => a - b); // the first fifth warms up
  const at = (q: number) =>
    measured[Math.min(measured.length - 1, Math.floor(q * measured.length))]!.toFixed(1);
  console.log(`${name}: median ${at(0.5)} µs, p99 ${at(0.99)} µs (${measured.length} samples)`);
}

function busyEditor(state: EditorState): EditorState {
  for (const pose of state.poses) {
    pose.enabled = true;
    pose.crop = { top: 1125, right: 4000, bottom: 1125, left: 4000 };
  }
  return state;
}

const nudge = (state: EditorState, i: number) => (state.poses[i % 4]!.x = i);
const same = () => {};

measure('plain state, a change', busyEditor(createEditorState()), 25000, nudge);
measure('plain state, no change', busyEditor(createEditorState()), 25000, same);
const reactive = $state(busyEditor(createEditorState()));
measure('reactive state, a change', reactive, 25000, nudge);
const reactiveUnchanged = $state(busyEditor(createEditorState()));
measure('reactive state, no change', reactiveUnchanged, 25000, same);

import { describe, expect, it } from 'vitest';
import { createEditorState, createPageState, type AirOutline } from '../../model';
import { AIR_COLOR } from './canvas-air';
import { createCanvasEditor } from './canvas-editor';
import { createFakeScene, type FakeScene } from './fake-scene';

function setup() {
  const scene = createFakeScene();
  const canvas = createCanvasEditor({
    editor: createEditorState(),
    page: createPageState(),
    readSwitcherState: () => Promise.reject(new Error('not read here')),
    createScene: () => scene,
    keyTarget: new EventTarget(),
  });
  return { scene, canvas };
}

const airSides = (scene: FakeScene) =>
  [...scene.lines.values()]
    .filter((line) => line.style.stroke === AIR_COLOR && line.spec)
    .map((line) => line.spec);
const airNumbers = (scene: FakeScene) =>
  [...scene.labels.values()]
    .filter((label) => label.visible && label.style.color === AIR_COLOR)
    .map(({ text, x, y }) => ({ text, x, y }));

const second: AirOutline = { box: 1, rect: { left: 100, top: 50, width: 200, height: 80 } };
const fourth: AirOutline = { box: 3, rect: { left: 0, top: 0, width: 960, height: 540 } };

describe('the on-air outlines', () => {
  it('outline each given box with dashed sides and its number inside the top left corner, also when given before the mount', () => {
    const { scene, canvas } = setup();
    canvas.showAir([second, fourth]);
    canvas.mount({} as HTMLCanvasElement);

    expect(airSides(scene).slice(0, 4)).toEqual([
      { x1: 100, y1: 50, x2: 300, y2: 50 },
      { x1: 300, y1: 50, x2: 300, y2: 130 },
      { x1: 300, y1: 130, x2: 100, y2: 130 },
      { x1: 100, y1: 130, x2: 100, y2: 50 },
    ]);
    expect(airSides(scene)).toHaveLength(8);
    expect(
      [...scene.lines.values()].find((line) => line.style.stroke === AIR_COLOR)!.style.dash,
    ).toBeTruthy();
    expect(airNumbers(scene)).toEqual([
      { text: 'Air 2', x: 122, y: 60 },
      { text: 'Air 4', x: 22, y: 10 },
    ]);
  });

  it('follow each new list, and an empty one hides them all', () => {
    const { scene, canvas } = setup();
    canvas.mount({} as HTMLCanvasElement);
    canvas.showAir([second, fourth]);
    canvas.showAir([{ box: 1, rect: { ...second.rect, left: 400 } }]);
    expect(airNumbers(scene)).toEqual([{ text: 'Air 2', x: 422, y: 60 }]);
    expect(airSides(scene)[0]).toEqual({ x1: 400, y1: 50, x2: 600, y2: 50 });
    expect(airSides(scene)).toHaveLength(4);

    const renders = scene.renders;
    canvas.showAir([]);
    expect([airSides(scene), airNumbers(scene)]).toEqual([[], []]);
    expect(scene.renders).toBeGreaterThan(renders);
  });
});

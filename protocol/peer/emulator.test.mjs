// The switcher emulator against an independent client library: the library connects, reads the models'
// SuperSource boxes, art and borders as the emulator announces them, and a change it sends comes back in its
// state.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import atem from 'atem-connection';

const { Atem, Enums } = atem;

const emulatorPath =
  process.env.ORBITCAST_SWITCHER_EMULATOR ??
  fileURLToPath(new URL('../../build/sanitize/orbitcast-switcher-emulator', import.meta.url));

const factoryQuad = [
  { x: -800, y: 450 },
  { x: 800, y: 450 },
  { x: -800, y: -450 },
  { x: 800, y: -450 },
].map((corner, i) => ({
  enabled: true,
  source: i + 1,
  ...corner,
  size: 500,
  cropped: false,
  cropTop: 0,
  cropBottom: 0,
  cropLeft: 0,
  cropRight: 0,
}));

const boxFields = Object.keys(factoryQuad[0]);
// The library adds fields of later protocol versions (borders) as undefined: compare the box fields only.
const fieldsOf = (box) => Object.fromEntries(boxFields.map((field) => [field, box[field]]));

// Bounded waits: a hang fails the test with a message instead of stalling the run.
function within(ms, what, promise) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no ${what} within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Starts the emulator on a free loopback port; `lines` yields its standard output after the ready line.
async function startEmulator(model, faults = []) {
  assert.ok(
    existsSync(emulatorPath),
    `the emulator is missing at ${emulatorPath}: build it or set ORBITCAST_SWITCHER_EMULATOR`,
  );
  const child = spawn(emulatorPath, ['--port', '0', '--model', model, '--log-changes', '-', ...faults], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const ready = await within(5000, 'ready line', lines.next());
  const match = /listening on 127\.0\.0\.1:(\d+) as /.exec(ready.value ?? '');
  assert.ok(match, `unexpected first line: ${ready.value}`);
  const stop = () =>
    new Promise((resolve) => {
      child.once('exit', (code, signal) => resolve({ code, signal }));
      child.kill('SIGTERM');
    });
  return { port: Number(match[1]), lines, stop };
}

async function until(what, check) {
  await within(
    2000,
    what,
    (async () => {
      while (!check()) await new Promise((resolve) => setTimeout(resolve, 5));
    })(),
  );
}

const models = [
  {
    model: 'classic',
    version: Enums.ProtocolVersion.V7_5_2,
    product: 'Corvane Production Studio 2',
    superSources: 1,
    cameras: 10,
  },
  {
    model: 'studio',
    version: Enums.ProtocolVersion.V8_1_1,
    product: 'Corvane Studio 4K',
    superSources: 1,
    cameras: 10,
  },
  {
    model: 'duo',
    version: Enums.ProtocolVersion.V9_4,
    product: 'Corvane Duo 2 M/E',
    superSources: 2,
    cameras: 20,
  },
  {
    model: 'large',
    version: Enums.ProtocolVersion.V8_1_1,
    product: 'Corvane Broadcast 2 M/E',
    superSources: 2,
    cameras: 40,
  },
  // Its 65-datagram dump and the echo arrive through the emulator's resends while it drops a tenth both ways.
  // The seed spares the first hello: the library waits 5 s before it says hello again.
  {
    model: 'large',
    faults: ['--drop', '10', '--seed', '1'],
    version: Enums.ProtocolVersion.V8_1_1,
    product: 'Corvane Broadcast 2 M/E',
    superSources: 2,
    cameras: 40,
  },
  {
    model: 'grand',
    version: Enums.ProtocolVersion.V9_6,
    product: 'Corvane Grand 4 M/E',
    superSources: 2,
    cameras: 20,
  },
  {
    model: 'mini',
    version: Enums.ProtocolVersion.V8_1_1,
    product: 'Corvane Mini',
    superSources: 0,
    cameras: 4,
  },
];

for (const expected of models) {
  test(`the client library connects to the ${expected.model} model${expected.faults ? ' ' + expected.faults.join(' ') : ''}, reads its boxes and changes one`, async () => {
    const emulator = await startEmulator(expected.model, expected.faults);
    const client = new Atem({ disableMultithreaded: true });
    client.on('error', (error) => assert.fail(`client error: ${error}`));
    try {
      const connected = new Promise((resolve) => client.once('connected', resolve));
      await client.connect('127.0.0.1', emulator.port);
      await within(5000, 'connection', connected);

      const state = client.state;
      assert.equal(state.info.apiVersion, expected.version);
      assert.equal(state.info.productIdentifier, expected.product);
      assert.equal(state.info.capabilities.superSources, expected.superSources);
      const cameras = Object.values(state.inputs).filter(
        (input) => input.internalPortType === Enums.InternalPortType.External,
      );
      assert.equal(cameras.length, expected.cameras);
      assert.equal(state.inputs[1].longName, 'Camera 1');
      assert.equal(state.video.superSources.filter(Boolean).length, expected.superSources);
      for (let ssrcId = 0; ssrcId < expected.superSources; ++ssrcId) {
        assert.deepEqual(
          state.video.superSources[ssrcId].boxes.map(fieldsOf),
          factoryQuad,
          `SuperSource ${ssrcId + 1}`,
        );
      }
      if (expected.superSources === 0) return;

      // The last box of the last SuperSource: in the older layout that is SuperSource 1 without an id.
      const ssrcId = expected.superSources - 1;
      await client.setSuperSourceBoxSettings({ x: -1234, y: 567, size: 300, source: 1000 }, 3, ssrcId);
      const box = () => client.state.video.superSources[ssrcId].boxes[3];
      await until('echo of the change', () => box().x === -1234);
      assert.deepEqual(fieldsOf(box()), { ...factoryQuad[3], x: -1234, y: 567, size: 300, source: 1000 });
      for (const [i, other] of client.state.video.superSources[ssrcId].boxes.slice(0, 3).entries()) {
        assert.deepEqual(fieldsOf(other), factoryQuad[i], `box ${i + 1} is untouched`);
      }

      const logged = JSON.parse((await within(2000, 'change log line', emulator.lines.next())).value);
      assert.ok(logged.size >= 12 + 32, `datagram size ${logged.size}`);
      assert.ok(Number.isInteger(logged.monotonicNs));
      assert.deepEqual(logged.changes, [
        { superSource: ssrcId, box: 3, mask: 0x1e, source: 1000, x: -1234, y: 567, size: 300 },
      ]);
    } finally {
      await client.disconnect();
      await client.destroy();
      const exit = await emulator.stop();
      assert.equal(exit.code, 0, `the emulator ended with ${JSON.stringify(exit)}`);
    }
  });
}

// The emulator's factory art and borders, in the library's names.
const factoryArt = {
  artFillSource: 1,
  artCutSource: 1,
  artOption: 0,
  artPreMultiplied: true,
  artClip: 500,
  artGain: 700,
  artInvertKey: false,
};
const factoryBorder = {
  borderEnabled: false,
  borderBevel: 0,
  borderOuterWidth: 50,
  borderInnerWidth: 0,
  borderOuterSoftness: 0,
  borderInnerSoftness: 0,
  borderBevelSoftness: 0,
  borderBevelPosition: 50,
  borderHue: 0,
  borderSaturation: 0,
  borderLuma: 1000,
  borderLightSourceDirection: 360,
  borderLightSourceAltitude: 25,
};
const factoryBoxBorder = {
  borderEnabled: false,
  borderWidthOutVertical: 50,
  borderWidthOutHorizontal: 50,
  borderWidthInLeft: 0,
  borderWidthInRight: 0,
  borderWidthInTop: 0,
  borderWidthInBottom: 0,
  borderHue: 0,
  borderSaturation: 0,
  borderLuma: 1000,
};

// Reads change log lines until `wanted` entries of each list have come; returns the lists.
async function loggedChanges(lines, wanted) {
  const seen = { changes: [], art: [], borders: [], boxBorders: [] };
  const done = () => Object.entries(wanted).every(([key, count]) => seen[key].length >= count);
  while (!done()) {
    const line = JSON.parse((await within(2000, 'change log line', lines.next())).value);
    for (const key of Object.keys(seen)) seen[key].push(...(line[key] ?? []));
  }
  return seen;
}

const artModels = [
  // Before 2.28 art and border share one command and one state, of SuperSource 1 only.
  { model: 'classic', superSources: 1, boxBorders: false },
  { model: 'duo', superSources: 2, boxBorders: false },
  { model: 'grand', superSources: 2, boxBorders: true },
];

for (const expected of artModels) {
  test(`the client library reads the art and borders of the ${expected.model} model, and its changes come back`, async () => {
    const emulator = await startEmulator(expected.model);
    const client = new Atem({ disableMultithreaded: true });
    client.on('error', (error) => assert.fail(`client error: ${error}`));
    try {
      const connected = new Promise((resolve) => client.once('connected', resolve));
      await client.connect('127.0.0.1', emulator.port);
      await within(5000, 'connection', connected);

      const superSource = (id) => client.state.video.superSources[id];
      for (let id = 0; id < expected.superSources; ++id) {
        assert.deepEqual(superSource(id).properties, factoryArt, `art of SuperSource ${id + 1}`);
        if (expected.boxBorders) {
          assert.equal(superSource(id).border, undefined);
          for (const box of superSource(id).boxes) assert.deepEqual(box.border, factoryBoxBorder);
        } else {
          assert.deepEqual(superSource(id).border, factoryBorder, `border of SuperSource ${id + 1}`);
          for (const box of superSource(id).boxes) assert.equal(box.border, undefined);
        }
      }

      const ssrcId = expected.superSources - 1;
      await client.setSuperSourceProperties({ artClip: 250, artOption: 1 }, ssrcId);
      await until('echo of the art', () => superSource(ssrcId).properties.artClip === 250);
      assert.deepEqual(superSource(ssrcId).properties, { ...factoryArt, artClip: 250, artOption: 1 });
      // The switcher-wide border command: applied where the model has that border, ignored where it has one per box.
      await client.setSuperSourceBorder({ borderEnabled: true, borderHue: 3500 }, ssrcId);
      if (expected.boxBorders) {
        await client.setSuperSourceBoxBorder({ borderEnabled: true, borderWidthInTop: 1234 }, 2, ssrcId);
        await until('echo of the box border', () => superSource(ssrcId).boxes[2].border.borderEnabled);
        assert.deepEqual(superSource(ssrcId).boxes[2].border, {
          ...factoryBoxBorder,
          borderEnabled: true,
          borderWidthInTop: 1234,
        });
        assert.deepEqual(superSource(ssrcId).boxes[1].border, factoryBoxBorder);
        assert.equal(superSource(ssrcId).border, undefined);
      } else {
        await until('echo of the border', () => superSource(ssrcId).border.borderEnabled);
        assert.deepEqual(superSource(ssrcId).border, {
          ...factoryBorder,
          borderEnabled: true,
          borderHue: 3500,
        });
        // Before 2.28 the border's echo carries the art too: the art change stays.
        assert.equal(superSource(ssrcId).properties.artClip, 250);
      }
      if (ssrcId > 0) {
        assert.deepEqual(superSource(0).properties, factoryArt, 'the other SuperSource is untouched');
        if (!expected.boxBorders) assert.deepEqual(superSource(0).border, factoryBorder);
      }

      const logged = await loggedChanges(emulator.lines, {
        art: 1,
        borders: 1,
        boxBorders: expected.boxBorders ? 1 : 0,
      });
      assert.deepEqual(logged.art, [{ superSource: ssrcId, mask: 0x14, placement: 1, clip: 250 }]);
      assert.deepEqual(logged.borders, [{ superSource: ssrcId, mask: 0x101, enabled: true, hue: 3500 }]);
      if (expected.boxBorders) {
        assert.deepEqual(logged.boxBorders, [
          { superSource: ssrcId, box: 2, mask: 0x21, enabled: true, innerTop: 1234 },
        ]);
      }
      assert.deepEqual(logged.changes, []);
    } finally {
      await client.disconnect();
      await client.destroy();
      const exit = await emulator.stop();
      assert.equal(exit.code, 0, `the emulator ended with ${JSON.stringify(exit)}`);
    }
  });
}

// The daemon's protocol codec against an independent client library: the same values must give the same bytes,
// and the same bytes the same values, in the layouts before and from 2.28 (and `_top`'s from 2.30).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import atem from 'atem-connection';

const { Commands, Enums } = atem;

const tool =
  process.env.ORBITCAST_CODEC_TOOL ??
  fileURLToPath(new URL('../../build/sanitize/orbitcast-switcher-codec-tool', import.meta.url));

const versions = [
  { text: '2.27', number: Enums.ProtocolVersion.V7_5_2 },
  { text: '2.28', number: Enums.ProtocolVersion.V8_0 },
  { text: '2.30', number: Enums.ProtocolVersion.V8_1_1 },
];

// Sends every request to one run of the tool; answers come back line by line, in order.
function codec(requests) {
  assert.ok(
    existsSync(tool),
    `the codec tool is missing at ${tool}: build the unit tests or set ORBITCAST_CODEC_TOOL`,
  );
  const input = requests.map((r) => r.join(' ')).join('\n') + '\n';
  const output = execFileSync(tool, { input, encoding: 'utf8' });
  const lines = output.trimEnd().split('\n');
  assert.equal(lines.length, requests.length);
  for (const [i, line] of lines.entries()) {
    assert.ok(!line.startsWith('error:'), `${requests[i].join(' ')}: ${line}`);
  }
  return lines;
}

const encode = (name, version, values) => ['encode', name, version, JSON.stringify(values)];
const decode = (name, version, bytes) => ['decode', name, version, Buffer.from(bytes).toString('hex')];

// A seeded generator, so a failing case can be repeated.
function random(seed) {
  let state = seed >>> 0;
  return (below) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % below;
  };
}

const boxFields = [
  'enabled',
  'source',
  'x',
  'y',
  'size',
  'cropped',
  'cropTop',
  'cropBottom',
  'cropLeft',
  'cropRight',
];
const Mask = Commands.SuperSourceBoxParametersCommand.MaskFlags;

const boxes = [
  { ssrcId: 0, box: 1, mask: Mask.x | Mask.y | Mask.size, props: { x: -1234, y: 567, size: 500 } },
  {
    ssrcId: 1,
    box: 3,
    mask: 0x3ff,
    props: {
      enabled: true,
      source: 3010,
      x: -4800,
      y: 3400,
      size: 1000,
      cropped: true,
      cropTop: 18000,
      cropBottom: 1,
      cropLeft: 32000,
      cropRight: 258,
    },
  },
  { ssrcId: 0, box: 0, mask: Mask.enabled, props: { enabled: true } },
  { ssrcId: 1, box: 2, mask: Mask.source, props: { source: 6000 } },
  { ssrcId: 0, box: 3, mask: Mask.x, props: { x: 4800 } },
  { ssrcId: 1, box: 0, mask: Mask.y | Mask.cropped, props: { y: -3400, cropped: false } },
  {
    ssrcId: 0,
    box: 2,
    mask: Mask.size | Mask.cropLeft | Mask.cropRight,
    props: { size: 70, cropLeft: 1, cropRight: 65535 },
  },
];

test('CSBP: the library and the codec write the same bytes for the masked fields', () => {
  for (const { text, number } of versions) {
    const ssrc = (id) => (number >= Enums.ProtocolVersion.V8_0 ? id : 0);
    const answers = codec(
      boxes.map(({ ssrcId, box, mask, props }) =>
        encode('CSBP', text, { superSource: ssrc(ssrcId), box, mask, ...props }),
      ),
    );
    const libraryBodies = boxes.map(({ ssrcId, box, props }) => {
      const command = new Commands.SuperSourceBoxParametersCommand(ssrc(ssrcId), box);
      command.updateProps(props);
      return command.serialize(number);
    });
    // The library writes the fields given and zeros elsewhere: with only the masked fields given, whole bodies match.
    for (const [i, library] of libraryBodies.entries()) {
      assert.equal(answers[i], library.toString('hex'), `${text}: ${JSON.stringify(boxes[i])}`);
    }

    const decoded = codec(libraryBodies.map((body) => decode('CSBP', text, body))).map((line) =>
      JSON.parse(line),
    );
    for (const [i, { ssrcId, box, mask, props }] of boxes.entries()) {
      assert.equal(decoded[i].mask, mask);
      assert.equal(decoded[i].box, box);
      assert.equal(decoded[i].superSource, ssrc(ssrcId));
      for (const [key, value] of Object.entries(props))
        assert.equal(decoded[i][key], value, `${text} ${key}`);
    }
  }
});

test('CSBP: fields outside the mask are not taken from a library body that fills them', () => {
  const filled = new Commands.SuperSourceBoxParametersCommand(1, 2);
  filled.updateProps({ x: 100, y: 200, size: 300, source: 4, enabled: true });
  filled.flag = Mask.x; // only x is a change; the rest was left in the body
  const clean = new Commands.SuperSourceBoxParametersCommand(1, 2);
  clean.updateProps({ x: 100 });
  const version = Enums.ProtocolVersion.V8_0;
  const [fromFilled, fromClean] = codec([
    decode('CSBP', '2.28', filled.serialize(version)),
    decode('CSBP', '2.28', clean.serialize(version)),
  ]);
  assert.notEqual(filled.serialize(version).toString('hex'), clean.serialize(version).toString('hex'));
  assert.deepEqual(JSON.parse(fromFilled), JSON.parse(fromClean));
  assert.equal(JSON.parse(fromFilled).x, 100);
});

test('SSBP: the library reads the codec’s bytes, and both read the same random bodies alike', () => {
  for (const { text, number } of versions) {
    const withIds = number >= Enums.ProtocolVersion.V8_0;
    const answers = codec(
      boxes.map(({ ssrcId, box, props }) =>
        encode('SSBP', text, { superSource: withIds ? ssrcId : 0, box, ...props }),
      ),
    );
    for (const [i, { ssrcId, box, props }] of boxes.entries()) {
      const read = Commands.SuperSourceBoxParametersUpdateCommand.deserialize(
        Buffer.from(answers[i], 'hex'),
        number,
      );
      assert.equal(read.ssrcId, withIds ? ssrcId : 0);
      assert.equal(read.boxId, box);
      for (const field of boxFields) {
        const wanted = props[field] ?? (field === 'enabled' || field === 'cropped' ? false : 0);
        assert.equal(read.properties[field], wanted, `${text} box ${box} ${field}`);
      }
    }

    // Random bodies, padding included; flags are 0 or 1, the only values switchers send.
    const next = random(number);
    const bodies = Array.from({ length: 40 }, () => {
      const body = Buffer.from(Array.from({ length: withIds ? 24 : 20 }, () => next(256)));
      body[withIds ? 1 : 0] = next(4);
      body[withIds ? 2 : 1] = next(2);
      body[withIds ? 12 : 10] = next(2);
      return body;
    });
    const decoded = codec(bodies.map((body) => decode('SSBP', text, body))).map((line) => JSON.parse(line));
    for (const [i, body] of bodies.entries()) {
      const read = Commands.SuperSourceBoxParametersUpdateCommand.deserialize(body, number);
      assert.equal(decoded[i].superSource, read.ssrcId);
      assert.equal(decoded[i].box, read.boxId);
      for (const field of boxFields)
        assert.equal(decoded[i][field], read.properties[field], `${text} ${field}`);
    }
  }
});

test('_top: the library finds each count where the codec puts it', () => {
  const topologies = [
    {
      mixEffects: 1,
      sources: 24,
      downstreamKeyers: 2,
      auxiliaries: 1,
      mixMinusOutputs: 0,
      mediaPlayers: 2,
      multiviewers: 1,
      superSources: 1,
    },
    {
      mixEffects: 4,
      sources: 80,
      downstreamKeyers: 4,
      auxiliaries: 24,
      mixMinusOutputs: 4,
      mediaPlayers: 4,
      multiviewers: 4,
      superSources: 2,
    },
  ];
  for (const { text, number } of [...versions, { text: '2.29', number: Enums.ProtocolVersion.V8_0_1 }]) {
    const answers = codec(topologies.map((t) => encode('_top', text, t)));
    for (const [i, t] of topologies.entries()) {
      const read = Commands.TopologyCommand.deserialize(Buffer.from(answers[i], 'hex'), number).properties;
      const withMultiviewers = number >= Enums.ProtocolVersion.V8_1_1;
      assert.deepEqual(
        [
          read.mixEffects,
          read.sources,
          read.downstreamKeyers,
          read.auxilliaries,
          read.mixMinusOutputs,
          read.mediaPlayers,
        ],
        [t.mixEffects, t.sources, t.downstreamKeyers, t.auxiliaries, t.mixMinusOutputs, t.mediaPlayers],
        text,
      );
      assert.equal(read.superSources, t.superSources, text);
      assert.equal(read.multiviewers, withMultiviewers ? t.multiviewers : -1, text);
    }

    // Bodies of every size switchers of this version send, read by both.
    const next = random(number);
    const sizes = number >= Enums.ProtocolVersion.V8_1_1 ? [24, 28] : [20, 24];
    const bodies = sizes.flatMap((size) =>
      Array.from({ length: 10 }, () => Buffer.from(Array.from({ length: size }, () => next(256)))),
    );
    const decoded = codec(bodies.map((body) => decode('_top', text, body))).map((line) => JSON.parse(line));
    for (const [i, body] of bodies.entries()) {
      const read = Commands.TopologyCommand.deserialize(body, number).properties;
      assert.equal(decoded[i].superSources, read.superSources, `${text} ${body.length} bytes`);
      assert.equal(decoded[i].sources, read.sources);
      assert.equal(decoded[i].mediaPlayers, read.mediaPlayers);
      assert.equal(decoded[i].multiviewers, Math.max(read.multiviewers, 0));
    }
  }
});

test('InPr: names end at the first NUL for both, and every other field agrees', () => {
  const inputs = [
    {
      id: 1,
      longName: 'Camera 1',
      shortName: 'CAM1',
      namesAreDefault: true,
      externalPorts: 1,
      portType: 1,
      internalType: 0,
      availability: 0x1f,
      mixEffectAvailability: 3,
    },
    {
      id: 6000,
      longName: 'SuperSource',
      shortName: 'SSrc',
      namesAreDefault: false,
      externalPorts: 0,
      portType: 0,
      internalType: 6,
      availability: 0x13,
      mixEffectAvailability: 1,
    },
    {
      id: 3010,
      longName: 'Media Player 1',
      shortName: 'MP1',
      namesAreDefault: true,
      externalPorts: 0,
      portType: 0,
      internalType: 4,
      availability: 0x0f,
      mixEffectAvailability: 3,
    },
  ];
  const answers = codec(inputs.map((input) => encode('InPr', '2.28', input)));
  for (const [i, input] of inputs.entries()) {
    const body = Buffer.from(answers[i], 'hex');
    const read = Commands.InputPropertiesUpdateCommand.deserialize(body).properties;
    assert.equal(read.inputId, input.id);
    assert.equal(read.longName, input.longName);
    assert.equal(read.shortName, input.shortName);
    assert.equal(read.areNamesDefault, input.namesAreDefault);
    assert.equal(body.readUInt16BE(28), input.externalPorts);
    assert.equal(read.externalPortType, input.portType);
    assert.equal(read.internalPortType, input.internalType);
    assert.equal(read.sourceAvailability, input.availability);
    assert.equal(read.meAvailability, input.mixEffectAvailability);
  }

  // Old names linger after the NUL in what switchers send.
  const garbled = inputs.map((_, i) => {
    const body = Buffer.from(answers[i], 'hex');
    body.fill('Z', 2 + inputs[i].longName.length + 1, 22);
    if (inputs[i].shortName.length < 4) body.fill('Q', 22 + inputs[i].shortName.length + 1, 26);
    return body;
  });
  const decoded = codec(garbled.map((body) => decode('InPr', '2.28', body))).map((line) => JSON.parse(line));
  for (const [i, body] of garbled.entries()) {
    const read = Commands.InputPropertiesUpdateCommand.deserialize(body).properties;
    assert.equal(decoded[i].longName, read.longName);
    assert.equal(decoded[i].shortName, read.shortName);
    assert.equal(decoded[i].longName, inputs[i].longName);
  }
});

test('VidM, _ver, _pin: small commands agree', () => {
  const modes = [0, 3, 7, 11, 27];
  const answers = codec([
    ...modes.map((mode) => encode('VidM', '2.28', { mode })),
    encode('_ver', '2.28', { major: 2, minor: 27 }),
    encode('_ver', '2.28', { major: 2, minor: 32 }),
    encode('_pin', '2.28', { name: 'Studio Switcher 4K Plus', model: 14 }),
  ]);
  for (const [i, mode] of modes.entries()) {
    assert.equal(answers[i], new Commands.VideoModeCommand(mode).serialize().toString('hex'));
    assert.equal(
      Commands.VideoModeUpdateCommand.deserialize(Buffer.from(answers[i], 'hex')).properties.mode,
      mode,
    );
  }
  const version = (line) => Commands.VersionCommand.deserialize(Buffer.from(line, 'hex')).properties.version;
  assert.equal(version(answers[5]), Enums.ProtocolVersion.V7_5_2);
  assert.equal(version(answers[6]), 0x00020020);
  const product = Commands.ProductIdentifierCommand.deserialize(Buffer.from(answers[7], 'hex')).properties;
  assert.deepEqual(product, { productIdentifier: 'Studio Switcher 4K Plus', model: 14 });
});

// ---- SuperSource art and borders ----

// The library's property names and the codec's.
const artNames = {
  artFillSource: 'fillSource',
  artCutSource: 'cutSource',
  artOption: 'placement',
  artPreMultiplied: 'preMultiplied',
  artClip: 'clip',
  artGain: 'gain',
  artInvertKey: 'invertKey',
};
const borderNames = {
  borderEnabled: 'enabled',
  borderBevel: 'bevel',
  borderOuterWidth: 'outerWidth',
  borderInnerWidth: 'innerWidth',
  borderOuterSoftness: 'outerSoftness',
  borderInnerSoftness: 'innerSoftness',
  borderBevelSoftness: 'bevelSoftness',
  borderBevelPosition: 'bevelPosition',
  borderHue: 'hue',
  borderSaturation: 'saturation',
  borderLuma: 'luma',
  borderLightSourceDirection: 'lightSourceDirection',
  borderLightSourceAltitude: 'lightSourceAltitude',
};
const boxBorderNames = {
  borderEnabled: 'enabled',
  borderWidthOutVertical: 'outerVertical',
  borderWidthOutHorizontal: 'outerHorizontal',
  borderWidthInLeft: 'innerLeft',
  borderWidthInRight: 'innerRight',
  borderWidthInTop: 'innerTop',
  borderWidthInBottom: 'innerBottom',
  borderHue: 'hue',
  borderSaturation: 'saturation',
  borderLuma: 'luma',
};
const rename = (props, names) =>
  Object.fromEntries(Object.entries(props).map(([key, value]) => [names[key], value]));
// The library's mask bits for the properties given.
const maskOf = (props, flags) => Object.keys(props).reduce((mask, key) => mask | flags[key], 0);
const pick = (props, names) => Object.fromEntries(Object.entries(props).filter(([key]) => key in names));

const artCases = [
  {
    artFillSource: 3010,
    artCutSource: 3011,
    artOption: 1,
    artPreMultiplied: true,
    artClip: 1000,
    artGain: 258,
    artInvertKey: true,
  },
  { artClip: 500 },
  { artFillSource: 6000, artPreMultiplied: false, artInvertKey: true },
  { artOption: 1, artGain: 700 },
];
const borderCases = [
  {
    borderEnabled: true,
    borderBevel: 3,
    borderOuterWidth: 1600,
    borderInnerWidth: 515,
    borderOuterSoftness: 100,
    borderInnerSoftness: 33,
    borderBevelSoftness: 66,
    borderBevelPosition: 85,
    borderHue: 3599,
    borderSaturation: 1000,
    borderLuma: 258,
    borderLightSourceDirection: 1800,
    borderLightSourceAltitude: 90,
  },
  { borderHue: 100 },
  { borderEnabled: true, borderBevel: 2, borderLightSourceAltitude: 10 },
  { borderOuterWidth: 50, borderInnerSoftness: 1, borderLuma: 1 },
];
const boxBorderCases = [
  {
    borderEnabled: true,
    borderWidthOutVertical: 1600,
    borderWidthOutHorizontal: 1,
    borderWidthInLeft: 800,
    borderWidthInRight: 400,
    borderWidthInTop: 1234,
    borderWidthInBottom: 0,
    borderHue: 3599,
    borderSaturation: 1000,
    borderLuma: 772,
  },
  { borderWidthInTop: 7 },
  { borderEnabled: false, borderHue: 1, borderWidthOutHorizontal: 1599 },
];

test('CSSc before 2.28: art and border under one mask, the same bytes both ways', () => {
  const Flags = Commands.SuperSourcePropertiesCommand.MaskFlags;
  // Art alone, border alone, and the two together.
  const cases = [
    ...artCases,
    ...borderCases,
    { ...artCases[1], ...borderCases[1] },
    { ...artCases[0], ...borderCases[0] },
  ];
  const library = cases.map((props) => {
    const command = new Commands.SuperSourcePropertiesCommand();
    command.updateProps(props);
    return command.serialize(Enums.ProtocolVersion.V7_5_2);
  });
  const answers = codec(
    cases.map((props) =>
      encode('CSSc', '2.27', {
        ...rename(pick(props, artNames), artNames),
        mask: maskOf(pick(props, artNames), Flags),
        border: {
          ...rename(pick(props, borderNames), borderNames),
          mask: maskOf(pick(props, borderNames), Flags) >> 7,
        },
      }),
    ),
  );
  for (const [i, body] of library.entries()) {
    assert.equal(answers[i], body.toString('hex'), JSON.stringify(cases[i]));
  }
  const decoded = codec(library.map((body) => decode('CSSc', '2.27', body))).map((l) => JSON.parse(l));
  for (const [i, props] of cases.entries()) {
    assert.equal(decoded[i].mask | (decoded[i].border.mask << 7), maskOf(props, Flags));
    assert.equal(decoded[i].superSource, 0);
    for (const [key, value] of Object.entries(props)) {
      const read = key in artNames ? decoded[i][artNames[key]] : decoded[i].border[borderNames[key]];
      assert.equal(read, value, key);
    }
  }
});

test('CSSc and CSBd from 2.28: the same bytes both ways, for either SuperSource', () => {
  for (const { text, number } of versions.filter((v) => v.number >= Enums.ProtocolVersion.V8_0)) {
    const art = artCases.map((props, i) => ({ ssrcId: i % 2, props }));
    const artBodies = art.map(({ ssrcId, props }) => {
      const command = new Commands.SuperSourcePropertiesV8Command(ssrcId);
      command.updateProps(props);
      return command.serialize(number);
    });
    const artFlags = Commands.SuperSourcePropertiesV8Command.MaskFlags;
    const artAnswers = codec(
      art.map(({ ssrcId, props }) =>
        encode('CSSc', text, {
          superSource: ssrcId,
          mask: maskOf(props, artFlags),
          ...rename(props, artNames),
        }),
      ),
    );
    for (const [i, body] of artBodies.entries()) assert.equal(artAnswers[i], body.toString('hex'), text);
    const artDecoded = codec(artBodies.map((body) => decode('CSSc', text, body))).map((l) => JSON.parse(l));
    for (const [i, { ssrcId, props }] of art.entries()) {
      assert.equal(artDecoded[i].superSource, ssrcId);
      assert.equal(artDecoded[i].mask, maskOf(props, artFlags));
      assert.equal(artDecoded[i].border, undefined);
      for (const [key, value] of Object.entries(props))
        assert.equal(artDecoded[i][artNames[key]], value, key);
    }

    const border = borderCases.map((props, i) => ({ ssrcId: (i + 1) % 2, props }));
    const borderBodies = border.map(({ ssrcId, props }) => {
      const command = new Commands.SuperSourceBorderCommand(ssrcId);
      command.updateProps(props);
      return command.serialize(number);
    });
    const borderFlags = Commands.SuperSourceBorderCommand.MaskFlags;
    const borderAnswers = codec(
      border.map(({ ssrcId, props }) =>
        encode('CSBd', text, {
          superSource: ssrcId,
          mask: maskOf(props, borderFlags),
          ...rename(props, borderNames),
        }),
      ),
    );
    for (const [i, body] of borderBodies.entries())
      assert.equal(borderAnswers[i], body.toString('hex'), text);
    const borderDecoded = codec(borderBodies.map((body) => decode('CSBd', text, body))).map((l) =>
      JSON.parse(l),
    );
    for (const [i, { ssrcId, props }] of border.entries()) {
      assert.equal(borderDecoded[i].superSource, ssrcId);
      assert.equal(borderDecoded[i].mask, maskOf(props, borderFlags));
      for (const [key, value] of Object.entries(props))
        assert.equal(borderDecoded[i][borderNames[key]], value, key);
    }
  }
});

test('CSSB: per-box border widths in hundredths give the same full-range bytes both ways', () => {
  const Flags = Commands.SuperSourceBoxBorderCommand.MaskFlags;
  const number = Enums.ProtocolVersion.V9_6;
  const cases = boxBorderCases.map((props, i) => ({ ssrcId: i % 2, box: (i + 1) % 4, props }));
  const bodies = cases.map(({ ssrcId, box, props }) => {
    const command = new Commands.SuperSourceBoxBorderCommand(ssrcId, box);
    command.updateProps(props);
    return command.serialize(number);
  });
  const answers = codec(
    cases.map(({ ssrcId, box, props }) =>
      encode('CSSB', '2.32', {
        superSource: ssrcId,
        box,
        mask: maskOf(props, Flags),
        ...rename(props, boxBorderNames),
      }),
    ),
  );
  for (const [i, body] of bodies.entries())
    assert.equal(answers[i], body.toString('hex'), JSON.stringify(cases[i]));
  const decoded = codec(bodies.map((body) => decode('CSSB', '2.32', body))).map((l) => JSON.parse(l));
  for (const [i, { ssrcId, box, props }] of cases.entries()) {
    assert.equal(decoded[i].superSource, ssrcId);
    assert.equal(decoded[i].box, box);
    assert.equal(decoded[i].mask, maskOf(props, Flags));
    for (const [key, value] of Object.entries(props))
      assert.equal(decoded[i][boxBorderNames[key]], value, key);
  }
});

// Random state bodies, padding included; flags are 0 or 1, the only values switchers send.
function randomBodies(seed, size, flags) {
  const next = random(seed);
  return Array.from({ length: 40 }, () => {
    const body = Buffer.from(Array.from({ length: size }, () => next(256)));
    for (const at of flags) body[at] = next(2);
    return body;
  });
}

test('SSrc: the library reads the codec’s art (and before 2.28 border), and both read random bodies alike', () => {
  const full = { ...artCases[0], ...borderCases[0] };
  for (const { text, number } of versions) {
    const withIds = number >= Enums.ProtocolVersion.V8_0;
    const [answer] = codec([
      encode('SSrc', text, {
        superSource: withIds ? 1 : 0,
        ...rename(pick(full, artNames), artNames),
        border: rename(pick(full, borderNames), borderNames),
      }),
    ]);
    const body = Buffer.from(answer, 'hex');
    const read = withIds
      ? Commands.SuperSourcePropertiesUpdateV8Command.deserialize(body, number)
      : Commands.SuperSourcePropertiesUpdateCommand.deserialize(body, number);
    if (withIds) {
      assert.equal(read.ssrcId, 1);
      assert.deepEqual(read.properties, pick(full, artNames), text);
    } else {
      assert.deepEqual(read.properties.properties, pick(full, artNames), text);
      assert.deepEqual(read.properties.border, pick(full, borderNames), text);
    }

    // placement, pre-multiplied, invert (and before 2.28 border enabled) are flags.
    const bodies = randomBodies(number, withIds ? 16 : 32, withIds ? [7, 12] : [5, 10, 11]);
    const decoded = codec(bodies.map((b) => decode('SSrc', text, b))).map((l) => JSON.parse(l));
    for (const [i, b] of bodies.entries()) {
      if (withIds) {
        const lib = Commands.SuperSourcePropertiesUpdateV8Command.deserialize(b, number);
        assert.equal(decoded[i].superSource, lib.ssrcId);
        for (const [key, name] of Object.entries(artNames))
          assert.equal(decoded[i][name], lib.properties[key], key);
        assert.equal(decoded[i].border, undefined);
      } else {
        const lib = Commands.SuperSourcePropertiesUpdateCommand.deserialize(b, number).properties;
        for (const [key, name] of Object.entries(artNames))
          assert.equal(decoded[i][name], lib.properties[key], key);
        for (const [key, name] of Object.entries(borderNames))
          assert.equal(decoded[i].border[name], lib.border[key], key);
      }
    }
  }
});

test('SSBd and SSSB: the library reads the codec’s borders, and both read random bodies alike', () => {
  const border = borderCases[0];
  const [borderAnswer] = codec([encode('SSBd', '2.28', { superSource: 1, ...rename(border, borderNames) })]);
  const readBorder = Commands.SuperSourceBorderUpdateCommand.deserialize(Buffer.from(borderAnswer, 'hex'));
  assert.equal(readBorder.ssrcId, 1);
  assert.deepEqual(readBorder.properties, border);

  const boxBorder = boxBorderCases[0];
  const [boxAnswer] = codec([
    encode('SSSB', '2.32', { superSource: 1, box: 2, ...rename(boxBorder, boxBorderNames) }),
  ]);
  const readBox = Commands.SuperSourceBoxBorderUpdateCommand.deserialize(Buffer.from(boxAnswer, 'hex'));
  assert.deepEqual(readBox.properties, { ssrcId: 1, boxId: 2, border: boxBorder });

  const borderBodies = randomBodies(7, 24, [1]);
  const borderDecoded = codec(borderBodies.map((b) => decode('SSBd', '2.28', b))).map((l) => JSON.parse(l));
  for (const [i, b] of borderBodies.entries()) {
    const lib = Commands.SuperSourceBorderUpdateCommand.deserialize(b);
    assert.equal(borderDecoded[i].superSource, lib.ssrcId);
    for (const [key, name] of Object.entries(borderNames))
      assert.equal(borderDecoded[i][name], lib.properties[key], key);
  }
  // The full-range widths round to the same hundredths.
  const boxBodies = randomBodies(11, 24, [2]);
  const boxDecoded = codec(boxBodies.map((b) => decode('SSSB', '2.32', b))).map((l) => JSON.parse(l));
  for (const [i, b] of boxBodies.entries()) {
    const lib = Commands.SuperSourceBoxBorderUpdateCommand.deserialize(b).properties;
    assert.equal(boxDecoded[i].superSource, lib.ssrcId);
    assert.equal(boxDecoded[i].box, lib.boxId);
    for (const [key, name] of Object.entries(boxBorderNames))
      assert.equal(boxDecoded[i][name], lib.border[key], key);
  }
});

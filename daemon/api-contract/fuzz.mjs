// A property-based fuzzer of the real daemon, driven by the API description: requests made from the
// description's schemas (valid bodies, mutated bodies, broken JSON, wrong content types, methods, hosts,
// origins and paths, bodies over their limit), each checked against the description and the daemon's rules:
// no 500, the daemon still runs, the status is the one the request calls for and is listed for the
// operation, the body fits the status's schema, and a refused request (4xx) leaves every stored file as it
// was. Writes of a preset carry If-Match (its revision, an older one, *, broken ones) and creates an
// Idempotency-Key (new, sent again with the same request or another one, broken).
//
//   node fuzz.mjs [--seconds N] [--runs N] [--seed N] [--daemon PATH]
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { parseArgs } from 'node:util';
import fc from 'fast-check';
import { Contract, apiPrefix, hostAllowed, methods, trustedOrigins } from './contract.mjs';
import { arbitraryFor, mutationOf } from './generate.mjs';
import { defaultDaemonPath, rawExchange, startDaemon } from './daemon.mjs';

const MiB = 1024 * 1024;

// The most a body may hold: the operation's own limit, else 1 MiB.
const bodyLimitOf = (operation) => operation?.['x-max-body-bytes'] ?? MiB;

// ---- what to send -------------------------------------------------------------------------------------

function operationsOf(document) {
  const operations = [];
  for (const [template, item] of Object.entries(document.paths)) {
    for (const method of methods.filter((m) => item[m])) {
      operations.push({ template, method: method.toUpperCase(), operation: item[method] });
    }
  }
  return operations;
}

const hostChoice = fc.oneof(
  { weight: 40, arbitrary: fc.constant('127.0.0.1') },
  { weight: 3, arbitrary: fc.constantFrom('localhost', 'LOCALHOST', '[::1]') },
  { weight: 3, arbitrary: fc.constantFrom('none', 'evil.test', 'other-port', 'no-port', '127.0.0.2', '[::1]x') },
);
// The fuzzed daemon trusts the development origins too, as it does while the page is developed.
const pageOrigins = trustedOrigins(true);
const originChoice = fc.oneof(
  { weight: 30, arbitrary: fc.constant(null) },
  { weight: 4, arbitrary: fc.constantFrom(...pageOrigins) },
  { weight: 2, arbitrary: fc.constantFrom('http://evil.test', 'null', 'orbitcast://LOCALHOST', 'http://localhost:5174') },
);
const contentTypeChoice = fc.oneof(
  { weight: 30, arbitrary: fc.constant('application/json') },
  { weight: 2, arbitrary: fc.constantFrom('Application/JSON; charset=utf-8', ' application/json ') },
  { weight: 3, arbitrary: fc.constantFrom(null, 'text/plain', 'application/jsonx', 'application/json-patch+json', '') },
);
const idChoice = fc.oneof(
  { weight: 6, arbitrary: fc.record({ kind: fc.constant('stored'), n: fc.nat() }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('random'), id: fc.uuid({ version: 4 }) }) },
  {
    weight: 2,
    arbitrary: fc.record({
      kind: fc.constant('odd'),
      text: fc.oneof(
        fc.constantFrom('capture', '..', '..%2Fsettings', 'UPPER', 'stored+x', 'stored-short', '%00', 'recall', ''),
        fc.uuid({ version: 1 }),
        fc.stringMatching(/^[A-Za-z0-9._~%!$&'()*+,;=:@-]{1,40}$/),
      ),
    }),
  },
);
// If-Match of a preset's write: none, its revision as last answered, a revision it no longer has, or broken.
const ifMatchChoice = fc.oneof(
  { weight: 12, arbitrary: fc.constant({ kind: 'none' }) },
  { weight: 6, arbitrary: fc.constant({ kind: 'current' }) },
  { weight: 3, arbitrary: fc.constant({ kind: 'stale' }) },
  { weight: 1, arbitrary: fc.constant({ kind: 'text', text: '*' }) },
  { weight: 2, arbitrary: fc.constantFrom('0123456789abcdef', '', 'W/"0123456789abcdef"', '"a", ', '"a" "b"').map((text) => ({ kind: 'broken', text })) },
);
// Idempotency-Key of a create: none, a new one, one sent before with its request again, one sent before with
// this request, or broken.
const keyChoice = fc.oneof(
  { weight: 12, arbitrary: fc.constant({ kind: 'none' }) },
  { weight: 4, arbitrary: fc.uuid({ version: 4 }).map((key) => ({ kind: 'new', key })) },
  { weight: 4, arbitrary: fc.nat().map((n) => ({ kind: 'replay', n })) },
  { weight: 2, arbitrary: fc.nat().map((n) => ({ kind: 'reuse', n })) },
  { weight: 1, arbitrary: fc.constantFrom('', 'two words', 'k'.repeat(129), 'caf\u00e9').map((key) => ({ kind: 'broken', key })) },
);
const pathTweak = fc.oneof(
  { weight: 30, arbitrary: fc.constant(null) },
  {
    weight: 3,
    arbitrary: fc.constantFrom('trailing-slash', 'query', 'double-slash', 'upper-prefix', 'v2', 'bare-prefix', 'outside', 'encoded'),
  },
);
const methodTweak = fc.oneof(
  { weight: 20, arbitrary: fc.constant(null) },
  { weight: 3, arbitrary: fc.constantFrom('GET', 'POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS', 'HEAD', 'get', 'BREW') },
);

function bodyChoice(contract, operation) {
  const schema = contract.requestBody(operation)?.schema;
  const hosts = operation.operationId === 'connectSwitcher' ? 'loopback' : 'any';
  const valid = schema ? arbitraryFor(contract.document, schema, { hosts }) : fc.constant({});
  const raw = fc.constantFrom(
    '',
    '{',
    '[]',
    'null',
    '"text"',
    '7',
    '{"name": }',
    '\u{FEFF}{}',
    '{"a":1}x',
    '{"frameRateHz": 1e400}',
    '{"frameRateHz": 25, "frameRateHz": 30}',
    '[' .repeat(70) + ']'.repeat(70),
    `{"deep": ${'['.repeat(64)}${']'.repeat(64)}}`,
    '{"name": "\\ud800"}',
  );
  return fc.oneof(
    { weight: 10, arbitrary: valid.map((value) => ({ kind: 'json', value })) },
    { weight: 8, arbitrary: valid.chain(mutationOf).map((value) => ({ kind: 'json', value })) },
    { weight: 2, arbitrary: raw.map((text) => ({ kind: 'text', text })) },
    { weight: 1, arbitrary: fc.constant({ kind: 'invalid-utf8' }) },
    { weight: 1, arbitrary: fc.constant({ kind: 'none' }) },
    {
      weight: 1,
      arbitrary: fc.constantFrom(true, false).map((declared) => ({ kind: 'huge', declared, limit: bodyLimitOf(operation) })),
    },
  );
}

function requestChoice(contract) {
  const operations = operationsOf(contract.document).map((entry) => {
    // Connecting waits up to 5 s for a switcher that is not there: keep it rare. Ending the daemon would end
    // the run (the API tests ask it of a daemon of their own); its preflight goes with it, so that a seed
    // makes the same requests as before the endpoint was added.
    const ends = entry.template === '/shutdown';
    const weight = ends ? 0 : entry.operation.operationId === 'connectSwitcher' ? 1 : entry.method === 'OPTIONS' ? 8 : 60;
    const arbitrary = fc.record({
      template: fc.constant(entry.template),
      method: fc.constant(entry.method),
      operationId: fc.constant(entry.operation.operationId),
      id: idChoice,
      body: bodyChoice(contract, entry.operation),
      host: hostChoice,
      origin: originChoice,
      contentType: contentTypeChoice,
      pathTweak,
      methodTweak,
      ifMatch: ifMatchChoice,
      key: keyChoice,
      malformed: fc.oneof({ weight: 60, arbitrary: fc.constant(null) }, fc.constantFrom('bad-version', 'no-target', 'space-in-target', 'binary')),
    });
    return { weight, arbitrary };
  });
  return fc.oneof(...operations);
}

// ---- making the request concrete against the daemon's state ---------------------------------------------

function concrete(choice, state, port) {
  let id;
  const stored = [...state.presets.keys()];
  if (choice.id.kind === 'stored' && stored.length) {
    id = stored[choice.id.n % stored.length];
  } else if (choice.id.kind === 'odd') {
    const some = stored[0] ?? randomUUID();
    const made = { UPPER: some.toUpperCase(), 'stored+x': `${some}x`, 'stored-short': some.slice(0, 35) };
    // Own members only: a text such as "valueOf" is a path, not a member of every object.
    id = Object.hasOwn(made, choice.id.text) ? made[choice.id.text] : choice.id.text;
  } else {
    id = choice.id.id ?? randomUUID();
  }
  let path = apiPrefix + choice.template.replace('{presetId}', id);
  switch (choice.pathTweak) {
    case 'trailing-slash':
      path += '/';
      break;
    case 'query':
      path += '?x=1&live=true';
      break;
    case 'double-slash':
      path = path.replace('/api/v1/', '/api/v1//');
      break;
    case 'upper-prefix':
      path = path.replace('/api/v1', '/API/v1');
      break;
    case 'v2':
      path = path.replace('/api/v1', '/api/v2');
      break;
    case 'bare-prefix':
      path = apiPrefix;
      break;
    case 'outside':
      path = path.slice(apiPrefix.length) || '/';
      break;
    case 'encoded':
      path = path.replace(/[a-z](?=[^/]*$)/, (c) => `%${c.charCodeAt(0).toString(16)}`);
      break;
  }
  const method = choice.methodTweak ?? choice.method;
  const host = {
    none: null,
    'evil.test': `evil.test:${port}`,
    'other-port': `127.0.0.1:${port + 1}`,
    'no-port': '127.0.0.1',
    '127.0.0.2': `127.0.0.2:${port}`,
    '[::1]x': `[::1]x:${port}`,
  }[choice.host] ?? (choice.host === null ? null : `${choice.host}:${port}`);
  let body;
  let declaredHuge = false;
  if (choice.operationId === 'connectSwitcher' && choice.body.kind === 'json') {
    choice.body.value = loopbackOnly(choice.body.value);
  }
  // A key sent before comes again with its very request (replay) or with this one (reuse).
  const keyed = [...state.keys.entries()].filter(([, made]) => made.operationId === choice.operationId);
  let idempotencyKey = null;
  if (['createPreset', 'capturePreset'].includes(choice.operationId)) {
    const { kind } = choice.key;
    if ((kind === 'replay' || kind === 'reuse') && keyed.length) {
      const [key, made] = keyed[choice.key.n % keyed.length];
      idempotencyKey = key;
      if (kind === 'replay') {
        choice.body = { kind: 'bytes', bytes: made.body };
      }
    } else if (kind === 'new' || kind === 'broken') {
      idempotencyKey = choice.key.key;
    }
  }
  switch (choice.body.kind) {
    case 'json':
      body = Buffer.from(JSON.stringify(choice.body.value));
      break;
    case 'text':
      body = Buffer.from(choice.body.text);
      break;
    case 'bytes':
      body = choice.body.bytes;
      break;
    case 'invalid-utf8':
      body = Buffer.concat([Buffer.from('{"name": "'), Buffer.from([0xc3, 0x28, 0xff]), Buffer.from('"}')]);
      break;
    case 'huge':
      body = Buffer.alloc(choice.body.limit + 1 + (choice.body.declared ? 0 : 10), ' ');
      declaredHuge = choice.body.declared;
      break;
    default:
      body = undefined;
  }
  // GET, DELETE and OPTIONS go without a body, as clients send them, unless it is one over the limit.
  if (!['POST', 'PUT'].includes(method) && choice.body.kind !== 'huge') {
    body = undefined;
  }
  const head = [];
  if (host !== null) {
    head.push(`Host: ${host}`);
  }
  if (choice.origin !== null) {
    head.push(`Origin: ${choice.origin}`);
  }
  if (choice.contentType !== null && body !== undefined) {
    head.push(`Content-Type: ${choice.contentType}`);
  }
  let ifMatch = null;
  if (['updatePreset', 'deletePreset'].includes(choice.operationId)) {
    const { kind, text } = choice.ifMatch;
    const known = state.presets.get(id)?.etag;
    ifMatch = kind === 'current' ? (known ?? null) : kind === 'stale' ? '"0000000000000000"' : (text ?? null);
  }
  if (ifMatch !== null) {
    head.push(`If-Match: ${ifMatch}`);
  }
  if (idempotencyKey !== null) {
    head.push(`Idempotency-Key: ${idempotencyKey}`);
  }
  const request = {
    method,
    target: path,
    head,
    body,
    host,
    origin: choice.origin,
    contentType: body === undefined ? null : choice.contentType,
    ifMatch,
    idempotencyKey,
  };
  if (choice.body.kind === 'huge' && !declaredHuge) {
    // Chunked: the length is only known once the body has come.
    request.raw = Buffer.concat([
      Buffer.from(`${method} ${path} HTTP/1.1\r\n${head.join('\r\n')}${head.length ? '\r\n' : ''}Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n`),
      Buffer.from(`${body.length.toString(16)}\r\n`),
      body,
      Buffer.from('\r\n0\r\n\r\n'),
    ]);
    request.chunked = true;
  }
  if (choice.malformed) {
    const line = {
      'bad-version': `${method} ${path} HTTP/9.9`,
      'no-target': `${method} HTTP/1.1`,
      'space-in-target': `${method} ${path} x HTTP/1.1`,
      binary: `\u0001\u0002 ${path} HTTP/1.1`,
    }[choice.malformed];
    request.raw = Buffer.from(`${line}\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`);
    request.malformed = true;
  }
  return request;
}

// A connection request reaches no host but this machine: any other text that could name a host becomes
// 127.0.0.1, so that no datagram and no name look-up leaves it.
function loopbackOnly(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value) || typeof value.host !== 'string') {
    return value;
  }
  const typed = value.host.trim().toLowerCase();
  return typed === '127.0.0.1' || typed === 'localhost' || !/[a-z0-9]/.test(typed) ? value : { ...value, host: '127.0.0.1' };
}

// ---- what the daemon must answer ---------------------------------------------------------------------------

function depthOf(text) {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === '\\') i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === '[' || c === '{') deepest = Math.max(deepest, ++depth);
    else if ((c === ']' || c === '}') && depth > 0) depth--;
  }
  return deepest;
}

// The body as the daemon reads it: { ok: true, value } for a JSON object, { ok: false } for what no schema
// can accept (not UTF-8, nested deeper than 64, not JSON, not an object), { ok: 'either' } for a body that
// has no single meaning (a member given twice) and that this fuzzer does not judge.
function readBody(bytes) {
  const text = bytes === undefined ? '' : bytes.toString('utf8');
  if (bytes !== undefined && !Buffer.from(text, 'utf8').equals(bytes)) {
    return { ok: false };
  }
  if (depthOf(text) > 64) {
    return { ok: false };
  }
  let value;
  try {
    // A leading byte order mark is skipped, as JSON parsers may.
    value = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch {
    return { ok: false };
  }
  if (!wellFormedStrings(value)) {
    return { ok: false }; // an escaped lone surrogate is no text
  }
  if (/"frameRateHz": 25, "frameRateHz"/.test(text)) {
    return { ok: 'either' };
  }
  return { ok: value !== null && typeof value === 'object' && !Array.isArray(value), value };
}

function wellFormedStrings(value) {
  if (typeof value === 'string') {
    return value.isWellFormed();
  }
  if (value && typeof value === 'object') {
    return Object.entries(value).every(([key, item]) => key.isWellFormed() && wellFormedStrings(item));
  }
  return true;
}

const isJsonType = (type) => type != null && /^[ \t]*application\/json[ \t]*(;.*)?$/i.test(type);

// The statuses the request calls for, from the daemon's rules and the fuzzer's knowledge of what is stored.
function expectedStatuses(contract, request, state, port) {
  if (request.malformed) {
    return [400];
  }
  if (!hostAllowed(request.host, port) || (request.origin !== null && !pageOrigins.includes(request.origin))) {
    return [403];
  }
  const route = contract.route(request.method, request.target);
  if (route.kind === 'unknown') {
    return [404];
  }
  const bodyBytes = request.body?.length ?? 0;
  // A chunked body's length is only known once it has been read, after the checks of the head.
  const declaredBytes = request.chunked ? 0 : bodyBytes;
  if (request.method === 'OPTIONS') {
    return bodyBytes > MiB ? [413] : [204];
  }
  if (route.kind === 'method') {
    return [405];
  }
  const limit = bodyLimitOf(route.operation);
  if (declaredBytes > limit) {
    return [413];
  }
  const operationId = route.operation.operationId;
  const id = route.parameters.presetId;
  const exists = id !== undefined && state.presets.has(id);
  const bodyless = operationId === 'recallPreset' && declaredBytes === 0;
  if (['POST', 'PUT'].includes(request.method) && !bodyless && !isJsonType(request.contentType)) {
    return [415];
  }
  if (bodyBytes > limit) {
    return [413];
  }
  if (['updatePreset', 'deletePreset'].includes(operationId) && request.ifMatch !== null && !ifMatchReadable(request.ifMatch)) {
    return [400];
  }
  if (['createPreset', 'capturePreset'].includes(operationId) && request.idempotencyKey !== null && !/^[!-~]{1,128}$/.test(request.idempotencyKey.trim())) {
    return [400];
  }
  const described = contract.requestBody(route.operation);
  if (described) {
    const read = bodyless && bodyBytes === 0 ? { ok: true, value: {} } : readBody(request.body);
    if (read.ok === 'either') {
      return null;
    }
    if (!read.ok) {
      return [400];
    }
    if (contract.validate(described.schema, read.value)) {
      return operationId === 'recallPreset' && !exists && onlyLiveMember(read.value) ? [400, 404] : [400];
    }
    return answerToValid(operationId, read.value, state, exists, id, request);
  }
  switch (operationId) {
    case 'getPreset':
      return exists ? [200] : [404];
    case 'deletePreset':
      return exists ? revisionAnswer(request, state.presets.get(id), 204) : [404];
    default:
      return [200];
  }
}

const onlyLiveMember = (value) => value && typeof value === 'object' && Object.keys(value).every((key) => key === 'live');

// Whether If-Match is `*` or strong entity tags, as the daemon reads it.
function ifMatchReadable(text) {
  const whole = text.trim();
  return whole === '*' || whole.split(',').every((tag) => /^"[!#-~\u0080-\uffff]+"$/.test(tag.trim()));
}

// A write with If-Match: done while it names the stored revision, refused when it names another; a
// revision the fuzzer does not know (a preset replaced by an import) may be either.
function revisionAnswer(request, stored, done) {
  if (request.ifMatch === null || request.ifMatch.trim() === '*') {
    return [done];
  }
  if (stored.etag === undefined) {
    return [done, 409];
  }
  return request.ifMatch.split(',').some((tag) => tag.trim() === stored.etag) ? [done] : [409];
}

// A create with an Idempotency-Key sent before: 410 when the preset that request made is gone, else 409
// when the key came with another request, else that preset (200).
function keyedAnswer(request, operationId, state, made) {
  const key = request.idempotencyKey?.trim();
  const earlier = key === undefined ? undefined : state.keys.get(key);
  if (earlier === undefined) {
    return [made];
  }
  if (!state.presets.has(earlier.presetId)) {
    return [410];
  }
  return earlier.operationId !== operationId || !earlier.body.equals(request.body) ? [409] : [200];
}

function answerToValid(operationId, body, state, exists, id, request) {
  switch (operationId) {
    case 'createPreset':
      return keyedAnswer(request, operationId, state, 201);
    case 'updatePreset':
      return exists ? revisionAnswer(request, state.presets.get(id), 200) : [404];
    case 'capturePreset':
      if (state.network) {
        return [502];
      }
      return (body.superSourceId ?? 0) === 0 ? keyedAnswer(request, operationId, state, 201) : [409];
    case 'recallLayout':
      return recallAnswer(body.live ?? false, state, body.superSource.id);
    case 'recallPreset': {
      if (!exists) {
        return [404];
      }
      // A stored layout with a source no switcher can show cannot be recalled.
      const stored = state.presets.get(id);
      if (!stored.showable) {
        return [409];
      }
      return recallAnswer(body.live ?? state.network, state, stored.superSourceId);
    }
    case 'connectSwitcher':
      return [200, 409, 502, 504];
    case 'orderPresets': {
      if (body.move !== undefined) {
        // One stored preset put before another, or last.
        return state.presets.has(body.move) && (body.before == null || state.presets.has(body.before)) ? [200] : [404];
      }
      // Every stored preset once; anything else is refused, a repeated id as bad input.
      if (new Set(body.ids).size !== body.ids.length) {
        return [400];
      }
      const exact = body.ids.length === state.presets.size && body.ids.every((given) => state.presets.has(given));
      return exact ? [200] : [409];
    }
    case 'importShow': {
      const ids = body.presets.map((record) => record.id);
      // A record the description allows may still not be whole for the daemon: a motion plan with a
      // negative time, say.
      return new Set(ids).size !== ids.length ? [400] : [200, 400];
    }
    default:
      return [200];
  }
}

// What decides whether a stored layout can be recalled: its SuperSource, and whether a switcher can show
// its sources.
function recallableOf(layout) {
  return { superSourceId: layout.id, showable: layout.boxes.every((box) => box.source <= 65535) };
}

// The simulated switcher has SuperSource 0 only; the fuzzed switcher on the network never answers.
function recallAnswer(live, state, superSourceId) {
  if (state.network) {
    return live ? [502] : [409];
  }
  return live || superSourceId !== 0 ? [409] : [200];
}

// ---- what is stored -------------------------------------------------------------------------------------------

function snapshot(daemon) {
  const files = new Map();
  let names = [];
  try {
    names = readdirSync(daemon.presetDirectory);
  } catch {
    // no preset directory yet
  }
  for (const name of names) {
    files.set(name, readFileSync(join(daemon.presetDirectory, name)));
  }
  try {
    files.set('<settings>', readFileSync(daemon.settingsPath));
  } catch {
    // no settings file yet
  }
  return files;
}

function sameFiles(before, after) {
  if (before.size !== after.size) {
    return false;
  }
  for (const [name, bytes] of before) {
    if (!after.has(name) || !after.get(name).equals(bytes)) {
      return false;
    }
  }
  return true;
}

function learn(state, request, route, answer) {
  if (route.kind !== 'operation') {
    return;
  }
  const { operationId } = route.operation;
  let body;
  try {
    body = answer.body ? JSON.parse(answer.body) : undefined;
  } catch {
    return;
  }
  const made = ['createPreset', 'capturePreset'].includes(operationId);
  if ((answer.status === 201 || (answer.status === 200 && ['updatePreset', 'getPreset'].includes(operationId)) || (answer.status === 200 && made)) && body?.id) {
    state.presets.set(body.id, { ...recallableOf(body.superSource), etag: answer.headers.etag });
    if (made && answer.status === 201 && request.idempotencyKey !== null) {
      state.keys.set(request.idempotencyKey.trim(), { operationId, body: request.body, presetId: body.id });
      // The daemon keeps the newest 1,000.
      if (state.keys.size > 1000) {
        state.keys.delete(state.keys.keys().next().value);
      }
    }
  } else if (answer.status === 204 && operationId === 'deletePreset') {
    state.presets.delete(route.parameters.presetId);
  } else if (operationId === 'importShow' && answer.status === 200) {
    const records = new Map(JSON.parse(String(request.body)).presets.map((record) => [record.id, record]));
    // Their revisions are those of the records as stored, which the fuzzer does not work out.
    for (const id of [...body.added, ...body.replaced]) {
      state.presets.set(id, recallableOf(records.get(id).superSource));
    }
  } else if (operationId === 'connectSwitcher' && [200, 409, 502, 504].includes(answer.status)) {
    state.network = true;
  } else if (operationId === 'disconnectSwitcher' && answer.status === 200) {
    state.network = false;
  }
}

export function describeFailure({ request, answer, problems }) {
  return `request ${JSON.stringify(request)}\nanswer ${answer.status} ${JSON.stringify(answer.headers)} ${answer.body.slice(0, 400)}\n${problems.join('\n')}`;
}

// ---- the run ----------------------------------------------------------------------------------------------------

export async function fuzz({ daemonPath = defaultDaemonPath, seconds = 25, runs = 1_000_000, seed = 20250301, log = console.log } = {}) {
  const contract = new Contract();
  const daemon = await startDaemon({ daemonPath, environment: { ORBITCAST_DEV_ORIGINS: '1' } });
  const state = { presets: new Map(), keys: new Map(), network: false };
  const histogram = new Map();
  let sent = 0;
  let failure = null;
  const property = fc.asyncProperty(requestChoice(contract), async (choice) => {
    const request = concrete(choice, state, daemon.port);
    const before = snapshot(daemon);
    const answer = await rawExchange(daemon.port, request, 15000);
    sent++;
    const route = contract.route(request.method, request.target);
    const key = `${route.kind === 'operation' ? route.operation.operationId : route.kind} ${answer.status}`;
    histogram.set(key, (histogram.get(key) ?? 0) + 1);
    const problems = [];
    if (daemon.exited()) {
      problems.push(`the daemon ended: ${JSON.stringify(daemon.exited())}\n${daemon.standardError()}`);
    }
    if (answer.status === 500) {
      problems.push(`a 500 answer: ${answer.body}`);
    }
    const expected = expectedStatuses(contract, request, state, daemon.port);
    if (expected && !expected.includes(answer.status)) {
      problems.push(`status ${answer.status}, the request calls for ${expected.join(' or ')}: ${answer.body.slice(0, 300)}`);
    }
    problems.push(
      ...contract.problems({
        method: request.method,
        target: request.target,
        host: request.host,
        origin: request.origin,
        port: daemon.port,
        status: answer.status,
        headers: answer.headers,
        body: answer.body,
        devOrigins: true,
        malformed: request.malformed,
      }),
    );
    if (answer.status >= 400 && answer.status < 500 && !sameFiles(before, snapshot(daemon))) {
      problems.push(`a ${answer.status} answer changed the stored files`);
    }
    learn(state, request, route, answer);
    if (problems.length) {
      const shown = { ...request, body: request.body && request.body.length > 400 ? `<${request.body.length} bytes>` : request.body?.toString('utf8'), raw: request.raw && `<${request.raw.length} bytes>` };
      failure = { request: shown, answer, problems };
      throw new Error(`${JSON.stringify(shown)}\n-> ${answer.status} ${answer.body.slice(0, 300)}\n${problems.join('\n')}`);
    }
  });
  const started = Date.now();
  let error = null;
  try {
    await fc.assert(property, {
      seed,
      numRuns: runs,
      interruptAfterTimeLimit: seconds * 1000,
      markInterruptAsFailure: false,
      endOnFailure: true,
    });
  } catch (thrown) {
    error = thrown;
  }
  const exit = await daemon.stop();
  const elapsed = (Date.now() - started) / 1000;
  log(`fuzz: seed ${seed}, ${sent} requests in ${elapsed.toFixed(1)} s, daemon exit ${JSON.stringify(exit)}`);
  const byStatus = new Map();
  for (const [key, count] of histogram) {
    const status = key.split(' ')[1];
    byStatus.set(status, (byStatus.get(status) ?? 0) + count);
  }
  log(`fuzz: statuses ${[...byStatus].sort().map(([status, count]) => `${status}: ${count}`).join(', ')}`);
  log(`fuzz: by operation ${[...histogram].sort().map(([key, count]) => `${key}: ${count}`).join(', ')}`);
  if (!error && (exit.code !== 0 || exit.signal)) {
    error = new Error(`the daemon did not end cleanly on SIGTERM: ${JSON.stringify(exit)}\n${daemon.standardError()}`);
  }
  return { sent, histogram, byStatus, error, failure, exit };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { values } = parseArgs({
    options: {
      seconds: { type: 'string', default: '25' },
      runs: { type: 'string', default: '1000000' },
      seed: { type: 'string', default: '20250301' },
      daemon: { type: 'string', default: defaultDaemonPath },
    },
  });
  const result = await fuzz({
    daemonPath: values.daemon,
    seconds: Number(values.seconds),
    runs: Number(values.runs),
    seed: Number(values.seed),
  });
  if (result.error) {
    console.error(result.failure ? describeFailure(result.failure) : String(result.error.message ?? result.error));
    process.exit(1);
  }
}

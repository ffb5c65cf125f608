// fast-check arbitraries made from the description's JSON schemas: values that should fit a schema, and
// mutations of them that often do not. Whether a value fits is always decided by the schema itself
// (ajv), never by the generator, so the generator may be loose.
import fc from 'fast-check';
import { deref } from './contract.mjs';

const safe = Number.MAX_SAFE_INTEGER;

// A host the daemon may try to reach: only this machine, so no datagram leaves it.
const loopbackHost = fc.constantFrom('127.0.0.1', 'localhost', ' 127.0.0.1 ', 'LocalHost');
const hostName = fc
  .array(fc.stringMatching(/^[a-z0-9](?:[a-z0-9-]{0,10}[a-z0-9])?$/), { minLength: 1, maxLength: 3 })
  .map((labels) => labels.join('.'));
const ipv4 = fc.ipV4();

function merge(document, parts) {
  const merged = { properties: {}, required: [] };
  for (const part of parts.map((p) => deref(document, p))) {
    const whole = part.allOf ? merge(document, part.allOf) : part;
    for (const [key, value] of Object.entries(whole)) {
      if (key === 'properties') {
        Object.assign(merged.properties, value);
      } else if (key === 'required') {
        merged.required.push(...value);
      } else if (key !== 'allOf') {
        merged[key] = value;
      }
    }
  }
  return merged;
}

// Arrays of boxes keep their ids distinct, as the schemas' contains/maxContains rules ask.
function distinctIds(schema) {
  return (schema.allOf ?? []).some((rule) => rule.maxContains === 1 && rule.contains?.properties?.id);
}

export function arbitraryFor(document, schema, options = {}, depth = 0) {
  const { hosts = 'loopback' } = options;
  const again = (inner) => arbitraryFor(document, inner, options, depth + 1);
  if (schema.$ref) {
    const name = schema.$ref.split('/').pop();
    if (name === 'SwitcherHost') {
      return hosts === 'loopback' ? loopbackHost : fc.oneof(loopbackHost, hostName, ipv4);
    }
    if (name === 'PresetId') {
      return fc.uuid({ version: 4 });
    }
    return again(deref(document, schema));
  }
  if (schema.const !== undefined) {
    return fc.constant(schema.const);
  }
  if (schema.enum) {
    return fc.constantFrom(...schema.enum);
  }
  if (schema.oneOf) {
    return fc.oneof(...schema.oneOf.map(again));
  }
  if (schema.allOf && !distinctIds(schema)) {
    const { allOf, ...rest } = schema;
    return again(merge(document, [...allOf, rest]));
  }
  if (Array.isArray(schema.type)) {
    return fc.oneof(
      ...schema.type.map((type) => ({ weight: type === 'null' ? 1 : 4, arbitrary: again({ ...schema, type }) })),
    );
  }
  const type = schema.type ?? (schema.properties ? 'object' : undefined);
  switch (type) {
    case 'null':
      return fc.constant(null);
    case 'boolean':
      return fc.boolean();
    case 'integer': {
      const min = Math.max(schema.minimum ?? -safe, -safe);
      const max = Math.min(schema.maximum ?? safe, safe);
      // Mostly small numbers near 0 (box ids, SuperSource 0, sources), sometimes any.
      const low = Math.min(Math.max(min, -8), max);
      return fc.oneof({ weight: 4, arbitrary: fc.integer({ min: low, max: Math.min(max, low + 16) }) }, fc.integer({ min, max }));
    }
    case 'number': {
      const min = schema.minimum ?? -1e6;
      const max = schema.maximum ?? 1e6;
      return fc.oneof(
        { weight: 3, arbitrary: fc.integer({ min: Math.ceil(min), max: Math.floor(max) }) },
        fc.double({ min, max, noNaN: true, noDefaultInfinity: true }),
      );
    }
    case 'string':
      return schema.pattern ? fc.stringMatching(new RegExp(schema.pattern, 'u'), { maxLength: 24 }) : fc.string({ unit: 'grapheme', maxLength: 24 });
    case 'array': {
      const item = again(schema.items ?? {});
      const constraints = { minLength: schema.minItems ?? 0, maxLength: Math.min(schema.maxItems ?? 4, 4) };
      return distinctIds(schema)
        ? fc.uniqueArray(item, { ...constraints, selector: (value) => value?.id })
        : fc.array(item, constraints);
    }
    case 'object': {
      const properties = schema.properties ?? {};
      const model = Object.fromEntries(Object.entries(properties).map(([key, inner]) => [key, again(inner)]));
      const record = fc.record(model, { requiredKeys: schema.required ?? [] });
      if (schema.additionalProperties === false || schema.unevaluatedProperties === false || depth > 3) {
        return record;
      }
      const extra = fc.dictionary(
        fc.string({ minLength: 1, maxLength: 8 }).filter((key) => !(key in properties) && key !== '__proto__'),
        fc.jsonValue({ maxDepth: 1 }),
        { maxKeys: 2 },
      );
      return fc.tuple(record, fc.oneof({ weight: 3, arbitrary: fc.constant({}) }, extra)).map(([known, more]) => ({ ...more, ...known }));
    }
    default:
      return fc.jsonValue({ maxDepth: 2 });
  }
}

// Every place in a JSON value: [] is the value itself, ['superSource', 'boxes', 0, 'x'] a leaf.
function placesOf(value, path = [], found = []) {
  found.push(path);
  if (Array.isArray(value)) {
    value.forEach((item, i) => placesOf(item, [...path, i], found));
  } else if (value && typeof value === 'object') {
    for (const [key, item] of Object.entries(value)) {
      placesOf(item, [...path, key], found);
    }
  }
  return found;
}

function at(value, path) {
  return path.reduce((node, key) => node?.[key], value);
}

function withChange(value, path, change) {
  if (path.length === 0) {
    return change(value);
  }
  const copy = Array.isArray(value) ? [...value] : { ...value };
  const [key, ...rest] = path;
  if (rest.length === 0) {
    const changed = change(copy[key]);
    if (changed === undefined) {
      if (Array.isArray(copy)) {
        copy.splice(key, 1);
      } else {
        delete copy[key];
      }
    } else {
      copy[key] = changed;
    }
    return copy;
  }
  copy[key] = withChange(copy[key], rest, change);
  return copy;
}

const wrongValues = [null, 'text', '', 7, -1, 0.5, 1e300, true, [], {}, [1], { id: 0 }];
const edgeNumbers = [-1, 0, 1, 3, 4, 60, 61, 0.5, -0.5, 1e21, 2 ** 53, -(2 ** 53)];

// One change to a JSON value: a member removed, replaced by a value of another type or an edge number, or
// an extra member added to an object.
export function mutationOf(value) {
  return fc
    .record({
      place: fc.nat(),
      kind: fc.constantFrom('remove', 'wrong', 'edge', 'extra', 'duplicate'),
      wrong: fc.constantFrom(...wrongValues),
      edge: fc.constantFrom(...edgeNumbers),
      key: fc.constantFrom('extra', 'id', 'live', 'name', 'frameRateHz', 'boxes', 'x'),
    })
    .map(({ place, kind, wrong, edge, key }) => {
      const places = placesOf(value);
      const path = places[place % places.length];
      const target = at(value, path);
      switch (kind) {
        case 'remove':
          return path.length ? withChange(value, path, () => undefined) : value;
        case 'wrong':
          return withChange(value, path, () => wrong);
        case 'edge':
          return withChange(value, path, (old) => (typeof old === 'number' ? edge : wrong));
        case 'duplicate':
          // A list item twice, for the boxes' distinct ids.
          return Array.isArray(target) && target.length ? withChange(value, path, (list) => [...list, list[0]]) : value;
        default:
          return target && typeof target === 'object' && !Array.isArray(target)
            ? withChange(value, path, (object) => ({ ...object, [key]: wrong }))
            : withChange(value, path, () => ({ [key]: wrong }));
      }
    });
}

// The API description read as a contract: which operation a request reaches and whether an answer is one
// the description allows (its status listed, its body valid against the status's schema, CORS headers).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import Ajv2020 from 'ajv/dist/2020.js';
import addFormats from 'ajv-formats';
import { parse } from 'yaml';
import { projectVersion, withVersion } from './info-version.mjs';

export const descriptionPath = fileURLToPath(new URL('../openapi.yaml', import.meta.url));
export const apiPrefix = '/api/v1';
export const applicationOrigin = 'orbitcast://localhost';
// The page's development server: trusted only by a daemon started with ORBITCAST_DEV_ORIGINS=1.
export const developmentOrigins = ['http://localhost:5173', 'http://127.0.0.1:5173'];

export function trustedOrigins(devOrigins) {
  return devOrigins ? [applicationOrigin, ...developmentOrigins] : [applicationOrigin];
}
export const methods = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace'];

// The description as the daemon's build makes it: openapi.yaml with the project's version.
export function loadDescription(path = descriptionPath) {
  return withVersion(parse(readFileSync(path, 'utf8'), { uniqueKeys: true }), projectVersion());
}

const schemaBase = 'orbitcast:api';

// Every local reference "#/components/..." resolved against the document; throws on one that does not resolve.
export function resolvePointer(document, ref) {
  if (!ref.startsWith('#/')) {
    throw new Error(`${ref} is not a reference inside the description`);
  }
  let node = document;
  for (const raw of ref.slice(2).split('/')) {
    const key = raw.replaceAll('~1', '/').replaceAll('~0', '~');
    if (node === null || typeof node !== 'object' || !(key in node)) {
      throw new Error(`${ref} does not resolve`);
    }
    node = node[key];
  }
  return node;
}

export function allReferences(node, found = []) {
  if (Array.isArray(node)) {
    node.forEach((item) => allReferences(item, found));
  } else if (node && typeof node === 'object') {
    for (const [key, value] of Object.entries(node)) {
      if (key === '$ref' && typeof value === 'string') {
        found.push(value);
      } else {
        allReferences(value, found);
      }
    }
  }
  return found;
}

// A description object that may be a reference, resolved (references to references too).
export function deref(document, node) {
  let current = node;
  for (let hops = 0; current && current.$ref; hops++) {
    if (hops > 16) {
      throw new Error(`reference loop at ${node.$ref}`);
    }
    current = resolvePointer(document, current.$ref);
  }
  return current;
}

// Schemas of the description point at "#/components/schemas/X"; ajv sees the whole document under one id.
function retarget(node) {
  if (Array.isArray(node)) {
    return node.map(retarget);
  }
  if (node && typeof node === 'object') {
    return Object.fromEntries(
      Object.entries(node).map(([key, value]) => [
        key,
        key === '$ref' && typeof value === 'string' ? value.replace('#/components/schemas/', `${schemaBase}#/$defs/`) : retarget(value),
      ]),
    );
  }
  return node;
}

export class Contract {
  constructor(document = loadDescription()) {
    this.document = document;
    this.ajv = new Ajv2020({ allErrors: false, strict: true, strictRequired: false });
    addFormats(this.ajv);
    this.ajv.addSchema({ $id: schemaBase, $defs: retarget(document.components.schemas) }, schemaBase);
    this.validators = new Map();
    // Concrete paths before templated ones, as OpenAPI wants.
    this.routes = Object.entries(document.paths)
      .map(([template, item]) => ({ template, item, names: [...template.matchAll(/\{([^}]+)\}/g)].map((m) => m[1]) }))
      .sort((a, b) => a.names.length - b.names.length)
      .map((route) => ({
        ...route,
        pattern: new RegExp(
          '^' + route.template.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\\?\{[^}]+\\?\}/g, '([^/]*)') + '$',
        ),
      }));
  }

  // A validator for a schema object of the description (compiled once per object).
  validator(schema) {
    let validate = this.validators.get(schema);
    if (!validate) {
      validate = this.ajv.compile(retarget(schema));
      this.validators.set(schema, validate);
    }
    return validate;
  }

  validate(schema, value) {
    const validate = this.validator(schema);
    return validate(value) ? null : this.ajv.errorsText(validate.errors);
  }

  schema(name) {
    return this.document.components.schemas[name];
  }

  // What a request's target reaches: { kind: 'unknown' } for a path the description does not list,
  // { kind: 'method', allow } for a method the path does not list, else { kind: 'operation', ... }.
  route(method, target) {
    const path = target.split('?')[0];
    if (!path.startsWith(apiPrefix)) {
      return { kind: 'unknown', path };
    }
    const rest = path.slice(apiPrefix.length);
    for (const { template, item, names, pattern } of this.routes) {
      const match = pattern.exec(rest);
      if (!match) {
        continue;
      }
      const parameters = Object.fromEntries(names.map((name, i) => [name, match[i + 1]]));
      const declared = (item.parameters ?? []).map((parameter) => deref(this.document, parameter));
      const fits = declared.every(
        (parameter) => parameter.in !== 'path' || this.validate(parameter.schema, parameters[parameter.name]) === null,
      );
      if (!fits) {
        continue;
      }
      const lower = method.toLowerCase();
      const allow = methods.filter((m) => m !== 'options' && item[m]).map((m) => m.toUpperCase());
      if (method !== method.toUpperCase() || !item[lower]) {
        return { kind: 'method', template, allow };
      }
      return { kind: 'operation', template, method: lower, operation: item[lower], parameters, allow };
    }
    return { kind: 'unknown', path };
  }

  // The request body's schema of an operation, and whether a body is required.
  requestBody(operation) {
    const body = operation.requestBody && deref(this.document, operation.requestBody);
    if (!body) {
      return null;
    }
    return { required: body.required === true, schema: body.content?.['application/json']?.schema };
  }

  // The problems of one exchange, as text; none when the description allows the answer.
  // exchange: { method, target, host, origin, port, status, headers (lower-case names), body (text) },
  // `devOrigins` when the daemon trusts the development origins, and `malformed` for bytes sent on purpose
  // that are not well-formed HTTP/1.1.
  problems(exchange) {
    const found = [];
    const { status, headers, body } = exchange;
    const refused = !hostAllowed(exchange.host, exchange.port) || (exchange.origin != null && !trustedOrigins(exchange.devOrigins === true).includes(exchange.origin));
    const route = this.route(exchange.method, exchange.target);
    let response;
    let where;
    if (exchange.malformed) {
      where = 'a request that is not well-formed HTTP';
      response = status === 400 ? this.document.components.responses.MalformedRequest : undefined;
    } else if (refused) {
      where = 'a refused Host or Origin';
      response = status === 403 ? this.document.components.responses.Forbidden : undefined;
    } else if (route.kind === 'unknown') {
      where = `the unknown path ${route.path}`;
      response = status === 404 ? this.document.components.responses.UnknownPath : undefined;
    } else if (route.kind === 'method') {
      where = `${exchange.method} ${route.template}, a method the path does not list`;
      response = status === 405 ? this.document.components.responses.MethodNotAllowed : undefined;
      if (status === 405 && !sameMethods(headers?.allow, route.allow)) {
        found.push(`Allow is "${headers?.allow}", the description lists ${route.allow.join(', ')}`);
      }
    } else {
      where = `${route.method.toUpperCase()} ${route.template} (${route.operation.operationId})`;
      response = route.operation.responses[String(status)];
    }
    if (!response) {
      found.push(`status ${status} is not described for ${where}`);
      return found;
    }
    response = deref(this.document, response);
    const content = response.content?.['application/json'];
    if (content) {
      if (!/^application\/json\b/i.test(headers?.['content-type'] ?? '')) {
        found.push(`${where}: status ${status} came with content type "${headers?.['content-type']}"`);
      }
      let value;
      try {
        value = JSON.parse(body);
      } catch {
        found.push(`${where}: status ${status} came with a body that is not JSON: ${String(body).slice(0, 200)}`);
        return found;
      }
      const wrong = this.validate(content.schema, value);
      if (wrong) {
        found.push(`${where}: the body of status ${status} does not fit its schema (${wrong}): ${String(body).slice(0, 300)}`);
      }
    } else if (body) {
      found.push(`${where}: status ${status} should have no body, got ${String(body).slice(0, 200)}`);
    }
    for (const [name, header] of Object.entries(response.headers ?? {})) {
      const described = deref(this.document, header);
      const value = headers?.[name.toLowerCase()];
      if (name === 'Access-Control-Allow-Origin') {
        continue; // checked with the CORS rule below
      }
      if (value === undefined) {
        found.push(`${where}: status ${status} lacks the header ${name}`);
      } else if (described.schema && this.validate(described.schema, value)) {
        found.push(`${where}: header ${name} is "${value}", which does not fit its schema`);
      }
    }
    const allowOrigin = headers?.['access-control-allow-origin'];
    const corsWanted = !refused && exchange.origin != null && !exchange.malformed;
    if (corsWanted && (allowOrigin !== exchange.origin || headers?.vary !== 'Origin')) {
      found.push(`${where}: an answer to the origin ${exchange.origin} carries Access-Control-Allow-Origin "${allowOrigin}" and Vary "${headers?.vary}"`);
    }
    if (!corsWanted && allowOrigin !== undefined) {
      found.push(`${where}: Access-Control-Allow-Origin "${allowOrigin}" on an answer that must not have it`);
    }
    return found;
  }
}

export function hostAllowed(host, port) {
  if (typeof host !== 'string') {
    return false;
  }
  const suffix = `:${port}`;
  if (!host.endsWith(suffix)) {
    return false;
  }
  const name = host.slice(0, -suffix.length);
  return name === '127.0.0.1' || name === '[::1]' || name.toLowerCase() === 'localhost';
}

function sameMethods(header, listed) {
  const given = (header ?? '').split(',').map((m) => m.trim()).filter(Boolean).sort();
  return JSON.stringify(given) === JSON.stringify([...listed].sort());
}

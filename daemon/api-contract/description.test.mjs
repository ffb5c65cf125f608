// The API description: a valid OpenAPI 3.1 document whose references all resolve and whose schemas compile,
// served whole by the real daemon at /api/v1/openapi.json.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Validator } from '@seriousme/openapi-schema-validator';
import { Contract, allReferences, deref, loadDescription, methods, resolvePointer } from './contract.mjs';
import { rawExchange, startDaemon } from './daemon.mjs';

const document = loadDescription();

test('the description is a valid OpenAPI 3.1 document', async () => {
  const validator = new Validator();
  const result = await validator.validate(structuredClone(document));
  assert.equal(validator.version, '3.1');
  assert.deepEqual(result.errors ?? [], []);
  assert.equal(result.valid, true);
});

test('every reference resolves and every schema compiles', () => {
  const references = allReferences(document);
  assert.ok(references.length > 50, `only ${references.length} references`);
  for (const ref of new Set(references)) {
    assert.doesNotThrow(() => resolvePointer(document, ref), ref);
  }
  const contract = new Contract(document);
  for (const [name, schema] of Object.entries(document.components.schemas)) {
    assert.doesNotThrow(() => contract.validator(schema), name);
  }
});

test('every operation has an id, lists 403 and 500, and answers errors with Error or PresetConflict', () => {
  // PresetConflict is an Error that may add the stored preset the request conflicts with.
  const errorSchemas = ['#/components/schemas/Error', '#/components/schemas/PresetConflict'];
  assert.deepEqual(document.components.schemas.PresetConflict.required, ['error']);
  assert.deepEqual(document.components.schemas.PresetConflict.properties.error, document.components.schemas.Error.properties.error);
  const ids = new Set();
  for (const [path, item] of Object.entries(document.paths)) {
    for (const method of methods.filter((m) => item[m])) {
      const operation = item[method];
      const where = `${method.toUpperCase()} ${path}`;
      assert.ok(operation.operationId && !ids.has(operation.operationId), `${where}: operationId`);
      ids.add(operation.operationId);
      assert.ok(operation.responses['403'] && operation.responses['500'], `${where}: 403 and 500`);
      for (const [status, response] of Object.entries(operation.responses)) {
        if (Number(status) >= 400) {
          const schema = deref(document, response).content?.['application/json']?.schema;
          assert.ok(errorSchemas.includes(schema?.$ref) && Object.keys(schema).length === 1, `${where}: ${status}`);
        }
      }
    }
  }
});

test('the daemon serves the description as JSON at /api/v1/openapi.json, for GET only', async (t) => {
  const daemon = await startDaemon({ environment: { ORBITCAST_DEV_ORIGINS: '1' } });
  t.after(() => daemon.stop());
  const host = `Host: ${daemon.host}`;
  const served = await rawExchange(daemon.port, { target: '/api/v1/openapi.json', head: [host] });
  assert.equal(served.status, 200);
  assert.equal(served.headers['content-type'], 'application/json');
  assert.deepEqual(JSON.parse(served.body), document);

  const posted = await rawExchange(daemon.port, {
    method: 'POST',
    target: '/api/v1/openapi.json',
    head: [host, 'Content-Type: application/json'],
    body: '{}',
  });
  assert.equal(posted.status, 405);
  assert.equal(posted.headers.allow, 'GET');

  const page = await rawExchange(daemon.port, {
    target: '/api/v1/openapi.json',
    head: [host, 'Origin: http://localhost:5173'],
  });
  assert.equal(page.headers['access-control-allow-origin'], 'http://localhost:5173');
  const foreign = await rawExchange(daemon.port, {
    target: '/api/v1/openapi.json',
    head: [host, 'Origin: http://example.test'],
  });
  assert.equal(foreign.status, 403);
});

// Every answer that the daemon's C++ API tests received (recorded by their HTTP client when
// ORBITCAST_API_RECORD is set; scripts/test sets it for the sanitizer build's ctest run) is one the
// description allows: its status listed for the operation and its body valid against that status's schema.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { Contract } from './contract.mjs';

const recordPath =
  process.env.ORBITCAST_API_EXCHANGES ??
  fileURLToPath(new URL('../../build/test-logs/api-exchanges.jsonl', import.meta.url));

test('every recorded answer of the API tests fits the description', () => {
  assert.ok(existsSync(recordPath), `no recorded exchanges at ${recordPath}: run the API tests with ORBITCAST_API_RECORD`);
  const lines = readFileSync(recordPath, 'utf8').split('\n').filter(Boolean);
  assert.ok(lines.length > 0, `${recordPath} is empty`);
  const contract = new Contract();
  const problems = [];
  const reached = new Set();
  for (const [index, line] of lines.entries()) {
    const recorded = JSON.parse(line);
    const exchange = {
      method: recorded.method,
      target: recorded.target,
      host: recorded.host,
      origin: recorded.requestHeaders.origin,
      port: recorded.port,
      status: recorded.status,
      headers: recorded.headers,
      body: recorded.body,
      devOrigins: recorded.devOrigins,
    };
    const route = contract.route(exchange.method, exchange.target);
    reached.add(route.kind === 'operation' ? route.operation.operationId : route.kind);
    for (const problem of contract.problems(exchange)) {
      problems.push(`line ${index + 1}, ${exchange.method} ${exchange.target} -> ${exchange.status}: ${problem}`);
    }
  }
  console.log(`${lines.length} recorded exchanges reached ${[...reached].sort().join(', ')}`);
  assert.deepEqual(problems.slice(0, 25), [], `${problems.length} answers do not fit the description`);
});

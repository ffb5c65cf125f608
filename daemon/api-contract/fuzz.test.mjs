// A brief run of the fuzzer (fuzz.mjs) against the real daemon; `node fuzz.mjs --seconds 600` runs it longer.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { describeFailure, fuzz } from './fuzz.mjs';

const seconds = Number(process.env.ORBITCAST_FUZZ_SECONDS ?? 20);
const seed = Number(process.env.ORBITCAST_FUZZ_SEED ?? 20250301);

test(`requests made from the description, ${seconds} s: every answer fits it and refusals change nothing`, { timeout: (seconds + 60) * 1000 }, async () => {
  const result = await fuzz({ seconds, seed });
  assert.equal(result.error, null, result.failure ? describeFailure(result.failure) : String(result.error));
  assert.ok(result.sent > 50, `only ${result.sent} requests were sent`);
  for (const status of ['200', '201', '204', '400', '403', '404', '405', '409', '410', '413', '415']) {
    assert.ok(result.byStatus.has(status), `no answer with status ${status}: the requests do not reach it`);
  }
});

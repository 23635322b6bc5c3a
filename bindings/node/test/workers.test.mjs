// The package in worker threads: each thread loads it for itself and keeps its own error
// text while the others are refused with other messages at the same time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Worker } from 'node:worker_threads';
import { vlauth } from './impl.mjs';

const WORKER = new URL('./fixtures/error-text-worker.mjs', import.meta.url);
const MESSAGES = ['malformed jwt', 'jwt payload is not json object', 'invalid jwt',
  'invalid email', 'empty password'];

function runWorker(message, rounds) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(WORKER, { workerData: { message, rounds } });
    let result;
    worker.on('message', (m) => { result = m; });
    worker.on('error', reject);
    worker.on('exit', (code) => (code === 0 ? resolve(result) : reject(new Error(`worker exit ${code}`))));
  });
}

test('workers each read their own error text', async () => {
  const results = await Promise.all(MESSAGES.map((m) => runWorker(m, 3000)));
  assert.deepEqual(results, MESSAGES.map(() => ({ wrong: 0, selftest: 0 })));
});

test('the package loads again in new workers, and the main thread is unaffected', async () => {
  for (let round = 0; round < 3; round++) {
    assert.deepEqual(await Promise.all([runWorker('invalid jwt', 50), runWorker('invalid jwt', 50)]),
      [{ wrong: 0, selftest: 0 }, { wrong: 0, selftest: 0 }]);
  }
  assert.throws(() => vlauth.parseClaims('x'), { name: 'VlauthError', message: 'malformed jwt' });
  assert.equal(vlauth.selftest(), 0);
});

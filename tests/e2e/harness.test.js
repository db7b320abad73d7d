'use strict';
// The e2e harness itself: a host that ends while a test waits for it fails the wait at once.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

test('a host that ends fails the pending wait at once, saying how; one whose end the test awaits does not', { timeout: 60000 }, async () => {
  // a stand-in for a host that aborts after a moment
  const crashing = h.launchHost({ binary: '/bin/sh', args: ['-c', 'echo "last words" >&2; sleep 1; kill -ABRT $$'] });
  try {
    await assert.rejects(h.waitFor('something that never comes', () => false, { timeout: 20000 }),
      (e) => /the host sh \(pid \d+\) ended with SIGABRT/.test(e.message) && /last words/.test(e.message)
        && /while waiting for something that never comes/.test(e.message));
  } finally {
    await crashing.stop();
  }

  const ending = h.launchHost({ binary: '/bin/sh', args: ['-c', 'exit 0'] });
  assert.deepEqual(await ending.wait(10000), { code: 0, signal: null });
  let polls = 0;
  assert.equal(await h.waitFor('the third poll', () => ++polls === 3 && polls, { interval: 50 }), 3);
});

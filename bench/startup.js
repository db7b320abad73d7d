'use strict';
// Start-up benchmark of the real host: time from process start to the page's
// load-finished, and total PSS of the host with all its WebKit processes once the
// page has settled. Prints the median of several runs for each setting.
//   node bench/startup.js [RUNS]     (needs DISPLAY; bench/startup.sh starts Xvfb)
const h = require('../tests/e2e/harness');
const { tree, pssKiB, processName } = require('./processes');

const RUNS = Number(process.argv[2] || 7);
const SETTLE_MS = 3000;

const VARIANTS = [
  { name: 'shipped settings (acceleration never, document-browser cache model)', args: [] },
  { name: 'acceleration always', args: ['--hardware-acceleration', 'always'] },
  { name: 'document-viewer cache model', args: ['--cache-model', 'viewer'] },
  { name: 'web-browser cache model', args: ['--cache-model', 'browser'] },
];

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function once(args, home) {
  const run = h.launchHost({ binary: 'test', args: ['--report-load', ...args], home });
  try {
    const line = await h.waitFor('load-finished', () => run.stderr().match(/zaro-test: load-finished (\d+)/), {
      timeout: 60000, interval: 20,
    });
    const seconds = (Number(line[1]) - run.startedAt) / 1000;
    await h.sleep(SETTLE_MS);
    const procs = tree(run.proc.pid);
    const byName = {};
    let total = 0;
    for (const pid of procs) {
      const kib = pssKiB(pid);
      total += kib;
      const n = processName(pid);
      byName[n] = (byName[n] || 0) + kib;
    }
    return { seconds, pssMiB: total / 1024, byName };
  } finally {
    await run.stop();
  }
}

(async () => {
  console.log(`host: ${h.TEST_HOST}, ${RUNS} runs per setting, PSS read ${SETTLE_MS} ms after load-finished`);
  for (const v of VARIANTS) {
    // One data folder per setting: the first run creates the database, the measured
    // runs start the way a daily start does.
    const home = h.makeHome();
    const results = [];
    try {
      await once(v.args, home);
      for (let i = 0; i < RUNS; i++) results.push(await once(v.args, home));
    } finally {
      home.cleanup();
    }
    const parts = {};
    for (const r of results) for (const [n, k] of Object.entries(r.byName)) (parts[n] = parts[n] || []).push(k / 1024);
    console.log(`\n${v.name}`);
    console.log(`  start -> load-finished: median ${median(results.map((r) => r.seconds)).toFixed(3)} s` +
      ` (min ${Math.min(...results.map((r) => r.seconds)).toFixed(3)}, max ${Math.max(...results.map((r) => r.seconds)).toFixed(3)})`);
    console.log(`  total PSS: median ${median(results.map((r) => r.pssMiB)).toFixed(1)} MiB`);
    for (const [n, ks] of Object.entries(parts)) console.log(`    ${n}: ${median(ks).toFixed(1)} MiB`);
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

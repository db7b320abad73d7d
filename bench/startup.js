'use strict';
// Start-up benchmark of the real host against a bare GTK + WebKit window: time from
// process start to the page's load-finished, and total PSS of the process with all its
// WebKit processes once the page has settled. For each setting the host and the bare
// window (bench/bare-window.c, same setting) run alternately, the same number of times,
// and the medians and their ratios are printed. With the shipped settings the host also
// reports when the start view (the dashboard) shows its frame and its figures.
//   node bench/startup.js [RUNS]     (needs DISPLAY; bench/startup.sh starts Xvfb and builds the bare window)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../tests/e2e/harness');
const { tree, pssKiB, processName } = require('./processes');

const RUNS = Number(process.argv[2] || 7);
const SETTLE_MS = 3000;
const BARE = path.join(h.BUILD, 'bench', 'bare-window');

const VARIANTS = [
  { name: 'shipped settings (acceleration never, document-browser cache model)', args: [], dashboard: true },
  { name: 'acceleration always', args: ['--hardware-acceleration', 'always'] },
  { name: 'document-viewer cache model', args: ['--cache-model', 'viewer'] },
  { name: 'web-browser cache model', args: ['--cache-model', 'browser'] },
];

// Page script of the test host: logs when the dashboard's frame is in the content area
// and when its figures have replaced the placeholders, at the next frame after each.
const DASHBOARD_PROBE = `(() => {
  let frame = false;
  const check = () => {
    if (!frame && document.querySelector('#content-area .dashboard-view')) {
      frame = true;
      console.log('zaro-bench: dashboard-frame ' + Date.now());
    }
    const revenue = document.getElementById('kpi-revenue');
    if (frame && revenue && revenue.textContent !== '...') {
      console.log('zaro-bench: dashboard-figures ' + Date.now());
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
})();`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function once(binary, args, home, { probe } = {}) {
  const run = h.launchHost({ binary, args, home });
  const output = () => run.stdout() + run.stderr();
  try {
    const line = await h.waitFor('load-finished', () => {
      if (run.proc.exitCode !== null) throw new Error(`${binary} exited: ${run.stderr()}`);
      return run.stderr().match(/zaro-test: load-finished (\d+)/);
    }, { timeout: 60000, interval: 20 });
    const seconds = (Number(line[1]) - run.startedAt) / 1000;
    const result = { seconds };
    if (probe) {
      const figures = await h.waitFor('the dashboard figures', () => output().match(/zaro-bench: dashboard-figures (\d+)/),
        { timeout: 60000, interval: 20 });
      const frame = output().match(/zaro-bench: dashboard-frame (\d+)/);
      result.frame = (Number(frame[1]) - run.startedAt) / 1000;
      result.figures = (Number(figures[1]) - run.startedAt) / 1000;
    }
    await h.sleep(SETTLE_MS);
    const byName = {};
    let total = 0;
    for (const pid of tree(run.proc.pid)) {
      const kib = pssKiB(pid);
      total += kib;
      const n = processName(pid);
      byName[n] = (byName[n] || 0) + kib;
    }
    return { ...result, pssMiB: total / 1024, byName };
  } finally {
    await run.stop();
  }
}

function summary(label, results) {
  const secs = results.map((r) => r.seconds);
  console.log(`  ${label}: start -> load-finished median ${median(secs).toFixed(3)} s` +
    ` (min ${Math.min(...secs).toFixed(3)}, max ${Math.max(...secs).toFixed(3)}),` +
    ` total PSS median ${median(results.map((r) => r.pssMiB)).toFixed(1)} MiB`);
  const parts = {};
  for (const r of results) for (const [n, k] of Object.entries(r.byName)) (parts[n] = parts[n] || []).push(k / 1024);
  console.log('    ' + Object.entries(parts).map(([n, ks]) => `${n} ${median(ks).toFixed(1)}`).join(', ') + ' (MiB)');
}

(async () => {
  if (!fs.existsSync(BARE)) throw new Error(`${BARE} missing: run bench/startup.sh`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-startup-'));
  const probeFile = path.join(dir, 'dashboard-probe.js');
  fs.writeFileSync(probeFile, DASHBOARD_PROBE);
  console.log(`host: ${h.TEST_HOST}, bare: ${BARE}`);
  console.log(`${RUNS} runs of each per setting, alternating; PSS read ${SETTLE_MS} ms after load-finished` +
    `; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  try {
    for (const v of VARIANTS) {
      // One data folder per program and setting: the first run creates it, the measured
      // runs start the way a daily start does.
      const hostHome = h.makeHome();
      const bareHome = h.makeHome();
      const hostArgs = ['--report-load', ...v.args, ...(v.dashboard ? ['--test-script', probeFile] : [])];
      const host = [];
      const bare = [];
      try {
        await once('test', hostArgs, hostHome, { probe: v.dashboard });
        await once(BARE, v.args, bareHome);
        for (let i = 0; i < RUNS; i++) {
          // which one goes first alternates too
          if (i % 2) {
            bare.push(await once(BARE, v.args, bareHome));
            host.push(await once('test', hostArgs, hostHome, { probe: v.dashboard }));
          } else {
            host.push(await once('test', hostArgs, hostHome, { probe: v.dashboard }));
            bare.push(await once(BARE, v.args, bareHome));
          }
        }
      } finally {
        hostHome.cleanup();
        bareHome.cleanup();
      }
      console.log(`\n${v.name}`);
      summary('host', host);
      summary('bare', bare);
      const ratio = (f) => (median(host.map(f)) / median(bare.map(f))).toFixed(2);
      console.log(`  host / bare: time ${ratio((r) => r.seconds)}x, total PSS ${ratio((r) => r.pssMiB)}x`);
      if (v.dashboard) {
        console.log(`  host, dashboard (empty data): frame drawn median ${median(host.map((r) => r.frame)).toFixed(3)} s,` +
          ` figures drawn median ${median(host.map((r) => r.figures)).toFixed(3)} s after start`);
      }
    }
    console.log(`\nload average at the end ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

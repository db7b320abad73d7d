'use strict';
// A backup-sized text through the host: hostBridge.writeTextToPath of an 80 MB text,
// then readTextFromPath of the same file, in the real test host. Prints the time of each
// call and the host's memory (RSS, PSS, and the peak RSS since start) before, right after
// and a few seconds after; checks the file holds exactly the page's text as UTF-8.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/backup-write.bench.js [RUNS] [--host PATH] [--mb N]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../tests/e2e/harness');

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv.splice(i, 2)[1] : fallback;
};
const HOST = option('--host', h.TEST_HOST);
const MB = Number(option('--mb', 80));
const RUNS = Number(argv[0] || 3);
const SETTLE_MS = 3000;

function hostPid(driverPid) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === driverPid && fs.readlinkSync(`/proc/${entry}/exe`) === fs.realpathSync(HOST)) return Number(entry);
    } catch {
      /* process ended */
    }
  }
  throw new Error('host process not found');
}

// MiB figures of one process: rss, pss, peak (VmHWM).
function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (re, text) => Number(re.exec(text)[1]);
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return {
    rss: kib(/^VmRSS:\s+(\d+)/m, status) / 1024,
    pss: kib(/^Pss:\s+(\d+)/m, rollup) / 1024,
    peak: kib(/^VmHWM:\s+(\d+)/m, status) / 1024,
  };
}

// The same text in the page and here: JSON-like, with accents and a check mark.
const UNIT = '{"cliente":"Conceição Ávila","obs":"Orçamento nº 12 ✓"},';
const textOf = (mb) => UNIT.repeat(Math.ceil((mb * 1024 * 1024) / Buffer.byteLength(UNIT)));

async function oneRun(run) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-backup-bench-'));
  const docs = path.join(dir, 'Documentos');
  fs.mkdirSync(path.join(dir, 'config'), { recursive: true });
  fs.mkdirSync(docs);
  fs.writeFileSync(path.join(dir, 'config', 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="${docs}"\n`);
  const target = path.join(docs, 'backup.json');
  const s = await h.startDriverSession({ binary: HOST, env: { XDG_CONFIG_HOME: path.join(dir, 'config') } });
  try {
    await s.waitForApp();
    const pid = hostPid(s.driver.pid);
    await s.execute(`window.__text = ${JSON.stringify(UNIT)}.repeat(${JSON.stringify(textOf(MB).length / UNIT.length)});
      return window.__text.length;`);
    await h.sleep(SETTLE_MS);
    const before = memory(pid);
    const write = await s.executeAsync(`const done = arguments[arguments.length - 1];
      const t = performance.now();
      hostBridge.writeTextToPath(${JSON.stringify(target)}, window.__text)
        .then(() => done(performance.now() - t), (e) => done('failed: ' + e));`);
    if (typeof write !== 'number') throw new Error(write);
    const afterWrite = memory(pid);
    await h.sleep(SETTLE_MS);
    const settled = memory(pid);
    const same = fs.readFileSync(target).equals(Buffer.from(textOf(MB)));
    const read = await s.executeAsync(`const done = arguments[arguments.length - 1];
      const t = performance.now();
      hostBridge.readTextFromPath(${JSON.stringify(target)})
        .then((text) => done([performance.now() - t, text === window.__text]), (e) => done('failed: ' + e));`);
    if (!Array.isArray(read)) throw new Error(read);
    await h.sleep(SETTLE_MS);
    const afterRead = memory(pid);
    const f = (m) => `rss ${m.rss.toFixed(0)} pss ${m.pss.toFixed(0)} peak ${m.peak.toFixed(0)}`;
    console.log(`run ${run}: write ${(write / 1000).toFixed(2)} s (file ${same ? 'identical' : 'DIFFERS'}), ` +
      `read ${(read[0] / 1000).toFixed(2)} s (text ${read[1] ? 'identical' : 'DIFFERS'})`);
    console.log(`  host MiB before ${f(before)} | after write ${f(afterWrite)} | +${SETTLE_MS / 1000} s ${f(settled)} | after read ${f(afterRead)}`);
    return { write, read: read[0], before, settled, afterRead };
  } finally {
    await s.deleteSession();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(async () => {
  console.log(`${HOST}: ${MB} MB text, ${RUNS} runs`);
  const runs = [];
  for (let i = 1; i <= RUNS; i++) runs.push(await oneRun(i));
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`median: write ${(median(runs.map((r) => r.write)) / 1000).toFixed(2)} s, ` +
    `read ${(median(runs.map((r) => r.read)) / 1000).toFixed(2)} s, ` +
    `host RSS kept after write ${median(runs.map((r) => r.settled.rss - r.before.rss)).toFixed(0)} MiB, ` +
    `PSS ${median(runs.map((r) => r.settled.pss - r.before.pss)).toFixed(0)} MiB, ` +
    `peak RSS ${median(runs.map((r) => r.settled.peak)).toFixed(0)} MiB, ` +
    `RSS kept after read ${median(runs.map((r) => r.afterRead.rss - r.before.rss)).toFixed(0)} MiB`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

'use strict';
// End-to-end harness: runs the real host under the X server named by DISPLAY
// (scripts/test.sh starts Xvfb), each run in a throw-away HOME and XDG folders.
//
// Two ways to drive it:
//  - launchHost(): the process itself; find its window with xdotool, read geometry
//    and hints, screenshot with ImageMagick, close it like a window manager would.
//  - startDriverSession(): WebKitWebDriver starts build/zaro-riroza-test --automation
//    and hands back a W3C session on the real main view (execute scripts, navigate).
const { spawn, execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { promisify } = require('node:util');

const execFileP = promisify(execFile);

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.join(ROOT, 'build');
const HOST = path.join(BUILD, 'zaro-riroza');
const TEST_HOST = path.join(BUILD, 'zaro-riroza-test');
const X11_CLOSE = path.join(BUILD, 'tests', 'x11-close');
const MANIFEST = path.join(BUILD, 'asset-manifest.json');
const APP_ORIGIN = 'app://localhost';
const WINDOW_TITLE = 'ZARO Riroza - Sistema de Gestão Pessoal';
const DATA_FOLDER = 'com.zaro-radiva.pro';
// WebKitGTK's own small browser (libwebkit2gtk-4.1-0): the same engine without our host.
const MINIBROWSER = path.join(
  execFileSync('pkg-config', ['--variable=libdir', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim(),
  'webkit2gtk-4.1', 'MiniBrowser');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The hosts started here (launchHost, startDriverSession) whose end no test has asked for yet
// (wait, stop, deleteSession). Each has `ended()`: null while it runs, else how it ended. A
// wait below fails at once when one of them ends, instead of retrying until its time-out.
const watchedHosts = new Set();

class HostEnded extends Error {}

function endedHost() {
  for (const host of watchedHosts) {
    const how = host.ended();
    if (how) return how;
  }
  return null;
}

// A promise that rejects with HostEnded once a watched host has ended (checked every 100 ms),
// and `stop()` to stop watching.
function hostWatch() {
  let timer;
  const ended = new Promise((_, reject) => {
    const check = () => {
      const how = endedHost();
      if (how) reject(new HostEnded(how));
      else timer = setTimeout(check, 100);
    };
    check();
  });
  ended.catch(() => {});  // rejected while no wait is racing it
  return { ended, stop: () => clearTimeout(timer) };
}

// Polls `fn` until it returns a truthy value, which it resolves with. Fails after `timeout` ms,
// or at once when a watched host ends.
async function waitFor(what, fn, { timeout = 60000, interval = 200 } = {}) {
  const end = Date.now() + timeout;
  const watch = hostWatch();
  let last;
  try {
    for (;;) {
      try {
        const v = await Promise.race([fn(), watch.ended]);
        if (v) return v;
      } catch (e) {
        if (e instanceof HostEnded) throw new Error(`${e.message}\n(while waiting for ${what})`);
        last = e;
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? ': ' + last.message : ''}`);
      await Promise.race([sleep(interval), watch.ended]).catch((e) => {
        throw new Error(`${e.message}\n(while waiting for ${what})`);
      });
    }
  } finally {
    watch.stop();
  }
}

// The last lines of a text, for a report.
function tail(text, lines = 25) {
  return text.split('\n').slice(-lines).join('\n');
}

// A temporary HOME with its own XDG folders. dataHome is XDG_DATA_HOME; the web
// view keeps its profile (IndexedDB) in dataHome/com.zaro-radiva.pro.
function makeHome({ dataHome } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-e2e-'));
  const home = {
    dir,
    dataHome: dataHome || path.join(dir, 'data'),
    cacheHome: path.join(dir, 'cache'),
    configHome: path.join(dir, 'config'),
    runtimeDir: path.join(dir, 'runtime'),
  };
  for (const d of [home.dataHome, home.cacheHome, home.configHome, home.runtimeDir]) {
    fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  }
  // A web process of a closed view may still be writing its caches for a moment.
  home.cleanup = () => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return home;
}

function hostEnv(home, extra = {}) {
  return {
    ...process.env,
    HOME: home.dir,
    XDG_DATA_HOME: home.dataHome,
    XDG_CACHE_HOME: home.cacheHome,
    XDG_CONFIG_HOME: home.configHome,
    XDG_RUNTIME_DIR: home.runtimeDir,
    GSETTINGS_BACKEND: 'memory',
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    ...extra,
  };
}

// Starts the host. binary: 'shipped' (build/zaro-riroza), 'test' (build/zaro-riroza-test)
// or a path. env entries set to undefined are removed. cwd: its working folder (GTK's print
// dialog offers to print to a file there).
function launchHost({ binary = 'shipped', args = [], home, env = {}, cwd } = {}) {
  const ownHome = !home;
  home = home || makeHome();
  const file = binary === 'shipped' ? HOST : binary === 'test' ? TEST_HOST : binary;
  const fullEnv = hostEnv(home, env);
  for (const [k, v] of Object.entries(fullEnv)) if (v === undefined) delete fullEnv[k];
  const startedAt = Date.now();
  const proc = spawn(file, args, { cwd, env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  proc.stdout.on('data', (d) => (stdout += d));
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const watched = {
    ended: () => (proc.exitCode === null && proc.signalCode === null ? null
      : `the host ${path.basename(file)} (pid ${proc.pid}) ended with ${proc.signalCode || `status ${proc.exitCode}`}; `
        + `the end of its error output:\n${tail(stderr)}`),
  };
  watchedHosts.add(watched);
  const run = {
    proc,
    home,
    startedAt,
    exited,
    stdout: () => stdout,
    stderr: () => stderr,
    // Resolves with {code, signal}; kills the process if it has not ended in time. From the
    // call on, its end is expected and no longer fails the waits.
    async wait(timeout = 60000) {
      watchedHosts.delete(watched);
      const timer = setTimeout(() => proc.kill('SIGKILL'), timeout);
      const r = await exited;
      clearTimeout(timer);
      return r;
    },
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await run.wait(10000);
      if (ownHome) home.cleanup();
    },
  };
  return run;
}

// Starts the test host with a page script (--test-script) whose print windows print to PDF
// files. `pdfs(count)` resolves with the paths of the first `count` PDFs once all are written
// (numbered in the order printing began; prints started together may finish in any order),
// within `timeout` ms, or, with `idle`, as long as no more than `idle` ms pass without a new one
// (a long series on a busy machine). `stop()` ends the host and removes the files.
function launchPrinting(scriptSource, { env = {} } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-print-'));
  const pdfDir = path.join(dir, 'pdf');
  fs.mkdirSync(pdfDir);
  const script = path.join(dir, 'print.js');
  fs.writeFileSync(script, scriptSource);
  const run = launchHost({ binary: 'test', args: ['--print-to-pdf', pdfDir, '--test-script', script], env });
  return {
    run,
    async pdfs(count, { timeout = 120000, idle = 0 } = {}) {
      const files = Array.from({ length: count }, (_, i) => path.join(pdfDir, `print-${i + 1}.pdf`));
      const printed = () => (run.stderr().match(/zaro-test: printed/g) || []).length;
      const done = () => printed() >= count && files.every((f) => fs.existsSync(f));
      if (!idle) {
        await waitFor(`${count} PDFs`, done, { timeout });
        return files;
      }
      let seen = printed();
      let since = Date.now();
      while (!done()) {
        const ended = endedHost();
        if (ended) throw new Error(`${ended}\n(while waiting for ${count} PDFs)`);
        if (printed() !== seen) [seen, since] = [printed(), Date.now()];
        else if (Date.now() - since > idle) throw new Error(`timed out waiting for ${count} PDFs: none after the ${seen}th for ${idle / 1000} s`);
        await sleep(200);
      }
      return files;
    },
    async stop() {
      await run.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The processes whose parent is `pid`, as [{ pid, name }] (name as the kernel keeps it,
// cut to 15 characters: 'WebKitWebProces', 'WebKitNetworkPr').
function childProcesses(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // ended meanwhile
    }
    const m = stat.match(/^\d+ \((.*)\) \S+ (\d+)/s);
    if (m && Number(m[2]) === pid) out.push({ pid: Number(entry), name: m[1] });
  }
  return out;
}

// Whether the process `pid` has ended (gone, or a zombie not yet reaped by its parent).
function processEnded(pid) {
  try {
    return /^\d+ \(.*\) [ZX]/s.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return true;
  }
}

async function xdotool(...args) {
  const { stdout } = await execFileP('xdotool', args);
  return stdout.trim();
}

// Window id of the host's main window (searched by process id and title).
async function findWindow(run, { timeout = 60000 } = {}) {
  return waitFor('the main window', async () => {
    if (run.proc.exitCode !== null) throw new Error(`host exited with ${run.proc.exitCode}: ${run.stderr()}`);
    const out = await xdotool('search', '--all', '--pid', String(run.proc.pid), '--name', '^ZARO Riroza - ')
      .catch(() => '');
    return out.split('\n').filter(Boolean)[0];
  }, { timeout });
}

async function windowTitle(id) {
  return xdotool('getwindowname', id);
}

// {x, y, width, height} of the window on the screen.
async function windowGeometry(id) {
  const out = await xdotool('getwindowgeometry', '--shell', id);
  const g = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
  return { x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) };
}

// Minimum size the program asks for in WM_NORMAL_HINTS, or null.
async function minimumSize(id) {
  const { stdout } = await execFileP('xprop', ['-id', id, 'WM_NORMAL_HINTS']);
  const m = stdout.match(/program specified minimum size: (\d+) by (\d+)/);
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

// Sizes of the icons the window offers in _NET_WM_ICON, e.g. ['16x16'].
async function windowIconSizes(id) {
  const { stdout } = await execFileP('xprop', ['-id', id, '_NET_WM_ICON']);
  return [...stdout.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
}

async function resizeWindow(id, width, height) {
  await xdotool('windowsize', id, String(width), String(height));
}

// Sends WM_DELETE_WINDOW, as a window manager's close button does.
async function closeWindow(id) {
  await execFileP(X11_CLOSE, [id]);
}

// Screenshot of one window as a PNG file; returns the path.
async function screenshot(id, file) {
  file = file || path.join(os.tmpdir(), `zaro-shot-${process.pid}-${Date.now()}.png`);
  await execFileP('import', ['-window', id, file]);
  return file;
}

// Number of distinct colours in an image (1 for a blank window).
async function colourCount(file) {
  const { stdout } = await execFileP('identify', ['-format', '%k', file]);
  return Number(stdout.trim());
}

// Polls screenshots until the window shows more than `minColours` colours; returns the file.
async function waitForPaint(id, { minColours = 16, timeout = 60000 } = {}) {
  let file;
  await waitFor('the page to paint', async () => {
    if (file) fs.rmSync(file, { force: true });
    file = await screenshot(id);
    return (await colourCount(file)) > minColours;
  }, { timeout, interval: 500 });
  return file;
}

function readManifest() {
  return JSON.parse(fs.readFileSync(MANIFEST, 'utf8'));
}

// ---- WebKitWebDriver -------------------------------------------------------------

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function w3c(base, method, route, body) {
  const res = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = { value: text };
  }
  if (!res.ok || (json.value && json.value.error)) {
    const v = json.value || {};
    const err = new Error(`${method} ${route}: ${v.error || res.status} ${v.message || text}`);
    err.webdriver = v;
    throw err;
  }
  return json.value;
}

// Starts WebKitWebDriver and a session on build/zaro-riroza-test --automation.
//   dataHome: XDG_DATA_HOME for the host (reuse it to see the same IndexedDB); default: a fresh one
//   args:     extra host arguments (e.g. ['--test-dialogs', file, '--print-to-pdf', dir])
//   env:      extra environment for driver and host
//   binary:   another executable (benchmarks compare builds; MINIBROWSER for a view without our host)
// Returns a session: { id, home, execute, executeAsync, navigate, url, title, windowRect,
//   screenshot, waitForApp, waitForStart, stderr, deleteSession } (see below).
async function startDriverSession({ dataHome, args = [], env = {}, timeout = 90000, binary = TEST_HOST } = {}) {
  const home = makeHome({ dataHome });
  const port = await freePort();
  const fullEnv = hostEnv(home, env);
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  driver.stdout.on('data', (d) => (log += d));
  driver.stderr.on('data', (d) => (log += d));
  const driverExited = new Promise((resolve) => driver.on('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor('WebKitWebDriver', async () => (await w3c(base, 'GET', '/status')).ready, { timeout: 20000 });
    const created = await w3c(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
          timeouts: { script: timeout, pageLoad: timeout },
        },
      },
    });
    const id = created.sessionId;
    const route = (r) => `/session/${id}${r}`;
    // the driver starts the host as its child
    const hostPid = (childProcesses(driver.pid)[0] || {}).pid;
    const watched = {
      ended: () => (processEnded(hostPid)
        ? `the host of the WebDriver session (pid ${hostPid}) ended; the end of the driver's output:\n${tail(log)}` : null),
    };
    if (hostPid) watchedHosts.add(watched);
    const session = {
      id,
      home,
      driver,
      stderr: () => log,
      // Runs `script` (a function body) in the page; resolves with its return value.
      execute: (script, scriptArgs = []) => w3c(base, 'POST', route('/execute/sync'), { script, args: scriptArgs }),
      // Like execute; the body gets a callback as its last argument (arguments[arguments.length - 1]).
      executeAsync: (script, scriptArgs = []) =>
        w3c(base, 'POST', route('/execute/async'), { script, args: scriptArgs }),
      navigate: (url) => w3c(base, 'POST', route('/url'), { url }),
      url: () => w3c(base, 'GET', route('/url')),
      title: () => w3c(base, 'GET', route('/title')),
      windowRect: () => w3c(base, 'GET', route('/window/rect')),
      // PNG of the page as a Buffer
      screenshot: async () => Buffer.from(await w3c(base, 'GET', route('/screenshot')), 'base64'),
      // Waits until the application page has loaded its scripts.
      waitForApp: () =>
        waitFor('the application page', async () =>
          session.execute("return location.origin === 'app://localhost' && document.readyState === 'complete';")),
      // Waits until the page has started: its database open and its first view drawn.
      async waitForStart() {
        await session.waitForApp();
        await waitFor('the database and the first view', () => session.execute(`const area = document.getElementById('content-area');
          return !!area && area.childElementCount > 0 && typeof db !== 'undefined' && !!db;`));
      },
      async deleteSession() {
        watchedHosts.delete(watched);
        try {
          await w3c(base, 'DELETE', route(''));
        } catch {
          /* the host may already be gone */
        }
        driver.kill('SIGTERM');
        const timer = setTimeout(() => driver.kill('SIGKILL'), 10000);
        await driverExited;
        clearTimeout(timer);
        home.cleanup();  // a dataHome given by the caller lies outside and is kept
      },
    };
    return session;
  } catch (e) {
    driver.kill('SIGKILL');
    await driverExited;
    throw new Error(`${e.message}\n--- driver log ---\n${log}`);
  }
}

const execute = (session, script, args) => session.execute(script, args);
const executeAsync = (session, script, args) => session.executeAsync(script, args);
const deleteSession = (session) => session.deleteSession();

module.exports = {
  ROOT, BUILD, HOST, TEST_HOST, MINIBROWSER, MANIFEST, APP_ORIGIN, WINDOW_TITLE, DATA_FOLDER,
  sleep, waitFor, makeHome, hostEnv, launchHost, launchPrinting,
  findWindow, windowTitle, windowGeometry, minimumSize, windowIconSizes, resizeWindow, closeWindow,
  screenshot, colourCount, waitForPaint, readManifest, xdotool, childProcesses,
  startDriverSession, execute, executeAsync, deleteSession,
};

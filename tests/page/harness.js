'use strict';
// Page test harness: Debian's Chromium driven by playwright-core, the staged page
// served with its real policy, and a recording hostBridge double in place of the host.
//
//   const { setup, teardown, openApp, openBlank } = require('./harness');
//   before(setup); after(teardown);
//   const app = await openApp({ seed: async () => { await initDB(); await addClient({...}); } });
//   app.bridge.answer('showConfirmDialog', false);   // next confirm box answers "no"
//   app.bridge.calls('showMessageDialog')             // [{ service, args }, ...]
//
// Every openApp/openBlank gets a fresh browser context, so a fresh IndexedDB.
const { chromium } = require('playwright-core');
const { startServer } = require('./server');

const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage',
];

let browser = null;
let srv = null;
const contexts = new Set();

async function setup() {
  srv = await startServer();
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

async function teardown() {
  for (const c of contexts) await c.close().catch(() => {});
  contexts.clear();
  if (browser) await browser.close();
  if (srv) await new Promise((r) => srv.server.close(r));
  browser = null;
  srv = null;
}

function baseURL() {
  if (!srv) throw new Error('harness: call setup() first');
  return srv.baseURL;
}

// Page side of the double. Runs before any page script, like the host's injected scripts.
function bridgeDoubleScript() {
  if (window.hostBridge) return;
  const call = (service, args) => window.__zaroHostCall(service, args);
  const bridge = {
    showMessageDialog: (text, options) => call('showMessageDialog', [text, options]).then(() => undefined),
    showConfirmDialog: (text, options) => call('showConfirmDialog', [text, options]),
    showSaveDialog: (options) => call('showSaveDialog', [options]),
    showOpenDialog: (options) => call('showOpenDialog', [options]),
    writeTextToPath: (p, text) => call('writeTextToPath', [p, text]).then(() => undefined),
    readTextFromPath: (p) => call('readTextFromPath', [p]),
    openExternalLink: (link) => call('openExternalLink', [link]).then(() => undefined),
    getAppVersion: () => call('getAppVersion', []),
  };
  Object.defineProperty(window, 'hostBridge', { value: bridge, configurable: false, writable: false });
  // The host reroutes alert to a message box that is not awaited, and confirm to a promise.
  window.alert = (text) => { call('alert', [String(text)]); };
  window.confirm = (text) => call('confirm', [String(text)]);
}

// Node side of the double: scripted answers per service, a record of every call,
// and a small virtual file system for the file services.
class BridgeDouble {
  constructor(files = {}) {
    this.log = [];
    this.queues = new Map();
    this.files = new Map(Object.entries(files));
    this.waiters = [];
  }

  // Queue answers for the next calls of a service. An Error instance makes that call reject
  // with its message (as the host rejects with a text); a function is called with the call's
  // arguments and its result (awaited) is the answer, so a test can hold a call.
  answer(service, ...values) {
    if (!this.queues.has(service)) this.queues.set(service, []);
    this.queues.get(service).push(...values);
    return this;
  }

  calls(service) {
    return service ? this.log.filter((c) => c.service === service) : this.log.slice();
  }

  // Message boxes, confirms and alerts in call order, as { service, text, options }.
  boxes() {
    return this.log
      .filter((c) => ['showMessageDialog', 'showConfirmDialog', 'alert', 'confirm'].includes(c.service))
      .map((c) => ({ service: c.service, text: c.args[0], options: c.args[1] }));
  }

  // Resolves when the n-th call (1-based, counting from now) of a service has arrived.
  waitFor(service, count = 1, timeoutMs = 5000) {
    const start = this.calls(service).length;
    return new Promise((resolve, reject) => {
      const check = () => {
        const cs = this.calls(service);
        if (cs.length >= start + count) { resolve(cs[start + count - 1]); return true; }
        return false;
      };
      if (check()) return;
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error(`timed out waiting for ${service} (got ${this.calls(service).length - start})`));
      }, timeoutMs);
      this.waiters.push(() => { if (check()) { clearTimeout(timer); return true; } return false; });
    });
  }

  async handle(service, args) {
    this.log.push({ service, args });
    this.waiters = this.waiters.filter((w) => !w());
    const q = this.queues.get(service);
    const scripted = q && q.length ? { value: q.shift() } : null;
    if (scripted && typeof scripted.value === 'function') scripted.value = await scripted.value(args);
    if (scripted && scripted.value instanceof Error) throw scripted.value;
    switch (service) {
      case 'showConfirmDialog':
      case 'confirm':
        return scripted ? Boolean(scripted.value) : true;
      case 'showSaveDialog':
      case 'showOpenDialog':
        return scripted ? scripted.value : null;
      case 'writeTextToPath':
        this.files.set(args[0], String(args[1]));
        return null;
      case 'readTextFromPath': {
        if (scripted) return scripted.value;
        if (!this.files.has(args[0])) throw new Error(`failed to open file at path: ${args[0]} with error: No such file or directory (os error 2)`);
        return this.files.get(args[0]);
      }
      case 'getAppVersion':
        return scripted ? scripted.value : '5.0.0';
      default:
        return scripted ? scripted.value : null;
    }
  }
}

async function newContext(bridge) {
  const context = await browser.newContext({
    baseURL: baseURL(),
    viewport: { width: 1280, height: 720 },
    locale: 'pt-BR',
    timezoneId: process.env.ZARO_TEST_TZ || 'America/Sao_Paulo',
  });
  contexts.add(context);
  await context.exposeBinding('__zaroHostCall', (_source, service, args) => bridge.handle(service, args));
  await context.addInitScript(bridgeDoubleScript);
  return context;
}

function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e && e.stack || e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  return errors;
}

// A same-origin empty page with the given page scripts loaded (default: the data layer
// and the helpers), for unit-style tests of page functions in the real browser.
async function openBlank({ scripts = ['js/database.js', 'js/utils.js'], files } = {}) {
  const bridge = new BridgeDouble(files);
  const context = await newContext(bridge);
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto('/__test/blank.html');
  for (const s of scripts) await page.addScriptTag({ url: '/' + s.replace(/^\//, '') });
  return { page, context, bridge, errors, close: () => closeContext(context) };
}

// The whole application. `seed(arg)` runs first in a blank page of the same origin with the
// data layer loaded (call initDB there); then the application starts at `path`.
async function openApp({ seed, seedArg, path = '/', files, waitForStart = true } = {}) {
  const bridge = new BridgeDouble(files);
  const context = await newContext(bridge);
  const page = await context.newPage();
  const errors = watchErrors(page);
  if (seed) {
    await page.goto('/__test/blank.html');
    await page.addScriptTag({ url: '/js/database.js' });
    await page.addScriptTag({ url: '/js/utils.js' });
    await page.evaluate(seed, seedArg);
    await page.evaluate(() => { if (typeof db !== 'undefined' && db && db.close) db.close(); });
  }
  await page.goto(path);
  if (waitForStart) await waitForStartup(page);
  return { page, context, bridge, errors, close: () => closeContext(context) };
}

// Starts waiting for a host call before the action, so a fast answer is not missed.
async function actThenWait(app, service, action, timeoutMs = 15000) {
  const call = app.bridge.waitFor(service, 1, timeoutMs);
  await action();
  return call;
}

// Draws the client detail page of a stored client.
async function showClient(app, id) {
  await app.page.evaluate((clientId) => crmModule.renderClientDetailView(clientId), id);
  await app.page.waitForSelector('.client-detail-body');
}

// Keeps the page's print windows in window.__popups instead of printing them; a window's
// print() records in w.__printed whether its pictures had loaded ({ images: [true, ...] }).
async function keepPrintWindows(page) {
  await page.evaluate(() => {
    window.__popups = [];
    const open = window.open.bind(window);
    window.open = (...args) => {
      const w = open(...args);
      if (w) {
        window.__popups.push(w);
        w.print = () => {
          w.__printed = { images: [...w.document.images].map((i) => i.complete && i.naturalWidth > 0) };
        };
      }
      return w;
    };
  });
}

// Prints the narrow receipt of sale `saleId` and resolves, once its window has printed, with
// that window's index in window.__popups.
async function printNarrowReceipt(page, saleId) {
  const index = await page.evaluate(async (id) => {
    await salesModule.printReceipt(id);
    return window.__popups.length - 1;
  }, saleId);
  await page.waitForFunction((i) => window.__popups[i] && window.__popups[i].__printed, index);
  return index;
}

// Start-up is over once the first view (or the failure page) has drawn into the content area.
async function waitForStartup(page) {
  await page.waitForFunction(() => {
    const c = document.getElementById('content-area');
    return c && c.childElementCount > 0;
  });
}

async function closeContext(context) {
  contexts.delete(context);
  await context.close().catch(() => {});
}

module.exports = {
  setup, teardown, openApp, openBlank, waitForStartup, baseURL, BridgeDouble, actThenWait, showClient, keepPrintWindows,
  printNarrowReceipt,
};

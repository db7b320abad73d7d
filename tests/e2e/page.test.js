'use strict';
// The page inside the real host, observed through WebKitWebDriver.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

describe('served page under its security policy', { timeout: 240000 }, () => {
  let s;
  before(async () => {
    s = await h.startDriverSession();
    await s.waitForApp();
  });
  after(async () => {
    if (s) await s.deleteSession();
  });

  test('index.html from the asset table is shown and its scripts ran', async () => {
    assert.equal(await s.url(), 'app://localhost/index.html');
    const state = await s.execute(`return {
      chart: typeof Chart, nav: document.querySelectorAll('#main-nav .nav-link').length,
      isSecure: isSecureContext, width: innerWidth, height: innerHeight };`);
    assert.equal(state.chart, 'function');
    assert.ok(state.nav > 0);
    assert.equal(state.isSecure, true);
    assert.deepEqual({ w: state.width, h: state.height }, { w: 1280, h: 720 });
  });

  test('the policy header is the generated one and fallbacks answer with the skeleton', async () => {
    const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
      Promise.all(['/', '/index', '/js/modules', '/js/app.js'].map((p) => fetch(p).then(async (res) => ({
        path: p, csp: res.headers.get('content-security-policy'), type: res.headers.get('content-type'),
        skeleton: (await res.text()).includes('id="content-area"') }))))
        .then(done, (e) => done(String(e)));`);
    const policy = h.readManifest().policies['/index.html'];
    for (const p of r.slice(0, 3)) {
      assert.equal(p.csp, policy, p.path);
      assert.equal(p.skeleton, true, p.path);
    }
    assert.equal(r[3].csp, null);
    assert.match(r[3].type, /javascript/);
  });

  test('inline scripts and inline event attributes are refused; listeners from scripts work', async () => {
    const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
      const refused = [];
      document.addEventListener('securitypolicyviolation', (e) => refused.push(e.violatedDirective));
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.body.appendChild(script);
      const box = document.createElement('div');
      box.setAttribute('onclick', 'window.__attrRan = true;');
      box.addEventListener('click', () => { window.__listenerRan = true; });
      document.body.appendChild(box);
      box.click();
      const img = new Image();
      img.onload = () => setTimeout(() => done({ refused, inline: window.__inlineRan === true,
        attr: window.__attrRan === true, listener: window.__listenerRan === true, dataImage: img.width }), 300);
      img.onerror = () => done('data image refused');
      img.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQv8BD/kD/YURmXYAAAAASUVORK5CYII=';`);
    assert.notEqual(typeof r, 'string', r);
    assert.equal(r.inline, false);
    assert.equal(r.attr, false);
    assert.equal(r.listener, true);
    assert.equal(r.dataImage, 2);
    assert.ok(r.refused.some((d) => d.startsWith('script-src')), JSON.stringify(r.refused));
  });

  test('connections to other origins are refused', async () => {
    const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
      fetch('http://127.0.0.1:9/').then(() => done('reached'), (e) => done(e.name));`);
    assert.equal(r, 'TypeError');
  });

  test('the main view does not navigate away from the application', async () => {
    await s.execute("location.href = 'https://example.com/'; return true;");
    await h.sleep(1500);
    assert.equal(await s.url(), 'app://localhost/index.html');
    assert.equal(await s.execute('return location.origin;'), 'app://localhost');
  });
});

test('IndexedDB written in one run is found by the next run on the same data folder', { timeout: 240000 }, async () => {
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-e2e-data-'));
  try {
    const openProbe = `const open = indexedDB.open('e2e-probe', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('notes', { keyPath: 'id' });`;
    let s = await h.startDriverSession({ dataHome });
    try {
      await s.waitForApp();
      const written = await s.executeAsync(`const done = arguments[arguments.length - 1];
        ${openProbe}
        open.onerror = () => done('open failed');
        open.onsuccess = () => {
          const tx = open.result.transaction('notes', 'readwrite');
          tx.objectStore('notes').put({ id: 1, text: 'Olá, persistência' });
          tx.oncomplete = () => { open.result.close(); done('written'); };
          tx.onerror = () => done('write failed');
        };`);
      assert.equal(written, 'written');
    } finally {
      await s.deleteSession();
    }
    assert.ok(fs.existsSync(path.join(dataHome, h.DATA_FOLDER)), 'data folder under XDG_DATA_HOME');

    s = await h.startDriverSession({ dataHome });
    try {
      await s.waitForApp();
      const read = await s.executeAsync(`const done = arguments[arguments.length - 1];
        ${openProbe}
        open.onerror = () => done('open failed');
        open.onsuccess = () => {
          const get = open.result.transaction('notes').objectStore('notes').get(1);
          get.onsuccess = () => done(get.result ? get.result.text : 'missing');
        };`);
      assert.equal(read, 'Olá, persistência');
    } finally {
      await s.deleteSession();
    }
  } finally {
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
});

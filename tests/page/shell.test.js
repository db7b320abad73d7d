'use strict';
// Page start-up, router, branding, navigation icons and business mode of the application shell.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setup, teardown, openApp, waitForStartup } = require('./harness');
const { PAGE_DIR } = require('./server');

before(setup);
after(teardown);

const PNG_1PX = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

async function withApp(options, fn) {
  const app = await openApp(options);
  try { return await fn(app); } finally { await app.close(); }
}

function seedSettings(record) {
  return {
    seed: async (r) => { await initDB(); await saveSettings(r); },
    seedArg: record,
  };
}

// What the shell shows: brand, visible entries, marked entries, filled icons, the view's heading.
function shellState(page) {
  return page.evaluate(() => {
    const brand = document.getElementById('app-branding-container');
    const os = document.getElementById('nav-item-os');
    const links = [...document.querySelectorAll('#main-nav .nav-link')];
    const heading = document.querySelector('#content-area h2');
    return {
      brandNodes: [...brand.childNodes].map((n) => (n.nodeType === 3
        ? { text: n.textContent }
        : { tag: n.tagName.toLowerCase(), text: n.textContent, cls: n.className, alt: n.alt, src: n.src })),
      brandHasMarkup: brand.querySelectorAll('*:not(span):not(img)').length > 0,
      osVisible: getComputedStyle(os).display !== 'none',
      osDisplay: os.style.display,
      active: links.filter((a) => a.classList.contains('active')).map((a) => a.dataset.view),
      icons: links.map((a) => [a.dataset.view, !!a.querySelector('.nav-icon-wrapper svg')]),
      heading: heading ? heading.textContent : null,
      hash: location.hash,
    };
  });
}

describe('start-up', () => {
  test('runs its steps in order, awaiting branding and mode, and ends on the dashboard', async () => {
    // Wrap the steps after main.js has defined them; the start-up runs later, on document ready.
    const mainJs = fs.readFileSync(path.join(PAGE_DIR, 'js', 'main.js'), 'utf8');
    const probe = `
      window.__steps = [];
      const __wrap = (name, obj, key) => {
        const orig = obj[key];
        obj[key] = function (...args) {
          window.__steps.push(name + (args.length ? ':' + args.join(',') : ''));
          const out = orig.apply(this, args);
          if (out && typeof out.then === 'function') {
            return out.then((v) => new Promise((res) => setTimeout(() => {
              window.__steps.push(name + ':done'); res(v);
            }, 50)));
          }
          return out;
        };
      };
      __wrap('initDB', window, 'initDB');
      __wrap('Commander.init', Commander, 'init');
      __wrap('updateAppBranding', window, 'updateAppBranding');
      __wrap('loadNavIcons', window, 'loadNavIcons');
      __wrap('applyAppMode', window, 'applyAppMode');
      __wrap('registerInitialCommands', window, 'registerInitialCommands');
      __wrap('renderView', window, 'renderView');
    `;
    const app = await openApp({ waitForStart: false });
    try {
      const { page } = app;
      await page.route('**/js/main.js', (route) => route.fulfill({
        status: 200, contentType: 'text/javascript; charset=utf-8', body: mainJs + '\n' + probe,
      }));
      await page.goto('/');
      await waitForStartup(page);
      await page.waitForFunction(() => window.__steps.includes('renderView:dashboard'));
      const steps = await page.evaluate(() => window.__steps);
      assert.deepEqual(steps, [
        'initDB', 'initDB:done',
        'Commander.init',
        'updateAppBranding', 'updateAppBranding:done',
        'loadNavIcons',
        'applyAppMode', 'applyAppMode:done',
        'registerInitialCommands',
        'renderView:dashboard',
      ]);
    } finally {
      await app.close();
    }
  });

  test('without settings: default brand, icons filled, service-orders hidden, dashboard marked', async () => {
    await withApp({}, async ({ page, errors }) => {
      const s = await shellState(page);
      assert.deepEqual(s.brandNodes, [{ text: 'ZARO' }, { tag: 'span', text: 'Riroza', cls: '', alt: undefined, src: undefined }]);
      assert.equal(s.osVisible, false);
      assert.deepEqual(s.active, ['dashboard']);
      assert.equal(s.icons.length, 11);
      for (const [view, hasIcon] of s.icons) assert.ok(hasIcon, `icon of ${view}`);
      assert.equal(await page.locator('#content-area .view-header').count(), 1);
      assert.deepEqual(errors.filter((e) => /Erro fatal/.test(e)), []);
    });
  });

  test('a database newer than this program shows the failure page and starts nothing else', async () => {
    const seed = () => new Promise((resolve, reject) => {
      const req = indexedDB.open('ZaroRadivaDB', 22);
      req.onupgradeneeded = () => req.result.createObjectStore('clients', { keyPath: 'id' });
      req.onsuccess = () => { req.result.close(); resolve(); };
      req.onerror = () => reject(req.error);
    });
    await withApp({ seed }, async ({ page, errors }) => {
      const content = await page.evaluate(() => [...document.getElementById('content-area').children]
        .map((e) => [e.tagName, e.textContent]));
      assert.deepEqual(content, [['H2', 'Erro Crítico'], ['P', 'Não foi possível iniciar o banco de dados.']]);
      assert.ok(errors.some((e) => e.includes('Erro fatal na inicialização do DB:')), errors.join('\n'));

      await page.keyboard.press('Control+k');
      assert.equal(await page.locator('.commander-palette.open').count(), 0, 'no palette');

      const s = await shellState(page);
      assert.ok(s.icons.every(([, has]) => !has), 'icons not filled');
      assert.deepEqual(s.active, []);

      // The navigation listener was attached before the database was opened.
      await page.locator('#nav-item-clients .nav-link-text').click();
      assert.deepEqual((await shellState(page)).active, ['clients']);
      assert.equal((await shellState(page)).hash, '');
    });
  });

  test('a step that throws after the database opened also ends on the failure page', async () => {
    const app = await openApp({ waitForStart: false });
    try {
      const { page } = app;
      await page.route('**/js/modules/dashboard.js', (route) => route.fulfill({
        status: 200,
        contentType: 'text/javascript; charset=utf-8',
        body: 'const dashboardModule = { renderDashboardView() { throw new Error("falhou"); } };',
      }));
      await page.goto('/');
      await waitForStartup(page);
      assert.equal(await page.locator('#content-area h2').textContent(), 'Erro Crítico');
    } finally {
      await app.close();
    }
  });
});

describe('router', () => {
  test('a click on an entry, its icon or its label shows the view and marks only that entry', async () => {
    await withApp({}, async ({ page }) => {
      for (const part of ['.nav-link', '.nav-icon-wrapper svg', '.nav-link-text']) {
        await page.evaluate(() => renderView('dashboard'));
        await page.locator(`#nav-item-history ${part}`).first().click();
        const s = await shellState(page);
        assert.deepEqual(s.active, ['history'], part);
        assert.equal(s.hash, '', 'the address does not change');
        await page.waitForFunction(() => document.querySelector('#content-area h2')
          && document.querySelector('#content-area h2').textContent !== 'Dashboard');
      }
      // A click in the navigation outside any entry does nothing.
      await page.locator('.nav-header').click();
      assert.deepEqual((await shellState(page)).active, ['history']);
    });
  });

  test('names outside the table show "Página não encontrada" and mark nothing', async () => {
    await withApp({}, async ({ page }) => {
      for (const name of ['nao-existe', 'constructor', 'toString', '__proto__', 'hasOwnProperty', '', undefined]) {
        await page.evaluate(() => renderView('dashboard'));
        const returned = await page.evaluate((n) => renderView(n), name);
        assert.equal(returned, undefined);
        const s = await shellState(page);
        assert.equal(s.heading, 'Página não encontrada', String(name));
        assert.deepEqual(s.active, [], String(name));
        assert.equal(await page.locator('#content-area > *').count(), 1);
      }
    });
  });

  test('"os" marks its hidden entry; "products-report" draws without marking any entry', async () => {
    await withApp({}, async ({ page }) => {
      await page.evaluate(() => renderView('os'));
      let s = await shellState(page);
      assert.deepEqual(s.active, ['os']);
      assert.equal(s.osVisible, false);
      assert.notEqual(s.heading, 'Página não encontrada');

      await page.evaluate(() => renderView('products-report'));
      s = await shellState(page);
      assert.deepEqual(s.active, []);
      assert.notEqual(s.heading, 'Página não encontrada');
    });
  });
});

describe('branding', () => {
  const span = (text) => ({ tag: 'span', text, cls: '', alt: undefined, src: undefined });
  const cases = [
    ['three words', { appName: 'Loja da Ana' }, [{ text: 'Loja' }, span(' da Ana')]],
    ['one word', { appName: 'Studio' }, [{ text: 'Studio' }, span('')]],
    ['markup as text', { appName: '<img src=x>Bela & <b>Cia</b>' },
      [{ text: '<img' }, span(' src=x>Bela & <b>Cia</b>')]],
    ['logo wins over the name', { appName: 'Loja da Ana', appLogoBase64: PNG_1PX },
      [{ tag: 'img', text: '', cls: 'app-logo', alt: 'Logo do App', src: PNG_1PX }]],
    ['a logo that is not PNG or JPEG is ignored', { appName: 'Loja', appLogoBase64: 'data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=' },
      [{ text: 'Loja' }, span('')]],
    ['empty name keeps the default brand', { appName: '' }, [{ text: 'ZARO' }, span('Riroza')]],
  ];
  for (const [name, settings, expected] of cases) {
    test(name, async () => {
      await withApp(seedSettings({ id: 1, ...settings }), async ({ page }) => {
        const s = await shellState(page);
        assert.deepEqual(s.brandNodes, expected);
        assert.equal(s.brandHasMarkup, false);
      });
    });
  }

  test('updateAppBranding redraws from the settings saved later', async () => {
    await withApp({}, async ({ page }) => {
      await page.evaluate(async () => {
        await saveSettings({ id: 1, appName: 'Oficina Central' });
        await updateAppBranding();
      });
      assert.deepEqual((await shellState(page)).brandNodes, [{ text: 'Oficina' }, span(' Central')]);
    });
  });
});

describe('business mode', () => {
  for (const [mode, visible] of [['tech', true], ['service', false], ['TECH', false], ['', false]]) {
    test(`appMode "${mode}" ${visible ? 'shows' : 'hides'} the service-orders entry`, async () => {
      await withApp(seedSettings({ id: 1, appMode: mode }), async ({ page }) => {
        const s = await shellState(page);
        assert.equal(s.osVisible, visible);
        if (visible) {
          assert.equal(s.osDisplay, 'block');
          await page.locator('#nav-item-os .nav-link').click();
          assert.deepEqual((await shellState(page)).active, ['os']);
        }
      });
    });
  }

  test('switching back to service hides the entry again after a reload', async () => {
    await withApp(seedSettings({ id: 1, appMode: 'tech' }), async ({ page }) => {
      assert.equal((await shellState(page)).osVisible, true);
      await page.evaluate(() => saveSettings({ id: 1, appMode: 'service' }));
      await page.reload();
      await waitForStartup(page);
      await page.waitForFunction(() => document.querySelector('#nav-item-dashboard .nav-link.active'));
      assert.equal((await shellState(page)).osVisible, false);
    });
  });

  test('a failing settings read leaves the entry hidden and reports to the console', async () => {
    await withApp(seedSettings({ id: 1, appMode: 'tech' }), async ({ page, errors }) => {
      const r = await page.evaluate(async () => {
        window.getSettings = () => Promise.reject(new Error('leitura falhou'));
        await applyAppMode();
        return getComputedStyle(document.getElementById('nav-item-os')).display;
      });
      assert.equal(r, 'none');
      assert.ok(errors.some((e) => e.includes('Erro ao aplicar modo de operação:')), errors.join('\n'));
    });
  });
});

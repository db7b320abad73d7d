'use strict';
// The page inside the real host, observed through WebKitWebDriver.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const h = require('./harness');
const {
  brokenWordFaults, fieldTextFaults, catalogNameFaults, catalogLineFaults, catalogRowFaults, LONG_PRODUCT_NAME, leastNameShown,
  WIDE_PRODUCTS, pickerFaults, seedForms, FORM_HELPERS, FORMS,
} = require('../page/field-texts');

const execFileP = promisify(execFile);

// An HTTP listener on 127.0.0.1 that records the path of every request and socket upgrade.
async function startListener() {
  const hits = [];
  const server = http.createServer((req, res) => {
    if (req.url !== '/control' && req.url !== '/favicon.ico') hits.push(req.url);
    res.setHeader('Access-Control-Allow-Origin', '*');
    if (req.url === '/image.png') {
      res.setHeader('Content-Type', 'image/png');
      res.end(Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/p+FUMAAAAABJRU5ErkJggg==', 'base64'));
    } else if (req.url === '/script.js') {
      res.setHeader('Content-Type', 'text/javascript');
      res.end('window.__probeScript = true;');
    } else {
      res.setHeader('Content-Type', 'text/html');
      res.end('<!doctype html><title>probe</title><p>probe</p>');
    }
  });
  server.on('upgrade', (req, socket) => {
    hits.push(req.url);
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    hits,
    base: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const LONG_BUSINESS_NAME = 'Assistência Técnica Especializada em Celulares, Computadores e Videogames do Nordeste Ltda';

const PROBE_PATHS = ['/fetch', '/image.png', '/script.js', '/socket'];
// Page script: reaches the listener at arguments[0] by fetch, image, script and web socket;
// answers how each ended and the policy refusals seen, as [directive, path].
const PROBE_OTHER_ORIGIN = `const base = arguments[0];
  const done = arguments[arguments.length - 1];
  const refused = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    refused.push([e.violatedDirective.replace(/-elem$/, ''), new URL(e.blockedURI).pathname]));
  const settle = (p) => p.then(() => 'loaded', () => 'failed');
  const element = (tag, src) => settle(new Promise((resolve, reject) => {
    const el = document.createElement(tag);
    el.onload = resolve;
    el.onerror = reject;
    el.src = src;
    document.body.appendChild(el);
  }));
  const socket = () => settle(new Promise((resolve, reject) => {
    const ws = new WebSocket(base.replace(/^http/, 'ws') + '/socket');
    ws.onopen = resolve;
    ws.onerror = reject;
  }));
  Promise.all([settle(fetch(base + '/fetch')), element('img', base + '/image.png'),
    element('script', base + '/script.js'), socket()])
    .then((results) => setTimeout(() => done({ results, refused }), 200));`;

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
    // the chart library comes with the start view's figures
    await h.waitFor('the chart library', () => s.execute("return typeof Chart === 'function';"));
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
    const listener = await startListener();
    try {
      const r = await s.executeAsync(PROBE_OTHER_ORIGIN, [listener.base]);
      assert.deepEqual(r.results, ['failed', 'failed', 'failed', 'failed']);
      assert.deepEqual(listener.hits, [], 'requests that reached the listener');
      // each one was refused by the policy, not lost on the way
      assert.deepEqual(r.refused.sort(), [
        ['connect-src', '/fetch'], ['connect-src', '/socket'], ['img-src', '/image.png'], ['script-src', '/script.js'],
      ]);

      // The same probe from a web view that serves its page without the policy reaches it.
      const control = await h.startDriverSession({ binary: h.MINIBROWSER });
      try {
        await control.navigate(listener.base + '/control');
        const c = await control.executeAsync(PROBE_OTHER_ORIGIN, [listener.base]);
        assert.deepEqual(c.refused, []);
        assert.deepEqual(c.results.slice(0, 3), ['loaded', 'loaded', 'loaded']);
      } finally {
        await control.deleteSession();
      }
      assert.deepEqual(listener.hits.filter((p) => PROBE_PATHS.includes(p)).sort(), [...PROBE_PATHS].sort());
    } finally {
      await listener.close();
    }
  });

  test('print windows open at the size the page asks for, within the screen', async () => {
    await s.execute(`window.__prints = [['Recibo estreito', 'width=400,height=600'], ['Recibo enorme', 'width=5000,height=5000']]
      .map(([title, features]) => {
        const w = window.open('', '_blank', features);
        w.document.write('<!doctype html><title>' + title + '</title><p>' + title + '</p>');
        w.document.close();
        return w;
      });`);
    const sizeOf = async (title) => {
      const id = await h.waitFor(title, async () =>
        (await h.xdotool('search', '--name', `^${title}$`).catch(() => '')).split('\n').filter(Boolean)[0]);
      const g = await h.windowGeometry(id);
      return { width: g.width, height: g.height };
    };
    try {
      assert.deepEqual(await sizeOf('Recibo estreito'), { width: 400, height: 600 });
      assert.deepEqual(await sizeOf('Recibo enorme'), { width: 1920, height: 1080 });  // the Xvfb screen
    } finally {
      await s.execute('for (const w of window.__prints) w.close();');
    }
  });

  // WebKitGTK draws date fields wider than Chromium, where the page tests run.
  test('date fields show their whole date and the navigation shows every entry with any business name, down to the minimum window', async () => {
    await s.waitForStart();
    const ready = await s.executeAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        await saveSettings({ id: 1, appMode: 'tech' });
        await applyAppMode();
        await addClient({ name: 'Fernanda Lima', status: 'ativo', phone: '(82) 98888-7777' });
        done('ready');
      })().catch((e) => done(String(e)));`);
    assert.equal(ready, 'ready');
    const id = (await h.xdotool('search', '--name', '^ZARO Riroza - ')).split('\n')[0];
    const found = [];
    // shrinking only: a window grown back under Xvfb could stall the session
    for (const [width, height] of [[1280, 720], [1024, 700], [940, 650]]) {
      await h.resizeWindow(id, width, height);
      await h.waitFor('the new size', () => s.execute(`return innerWidth === ${width} && innerHeight === ${height};`));
      const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
        (async () => {
          const out = [];
          const group = document.querySelector('#main-nav .nav-group-main');
          // with the default brand, a business name of two lines and a very long one
          for (const appName of [null, 'Oficina Conserta Tudo', ${JSON.stringify(LONG_BUSINESS_NAME)}]) {
            await saveSettings(appName === null ? { id: 1, appMode: 'tech' } : { id: 1, appMode: 'tech', appName });
            await updateAppBranding();
            for (const link of document.querySelectorAll('#main-nav .nav-link')) {
              const r = link.getBoundingClientRect();
              if (!r.height) continue;
              const box = link.closest('.nav-group-main') ? group.getBoundingClientRect() : { top: 0, bottom: innerHeight };
              if (r.top < box.top || r.bottom > Math.min(box.bottom, innerHeight)) out.push((appName || 'default brand') + ': ' + link.dataset.view + ' out of view');
            }
          }
          const measure = (ids) => ids.forEach((fieldId) => {
            const el = document.getElementById(fieldId);
            const has = el.getBoundingClientRect().width;
            const style = el.style.cssText;
            el.style.cssText += ';position:absolute;width:auto;min-width:0;max-width:none;flex:none';
            const needs = el.getBoundingClientRect().width;
            el.style.cssText = style;
            if (needs > has + 0.5) out.push(fieldId + ' ' + Math.round(has) + 'px, needs ' + Math.round(needs) + 'px');
          });
          await salesModule.renderNewSaleForm(1);
          document.querySelector('.payment-tag-btn[data-value="Boleto"]').click();
          measure(['saleDate', 'dueDate']);
          await quotesModule.renderQuoteForm(1);
          measure(['quote-valid-until']);
          return out;
        })().then(done, (e) => done([String(e)]));`);
      for (const f of r) found.push(`${width}x${height}: ${f}`);
    }
    assert.deepEqual(found, []);
  });

  // WebKitGTK stretches a picture laid out in the brand's line-clamped box to the box's width,
  // and an inline picture leaves room for a line's descent below it.
  test('a logo in place of the name keeps its proportions, and the brand is as high as the logo', async () => {
    await s.waitForStart();
    const sizes = await s.executeAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        const out = [];
        for (const [width, height] of [[100, 20], [20, 100]]) {
          const canvas = document.createElement('canvas');
          canvas.width = width;
          canvas.height = height;
          canvas.getContext('2d').fillRect(0, 0, width, height);
          await saveSettings({ id: 1, appLogoBase64: canvas.toDataURL('image/png') });
          await updateAppBranding();
          const brand = document.getElementById('app-branding-container');
          const img = brand.querySelector('img.app-logo');
          await img.decode();
          const r = img.getBoundingClientRect();
          out.push([Math.round(r.width), Math.round(r.height), Math.round(brand.getBoundingClientRect().height)]);
        }
        return out;
      })().then(done, (e) => done(String(e)));`);
    // at most 40px high, no wider than its proportions make it
    assert.deepEqual(sizes, [[100, 20, 20], [8, 40, 40]]);
  });

  test('the main view does not navigate away from the application', async () => {
    await s.execute("location.href = 'https://example.com/'; return true;");
    await h.sleep(1500);
    assert.equal(await s.url(), 'app://localhost/index.html');
    assert.equal(await s.execute('return location.origin;'), 'app://localhost');
  });
});

// A word of 25 letters or more in a name, a description, a category or a code: in WebKitGTK a
// table otherwise grows past its box by that word, pushing its row buttons out of sight.
describe('long words in lists, in the real host', { timeout: 240000 }, () => {
  let s;
  before(async () => {
    s = await h.startDriverSession();
    await s.waitForApp();
  });
  after(async () => {
    if (s) await s.deleteSession();
  });

  test('no list grows past its box and every row button stays inside it with its words whole, at 1024 and 940 pixels', async () => {
    await s.waitForStart();
    const seeded = await s.executeAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        const word = (n) => 'Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz'.slice(0, n);
        await saveSettings({ id: 1, appMode: 'tech' });
        await applyAppMode();
        await addClient({ name: 'Maria ' + word(25) + ' Silva', status: 'ativo', phone: '(82) 98888-7777', email: 'contato_comercial@importadora-nordeste.com.br' });
        await addClient({ name: 'Ana ' + word(32) + ' Souza', status: 'prospecto', phone: '(82) 3222-2222', email: 'ana@ex.com' });
        await addSupplier({ name: 'Distribuidora ' + word(32), status: 'ativo', phone: '(82) 3222-2222', email: 'vendas_regionais@distribuidoranordeste.com.br', contactPerson: word(34) });
        await addAccount({ id: 'acc-1', name: 'Conta ' + word(32), initialBalance: 100, type: 'checking' });
        await addExpenseCategory({ name: 'Categoria ' + word(32) });
        await addCoupon({ code: 'CUPOM' + word(32).toUpperCase(), type: 'percentage', value: 10, status: 'active', expiry: null, uses: 0 });
        const products = [{ productId: null, name: 'Produto ' + word(32), price: 100, quantity: 1, type: 'service', costPrice: 0 }];
        const sale = { clientId: 2, documentType: 'service', products, subtotal: 100, discountApplied: 0, totalAmount: 100, installments: 1, saleDate: new Date().toISOString() };
        await addSale({ ...sale, accountId: 'acc-1', paymentMethod: 'Pix', paymentStatus: 'Pago' });
        await addSale({ ...sale, accountId: null, paymentMethod: 'Boleto', paymentStatus: 'A Receber', dueDate: new Date(Date.now() + 5 * 864e5).toISOString() });
        // a discounted group with one instalment paid: its value cell names each share
        await addSale({ ...sale, subtotal: 1300, discountApplied: 65.44, totalAmount: 1234.56, installments: 3, accountId: null,
          paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', dueDate: new Date(Date.now() + 30 * 864e5).toISOString() });
        const first = (await getAllSales()).find((r) => r.installmentNumber === 1);
        await confirmReceivableSale(first.id, 'acc-1', new Date().toISOString());
        await addExpense({ description: 'Despesa ' + word(32), amount: 50, category: 'Categoria ' + word(32), accountId: 'acc-1', date: new Date().toISOString(), status: 'Pago' });
        await addQuote({ clientId: 2, title: 'Orçamento', status: 'Rascunho', totalAmount: 100, notes: '', termsContent: '', products, createdAt: new Date().toISOString(), validUntil: null });
        await addServiceOrder({ clientId: 2, status: 'open', device: 'Aparelho ' + word(32), modelSerial: '', devicePassword: '', accessories: '', defect: 'Tela', technicalReport: '', deadline: '', items: [], totalValue: 100, createdAt: new Date().toISOString(), updatedAt: new Date().toISOString() });
        done('ready');
      })().catch((e) => done(String(e)));`);
    assert.equal(seeded, 'ready');
    const id = (await h.xdotool('search', '--name', '^ZARO Riroza - ')).split('\n')[0];
    const found = [];
    // shrinking only: a window grown back under Xvfb could stall the session
    for (const [width, height] of [[1024, 700], [940, 650]]) {
      await h.resizeWindow(id, width, height);
      await h.waitFor('the new size', () => s.execute(`return innerWidth === ${width} && innerHeight === ${height};`));
      const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
        const brokenWordFaults = ${brokenWordFaults};
        (async () => {
          const out = [];
          const views = [
            ['client list', async () => {
              await clientsModule.setupClientsView();
              document.querySelector('.filter-tab-btn[data-status-filter="todos"]').click();
            }],
            ['supplier list', () => renderSuppliersView()],
            ['quote list', () => quotesModule.setupQuotesView()],
            ['service orders', () => serviceOrdersModule.renderServiceOrdersView()],
            ['client page', () => crmModule.renderClientDetailView(2)],
            ...['history', 'receivables', 'expenses'].map((tab) => ['finances ' + tab, () => financesModule.renderFinancesView(1, tab)]),
            ...['categories', 'coupons', 'accounts'].map((tab) => ['settings ' + tab, () => settingsModule.renderSettingsView(tab)]),
          ];
          for (const [name, open] of views) {
            await open();
            await new Promise((r) => setTimeout(r, 400));
            const area = document.getElementById('content-area');
            if (area.scrollWidth > area.clientWidth + 1) out.push(name + ': the view scrolls sideways by ' + (area.scrollWidth - area.clientWidth) + 'px');
            for (const f of brokenWordFaults('#content-area')) out.push(name + ': ' + f);
            // every box that clips sideways, unless it cuts its text with an ellipsis on purpose
            for (const box of area.querySelectorAll('*')) {
              const style = getComputedStyle(box);
              if (style.overflowX === 'visible' || style.textOverflow === 'ellipsis' || !box.clientWidth) continue;
              if (box.scrollWidth > box.clientWidth + 1) out.push(name + ': ' + box.tagName.toLowerCase() + (box.id ? '#' + box.id : '') + ' grows by ' + (box.scrollWidth - box.clientWidth) + 'px');
              const edge = box.getBoundingClientRect().left + box.clientLeft;
              for (const button of box.querySelectorAll('td.actions button')) {
                const b = button.getBoundingClientRect();
                if (b.width && (b.left < edge - 1 || b.right > edge + box.clientWidth + 1)) out.push(name + ': ' + (button.title || button.textContent.trim()) + ' out of sight');
              }
            }
          }
          return [...new Set(out)];
        })().then(done, (e) => done([String(e)]));`);
      for (const f of r) found.push(`${width}x${height}: ${f}`);
    }
    assert.deepEqual(found, []);
  });
});

// WebKitGTK draws fields in a wider control font than Chromium, where the page tests sweep
// every width: the checkout, the quote editor and the billing form keep every placeholder,
// option and label whole, their catalogues enough of a long product name and the stock line
// and an eight-digit price each whole on one line, and the client pickers a long name, in the
// real host too.
describe('field texts and client pickers in the real host', { timeout: 240000 }, () => {
  let s;
  before(async () => {
    s = await h.startDriverSession();
    await s.waitForApp();
  });
  after(async () => {
    if (s) await s.deleteSession();
  });

  test('checkout, quote editor and billing form texts whole and catalogue cards from 1280 down to 940 pixels; pickers at 940 in both modes', async () => {
    await s.waitForStart();
    const seeded = await s.executeAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        await addClient({ name: 'Fernanda Lima', status: 'ativo', phone: '(82) 98888-7777', document: '123.456.789-01' });
        await addClient({ name: 'Maria Aparecida Ferreira dos Santos Albuquerque e Nascimento', status: 'ativo', document: '123.456.789-01' });
        await addClient({ name: 'Abcdefghijklmnopqrstuvwxyz'.repeat(3).slice(0, 60), status: 'ativo' });
        await addAccount({ id: 'acc-1', name: 'Conta Corrente Banco do Brasil', initialBalance: 100, type: 'checking' });
        await addAccount({ id: 'acc-2', name: 'Caixa', initialBalance: 0, type: 'cash' });
        for (let i = 1; i <= 3; i++) {
          await addProduct({ name: 'Produto com um nome bastante comprido ' + i, price: 10 * i, costPrice: 4, type: 'physical', stock: 20, minStock: 1, status: 'ativo' });
        }
        await addProduct({ name: ${JSON.stringify(LONG_PRODUCT_NAME)}, price: 45.9, costPrice: 20, type: 'physical', stock: 20, minStock: 1, status: 'ativo' });
        for (const p of ${JSON.stringify(WIDE_PRODUCTS)}) await addProduct(p);
        const products = [{ productId: 1, name: 'Produto', price: 10, quantity: 1, type: 'physical', costPrice: 4 }];
        await addSale({ clientId: 1, accountId: 'acc-1', documentType: 'product', products, subtotal: 10, discountApplied: 0, totalAmount: 10,
          installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: new Date().toISOString() });
        await addQuote({ clientId: 1, title: 'Orçamento', status: 'Rascunho', totalAmount: 10, notes: '', termsContent: '', products,
          createdAt: new Date().toISOString(), validUntil: null });
        await addServiceOrder({ clientId: 1, status: 'open', device: 'iPhone 11', modelSerial: '', devicePassword: '', accessories: '',
          defect: 'Tela', technicalReport: '', deadline: '', items: [], totalValue: 100, createdAt: new Date().toISOString(), updatedAt: new Date().toISOString() });
        done('ready');
      })().catch((e) => done(String(e)));`);
    assert.equal(seeded, 'ready');
    // Page-side helpers: the two probes and the form helpers (a wait for what a click draws).
    const prelude = `const fieldTextFaults = ${fieldTextFaults};
      const catalogNameFaults = ${catalogNameFaults};
      const catalogLineFaults = ${catalogLineFaults};
      const catalogRowFaults = ${catalogRowFaults};
      const pickerFaults = ${pickerFaults};
      ${FORM_HELPERS}`;
    const id = (await h.xdotool('search', '--name', '^ZARO Riroza - ')).split('\n')[0];
    const found = [];
    // shrinking only: a window grown back under Xvfb could stall the session
    for (const [width, height] of [[1280, 720], [1100, 700], [1024, 700], [940, 650]]) {
      await h.resizeWindow(id, width, height);
      await h.waitFor('the new size', () => s.execute(`return innerWidth === ${width} && innerHeight === ${height};`));
      const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
        ${prelude}
        (async () => {
          const out = [];
          await salesModule.renderNewSaleForm(1);
          for (const card of [...document.querySelectorAll('#product-list .product-card')].slice(0, 4)) card.click();
          await document.fonts.ready;
          // the cards' own probes; the rows of name over stock and price beside the narrowest order column
          const least = ${JSON.stringify(Object.fromEntries(['#product-list', '#product-list-quote'].map((l) => [l, leastNameShown(l, width)])))};
          const cards = (list) => [...catalogNameFaults(list, least[list]), ...catalogLineFaults(list),
            ...(${width >= 1024 && width <= 1444} ? catalogRowFaults(list) : [])];
          for (const f of cards('#product-list')) out.push('checkout: ' + f);
          for (const method of ['Pix', 'Cartão de Crédito', 'Boleto']) {
            document.querySelector('.payment-tag-btn[data-value="' + method + '"]').click();
            for (const f of fieldTextFaults('#content-area')) out.push('checkout, ' + method + ': ' + f);
          }
          await quotesModule.renderQuoteForm(1);
          for (const f of cards('#product-list-quote')) out.push('quote editor: ' + f);
          for (const f of fieldTextFaults('#content-area')) out.push('quote editor: ' + f);
          await serviceOrdersModule.renderServiceOrdersView();
          document.querySelector('.btn-pay-os').click();
          const method = await until('billing form', () => document.getElementById('settle-method'));
          method.value = 'Cartão de Crédito';
          method.dispatchEvent(new Event('change', { bubbles: true }));
          for (const f of fieldTextFaults('.modal-content')) out.push('billing form: ' + f);
          document.querySelectorAll('.modal-overlay').forEach((o) => o.remove());
          return out;
        })().then(done, (e) => done([String(e)]));`);
      for (const f of r) found.push(`${width}x${height} ${f}`);
    }
    for (const mode of ['service', 'tech']) {
      const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
        ${prelude}
        (async () => {
          await saveSettings({ ...(await getSettings()), id: 1, appMode: ${JSON.stringify(mode)} });
          await applyAppMode();
          const out = [];
          const pickers = [
            ['new quote', '#quote-client-list', async () => {
              await quotesModule.setupQuotesView();
              document.getElementById('new-quote-button').click();
            }],
            ['quote recipient', '#recipient-list-container', async () => {
              await quotesModule.setupQuotesView();
              document.querySelector('button[data-action="view"]').click();
              (await until('the quote document', () => document.getElementById('change-recipient-btn'))).click();
            }],
            ['receipt recipient', '#recipient-list-container', async () => {
              await receiptsModule.renderReceiptView(1);
              document.getElementById('change-recipient-btn').click();
            }],
          ];
          for (const [picker, list, open] of pickers) {
            await open();
            await until(picker, () => document.querySelectorAll(list + ' .recipient-list-item').length === 3);
            for (const f of pickerFaults(list)) out.push(picker + ': ' + f);
            document.querySelectorAll('.modal-overlay').forEach((o) => o.remove());
          }
          return out;
        })().then(done, (e) => done([String(e)]));`);
      for (const f of r) found.push(`${mode} 940x650 ${f}`);
    }
    assert.deepEqual(found, []);
  });
});

// The sibling forms, modals and list headers of the page sweep (field-texts.js), in the real
// host's wider control font, from 1520 down to 940 pixels: at 1520 the company data stood
// beside the mode box in too little room, and 1200 and 1110 lie where the catalogue's and the
// quote list's wide rows ran out of room.
describe('field texts of the sibling forms in the real host', { timeout: 240000 }, () => {
  let s;
  before(async () => {
    s = await h.startDriverSession();
    await s.waitForApp();
  });
  after(async () => {
    if (s) await s.deleteSession();
  });

  test('client, product, service-order, finance and settings forms and the list headers show every field text whole', async () => {
    await s.waitForStart();
    const seeded = await s.executeAsync(`const done = arguments[arguments.length - 1];
      (${seedForms})().then(() => done('ready'), (e) => done(String(e)));`);
    assert.equal(seeded, 'ready');
    const id = (await h.xdotool('search', '--name', '^ZARO Riroza - ')).split('\n')[0];
    const found = [];
    // shrinking only: a window grown back under Xvfb could stall the session
    for (const [width, height] of [[1520, 800], [1280, 720], [1200, 720], [1110, 700], [1024, 700], [940, 650]]) {
      await h.resizeWindow(id, width, height);
      await h.waitFor('the new size', () => s.execute(`return innerWidth === ${width} && innerHeight === ${height};`));
      for (const [form, root, open, arg] of FORMS) {
        const r = await s.executeAsync(`const done = arguments[arguments.length - 1];
          ${FORM_HELPERS}
          const fieldTextFaults = ${fieldTextFaults};
          (async () => {
            closeForms();
            await (${open})(${JSON.stringify(arg)});
            await until('the form', () => document.querySelector(${JSON.stringify(root)}));
            await until('its records', () => !/Carregando/.test(document.getElementById('content-area').innerText));
            await document.fonts.ready;
            return fieldTextFaults(${JSON.stringify(root)});
          })().then(done, (e) => done([String(e)]));`);
        for (const f of r) found.push(`${width}x${height} ${form}: ${f}`);
      }
    }
    assert.deepEqual(found, []);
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

describe('on a machine whose locale is English', { timeout: 240000 }, () => {
  let s;
  before(async () => {
    // en_US is not even installed here: the message locale falls back to C
    s = await h.startDriverSession({ env: { LANG: 'en_US.UTF-8', LC_ALL: undefined, LANGUAGE: undefined } });
    await s.waitForApp();
  });
  after(async () => {
    if (s) await s.deleteSession();
  });

  test('the page and the built-in controls speak Brazilian Portuguese', async () => {
    const r = await s.execute(`document.body.insertAdjacentHTML('beforeend',
        '<input id="req" required><input id="file" type="file" required>');
      return { language: navigator.language, day: new Date(2026, 10, 8).toLocaleDateString(),
        required: document.getElementById('req').validationMessage,
        file: document.getElementById('file').validationMessage };`);
    assert.equal(r.language, 'pt-BR');
    assert.equal(r.day, '08/11/2026');
    // WebKit's own texts come from its Portuguese catalogue ("Fill out this field", "Select a file")
    assert.match(r.required, /campo/);
    assert.match(r.file, /arquivo/);
  });

  test('a date field shows day, month and year in that order', async () => {
    // The field's own drawing is compared with two text fields in the same font: one
    // with the date as dd/mm/aaaa, one as mm/dd/aaaa.
    const rects = await s.execute(`const style = 'font: 40px sans-serif; border: 0; padding: 0; margin: 0; ' +
        'width: 400px; height: 60px; background: #fff; color: #000; display: block; outline: none;';
      document.body.style.background = '#010203';  // only the new drawing has it
      document.body.innerHTML = '<input id="d" type="date" value="2026-11-08">' +
        '<input id="br" value="08/11/2026"><input id="us" value="11/08/2026">';
      return ['d', 'br', 'us'].map((id) => {
        const e = document.getElementById(id);
        e.style.cssText = style;
        const r = e.getBoundingClientRect();
        return [r.x, r.y, r.width, r.height].map(Math.round);
      });`);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-date-'));
    try {
      const shot = path.join(dir, 'shot.png');
      const id = (await h.xdotool('search', '--name', `^${h.WINDOW_TITLE}$`)).split('\n')[0];
      await h.waitFor('the fields drawn', async () => {
        await h.screenshot(id, shot);
        const { stdout } = await execFileP('convert', [shot, '-format', '%[pixel:p{600,400}]', 'info:']);
        return /\(1,2,3\)/.test(stdout);
      });
      const crops = [];
      for (const [i, [x, y, w, hgt]] of rects.entries()) {
        crops.push(path.join(dir, `${i}.png`));
        await execFileP('convert', [shot, '-crop', `${w}x${hgt}+${x}+${y}`, '+repage', '-trim', '+repage', crops[i]]);
      }
      const { stdout: size } = await execFileP('identify', ['-format', '%wx%h', crops[0]]);
      const distance = async (other) => {
        const scaled = other.replace('.png', '-scaled.png');
        await execFileP('convert', [other, '-resize', `${size}!`, scaled]);
        // compare reports on stderr and exits 1 when the images differ
        const r = await execFileP('compare', ['-metric', 'RMSE', crops[0], scaled, 'null:']).catch((e) => e);
        return Number(/\(([\d.]+)\)/.exec(r.stderr)[1]);
      };
      const [dayFirst, monthFirst] = [await distance(crops[1]), await distance(crops[2])];
      assert.ok(dayFirst < monthFirst / 2, `dd/mm ${dayFirst} against mm/dd ${monthFirst}`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

'use strict';
// Every view at the minimum window (940x650) and the default one (1280x720): the content area
// never scrolls sideways, and every button and field is inside the visible box or reachable by
// the view's own vertical scrolling. The router's views are read from the router itself, so a
// view added later is covered without touching this file.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');
const {
  brokenWordFaults, fieldTextFaults, catalogNameFaults, catalogLineFaults, catalogRowFaults, LONG_PRODUCT_NAME, leastNameShown,
  WIDE_PRODUCTS, pickerFaults, seedForms, FORM_HELPERS, FORMS,
} = require('./field-texts');

before(setup);
after(teardown);

const SIZES = [[940, 650], [1280, 720]];

async function seed() {
  await initDB();
  const address = { cep: '57000-000', street: 'Rua das Flores', number: '120', complement: '', district: 'Centro', city: 'Maceió', state: 'AL' };
  await addClient({ name: 'Ana Souza Pereira da Silva Albuquerque', status: 'ativo', phone: '(82) 3333-4444',
    email: 'ana.souza.pereira.albuquerque@exemplo-comprido.com.br', document: '123.456.789-01', address });
  await addClient({ name: 'Bruno Lima', status: 'prospecto', phone: '(11) 98765-4321' });
  await addClient({ name: 'Carla Dias', status: 'inativo', email: 'carla@ex.com' });
  for (let i = 1; i <= 6; i++) {
    await addProduct({ name: `Produto com um nome bastante comprido número ${i}`, price: 10 * i, costPrice: 4 * i,
      type: i % 3 ? 'physical' : 'service', stock: i % 3 ? 20 : null, minStock: 2, status: 'ativo', sku: i % 2 ? `SKU-${i}` : null,
      supplierId: 1, description: '', priceDetail: null, isSessionPackage: false });
  }
  await addSupplier({ name: 'Distribuidora Nordeste de Materiais', status: 'ativo', phone: '(82) 3222-1111', email: 'vendas@nordeste.com' });
  await addAccount({ id: 'acc-1', name: 'Conta Corrente Banco do Brasil', initialBalance: 1500, type: 'checking' });
  await addAccount({ id: 'acc-2', name: 'Caixa', initialBalance: 0, type: 'cash' });
  await addCoupon({ code: 'PROMO10', type: 'percentage', value: 10, status: 'active', expiry: null, uses: 0 });
  await addSale({ clientId: 1, accountId: 'acc-1', documentType: 'product', products: [{ productId: 1, name: 'Produto', price: 10, quantity: 1, type: 'physical', costPrice: 4 }],
    subtotal: 10, discountApplied: 0, totalAmount: 10, installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: '2026-01-10T12:00:00.000Z' });
  // a group with one instalment paid: its history row names each share under its total
  await addSale({ clientId: 1, accountId: null, documentType: 'product', products: [{ productId: 2, name: 'Produto', price: 1300, quantity: 1, type: 'physical', costPrice: 8 }],
    subtotal: 1300, discountApplied: 65.44, totalAmount: 1234.56, installments: 3, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber',
    saleDate: '2026-01-11T12:00:00.000Z', dueDate: '2026-02-11T23:59:59.000Z' });
  const first = (await getAllSales()).find((s) => s.installmentNumber === 1);
  await confirmReceivableSale(first.id, 'acc-1', '2026-02-11T00:00:00.000Z');
}

// Runs in the page: what keeps a control of `root` (the content area or an overlay's box) out
// of reach, as readable lines; empty when all is well.
function layoutFaults(rootSelector) {
  const root = document.querySelector(rootSelector);
  const name = (el) => {
    const text = (el.innerText || el.value || el.placeholder || '').trim().replace(/\s+/g, ' ').slice(0, 30);
    return `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''}${text ? ` "${text}"` : ''}`;
  };
  const faults = [];
  if (root.scrollWidth > root.clientWidth + 1) faults.push(`${name(root)} scrolls sideways by ${root.scrollWidth - root.clientWidth}px`);
  const page = document.scrollingElement;
  if (page.scrollWidth > window.innerWidth + 1 || page.scrollHeight > window.innerHeight + 1) faults.push('the page itself scrolls');
  for (const el of root.querySelectorAll('button, input, select, textarea, a[href]')) {
    if (el.type === 'hidden' || !el.getClientRects().length || getComputedStyle(el).visibility === 'hidden') continue;
    const r = el.getBoundingClientRect();
    if (r.width < 4 || r.height < 4) {
      faults.push(`${name(el)} is squeezed to ${Math.round(r.width)}x${Math.round(r.height)}px`);
      continue;
    }
    const dateWidth = window.wholeDateWidth(el);
    if (dateWidth > r.width + 0.5) faults.push(`${name(el)} is ${Math.round(r.width)}px wide, its date needs ${Math.round(dateWidth)}px`);
    // Every box that clips must hold the control sideways; vertically only a box that
    // scrolls vertically may have it beyond its edge, and scrolling it brings the control
    // to the top of that box's port, where the boxes further out must show it.
    let top = r.top;
    let bottom = r.bottom;
    for (let box = el.parentElement; box; box = box.parentElement) {
      const cs = getComputedStyle(box);
      const clipsX = cs.overflowX !== 'visible';
      const clipsY = cs.overflowY !== 'visible';
      if (clipsX || clipsY) {
        const b = box.getBoundingClientRect();
        const left = b.left + box.clientLeft;
        const portTop = b.top + box.clientTop;
        const portBottom = portTop + box.clientHeight;
        if (clipsX && (r.left < left - 1 || r.right > left + box.clientWidth + 1)) {
          faults.push(`${name(el)} lies sideways outside ${name(box)}`);
          break;
        }
        if (/auto|scroll/.test(cs.overflowY)) {
          if (top < portTop || bottom > portBottom) {
            top = portTop;
            bottom = Math.min(portBottom, portTop + r.height);
          }
        } else if (clipsY && (top < portTop - 1 || bottom > portBottom + 1)) {
          faults.push(`${name(el)} is cut off by ${name(box)}`);
          break;
        }
      }
      if (box === root) break;
    }
  }
  return faults;
}

// Defines in the page wholeDateWidth(el): for a date field, the width that the web view gives
// it when nothing constrains it, which holds the whole date; 0 for any other element.
function defineWholeDateWidth() {
  window.wholeDateWidth = (el) => {
    if (el.type !== 'date') return 0;
    const style = el.getAttribute('style');
    el.style.cssText += ';position:absolute;width:auto;min-width:0;max-width:none;flex:none';
    const width = el.getBoundingClientRect().width;
    if (style === null) el.removeAttribute('style'); else el.setAttribute('style', style);
    return width;
  };
}

async function settled(page) {
  await page.waitForFunction(() => !/Carregando/.test(document.getElementById('content-area').innerText));
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The router's table in main.js, as [view name, entry point call]; the test calls the entry
// itself so that it can wait for the view to finish drawing.
async function routerViews(page) {
  const source = await page.evaluate(async () => (await fetch('/js/main.js')).text());
  const table = /const routes = \{([\s\S]*?)\n\s*\};/.exec(source);
  assert.ok(table, 'the router table of main.js');
  const views = [...table[1].matchAll(/^\s*'?([\w-]+)'?\s*:\s*\(\)\s*=>\s*(.+?),?\s*$/gm)].map((m) => [m[1], m[2]]);
  const names = views.map(([name]) => name);
  const keys = [...table[1].matchAll(/^\s*'?([\w-]+)'?\s*:/gm)].map((m) => m[1]);
  assert.deepEqual(names, keys, 'each route reads "name: () => call" on one line');
  assert.ok(names.includes('clients') && names.includes('settings'), names.join());
  return views;
}

// Each scenario draws one state and returns the selector of the box to check
// (the content area unless an overlay is open).
function scenarios(views) {
  const list = views.map(([view, entry]) => ({
    name: `view ${view}`,
    draw: (page) => page.evaluate(`(async () => { await ${entry}; })()`),
  }));
  list.push(
    { name: 'client form', draw: (page) => page.evaluate(async () => clientsModule.renderClientForm(await getClientById(1))) },
    { name: 'client detail', draw: (page) => page.evaluate(() => crmModule.renderClientDetailView(1)) },
    { name: 'product form', draw: (page) => page.evaluate(() => renderProductForm()) },
    {
      name: 'quote editor with items',
      draw: async (page) => {
        await page.evaluate(() => quotesModule.renderQuoteForm(1));
        for (let i = 1; i <= 3; i++) await page.click(`.product-card[data-product-id="${i}"]`);
      },
    },
    { name: 'service-order form', draw: (page) => page.evaluate(() => serviceOrdersModule.renderOSForm()) },
    {
      name: 'supplier form',
      draw: async (page) => { await page.evaluate(() => renderSupplierForm()); return '.modal-content'; },
      close: (page) => page.evaluate(() => document.querySelectorAll('.modal-overlay').forEach((o) => o.remove())),
    },
  );
  for (const method of ['Pix', 'Cartão de Crédito', 'Boleto']) {
    list.push({
      name: `checkout with a filled cart, ${method}`,
      draw: async (page) => {
        await page.evaluate(() => salesModule.renderNewSaleForm(1));
        for (let i = 1; i <= 4; i++) await page.click(`#product-list .product-card[data-product-id="${i}"]`);
        await page.click(`.payment-tag-btn[data-value="${method}"]`);
      },
    });
  }
  return list;
}

test('every view, settings tab, form and the checkout fit the minimum and the default window', async () => {
  const app = await openApp({ seed });
  const { page } = app;
  const faults = [];
  try {
    await page.evaluate(defineWholeDateWidth);
    const views = await routerViews(page);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      const check = async (label, selector = '#content-area') => {
        await settled(page);
        for (const f of await page.evaluate(layoutFaults, selector)) faults.push(`${width}x${height} ${label}: ${f}`);
        for (const f of await page.evaluate(brokenWordFaults, selector)) faults.push(`${width}x${height} ${label}: ${f}`);
      };
      for (const s of scenarios(views)) {
        const selector = await s.draw(page);
        await check(s.name, selector || undefined);
        if (s.close) await s.close(page);
      }
      // The finance tabs, from the page's own tab bar, and its two entry forms.
      await page.evaluate(() => financesModule.renderFinancesView());
      for (const tab of await page.$$eval('#finance-tabs .tab-link', (links) => links.map((b) => b.dataset.tab))) {
        await page.click(`#finance-tabs .tab-link[data-tab="${tab}"]`);
        await page.waitForSelector(`#finance-tabs .tab-link.active[data-tab="${tab}"]`);
        await check(`finances tab ${tab}`);
      }
      for (const button of ['#add-expense-button', '#add-movement-button']) {
        await page.click(button);
        await page.waitForSelector('.modal-content form');
        await check(`finances ${button}`, '.modal-content');
        await page.evaluate(() => document.querySelectorAll('.modal-overlay').forEach((o) => o.remove()));
      }

      // The settings tabs, from the page's own tab list, and the sub-tabs of the first one.
      await page.evaluate(() => settingsModule.renderSettingsView());
      const tabs = await page.$$eval('.settings-nav-link', (links) => links.map((a) => a.dataset.tab));
      assert.ok(tabs.length >= 7, tabs.join());
      for (const tab of tabs) {
        await page.evaluate((t) => settingsModule.renderSettingsView(t), tab);
        await check(`settings tab ${tab}`);
        for (const sub of await page.$$eval('.settings-sub-nav-link', (links) => links.map((a) => a.dataset.subtab))) {
          await page.click(`.settings-sub-nav-link[data-subtab="${sub}"]`);
          await check(`settings tab ${tab}, ${sub}`);
        }
      }
    }
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

test('one-line labels: navigation entries (active or not), client phones, checkout in one column', async () => {
  const app = await openApp({ seed });
  const { page } = app;
  try {
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      const wrapped = await page.evaluate(() => [...document.querySelectorAll('#main-nav .nav-link')].flatMap((link) => {
        if (!link.getClientRects().length) return [];  // the service-order entry outside tech mode
        const was = link.classList.contains('active');
        const lines = [false, true].map((active) => {
          link.classList.toggle('active', active);
          return link.querySelector('.nav-link-text').getClientRects().length;
        });
        link.classList.toggle('active', was);
        return lines.some((n) => n !== 1) ? [link.dataset.view] : [];
      }));
      assert.deepEqual(wrapped, [], `${width}: navigation labels on more than one line`);

      await page.evaluate(() => renderView('clients'));
      await page.click('.filter-tab-btn[data-status-filter="todos"]');
      await page.waitForFunction(() => document.querySelectorAll('#clients-table-body tr[data-id]').length === 3);
      const phoneLines = await page.$$eval('#clients-table-body td.client-phone', (tds) => tds.map((td) => {
        const range = document.createRange();
        range.selectNodeContents(td);
        return [td.textContent.trim(), range.getClientRects().length];
      }));
      assert.equal(phoneLines.length, 3);
      for (const [phone, lines] of phoneLines) assert.equal(lines, 1, `${width}: ${phone}`);

      // Below 1024px the checkout is one column: the order does not scroll inside itself,
      // so "Finalizar Venda" is reached by scrolling the page, and the catalogue keeps a usable height.
      await page.evaluate(() => salesModule.renderNewSaleForm(1));
      for (let i = 1; i <= 4; i++) await page.click(`#product-list .product-card[data-product-id="${i}"]`);
      const checkout = await page.evaluate(() => {
        const card = document.querySelector('.order-summary-container > .card-container');
        const cols = getComputedStyle(document.querySelector('.checkout-layout-grid')).gridTemplateColumns.split(' ').length;
        return { cols, cardScrolls: card.scrollHeight > card.clientHeight + 1, catalogue: document.getElementById('product-list').clientHeight };
      });
      if (width < 1024) {
        assert.deepEqual({ cols: checkout.cols, cardScrolls: checkout.cardScrolls }, { cols: 1, cardScrolls: false });
        assert.ok(checkout.catalogue >= 250, `catalogue ${checkout.catalogue}px high`);
      } else {
        assert.equal(checkout.cols, 2);
      }
    }
  } finally {
    await app.close();
  }
});

test('at 1280 the order column keeps its width as lines are added and the coupon toast leaves the total visible', async () => {
  const app = await openApp({ seed });
  const { page } = app;
  try {
    await page.evaluate(() => salesModule.renderNewSaleForm(1));
    const orderWidth = () => page.$eval('.order-summary-container', (el) => el.getBoundingClientRect().width);
    const empty = await orderWidth();
    for (let i = 1; i <= 6; i++) await page.click(`#product-list .product-card[data-product-id="${i}"]`);
    assert.equal(await orderWidth(), empty);

    await page.fill('#coupon-code-input', 'PROMO10');
    await page.click('#apply-coupon-btn');
    await page.waitForFunction(() => document.getElementById('coupon-feedback').style.opacity === '1');
    const overlap = await page.evaluate(() => {
      const a = document.getElementById('coupon-feedback').getBoundingClientRect();
      const b = document.querySelector('.order-total-section').getBoundingClientRect();
      return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    });
    assert.equal(overlap, false);
  } finally {
    await app.close();
  }
});

// Business names as the settings field takes them: none (the default brand), one that takes
// two lines at the brand's size, one of many words and one long word.
const BRAND_NAMES = [
  null,
  'Oficina Conserta Tudo',
  'Assistência Técnica Especializada em Celulares, Computadores e Videogames do Nordeste Ltda',
  'Eletrotecnicamecanicaautomotivaindustrial',
];

test('every navigation entry shows without scrolling from the minimum height up, in both business modes, with any business name', async () => {
  const app = await openApp({ seed });
  const { page } = app;
  const faults = [];
  try {
    for (const appName of BRAND_NAMES) {
      for (const mode of ['service', 'tech']) {
        await page.evaluate(async ([name, appMode]) => {
          const settings = { ...(await getSettings()), id: 1, appMode };
          if (name === null) delete settings.appName; else settings.appName = name;
          await saveSettings(settings);
          await updateAppBranding();
          await applyAppMode();
        }, [appName, mode]);
        for (const [width, height] of [[940, 650], [940, 700], [1024, 700], [1280, 720], [1366, 768], [1100, 760], [1280, 800], [1280, 900]]) {
          await page.setViewportSize({ width, height });
          const found = await page.evaluate(() => {
            const out = [];
            const links = [...document.querySelectorAll('#main-nav .nav-link')].filter((l) => l.getClientRects().length);
            for (const link of links) {
              const r = link.getBoundingClientRect();
              if (r.top < 0 || r.bottom > window.innerHeight) out.push(`${link.dataset.view} outside the window`);
              for (let box = link.parentElement; box && box.id !== 'main-nav'; box = box.parentElement) {
                if (getComputedStyle(box).overflowY === 'visible') continue;
                const b = box.getBoundingClientRect();
                if (r.top < b.top + box.clientTop || r.bottom > b.top + box.clientTop + box.clientHeight) {
                  out.push(`${link.dataset.view} outside the visible part of .${box.className}`);
                }
              }
            }
            const brand = document.getElementById('app-branding-container');
            const nav = document.getElementById('main-nav');
            // the lines the brand shows: the rows of its characters inside its visible box
            const box = brand.getBoundingClientRect();
            const tops = new Set();
            const walker = document.createTreeWalker(brand, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
              for (let i = 0; i < node.length; i++) {
                const range = document.createRange();
                range.setStart(node, i);
                range.setEnd(node, i + 1);
                const rect = range.getBoundingClientRect();
                if (rect.height && rect.top >= box.top - 1 && rect.bottom <= box.bottom + 1) tops.add(Math.round(rect.top));
              }
            }
            if (brand.scrollWidth > brand.clientWidth + 1 || box.right > nav.getBoundingClientRect().right) out.push('the brand runs past the navigation');
            return { out, views: links.map((l) => l.dataset.view), brandLines: tops.size, title: brand.getAttribute('title'), text: brand.textContent };
          });
          const at = `${appName === null ? 'default brand' : JSON.stringify(appName)} ${mode} ${width}x${height}`;
          assert.equal(found.views.includes('os'), mode === 'tech');
          assert.equal(found.views.length, mode === 'tech' ? 11 : 10);
          for (const f of found.out) faults.push(`${at}: ${f}`);
          if (found.brandLines < 1 || found.brandLines > 2) faults.push(`${at}: the brand shows ${found.brandLines} lines`);
          // the whole name is the brand's tooltip, and its text is kept whole (the cut is drawn)
          assert.equal(found.title, appName, at);
          assert.equal(found.text, appName === null ? 'ZARORiroza' : appName, at);
        }
      }
    }
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

test('a logo in place of the name keeps its proportions, at most 40px high', async () => {
  const app = await openApp({ seed });
  try {
    const size = await app.page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 300;
      canvas.height = 80;
      canvas.getContext('2d').fillRect(0, 0, 300, 80);
      await saveSettings({ id: 1, appName: 'Oficina Conserta Tudo', appLogoBase64: canvas.toDataURL('image/png') });
      await updateAppBranding();
      const img = document.querySelector('#app-branding-container img.app-logo');
      await img.decode();
      const r = img.getBoundingClientRect();
      return [Math.round(r.width), Math.round(r.height)];
    });
    assert.deepEqual(size, [150, 40]);
  } finally {
    await app.close();
  }
});

test('every date field shows its whole date, from the minimum width up', async () => {
  const app = await openApp({
    seed: async () => {
      await initDB();
      await addClient({ name: 'Fernanda Lima', status: 'ativo', phone: '(82) 98888-7777' });
      await addAccount({ id: 'acc-1', name: 'Conta Corrente', initialBalance: 100, type: 'checking' });
      await addAccount({ id: 'acc-2', name: 'Caixa', initialBalance: 0, type: 'cash' });
      await addProduct({ name: 'Película', price: 10, costPrice: 4, type: 'physical', stock: 5, minStock: 1, status: 'ativo', supplierId: 1 });
      await addSupplier({ name: 'Distribuidora', status: 'ativo' });
      const sale = { clientId: 1, accountId: 'acc-1', documentType: 'product', installments: 1, subtotal: 10, discountApplied: 0, totalAmount: 10,
        products: [{ productId: 1, name: 'Película', price: 10, quantity: 1, type: 'physical', costPrice: 4 }], saleDate: '2026-01-10T12:00:00.000Z' };
      await addSale({ ...sale, paymentMethod: 'Pix', paymentStatus: 'Pago' });
      await addSale({ ...sale, paymentMethod: 'Boleto', paymentStatus: 'A Receber', dueDate: '2026-02-10T23:59:59.000Z' });
    },
  });
  const { page } = app;
  await page.evaluate(defineWholeDateWidth);
  // The date fields that the page's scripts declare.
  const declared = await page.evaluate(async () => {
    const ids = new Set();
    for (const src of [...document.scripts].map((s) => s.src).filter(Boolean)) {
      const text = await (await fetch(src)).text();
      for (const m of text.matchAll(/type="date" id="([\w-]+)"|dateInput\('([\w-]+)'\)/g)) ids.add(m[1] || m[2]);
    }
    return [...ids].sort();
  });
  assert.ok(declared.length >= 11, declared.join());

  const closeOverlays = () => page.evaluate(() => document.querySelectorAll('.modal-overlay').forEach((o) => o.remove()));
  // [what, how it opens, its date fields, whether it is an overlay]
  const forms = [
    ['checkout', async () => {
      await page.evaluate(() => salesModule.renderNewSaleForm(1));
      await page.click('.payment-tag-btn[data-value="Boleto"]');
    }, ['saleDate', 'dueDate']],
    ['quote editor', () => page.evaluate(() => quotesModule.renderQuoteForm(1)), ['quote-valid-until']],
    ['service-order form', () => page.evaluate(() => serviceOrdersModule.renderOSForm()), ['os-deadline']],
    ['coupons', () => page.evaluate(() => settingsModule.renderSettingsView('coupons')), ['coupon-expiry']],
    ['stock entry', () => page.evaluate(() => renderStockInForm()), ['stock-date'], true],
    ['expense', async () => {
      await page.evaluate(() => financesModule.renderFinancesView());
      await page.click('#add-expense-button');
    }, ['expense-date'], true],
    ['transfer', () => page.click('#add-movement-button'), ['movement-date'], true],
    ['adjustment', () => page.click('.account-card .account-card-actions'), ['adjustment-date'], true],
    ['payment', async () => {
      await page.evaluate(() => financesModule.renderFinancesView(1, 'receivables'));
      await page.click('.btn-mark-paid');
    }, ['payment-date'], true],
    ['refund', async () => {
      await page.evaluate(() => financesModule.renderFinancesView(1, 'history'));
      await page.click('.btn-refund-sale');
    }, ['refund-date'], true],
  ];
  const faults = [];
  const seen = new Set();
  try {
    for (const [width, height] of [[940, 650], [1024, 700], [1280, 720], [1600, 900]]) {
      await page.setViewportSize({ width, height });
      for (const [name, open, ids, overlay] of forms) {
        await open();
        for (const id of ids) await page.waitForSelector(`#${id}`, { state: 'visible' });
        await settled(page);
        const fields = await page.evaluate((list) => list.map((id) => {
          const el = document.getElementById(id);
          el.value = '2026-12-20';
          return [id, el.getBoundingClientRect().width, window.wholeDateWidth(el)];
        }), ids);
        for (const [id, has, needs] of fields) {
          seen.add(id);
          if (needs > has + 0.5) faults.push(`${width}x${height} ${name}: #${id} is ${Math.round(has)}px wide, its date needs ${Math.round(needs)}px`);
        }
        if (overlay) await closeOverlays();
      }
    }
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
  assert.deepEqual([...seen].sort(), declared);
});

test('client names wrap only between words and e-mails at their parts, from the minimum width up', async () => {
  const people = [
    ['Fernanda Lima', 'fernanda.lima.atendimento@exemplo-comprido.com.br', 'ativo'],
    ['Joana Ferreira', 'joana.ferreira@gmail.com', 'ativo'],
    ['Bartolomeu Albuquerque', 'bartolomeu_albuquerque_contato@provedor.com.br', 'prospecto'],
    ['Cristiano Nascimento', 'cristiano.nascimento@hotmail.com', 'prospecto'],
    ['Maria Aparecida Ferreira dos Santos', 'maria@empresa.com.br', 'inativo'],
  ];
  const app = await openApp({
    seed: async (list) => {
      await initDB();
      for (const [name, email, status] of list) await addClient({ name, email, status, phone: '(82) 98888-7777' });
    },
    seedArg: people,
  });
  const { page } = app;
  const faults = [];
  try {
    await page.evaluate(defineTextLines);
    for (const [width, height] of [[940, 650], [1023, 650], [1024, 700], [1279, 720], [1280, 720]]) {
      await page.setViewportSize({ width, height });
      await page.evaluate(() => renderView('clients'));
      await page.click('.filter-tab-btn[data-status-filter="todos"]');
      await page.waitForFunction((n) => document.querySelectorAll('#clients-table-body tr[data-id]').length === n, people.length);
      await settled(page);
      const found = await page.evaluate(() => {
        const lines = window.textLines;
        const wrapper = document.getElementById('client-list-wrapper');
        return {
          sideways: wrapper.scrollWidth - wrapper.clientWidth,
          rows: [...document.querySelectorAll('#clients-table-body tr[data-id]')].map((tr) => ({
            name: lines(tr.querySelector('.client-detail-link')),
            email: lines(tr.querySelector('.client-list-email')),
          })),
        };
      });
      const at = `${width}x${height}`;
      if (found.sideways > 0) faults.push(`${at}: the client table scrolls sideways by ${found.sideways}px`);
      for (const { name, email } of found.rows) {
        const full = name.join('');
        const words = full.split(' ');
        // a line break inside a word leaves a line that neither ends nor starts at a space
        const wordsWhole = name.every((line, i) => i === name.length - 1 || line.endsWith(' ') || name[i + 1].startsWith(' '));
        if (!wordsWhole) faults.push(`${at}: "${full}" breaks inside a word: ${JSON.stringify(name)}`);
        if (words.length === 2 && name.length > 2) faults.push(`${at}: "${full}" takes ${name.length} lines`);
        if (email.some((line) => line.length < 3)) faults.push(`${at}: ${email.join('')} breaks letter by letter: ${JSON.stringify(email)}`);
      }
    }
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

// Defines in the page textLines(el): the lines of an element's text as drawn, each as the
// characters on it (blanks included), read character by character from the layout.
function defineTextLines() {
  window.textLines = (el) => {
    const rows = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getBoundingClientRect();
        const last = rows[rows.length - 1];
        // a blank at a line's end may have no box: it stays on the line before
        if (last && (!rect.height || Math.abs(last.top - rect.top) < rect.height / 2)) last.text += node.data[i];
        else rows.push({ top: rect.top, text: node.data[i] });
      }
    }
    return rows.map((r) => r.text);
  };
}

// Where a list's texts may go to a new line: a name between its words (a word longer than
// LONG_WORD letters anywhere), an e-mail after "@", "_" or "-" or before ".", a phone at its blank.
const LONG_WORD = 24;
function badBreaks(kind, lines) {
  const full = lines.join('');
  const bad = [];
  let at = 0;
  for (let i = 0; i + 1 < lines.length; i++) {
    const [a, b] = [lines[i], lines[i + 1]];
    at += a.length;
    // the word the break falls in, whole
    const word = /\S*$/.exec(full.slice(0, at))[0] + /^\S*/.exec(full.slice(at))[0];
    const ok = kind === 'email' ? /[@_-]$/.test(a) || b.startsWith('.')
      : kind === 'phone' ? a.endsWith(' ') || b.startsWith(' ')
        : a.endsWith(' ') || b.startsWith(' ') || word.length > LONG_WORD;
    if (!ok) bad.push(`${JSON.stringify(a)}|${JSON.stringify(b)}`);
  }
  return bad;
}

test('client and supplier lists: names between words, e-mails at their parts, phones at their blank, rows inside their box', async () => {
  const long25 = 'Abcdefghijklmnopqrstuvwxy';
  const long32 = 'Abcdefghijklmnopqrstuvwxyzabcdef';
  const data = {
    clients: [
      ['Maria ' + long25 + ' Silva', 'contato_comercial@importadora-nordeste.com.br', '(82) 98888-7777'],
      ['Maria ' + long32 + ' Souza', 'ana@ex.com', '(11) 3222-2222'],
      ['Bartolomeu Albuquerque Nascimento', 'bartolomeu.albuquerque@provedor.com.br', '(82) 3222-2222'],
    ],
    suppliers: [
      ['Importadora Nordeste de Peças', 'contato@importadora.com', '(82) 3222-2222', 'Carlos Alberto'],
      ['Distribuidora ' + long32, 'vendas_regionais@distribuidoranordeste.com.br', '82988887777', 'Supercalifragilisticexpialidocious'],
      ['Papelaria Central do Agreste', 'contato@importadora.com.br', '(82) 98888-7777', 'Joana'],
    ],
  };
  const app = await openApp({
    seed: async ({ clients, suppliers }) => {
      await initDB();
      for (const [name, email, phone] of clients) await addClient({ name, email, phone, status: 'ativo' });
      for (const [name, email, phone, contactPerson] of suppliers) await addSupplier({ name, email, phone, contactPerson, status: 'ativo' });
    },
    seedArg: data,
  });
  const { page } = app;
  const lists = [
    {
      what: 'client list', wrapper: '#client-list-wrapper', rows: '#clients-table-body tr[data-id]', count: data.clients.length,
      open: () => page.evaluate(() => clientsModule.setupClientsView()),
      texts: { name: '.client-detail-link', email: '.client-list-email', phone: 'td.client-phone' },
    },
    {
      what: 'supplier list', wrapper: '#suppliers-table-wrapper', rows: '#suppliers-table-body tr[data-supplier-id]', count: data.suppliers.length,
      open: () => page.evaluate(() => renderSuppliersView()),
      texts: { name: '.supplier-name', contact: 'td.supplier-contact', email: '.client-list-email', phone: 'td.supplier-phone' },
    },
  ];
  const faults = [];
  try {
    await page.evaluate(defineTextLines);
    for (const [width, height] of [[940, 650], [1023, 650], [1024, 700], [1100, 700], [1279, 720], [1280, 720]]) {
      await page.setViewportSize({ width, height });
      for (const list of lists) {
        await list.open();
        await page.waitForFunction(({ rows, count }) => document.querySelectorAll(rows).length === count, { rows: list.rows, count: list.count });
        await settled(page);
        const found = await page.evaluate(({ wrapper, rows, texts }) => {
          const box = document.querySelector(wrapper);
          const edge = box.getBoundingClientRect();
          return {
            sideways: box.scrollWidth - box.clientWidth,
            outside: [...box.querySelectorAll('td.actions button')].filter((b) => {
              const r = b.getBoundingClientRect();
              return r.left < edge.left || r.right > edge.left + box.clientWidth;
            }).length,
            rows: [...document.querySelectorAll(rows)].map((tr) => Object.fromEntries(
              Object.entries(texts).map(([kind, selector]) => [kind, window.textLines(tr.querySelector(selector))]))),
          };
        }, { wrapper: list.wrapper, rows: list.rows, texts: list.texts });
        const at = `${width}x${height} ${list.what}`;
        if (found.sideways > 0) faults.push(`${at}: scrolls sideways by ${found.sideways}px`);
        if (found.outside) faults.push(`${at}: ${found.outside} row buttons outside the list`);
        for (const row of found.rows) {
          for (const [kind, lines] of Object.entries(row)) {
            for (const b of badBreaks(kind === 'contact' ? 'name' : kind, lines)) faults.push(`${at}: ${kind} ${lines.join('')} breaks at ${b}`);
          }
        }
      }
    }
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

// Opens each form of `forms` ([form, the box it draws into, how it opens, the checkout's payment
// methods to try, its catalogue list]) at 940px and widens the window in 4px steps to 1366px,
// measuring with the field-text probe and, in a catalogue, the names' probe; returns each fault
// once, with the widths at which it shows.
async function fieldTextSweep(page, forms) {
  const faults = new Map();
  await page.evaluate(`window.fieldTextFaults = ${fieldTextFaults}; window.catalogNameFaults = ${catalogNameFaults}`);
  for (const [form, root, open, methods, catalogue] of forms) {
    await page.setViewportSize({ width: 940, height: 720 });
    await open();
    await settled(page);
    for (let width = 940; width <= 1366; width += 4) {
      await page.setViewportSize({ width, height: 720 });
      // measuring lays the page out at the new width; a tag's click redraws synchronously
      const found = await page.evaluate(({ root, methods, width, catalogue, least }) => {
        if (innerWidth !== width) return [[null, `the window is ${innerWidth}px wide`]];
        const names = catalogue ? window.catalogNameFaults(catalogue, least).map((f) => [null, f]) : [];
        return names.concat(methods.flatMap((method) => {
          if (method) document.querySelector(`.payment-tag-btn[data-value="${method}"]`).click();
          return window.fieldTextFaults(root).map((f) => [method, f]);
        }));
      }, { root, methods: methods || [null], width, catalogue, least: catalogue ? leastNameShown(catalogue, width) : 0 });
      for (const [method, f] of found) {
        const at = `${form}${method ? ', ' + method : ''}`;
        const key = `${at}: ${f.replace(/\d+px/g, 'N px').replace(/ shows \d+ of .*/, ' shows too little')}`;
        if (!faults.has(key)) faults.set(key, { first: `${width}px ${at}: ${f}`, widths: [] });
        faults.get(key).widths.push(width);
      }
    }
  }
  return [...faults.values()].map(({ first, widths }) => `${first} (at ${widths.length} widths up to ${widths[widths.length - 1]}px)`);
}

// The checkout in each of its payment states, the quote editor that shares its layout and the
// service-order billing form: every placeholder, option, date, button and label whole; beside
// them the two catalogues show enough of a long product name to tell it from its neighbours.
test('checkout, quote editor and billing form show every field text whole and the catalogues a long name, from 940 to 1366 pixels', async () => {
  const app = await openApp({ seed });
  const { page } = app;
  await page.evaluate((name) => Promise.all([
    addServiceOrder({ clientId: 1, status: 'open', device: 'iPhone 11', modelSerial: '', devicePassword: '',
      accessories: '', defect: 'Tela', technicalReport: '', deadline: '', items: [], totalValue: 100,
      createdAt: '2026-01-10T12:00:00.000Z', updatedAt: '2026-01-10T12:00:00.000Z' }),
    addProduct({ name, price: 45.9, costPrice: 20, type: 'physical', stock: 20, minStock: 2, status: 'ativo', sku: null,
      supplierId: 1, description: '', priceDetail: null, isSessionPackage: false }),
  ]), LONG_PRODUCT_NAME);
  const forms = [
    ['checkout', '#content-area', async () => {
      await page.evaluate(() => salesModule.renderNewSaleForm(1));
      for (let i = 1; i <= 3; i++) await page.click(`#product-list .product-card[data-product-id="${i}"]`);
    }, ['Pix', 'Cartão de Crédito', 'Boleto'], '#product-list'],
    ['quote editor', '#content-area', () => page.evaluate(() => quotesModule.renderQuoteForm(1)), null, '#product-list-quote'],
    ['billing form', '.modal-content', async () => {
      await page.evaluate(() => serviceOrdersModule.renderServiceOrdersView());
      await page.click('.btn-pay-os');
      await page.selectOption('#settle-method', 'Cartão de Crédito');
    }],
  ];
  let faults;
  try {
    faults = await fieldTextSweep(page, forms);
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

// Both catalogues with a long name, eight-digit prices, a six-digit stock and "Ilimitado", in one
// column, beside the order column at its least width (1024 to 1444px) and beyond: every card
// keeps its stock line and its price whole, each on one line, and its name to the least for the
// width; beside the narrowest order column the name lies across the card over the other two.
test('catalogue cards keep the stock line and a wide price on one line each, the name across the card beside the narrowest order column', async () => {
  const app = await openApp({ seed });
  const { page } = app;
  await page.evaluate(async ([name, wide]) => {
    await addProduct({ name, price: 45.9, costPrice: 20, type: 'physical', stock: 20, minStock: 2, status: 'ativo' });
    for (const p of wide) await addProduct(p);
  }, [LONG_PRODUCT_NAME, WIDE_PRODUCTS]);
  await page.evaluate(`window.catalogNameFaults = ${catalogNameFaults}; window.catalogLineFaults = ${catalogLineFaults};
    window.catalogRowFaults = ${catalogRowFaults}`);
  const catalogues = [
    ['checkout', '#product-list', () => salesModule.renderNewSaleForm(1)],
    ['quote editor', '#product-list-quote', () => quotesModule.renderQuoteForm(1)],
  ];
  const faults = [];
  try {
    for (const width of [940, 1024, 1100, 1280, 1366, 1444, 1445, 1920]) {
      await page.setViewportSize({ width, height: 720 });
      for (const [view, list, open] of catalogues) {
        await page.evaluate(open);
        await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .product-card`).length === 9, list);
        await settled(page);
        const found = await page.evaluate(({ list, least, band }) => [
          ...window.catalogLineFaults(list),
          ...window.catalogNameFaults(list, least),
          ...(band ? window.catalogRowFaults(list) : []),
        ], { list, least: leastNameShown(list, width), band: width >= 1024 && width <= 1444 });
        for (const f of found) faults.push(`${width}px ${view}: ${f}`);
      }
    }
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

// The sibling forms, modals and list headers (field-texts.js), on records of ordinary length:
// the client form's state and city, the service-order form's client, status and item picker,
// the finance forms' account selects and balance hint, the settings' mode select and register
// hints, the service's price hint, the catalogue's and service-order list's searches, and the
// catalogue's and quote list's row buttons.
test('client, product, service-order, finance and settings forms and the list headers show every field text whole, from 940 to 1366 pixels', async () => {
  const app = await openApp({ seed: `(async () => { await initDB(); await (${seedForms})(); })()` });
  const { page } = app;
  const forms = FORMS.map(([form, root, open, arg]) => [form, root, async () => {
    await page.evaluate(`(async () => { ${FORM_HELPERS}
      closeForms();
      await (${open})(${JSON.stringify(arg)});
    })()`);
    await page.waitForSelector(root, { state: 'visible' });
  }]);
  let faults;
  try {
    faults = await fieldTextSweep(page, forms);
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

// A client name of 60 letters in words and one of a single 60-letter word.
const LONG_NAMES = [
  'Maria Aparecida Ferreira dos Santos Albuquerque e Nascimento',
  'Abcdefghijklmnopqrstuvwxyz'.repeat(3).slice(0, 60),
];

test('client pickers show a long name whole and never scroll sideways, in both business modes', async () => {
  const app = await openApp({ seed });
  const { page } = app;
  await page.evaluate(async (names) => {
    for (const name of names) await addClient({ name, status: 'ativo', document: '123.456.789-01' });
    await addQuote({ clientId: 1, title: 'Orçamento', status: 'Rascunho', totalAmount: 10, notes: '', termsContent: '', products: [],
      createdAt: '2026-01-10T12:00:00.000Z', validUntil: null });
  }, LONG_NAMES);
  // [picker, its list, how it opens]
  const pickers = [
    ['new quote', '#quote-client-list', async () => {
      await page.evaluate(() => quotesModule.setupQuotesView());
      await page.click('#new-quote-button');
    }],
    ['quote recipient', '#recipient-list-container', async () => {
      await page.evaluate(() => quotesModule.setupQuotesView());
      await page.click('button[data-action="view"]');
      await page.click('#change-recipient-btn');
    }],
    ['receipt recipient', '#recipient-list-container', async () => {
      await page.evaluate(() => receiptsModule.renderReceiptView(1));
      await page.click('#change-recipient-btn');
    }],
  ];
  const faults = [];
  try {
    for (const mode of ['service', 'tech']) {
      await page.evaluate(async (appMode) => {
        await saveSettings({ ...(await getSettings()), id: 1, appMode });
        await applyAppMode();
      }, mode);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        for (const [picker, list, open] of pickers) {
          await open();
          await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .recipient-list-item`).length === 5, list);
          for (const f of await page.evaluate(pickerFaults, list)) faults.push(`${mode} ${width}x${height} ${picker}: ${f}`);
          await page.evaluate(() => document.querySelectorAll('.modal-overlay').forEach((o) => o.remove()));
        }
      }
    }
  } finally {
    await app.close();
  }
  assert.deepEqual(faults, []);
});

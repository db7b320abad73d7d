'use strict';
// Catalogue view: the cards' margin, stock and supplier columns, search and pills,
// the delete guard on a small fixture, and the item form's save rules.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');

before(setup);
after(teardown);

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

async function openCatalogue(seed, seedArg) {
  const app = await openApp({ seed, seedArg });
  await app.page.click('a[data-view="products"]');
  await app.page.waitForSelector('#product-list .smart-product-card, #product-list .empty-catalog-container');
  return app;
}

// One entry per card, keyed by the item's name.
async function readCards(page) {
  return page.$$eval('.smart-product-card', (cards) => Object.fromEntries(cards.map((c) => {
    const badge = c.querySelector('.smart-margin-badge');
    const fill = c.querySelector('.stock-bar-fill');
    const img = c.querySelector('.smart-img-box img');
    const supplier = c.querySelector('.smart-col-supplier .supplier-name');
    return [c.querySelector('.smart-title').textContent, {
      badge: badge ? [badge.className.replace('smart-margin-badge', '').trim(), badge.textContent] : null,
      cost: c.querySelector('.smart-cost-info').textContent.replace(badge ? badge.textContent : '', '').trim(),
      stockText: c.querySelector('.stock-text')
        ? [...c.querySelectorAll('.stock-text > *')].map((e) => e.textContent).join(' ')
        : c.querySelector('.smart-col-stock').textContent.trim(),
      fill: fill ? [fill.className.replace('stock-bar-fill', '').trim(), parseFloat(fill.style.width)] : null,
      img: img.getAttribute('src'),
      supplier: supplier ? [supplier.textContent, supplier.title] : null,
      chip: c.querySelector('.smart-sku').textContent,
    }];
  })));
}

async function dbCall(page, fn, ...args) {
  return page.evaluate(({ fn, args }) => window[fn](...args), { fn, args });
}

describe('catalogue cards', () => {
  let app;
  let cards;
  before(async () => {
    app = await openCatalogue(async () => {
      await initDB();
      const acme = await addSupplier({ name: '<b>Acme</b> Distribuidora', status: 'ativo' });
      const margins = [
        ['m-high', 100, 49], ['m-50', 100, 50], ['m-neg20', 100, 120], ['m-20', 100, 80],
        ['m-20-cents', 10, 8], ['m-37.5', 80, 50], ['m-20.5', 100, 79.5], ['m-neg25', 80, 100],
        ['m-nocost', 100, 0], ['m-noprice', 0, 50],
      ];
      for (const [name, price, costPrice] of margins) {
        await addProduct({ name, price, costPrice, type: 'digital', status: 'ativo' });
      }
      const stocks = [
        ['s-null', null, null], ['s-20', 20, null], ['s-60', 60, 0], ['s-180', 180, null],
        ['s-5-min5', 5, 5], ['s-6-min5', 6, 5], ['s-neg', -3, null], ['s-1234', 1234, 10],
      ];
      for (const [name, stock, minStock] of stocks) {
        await addProduct({ name, price: 1, costPrice: 0, type: 'physical', stock, minStock, status: 'ativo' });
      }
      await addProduct({ name: 'sup-known', price: 1, type: 'physical', supplierId: acme, sku: 'AC-1', imageBase64: '' });
      await addProduct({ name: 'sup-text-key', price: 1, type: 'digital', supplierId: String(acme) });
      await addProduct({ name: 'sup-missing', price: 1, type: 'physical', supplierId: 99, imageBase64: 'data:image/svg+xml;base64,PHN2Zy8+' });
      await addProduct({ name: 'sup-none', price: 1, type: 'service', priceDetail: 'por hora', imageBase64: 'data:image/png;base64,iVBORw0KGgo=' });
      await addProduct({ name: 'svc-plain', price: 1, type: 'service' });
      await addProduct({ name: 'hidden-inactive', price: 1, type: 'service', status: 'inativo' });
    });
    cards = await readCards(app.page);
  });
  after(() => app && app.close());

  test('margin badge class and text at the 50 and 20 limits', () => {
    const rows = [
      ['m-high', ['margin-high', '51% mg.']],
      ['m-50', ['margin-mid', '50% mg.']],
      ['m-neg20', ['margin-low', '-20% mg.']],
      ['m-20', ['margin-low', '20% mg.']],
      ['m-20-cents', ['margin-low', '20% mg.']],
      ['m-37.5', ['margin-mid', '38% mg.']],
      ['m-20.5', ['margin-mid', '21% mg.']],
      ['m-neg25', ['margin-low', '-25% mg.']],
      ['m-nocost', null],
      ['m-noprice', null],
    ];
    for (const [name, badge] of rows) assert.deepEqual(cards[name].badge, badge, name);
    assert.equal(cards['m-nocost'].cost, 'Custo: N/D');
    assert.match(cards['m-noprice'].cost, /^Custo: R\$\s50,00$/);
  });

  test('stock bar width and class', () => {
    const rows = [
      ['s-null', '0 un', 'stock-critical', 0],
      ['s-20', '20 un', 'stock-ok', 50],
      ['s-60', '60 un', 'stock-ok', 75],
      ['s-180', '180 un', 'stock-ok', 90],
      ['s-5-min5', '5 un Min: 5', 'stock-warn', 20],
      ['s-6-min5', '6 un Min: 5', 'stock-ok', 600 / 26],
      ['s-neg', '-3 un', 'stock-critical', 0],
      ['s-1234', '1234 un Min: 10', 'stock-ok', 123400 / 1254],
    ];
    for (const [name, text, cls, width] of rows) {
      const card = cards[name];
      assert.equal(card.stockText, text, name);
      assert.equal(card.fill[0], cls, name);
      assert.ok(Math.abs(card.fill[1] - width) < 0.01, `${name}: width ${card.fill[1]} != ${width}`);
    }
    assert.equal(cards['svc-plain'].stockText, 'Item Ilimitado');
    assert.equal(cards['svc-plain'].fill, null);
  });

  test('supplier text, chip, picture and stored text shown as text', () => {
    assert.deepEqual(cards['sup-known'].supplier, ['<b>Acme</b> Dis...', '<b>Acme</b> Distribuidora']);
    assert.deepEqual(cards['sup-text-key'].supplier[1], '<b>Acme</b> Distribuidora');
    assert.deepEqual(cards['sup-missing'].supplier[1], 'Fornecedor Desconhecido');
    assert.deepEqual(cards['sup-none'].supplier, ['Próprio / S.F.', 'Próprio / S.F.']);
    assert.equal(cards['sup-known'].chip, 'AC-1');
    assert.equal(cards['sup-missing'].chip, 'S/ SKU');
    assert.equal(cards['sup-none'].chip, 'por hora');
    assert.equal(cards['svc-plain'].chip, 'Prestação de Serviço');
    // Only PNG/JPEG data URLs are shown; anything else gets the placeholder.
    assert.equal(cards['sup-none'].img, 'data:image/png;base64,iVBORw0KGgo=');
    assert.match(cards['sup-missing'].img, /^data:image\/svg\+xml;charset=UTF-8,/);
    assert.equal(cards['sup-known'].img, cards['sup-missing'].img);
    assert.equal(cards['hidden-inactive'], undefined);
  });

  test('search over name, SKU and supplier name; pills', async () => {
    const { page } = app;
    const names = () => page.$$eval('.smart-title', (t) => t.map((e) => e.textContent));
    const search = async (text) => {
      await page.fill('#product-search', text);
      await page.waitForFunction(() => !document.querySelector('#product-list').textContent.includes('Carregando'));
    };
    await search('DISTRIB');
    assert.deepEqual(await names(), ['sup-known', 'sup-text-key']);
    await search('ac-');
    assert.deepEqual(await names(), ['sup-known']);
    await search('Próprio');
    assert.equal(await page.$eval('.empty-catalog-container h3', (h) => h.textContent),
      'Sua busca por "Próprio" não retornou resultados.');
    await search('s-6 ');
    assert.deepEqual(await names(), []);
    await search('');
    await page.click('.filter-pill[data-filter="inativo"]');
    await page.waitForFunction(() => document.querySelectorAll('.smart-product-card').length === 1);
    assert.deepEqual(await names(), ['hidden-inactive']);
    assert.ok(await page.$('.smart-product-card .btn-reactivate'));
    // The pill and search survive leaving the view.
    await page.fill('#product-search', 'hidden');
    await page.click('a[data-view="suppliers"]');
    await page.click('a[data-view="products"]');
    await page.waitForSelector('.smart-product-card');
    assert.equal(await page.$eval('#product-search', (i) => i.value), 'hidden');
    assert.equal(await page.$eval('.filter-pill.active', (b) => b.dataset.filter), 'inativo');
    await page.fill('#product-search', '');
    await page.click('.filter-pill[data-filter="ativo"]');
  });
});

describe('a long catalogue', () => {
  // 130 items: more than two chunks of cards; item 120 alone has the supplier "Zeta".
  const seed = async () => {
    await initDB();
    const acme = await addSupplier({ name: 'Acme', status: 'ativo' });
    const zeta = await addSupplier({ name: 'Zeta', status: 'ativo' });
    for (let i = 1; i <= 130; i++) {
      await addProduct({ name: `Item ${i}`, price: i, costPrice: 0, type: 'physical', stock: 1, supplierId: i === 120 ? zeta : acme, status: 'ativo' });
    }
  };
  const titles = (page) => page.$$eval('.smart-title', (t) => t.map((e) => e.textContent));

  test('cards come in chunks as the view scrolls; search finds any item from the list already read', async () => {
    const app = await openCatalogue(seed);
    const { page } = app;
    const count = () => page.locator('.smart-product-card').count();
    const first = await count();
    assert.ok(first > 0 && first < 130, `first chunk ${first}`);
    await page.waitForFunction(() => {
      const area = document.getElementById('content-area');
      area.scrollTop = area.scrollHeight;
      return document.querySelectorAll('.smart-product-card').length === 130;
    }, null, { polling: 100 });
    const ids = await page.$$eval('.smart-product-card', (cards) => cards.map((c) => Number(c.dataset.id)));
    assert.deepEqual(ids, Array.from({ length: 130 }, (_, i) => i + 1));

    // Typing reads no store: it filters the catalogue read when the view opened.
    await page.evaluate(() => {
      window.__reads = 0;
      const real = window.getAllProducts;
      window.getAllProducts = () => { window.__reads += 1; return real(); };
    });
    for (const [text, expected] of [['item 12', ['Item 12', 'Item 120', 'Item 121', 'Item 122', 'Item 123', 'Item 124', 'Item 125', 'Item 126', 'Item 127', 'Item 128', 'Item 129']], ['zeta', ['Item 120']], ['item 130', ['Item 130']]]) {
      await page.fill('#product-search', text);
      assert.deepEqual(await titles(page), expected, text);
    }
    // Widening the search again draws the items in catalogue order, the kept cards among them.
    await page.fill('#product-search', 'item 1');
    await page.fill('#product-search', '');
    const widened = await titles(page);
    assert.ok(widened.length >= 12, `drew ${widened.length}`);
    assert.deepEqual(widened, Array.from({ length: widened.length }, (_, i) => `Item ${i + 1}`));
    assert.equal(await page.evaluate(() => window.__reads), 0);
    await app.close();
  });

  test('a write made in the view is in the list it draws next', async () => {
    const app = await openCatalogue(seed);
    const { page } = app;
    await page.fill('#product-search', 'item 125');
    app.bridge.answer('showConfirmDialog', true);
    await page.click('.smart-product-card .btn-delete');
    await page.waitForSelector('.empty-catalog-container');
    await page.fill('#product-search', 'item 12');
    assert.equal((await titles(page)).includes('Item 125'), false);
    assert.equal((await titles(page)).length, 10);
    await page.click('.filter-pill[data-filter="inativo"]');
    await page.waitForSelector('.smart-product-card .btn-reactivate');
    assert.deepEqual(await titles(page), ['Item 125']);
    await app.close();
  });
});

describe('delete guard', () => {
  let app;
  let ids;
  before(async () => {
    app = await openCatalogue(async () => {
      await initDB();
      const out = {};
      out.sold = await addProduct({ name: 'Vendido', price: 10, type: 'service', status: 'ativo' });
      out.quoted = await addProduct({ name: 'Orçado', price: 10, type: 'digital' });
      out.bought = await addProduct({ name: 'Comprado', price: 10, type: 'physical', stock: 0, status: 'ativo' });
      out.stocked = await addProduct({ name: 'Estocado', price: 10, type: 'physical', stock: 3, status: 'ativo' });
      out.free = await addProduct({ name: 'Livre', price: 10, type: 'physical', stock: 0, status: 'ativo' });
      out.osOnly = await addProduct({ name: 'Só OS', price: 10, type: 'service', status: 'ativo' });
      out.oldSold = await addProduct({ name: 'Antigo', price: 10, type: 'service', status: 'inativo' });
      out.oldFree = await addProduct({ name: 'Parado', price: 10, type: 'digital', status: 'inativo' });
      await addSale({ clientId: 1, products: [{ productId: out.sold, name: 'Vendido', price: 10, quantity: 1 },
        { productId: String(out.oldSold), name: 'Antigo', price: 10, quantity: 1 }],
      totalAmount: 20, paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1, saleDate: new Date().toISOString() });
      await addQuote({ clientId: 1, products: [{ productId: out.quoted, name: 'Orçado', price: 10, quantity: 1 }], status: 'Rascunho' });
      await addStockMovement({ productId: out.bought, supplierId: 1, type: 'purchase', quantity: 2, unitCost: 1, date: new Date().toISOString() });
      await addServiceOrder({ clientId: 1, items: [{ type: 'product', productId: out.osOnly, name: 'Só OS', quantity: 1, unitPrice: 10, total: 10 }] });
      return out;
    });
    ids = await app.page.evaluate(async () => {
      const all = await getAllProducts();
      return Object.fromEntries(all.map((p) => [p.name, p.id]));
    });
  });
  after(() => app && app.close());

  async function act(button, name, answer) {
    const { page, bridge } = app;
    bridge.answer('showConfirmDialog', answer);
    const asked = bridge.waitFor('showConfirmDialog');
    await page.click(`.smart-product-card[data-id="${ids[name]}"] .${button}`);
    const call = await asked;
    // Wait for the action to finish: its button is enabled again or the list was redrawn.
    await page.waitForFunction((sel) => { const b = document.querySelector(sel); return !b || !b.disabled; },
      `.smart-product-card[data-id="${ids[name]}"] .${button}`);
    await page.waitForFunction(() => !document.querySelector('#product-list').textContent.includes('Carregando'));
    return { text: call.args[0], options: call.args[1] };
  }

  test('an active item in use or with stock is inactivated, a free one deleted', async () => {
    const inactivate = { title: 'Não é possível excluir, Inativar?', kind: 'warning', okLabel: 'Sim, Inativar', cancelLabel: 'Cancelar' };
    const linkedText = 'Este item está vinculado a Riroza, Orçamentos, Recibos ou possui histórico de compras.\n\n'
      + 'Deseja INATIVAR este item? (Ele sumirá das listas de seleção, mas o histórico será mantido).';
    const rows = [
      // name, answer, expected text, expected options, expected stored status (null = deleted)
      ['Vendido', true, linkedText, inactivate, 'inativo'],
      ['Orçado', true, linkedText, inactivate, 'inativo'],
      ['Comprado', true, linkedText, inactivate, 'inativo'],
      ['Estocado', false, 'Este item possui 3 unidade(s) em estoque e/ou está vinculado a Riroza, Orçamentos ou Recibos.\n\n'
        + 'Deseja INATIVAR este item? (Ele sumirá das listas de seleção, mas o histórico será mantido).', inactivate, 'ativo'],
      ['Livre', true, 'Este item não possui vínculos. Tem certeza que deseja excluí-lo permanentemente? Esta ação não pode ser desfeita.',
        { title: 'Confirmar Exclusão', kind: 'warning', okLabel: 'Sim, Excluir', cancelLabel: 'Cancelar' }, null],
      ['Só OS', true, null, { title: 'Confirmar Exclusão' }, null],
    ];
    for (const [name, answer, text, options, status] of rows) {
      const asked = await act('btn-delete', name, answer);
      if (text) assert.equal(asked.text, text, name);
      for (const [k, v] of Object.entries(options)) assert.equal(asked.options[k], v, `${name} ${k}`);
      const stored = await dbCall(app.page, 'getProductById', ids[name]);
      assert.equal(stored ? stored.status : null, status, name);
    }
    const shown = await app.page.$$eval('.smart-title', (t) => t.map((e) => e.textContent));
    assert.deepEqual(shown, ['Estocado']);
  });

  test('inactive items: risk warning while linked, plain question otherwise, reactivation', async () => {
    await app.page.click('.filter-pill[data-filter="inativo"]');
    await app.page.waitForSelector(`.smart-product-card[data-id="${ids['Antigo']}"]`);

    let asked = await act('btn-delete-permanent', 'Antigo', false);
    assert.equal(asked.text, 'O item "Antigo" AINDA POSSUI VÍNCULOS (vendas, orçamentos, ou 0 em estoque).\n\n'
      + 'Excluir permanentemente VAI QUEBRAR SEU HISTÓRICO e pode causar erros em relatórios.\n\n'
      + 'Esta ação é IRREVERSÍVEL. Deseja realmente excluir?');
    assert.deepEqual(asked.options, { title: 'ALERTA DE RISCO!', kind: 'error', okLabel: 'Excluir Permanentemente', cancelLabel: 'Cancelar' });
    assert.ok(await dbCall(app.page, 'getProductById', ids['Antigo']), 'cancel keeps the item');

    asked = await act('btn-delete-permanent', 'Parado', true);
    assert.equal(asked.text, 'O item "Parado" não possui mais vínculos. Deseja excluí-lo permanentemente? Esta ação é irreversível.');
    assert.equal(asked.options.title, 'Exclusão Permanente');
    assert.equal(asked.options.kind, 'warning');
    assert.equal(await dbCall(app.page, 'getProductById', ids['Parado']), undefined);

    asked = await act('btn-reactivate', 'Vendido', true);
    assert.equal(asked.text, 'Deseja reativar o item "Vendido"? Ele voltará a aparecer nas listas de seleção.');
    assert.deepEqual(asked.options, { title: 'Confirmar Reativação', okLabel: 'Sim, Reativar', cancelLabel: 'Cancelar' });
    assert.equal((await dbCall(app.page, 'getProductById', ids['Vendido'])).status, 'ativo');
    assert.equal(await app.page.$(`.smart-product-card[data-id="${ids['Vendido']}"]`), null);
  });

  test('a failing read is reported with the guard message', async () => {
    await app.page.click('.filter-pill[data-filter="ativo"]');
    await app.page.waitForSelector(`.smart-product-card[data-id="${ids['Estocado']}"]`);
    await app.page.evaluate(() => { window.getAllQuotes = () => Promise.reject(new Error('leitura falhou')); });
    const shown = app.bridge.waitFor('showMessageDialog');
    await app.page.click(`.smart-product-card[data-id="${ids['Estocado']}"] .btn-delete`);
    const call = await shown;
    assert.equal(call.args[0], 'Ocorreu um erro ao verificar as dependências do item.');
    assert.deepEqual(call.args[1], { title: 'Erro', kind: 'error' });
  });
});

describe('item form', () => {
  let app;
  before(async () => {
    app = await openCatalogue(async (png) => {
      await initDB();
      await addSupplier({ name: 'Ativo Ltda', status: 'ativo' });
      const s2 = await addSupplier({ name: 'Antigo Ltda', status: 'inativo' });
      await addSupplier({ name: 'Sem Status' });
      await addProduct({ name: 'Camiseta', price: 50, costPrice: 20, type: 'physical', sku: 'CAM', supplierId: s2,
        stock: 1234, imageBase64: png, status: 'ativo', description: 'algodão' });
    }, PNG);
  });
  after(() => app && app.close());

  async function openEdit(name) {
    const { page } = app;
    await page.click('a[data-view="products"]');
    await page.waitForSelector('.smart-product-card');
    const id = await page.evaluate(async (n) => (await getAllProducts()).find((p) => p.name === n).id, name);
    await page.click(`.smart-product-card[data-id="${id}"] .btn-edit`);
    await page.waitForSelector('#product-form');
    return id;
  }

  async function saveAndWait() {
    const done = app.bridge.waitFor('showMessageDialog');
    await app.page.click('#product-form button[type="submit"]');
    return done;
  }

  test('edit form starts from the record; supplier choices skip inactive ones except the current', async () => {
    const { page } = app;
    await openEdit('Camiseta');
    const form = await page.evaluate(() => ({
      name: document.getElementById('name').value,
      stock: document.getElementById('stock').value,
      price: document.getElementById('price').value,
      cost: document.getElementById('costPrice').value,
      minStock: document.getElementById('minStock').value,
      suppliers: [...document.querySelectorAll('#supplierId option')].map((o) => [o.textContent, o.selected]),
      serviceShown: document.getElementById('service-fields').style.display !== 'none',
      removeShown: document.getElementById('btn-remove-product-image').style.display !== 'none',
    }));
    assert.equal(form.name, 'Camiseta');
    assert.equal(form.stock, '1.234');
    assert.equal(form.minStock, '');
    assert.match(form.price, /50,00/);
    assert.match(form.cost, /20,00/);
    assert.deepEqual(form.suppliers, [['Nenhum / Autoria Própria', false], ['Ativo Ltda', false], ['Antigo Ltda', true], ['Sem Status', false]]);
    assert.equal(form.serviceShown, false);
    assert.equal(form.removeShown, true);
  });

  test('changing a physical item to a service clears the old type fields; picture removal stores null', async () => {
    const { page } = app;
    const id = await openEdit('Camiseta');
    await page.check('input[name="itemType"][value="service"]');
    assert.equal(await page.$eval('#physical-product-fields', (e) => e.style.display), 'none');
    assert.equal(await page.$eval('#price', (e) => e.placeholder), 'Ex: 250,00 (valor por hora, projeto, etc.)');
    await page.fill('#priceDetail', '  por sessão ');
    await page.click('#btn-remove-product-image');
    const msg = await saveAndWait();
    assert.deepEqual(msg.args, ['Item salvo com sucesso!', { title: 'Sucesso' }]);
    await page.waitForSelector('#product-list .smart-product-card');
    const stored = await dbCall(page, 'getProductById', id);
    assert.deepEqual(stored, {
      id, name: 'Camiseta', price: 50, costPrice: 20, description: 'algodão', type: 'service',
      sku: null, supplierId: null, stock: null, minStock: null, priceDetail: 'por sessão',
      isSessionPackage: false, totalSessions: null, validityDays: null, imageBase64: null, status: 'ativo',
    });
  });

  test('a package without sessions is refused; a digital item drops the hidden package box', async () => {
    const { page, bridge } = app;
    await page.click('a[data-view="products"]');
    await page.click('#add-product-button');
    await page.waitForSelector('#product-form');
    assert.equal(await page.$eval('input[name="itemType"]:checked', (r) => r.value), 'physical');
    await page.fill('#name', 'Pacote Yoga');
    await page.check('input[name="itemType"][value="service"]');
    await page.check('#isSessionPackage');
    await page.type('#price', '30000');
    await page.type('#totalSessions', '0');
    const before = (await dbCall(page, 'getAllProducts')).length;
    const refused = await saveAndWait();
    assert.equal(refused.args[0], 'Para um pacote de sessões, o "Número de Sessões" é obrigatório e deve ser maior que zero.');
    assert.deepEqual(refused.args[1], { title: 'Erro de Validação', kind: 'error' });
    assert.equal((await dbCall(page, 'getAllProducts')).length, before);

    // Still ticked but hidden: a digital item is stored without a package.
    await page.check('input[name="itemType"][value="digital"]');
    await page.selectOption('#supplierId', { label: 'Sem Status' });
    await saveAndWait();
    await page.waitForSelector('#product-list .smart-product-card');
    const added = (await dbCall(page, 'getAllProducts')).find((p) => p.name === 'Pacote Yoga');
    assert.equal(added.isSessionPackage, false);
    assert.equal(added.totalSessions, null);
    assert.equal(added.price, 300);
    assert.equal(added.supplierId, 3);
    assert.equal(added.status, 'ativo');
    assert.equal(bridge.calls('showMessageDialog').length >= 2, true);
  });

  test('a picked PNG is previewed and stored; other picture types are refused', async () => {
    const { page, bridge } = app;
    await page.click('a[data-view="products"]');
    await page.click('#add-product-button');
    await page.waitForSelector('#product-form');
    const gif = Buffer.from('R0lGODlhAQABAAAAACw=', 'base64');
    const refused = bridge.waitFor('showMessageDialog');
    await page.setInputFiles('#productImageUpload', { name: 'foto.gif', mimeType: 'image/gif', buffer: gif });
    assert.deepEqual((await refused).args, ['Escolha uma imagem PNG ou JPEG.', { title: 'Atenção', kind: 'warning' }]);
    assert.equal(await page.$eval('#productImagePreview', (e) => e.textContent), 'Sem imagem');

    await page.setInputFiles('#productImageUpload', { name: 'foto.png', mimeType: 'image/png', buffer: Buffer.from(PNG.split(',')[1], 'base64') });
    await page.waitForSelector('#productImagePreview img');
    assert.equal(await page.$eval('#btn-remove-product-image', (b) => b.style.display), '');
    await page.fill('#name', 'Com Foto');
    await page.type('#price', '100');
    await saveAndWait();
    await page.waitForSelector('#product-list .smart-product-card');
    const stored = (await dbCall(page, 'getAllProducts')).find((p) => p.name === 'Com Foto');
    assert.equal(stored.imageBase64, PNG);
  });

  test('a double click on Salvar writes one item; the search is emptied after the save', async () => {
    const { page } = app;
    await page.click('a[data-view="products"]');
    await page.fill('#product-search', 'xyz');
    await page.click('#add-product-button');
    await page.waitForSelector('#product-form');
    await page.fill('#name', 'Caneca');
    await page.type('#price', '2590');
    await page.type('#stock', '12');
    const before = (await dbCall(page, 'getAllProducts')).length;
    const done = app.bridge.waitFor('showMessageDialog');
    await page.dblclick('#product-form button[type="submit"]');
    await done;
    await page.waitForSelector('#product-list .smart-product-card');
    const all = await dbCall(page, 'getAllProducts');
    assert.equal(all.length, before + 1);
    assert.equal(all.filter((p) => p.name === 'Caneca').length, 1);
    assert.equal(await page.$eval('#product-search', (i) => i.value), '');
  });
});

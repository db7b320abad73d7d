'use strict';
// Stock entry: preconditions, the supplier -> product cascade, the three records of one
// entry, and that a failing expense write leaves nothing behind.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');

before(setup);
after(teardown);

async function openCatalogue(seed, seedArg) {
  const app = await openApp({ seed, seedArg });
  await app.page.click('a[data-view="products"]');
  await app.page.waitForSelector('#product-list .smart-product-card, #product-list .empty-catalog-container');
  return app;
}

async function readStores(page) {
  return page.evaluate(async () => ({
    movements: await getAllStockMovements(),
    expenses: await getAllExpenses(),
    products: await getAllProducts(),
  }));
}

const optionTexts = (page, sel) => page.$$eval(`${sel} option`, (os) => os.map((o) => o.textContent));

describe('preconditions', () => {
  const cases = [
    ['only inactive suppliers', { supplierStatus: 'inativo' }],
    ['only inactive physical products', { productStatus: 'inativo' }],
    ['only non-physical products', { productType: 'digital' }],
    ['no account', { account: false }],
  ];
  for (const [name, opts] of cases) {
    test(`${name}: the entry does not open`, async () => {
      const app = await openCatalogue(async (o) => {
        await initDB();
        const s = await addSupplier({ name: 'Forn', status: o.supplierStatus || 'ativo' });
        await addProduct({ name: 'Prod', price: 1, type: o.productType || 'physical', supplierId: s, stock: 1, status: o.productStatus || 'ativo' });
        if (o.account !== false) await addAccount({ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' });
      }, opts);
      try {
        const shown = app.bridge.waitFor('showMessageDialog');
        await app.page.click('#stock-in-button');
        const call = await shown;
        assert.equal(call.args[0], 'Para registrar uma entrada, você precisa ter cadastrado pelo menos um Fornecedor, um Produto Físico e uma Conta Financeira.');
        assert.deepEqual(call.args[1], { title: 'Dados Insuficientes', kind: 'warning' });
        assert.equal(await app.page.$('#stock-in-form'), null);
      } finally {
        await app.close();
      }
    });
  }
});

describe('stock entry', () => {
  let app;
  before(async () => {
    app = await openApp({
      seed: async () => {
        await initDB();
        const s1 = await addSupplier({ name: 'Malharia', status: 'ativo' });
        const s2 = await addSupplier({ name: 'Vazio' });
        await addSupplier({ name: 'Parado', status: 'inativo' });
        await addProduct({ name: 'Camiseta', price: 50, costPrice: 9, type: 'physical', supplierId: s1, stock: null, status: 'ativo' });
        await addProduct({ name: 'Boné', price: 30, costPrice: 7, type: 'physical', supplierId: String(s1), stock: 4 });
        await addProduct({ name: 'Fora de Linha', price: 30, type: 'physical', supplierId: s1, stock: 0, status: 'inativo' });
        await addProduct({ name: 'E-book', price: 30, type: 'digital', supplierId: s1 });
        await addProduct({ name: 'Sem Fornecedor', price: 30, type: 'physical', supplierId: null, stock: 1 });
        await addAccount({ id: 'acc-1', name: 'Banco', initialBalance: 0, type: 'checking' });
        await addAccount({ id: 'acc-2', name: 'Caixa', initialBalance: 0, type: 'cash' });
        return s2;
      },
    });
    await app.page.click('a[data-view="products"]');
    await app.page.waitForSelector('.smart-product-card');
  });
  after(() => app && app.close());

  async function openEntry() {
    await app.page.click('#stock-in-button');
    await app.page.waitForSelector('#stock-in-form');
  }

  async function fillEntry({ supplier, product, quantity, cost, date, account }) {
    const { page } = app;
    await page.selectOption('#stock-supplier', { label: supplier });
    await page.selectOption('#stock-product', { label: product });
    await page.fill('#stock-quantity', '');
    await page.type('#stock-quantity', quantity);
    await page.fill('#stock-unit-cost', '');
    await page.type('#stock-unit-cost', cost);
    await page.fill('#stock-date', date);
    await page.selectOption('#stock-account', { label: account });
  }

  test('supplier choices and the cascading product list', async () => {
    const { page } = app;
    await openEntry();
    assert.deepEqual(await optionTexts(page, '#stock-supplier'), ['-- Selecione o fornecedor --', 'Malharia', 'Vazio']);
    assert.deepEqual(await optionTexts(page, '#stock-product'), ['-- Selecione um fornecedor primeiro --']);
    assert.equal(await page.$eval('#stock-product', (s) => s.disabled), true);
    assert.deepEqual(await optionTexts(page, '#stock-account'), ['-- Selecione a conta de origem do pagamento --', 'Banco', 'Caixa']);

    await page.selectOption('#stock-supplier', { label: 'Malharia' });
    assert.deepEqual(await optionTexts(page, '#stock-product'), ['-- Selecione o produto --', 'Camiseta', 'Boné']);
    assert.equal(await page.$eval('#stock-product', (s) => s.disabled), false);

    await page.selectOption('#stock-supplier', { label: 'Vazio' });
    assert.deepEqual(await optionTexts(page, '#stock-product'), ['-- Nenhum produto físico deste fornecedor --']);
    assert.equal(await page.$eval('#stock-product', (s) => s.disabled), true);

    // Submitting with the disabled list gives the validation message and writes nothing.
    await page.type('#stock-quantity', '2');
    await page.type('#stock-unit-cost', '100');
    await page.selectOption('#stock-account', { label: 'Banco' });
    const shown = app.bridge.waitFor('showMessageDialog');
    await page.click('#stock-in-form button[type="submit"]');
    const call = await shown;
    assert.deepEqual(call.args, ['Por favor, preencha todos os campos obrigatórios com valores válidos.', { title: 'Erro de Validação' }]);
    assert.equal((await readStores(page)).movements.length, 0);
    await page.click('#cancel-stock-in-btn');
    assert.equal(await page.$('.modal-overlay'), null);
  });

  test('an entry writes the movement, the product and the linked expense', async () => {
    const { page } = app;
    await openEntry();
    await fillEntry({ supplier: 'Malharia', product: 'Camiseta', quantity: '3', cost: '1250', date: '2025-03-05', account: 'Caixa' });
    const shown = app.bridge.waitFor('showMessageDialog');
    await page.click('#stock-in-form button[type="submit"]');
    const call = await shown;
    assert.deepEqual(call.args, ['Estoque atualizado e despesa lançada com sucesso!\nO preço de custo do produto também foi atualizado.', { title: 'Sucesso' }]);
    await page.waitForFunction(() => !document.querySelector('.modal-overlay'));

    const { movements, expenses, products } = await readStores(page);
    const camiseta = products.find((p) => p.name === 'Camiseta');
    assert.deepEqual(movements, [{ id: movements[0].id, productId: camiseta.id, supplierId: 1, type: 'purchase', quantity: 3, unitCost: 12.5, date: '2025-03-05T00:00:00.000Z' }]);
    assert.equal(camiseta.stock, 3);
    assert.equal(camiseta.costPrice, 12.5);
    assert.deepEqual(expenses, [{
      id: expenses[0].id, description: 'Compra de estoque: Camiseta (3 un)', amount: 37.5, date: '2025-03-05T00:00:00.000Z',
      category: 'Fornecedores', accountId: 'acc-2', sourceMovementId: movements[0].id,
    }]);
    // The list is redrawn with the new stock.
    await page.waitForFunction(() => [...document.querySelectorAll('.smart-product-card')]
      .some((c) => c.textContent.includes('Camiseta') && c.querySelector('.stock-text').textContent.startsWith('3 un')));
  });

  test('a zero unit cost keeps the cost price; thousands dots are read', async () => {
    const { page } = app;
    await openEntry();
    await fillEntry({ supplier: 'Malharia', product: 'Boné', quantity: '1200', cost: '0', date: '2025-04-01', account: 'Banco' });
    assert.equal(await page.$eval('#stock-quantity', (i) => i.value), '1.200');
    const shown = app.bridge.waitFor('showMessageDialog');
    await page.click('#stock-in-form button[type="submit"]');
    assert.equal((await shown).args[0], 'Estoque atualizado e despesa lançada com sucesso!');
    await page.waitForFunction(() => !document.querySelector('.modal-overlay'));
    const { expenses, products } = await readStores(page);
    const bone = products.find((p) => p.name === 'Boné');
    assert.equal(bone.stock, 1204);
    assert.equal(bone.costPrice, 7);
    assert.equal(expenses.at(-1).amount, 0);
    assert.equal(expenses.at(-1).description, 'Compra de estoque: Boné (1200 un)');
  });

  test('a failing expense write leaves nothing behind; the retry posts once', async () => {
    const { page } = app;
    const before = await readStores(page);
    await openEntry();
    await fillEntry({ supplier: 'Malharia', product: 'Camiseta', quantity: '5', cost: '2000', date: '2025-05-10', account: 'Banco' });
    await page.evaluate(() => {
      const add = IDBObjectStore.prototype.add;
      window.__restoreAdd = () => { IDBObjectStore.prototype.add = add; };
      IDBObjectStore.prototype.add = function failingAdd(...args) {
        if (this.name === 'expenses') throw new DOMException('disco cheio', 'QuotaExceededError');
        return add.apply(this, args);
      };
    });
    let shown = app.bridge.waitFor('showMessageDialog');
    await page.click('#stock-in-form button[type="submit"]');
    const failure = await shown;
    assert.deepEqual(failure.args, ['Ocorreu um erro ao registrar a entrada de estoque.', { title: 'Erro' }]);
    await page.evaluate(() => window.__restoreAdd());

    const afterFailure = await readStores(page);
    assert.deepEqual(afterFailure, before, 'no movement, no stock or cost change, no expense');
    assert.ok(await page.$('#stock-in-form'), 'the overlay stays open');
    assert.equal(await page.$eval('#stock-quantity', (i) => i.value), '5');

    // Submitting again (double click) records one entry.
    shown = app.bridge.waitFor('showMessageDialog');
    await page.dblclick('#stock-in-form button[type="submit"]');
    await shown;
    await page.waitForFunction(() => !document.querySelector('.modal-overlay'));
    const afterRetry = await readStores(page);
    assert.equal(afterRetry.movements.length, before.movements.length + 1);
    assert.equal(afterRetry.expenses.length, before.expenses.length + 1);
    const cam = (list) => list.products.find((p) => p.name === 'Camiseta');
    assert.equal(cam(afterRetry).stock, cam(before).stock + 5);
    assert.equal(cam(afterRetry).costPrice, 20);
    assert.equal(afterRetry.expenses.at(-1).sourceMovementId, afterRetry.movements.at(-1).id);
  });
});

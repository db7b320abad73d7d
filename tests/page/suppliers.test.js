'use strict';
// Supplier registry: the three-way delete rule, the empty state, search and paging,
// and the form's validation and save.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');

before(setup);
after(teardown);

async function openSuppliers(seed, seedArg) {
  const app = await openApp({ seed, seedArg });
  await app.page.click('a[data-view="suppliers"]');
  await app.page.waitForSelector('#suppliers-table-body tr, .empty-state-container');
  return app;
}

const rowNames = (page) => page.$$eval('#suppliers-table-body tr[data-supplier-id] strong', (s) => s.map((e) => e.textContent));

async function waitIdle(page) {
  await page.waitForFunction(() => ![...document.querySelectorAll('#suppliers-table-wrapper button')].some((b) => b.disabled));
}

describe('delete rule', () => {
  let app;
  before(async () => {
    app = await openSuppliers(async () => {
      await initDB();
      const free = await addSupplier({ name: 'Livre', status: 'ativo' });
      const usedActive = await addSupplier({ name: 'Usado Ativo' });
      const usedInactive = await addSupplier({ name: 'Usado Inativo', status: 'inativo' });
      const freeInactive = await addSupplier({ name: 'Só Compras', status: 'inativo' });
      const declined = await addSupplier({ name: 'Recusa', status: 'ativo' });
      // Named only by an inactive product, and by a key stored as text.
      await addProduct({ name: 'P1', price: 1, type: 'physical', supplierId: usedActive, status: 'inativo' });
      await addProduct({ name: 'P2', price: 1, type: 'digital', supplierId: String(usedInactive) });
      await addProduct({ name: 'P3', price: 1, type: 'physical', supplierId: declined });
      await addStockMovement({ productId: 99, supplierId: freeInactive, type: 'purchase', quantity: 1, unitCost: 1, date: new Date().toISOString() });
      return free;
    });
    await app.page.click('.filter-tab-btn[data-status-filter="todos"]');
  });
  after(() => app && app.close());

  test('in use x status decides the question and the outcome', async () => {
    const { page, bridge } = app;
    const plain = {
      text: 'Este fornecedor não está vinculado a nenhum produto e será excluído PERMANENTEMENTE. Esta ação não pode ser desfeita.',
      options: { title: 'Confirmar Exclusão Permanente', kind: 'warning', okLabel: 'Excluir', cancelLabel: 'Cancelar' },
    };
    const inactivate = {
      text: 'Este fornecedor está vinculado a um ou mais produtos e não pode ser excluído.\n\n'
        + 'Deseja INATIVAR este fornecedor? (Ele sumirá das listas de seleção, mas o histórico será mantido)',
      options: { title: 'Não é possível excluir. Inativar?', kind: 'info', okLabel: 'Sim, Inativar', cancelLabel: 'Cancelar' },
    };
    const strong = {
      text: 'ATENÇÃO: Este fornecedor já está inativo, mas ainda está vinculado a produtos.\n\n'
        + 'A exclusão permanente irá CORROMPER o histórico desses produtos (eles podem exibir "Fornecedor Desconhecido"). '
        + 'Esta ação NÃO é recomendada e não pode ser desfeita.\n\nDeseja realmente excluir permanentemente?',
      options: { title: 'Exclusão Permanente (Não Recomendado)', kind: 'error', okLabel: 'Sim, Excluir Mesmo Assim', cancelLabel: 'Cancelar' },
    };
    const rows = [
      // name, answer, question, stored status afterwards (null = deleted)
      ['Livre', true, plain, null],
      ['Usado Ativo', true, inactivate, 'inativo'],
      ['Usado Inativo', true, strong, null],
      ['Só Compras', true, plain, null],
      ['Recusa', false, inactivate, 'ativo'],
    ];
    const ids = await page.evaluate(async () => Object.fromEntries((await getAllSuppliers()).map((s) => [s.name, s.id])));
    for (const [name, answer, question, status] of rows) {
      bridge.answer('showConfirmDialog', answer);
      const asked = bridge.waitFor('showConfirmDialog');
      await page.click(`tr[data-supplier-id="${ids[name]}"] .btn-delete-supplier`);
      const call = await asked;
      await waitIdle(page);
      assert.equal(call.args[0], question.text, name);
      assert.deepEqual(call.args[1], question.options, name);
      const stored = await page.evaluate((id) => getSupplierById(id), ids[name]);
      assert.equal(stored ? stored.status : null, status, name);
    }
    assert.deepEqual(await rowNames(page), ['Usado Ativo', 'Recusa']);
    // Deleting a supplier leaves its products as they were.
    const p2 = await page.evaluate(async () => (await getAllProducts()).find((p) => p.name === 'P2'));
    assert.equal(p2.supplierId, String(ids['Usado Inativo']));
  });

  test('reactivation asks, then brings the supplier back to the active tab', async () => {
    const { page, bridge } = app;
    const id = await page.evaluate(async () => (await getAllSuppliers()).find((s) => s.name === 'Usado Ativo').id);
    const asked = bridge.waitFor('showConfirmDialog');
    await page.click(`tr[data-supplier-id="${id}"] .btn-reactivate-supplier`);
    const call = await asked;
    assert.deepEqual(call.args, ['Deseja reativar este fornecedor? Ele voltará a aparecer nas listas de seleção.',
      { title: 'Reativar Fornecedor', kind: 'info', okLabel: 'Sim, Reativar', cancelLabel: 'Cancelar' }]);
    await waitIdle(page);
    assert.equal((await page.evaluate((i) => getSupplierById(i), id)).status, 'ativo');
    await page.click('.filter-tab-btn[data-status-filter="ativo"]');
    assert.deepEqual(await rowNames(page), ['Usado Ativo', 'Recusa']);
    assert.ok(await page.$(`tr[data-supplier-id="${id}"] .btn-edit-supplier`));
  });
});

describe('empty state, search and paging', () => {
  test('the first supplier replaces the empty state; deleting the last brings it back', async () => {
    const app = await openSuppliers(async () => { await initDB(); });
    const { page } = app;
    try {
      const visible = (sel) => page.$eval(sel, (e) => e.style.display !== 'none');
      assert.equal(await page.$eval('.empty-state-title', (e) => e.textContent), 'Nenhum fornecedor cadastrado');
      assert.equal(await visible('#supplier-search'), false);
      assert.equal(await visible('#supplier-filter-tabs'), false);

      await page.click('#add-supplier-empty-state-btn');
      await page.waitForSelector('#supplier-form');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'supplier-name');
      await page.fill('#supplier-name', '  <i>Gráfica</i> Central ');
      await page.type('#supplier-phone', '11987654321');
      await page.type('#supplier-document', '12345678000195');
      await page.click('#supplier-form button[type="submit"]');
      await page.waitForSelector('#suppliers-table-body tr[data-supplier-id]');
      assert.equal(await page.$('.modal-overlay'), null);
      assert.equal(await visible('#supplier-search'), true);
      assert.equal(await visible('#supplier-filter-tabs'), true);
      assert.deepEqual(await rowNames(page), ['<i>Gráfica</i> Central']);
      assert.equal(await page.$eval('#suppliers-table-body tr td:nth-child(3)', (td) => td.textContent), '(11) 98765-4321');
      const stored = await page.evaluate(() => getSupplierById(1));
      assert.deepEqual(stored, { id: 1, name: '<i>Gráfica</i> Central', documentNumber: '12.345.678/0001-95', contactPerson: '',
        phone: '(11) 98765-4321', email: '', address: '', status: 'ativo' });

      // The row buttons work on the rebuilt table.
      await page.click('tr[data-supplier-id="1"] .btn-delete-supplier');
      await page.waitForSelector('.empty-state-container');
      assert.equal(await page.evaluate(() => getSupplierById(1)), undefined);
    } finally {
      await app.close();
    }
  });

  test('11 suppliers give two pages; search covers contact and e-mail, not phone; page is kept', async () => {
    const app = await openSuppliers(async () => {
      await initDB();
      for (let i = 1; i <= 11; i += 1) {
        await addSupplier({ name: `Fornecedor ${String(i).padStart(2, '0')}`, contactPerson: i === 3 ? 'Joana Prado' : '',
          email: i === 11 ? 'vendas@prado.com.br' : '', phone: '(21) 5555-000' + (i % 10), status: 'ativo' });
      }
    });
    const { page } = app;
    try {
      assert.equal(await page.$eval('#suppliers-pagination-controls', (e) => e.textContent.trim()), 'Página 1 de 2');
      assert.equal(await page.$eval('#prev-page-btn', (b) => b.disabled), true);
      await page.click('#next-page-btn');
      assert.deepEqual(await rowNames(page), ['Fornecedor 11']);
      assert.equal(await page.$eval('#next-page-btn', (b) => b.disabled), true);

      await page.fill('#supplier-search', 'PRADO');
      await page.waitForFunction(() => document.querySelectorAll('#suppliers-table-body tr').length === 2);
      assert.deepEqual(await rowNames(page), ['Fornecedor 03', 'Fornecedor 11']);
      assert.equal(await page.$eval('#suppliers-pagination-controls', (e) => e.childElementCount), 0);

      await page.fill('#supplier-search', '5555');
      await page.waitForSelector('#suppliers-table-body td[colspan="5"]');
      assert.equal(await page.$eval('#suppliers-table-body td', (td) => td.textContent),
        'Nenhum fornecedor encontrado para os filtros aplicados.');

      await page.fill('#supplier-search', '');
      await page.waitForFunction(() => document.querySelectorAll('#suppliers-table-body tr').length === 10);
      await page.click('#next-page-btn');
      await page.click('a[data-view="products"]');
      await page.click('a[data-view="suppliers"]');
      await page.waitForSelector('#suppliers-table-body tr[data-supplier-id]');
      assert.equal(await page.$eval('#supplier-search', (i) => i.value), '');
      assert.deepEqual(await rowNames(page), ['Fornecedor 11']);
    } finally {
      await app.close();
    }
  });
});

describe('form', () => {
  let app;
  before(async () => {
    app = await openSuppliers(async () => {
      await initDB();
      await addSupplier({ name: 'Papelaria', contactPerson: 'Ana', email: 'ana@pap.com', address: 'Rua A' });
    });
  });
  after(() => app && app.close());

  test('blank name and an address without a dot are refused; nothing is written', async () => {
    const { page, bridge } = app;
    await page.click('#add-supplier-btn');
    await page.fill('#supplier-name', '   ');
    await page.fill('#supplier-email', 'joao@empresa');
    let shown = bridge.waitFor('showMessageDialog');
    await page.click('#supplier-form button[type="submit"]');
    let call = await shown;
    assert.deepEqual(call.args, ['O endereço de e-mail do fornecedor não parece ser válido.\n\nPor favor, corrija-o ou deixe o campo em branco.',
      { title: 'E-mail Inválido', kind: 'warning' }]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'supplier-email');

    await page.fill('#supplier-email', '');
    shown = bridge.waitFor('showMessageDialog');
    await page.click('#supplier-form button[type="submit"]');
    call = await shown;
    assert.deepEqual(call.args, ['O nome do fornecedor é obrigatório.', { title: 'Erro de Validação', kind: 'error' }]);
    assert.ok(await page.$('#supplier-form'));
    assert.equal((await page.evaluate(() => getAllSuppliers())).length, 1);

    // A click outside the box closes it without saving.
    await page.mouse.click(5, 5);
    assert.equal(await page.$('.modal-overlay'), null);
  });

  test('editing keeps the status and writes the record whole; a double click saves once', async () => {
    const { page } = app;
    await page.evaluate(async () => { const s = await getSupplierById(1); delete s.status; await updateSupplier(s); });
    await page.click('a[data-view="products"]');
    await page.click('a[data-view="suppliers"]');
    await page.click('tr[data-supplier-id="1"] .btn-edit-supplier');
    await page.waitForSelector('#supplier-form');
    assert.equal(await page.$eval('#supplier-form button[type="submit"]', (b) => b.textContent), 'Salvar Alterações');
    assert.equal(await page.$eval('#supplier-contact', (i) => i.value), 'Ana');
    await page.fill('#supplier-address', '');
    await page.fill('#supplier-name', 'Papelaria Nova');
    await page.click('#supplier-form button[type="submit"]');
    await page.waitForFunction(() => !document.querySelector('.modal-overlay'));
    assert.deepEqual(await page.evaluate(() => getSupplierById(1)), {
      name: 'Papelaria Nova', documentNumber: '', contactPerson: 'Ana', phone: '', email: 'ana@pap.com', address: '', id: 1, status: 'ativo',
    });

    await page.click('#add-supplier-btn');
    await page.fill('#supplier-name', 'Atacado');
    await page.dblclick('#supplier-form button[type="submit"]');
    await page.waitForFunction(() => !document.querySelector('.modal-overlay'));
    await page.waitForFunction(() => document.querySelectorAll('#suppliers-table-body tr[data-supplier-id]').length === 2);
    const all = await page.evaluate(() => getAllSuppliers());
    assert.deepEqual(all.map((s) => s.name), ['Papelaria Nova', 'Atacado']);
  });
});

'use strict';
// JSON backup and restore through the data tab, with the host's dialogs and files doubled.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, waitForStartup } = require('./harness');
const { addToCart, postOk, readStore } = require('./sales-fixtures');

before(setup);
after(teardown);

const STORES = [
  'accounts', 'client_packages', 'clients', 'coupons', 'document_templates', 'expense_categories',
  'expenses', 'interactions', 'movements', 'products', 'quotes', 'sales', 'service_orders',
  'settings', 'stock_movements', 'suppliers', 'terms_templates',
];
const PATH = '/tmp/x/backup.json';
const INVALID = 'O arquivo selecionado não parece ser um backup válido do zaro-vendas.';
const RESTORE_ERROR = 'Ocorreu um erro grave ao restaurar o backup:\n';

async function openDataTab(options = {}) {
  const app = await openApp(options);
  await app.page.evaluate(() => settingsModule.renderSettingsView('data'));
  await app.page.waitForSelector('#export-data-btn');
  return app;
}

async function backupText(app) {
  const written = app.bridge.waitFor('writeTextToPath');
  await app.page.click('#export-data-btn');
  await written;
  return app.bridge.files.get(PATH);
}

// Everything stored, as plain JSON (dates as ISO text).
const dump = (page) => page.evaluate(async () => JSON.parse(JSON.stringify(await exportAllData())));

describe('backup', () => {
  test('a new database gives 17 members in name order, two-blank layout, no trailing newline', async () => {
    const app = await openDataTab();
    app.bridge.answer('showSaveDialog', PATH);
    const shown = app.bridge.waitFor('showMessageDialog');
    const text = await backupText(app);

    const [dialog] = app.bridge.calls('showSaveDialog');
    const today = await app.page.evaluate(() => getLocalDateForInput());
    assert.deepEqual(dialog.args[0], {
      title: 'Salvar Backup',
      defaultPath: `backup-zaro-vendas-${today}.json`,
      filters: [{ name: 'Arquivo de Backup JSON', extensions: ['json'] }],
    });

    const data = JSON.parse(text);
    assert.deepEqual(Object.keys(data), STORES);
    assert.equal(text, JSON.stringify(data, null, 2));
    assert.ok(!text.endsWith('\n'));
    assert.match(text, /^\{\n  "accounts": \[\],\n  "client_packages": \[\],/);
    assert.equal(data.expense_categories.length, 9);
    assert.equal(data.document_templates.length, 1);
    for (const s of STORES) {
      if (s !== 'expense_categories' && s !== 'document_templates') assert.deepEqual(data[s], [], s);
    }

    const box = await shown;
    assert.deepEqual(box.args, [`Backup salvo com sucesso em:\n${PATH}`, { title: 'Backup Concluído', kind: 'info' }]);
    await app.close();
  });

  test('cancelling writes nothing; a failed write shows the backup error box', async () => {
    const app = await openDataTab();
    const asked = app.bridge.waitFor('showSaveDialog');
    await app.page.click('#export-data-btn');
    await asked;
    await app.page.waitForFunction(() => !document.getElementById('export-data-btn').disabled);
    assert.equal(app.bridge.calls('writeTextToPath').length, 0);
    assert.equal(app.bridge.calls('showMessageDialog').length, 0);

    app.bridge.answer('showSaveDialog', PATH);
    app.bridge.answer('writeTextToPath', new Error('forbidden path: ' + PATH));
    const shown = app.bridge.waitFor('showMessageDialog');
    await app.page.click('#export-data-btn');
    const box = await shown;
    assert.deepEqual(box.args, [
      `Ocorreu um erro grave ao criar o backup:\nforbidden path: ${PATH}`,
      { title: 'Erro de Backup', kind: 'error' },
    ]);
    await app.close();
  });
});

describe('restore', () => {
  test('round trip: records and keys come back, dates as text, key generators go on', async () => {
    const app = await openDataTab({
      seed: async () => {
        await initDB();
        const clientId = await addClient({ name: 'Ana', status: 'ativo' });
        await addAccount({ id: 'acc-1700000000000', name: 'Caixa', initialBalance: 50, type: 'cash' });
        const sale = {
          clientId, accountId: 'acc-1700000000000', documentType: 'service', products: [],
          subtotal: 10, discountApplied: 0, totalAmount: 10, installments: 1, paymentMethod: 'Pix',
          paymentStatus: 'Pago', saleDate: '2026-03-01T12:00:00.000Z',
        };
        await addSale(sale);
        await addSale({ ...sale, totalAmount: 20, dueDate: undefined });
        await addInteraction({ clientId, type: 'Venda', content: 'Venda #00002', timestamp: new Date('2026-03-01T12:00:00.000Z') });
        await addCoupon({ code: 'PROMO', type: 'fixed', value: 5, status: 'active', expiry: null, uses: 1 });
        await saveSettings({ appName: 'Loja Restaurada', appMode: 'tech' });
      },
    });
    const { page } = app;
    app.bridge.answer('showSaveDialog', PATH);
    const file = JSON.parse(await backupText(app));
    assert.equal(file.interactions[0].timestamp, '2026-03-01T12:00:00.000Z');
    assert.ok(!('dueDate' in file.sales[1]));

    // change everything after the backup
    await page.evaluate(async () => {
      await addClient({ name: 'Bruno' });
      await addSale({ clientId: 1, products: [], totalAmount: 1, installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago' });
      await deleteCoupon(1);
      await saveSettings({ appName: 'Outra' });
    });

    app.bridge.answer('showOpenDialog', PATH);
    await Promise.all([page.waitForEvent('load'), page.click('#import-data-btn')]);
    await waitForStartup(page);

    const [open] = app.bridge.calls('showOpenDialog');
    assert.deepEqual(open.args[0], {
      title: 'Abrir Arquivo de Backup', multiple: false,
      filters: [{ name: 'Arquivo de Backup JSON', extensions: ['json'] }],
    });
    const [confirm] = app.bridge.calls('showConfirmDialog');
    assert.deepEqual(confirm.args, [
      'Você tem certeza que deseja restaurar este backup?\n\nATENÇÃO: Todos os dados atuais serão apagados e '
        + 'substituídos pelos dados do arquivo de backup. Esta ação não pode ser desfeita.',
      { title: 'Confirmar Restauração', kind: 'warning', okLabel: 'Sim, Restaurar', cancelLabel: 'Cancelar' },
    ]);
    assert.deepEqual(app.bridge.boxes().filter((b) => b.service === 'showMessageDialog').map((b) => [b.text, b.options]).slice(-1), [[
      'Restauração concluída com sucesso! A aplicação será recarregada para aplicar as alterações.',
      { title: 'Restauração Concluída' },
    ]]);

    assert.deepEqual(await dump(page), file);
    assert.equal((await page.locator('#app-branding-container').innerText()).replace(/\s+/g, ' '), 'Loja Restaurada');
    assert.equal(await page.isVisible('#nav-item-os'), true);
    const nextKey = await page.evaluate(() => addSale({ clientId: 1, products: [], totalAmount: 1, installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago' }));
    assert.ok(nextKey > 3, `next sale key ${nextKey}`);
    await app.close();
  });

  test('bad files show the error box and leave the database as it was', async () => {
    const cases = [
      ['5', INVALID],
      ['null', INVALID],
      ['[]', INVALID],
      ['{}', INVALID],
      ['{"clients":{}}', INVALID],
      ['{"clients":[1,2]}', INVALID],
      ['{"outra":[{"id":1}]}', INVALID],
      ['isto não é JSON', null],
    ];
    const app = await openDataTab({
      seed: async () => {
        await initDB();
        await addClient({ name: 'Fica', status: 'ativo' });
        await addAccount({ id: 'acc-1', name: 'Banco', initialBalance: 0, type: 'checking' });
      },
    });
    const { page } = app;
    const before = await dump(page);
    await page.evaluate(() => { window.notReloaded = true; });

    for (const [text, message] of cases) {
      app.bridge.files.set(PATH, text);
      app.bridge.answer('showOpenDialog', PATH);
      const shown = app.bridge.waitFor('showMessageDialog');
      await page.click('#import-data-btn');
      const box = await shown;
      assert.equal(box.args[1].title, 'Erro de Restauração', text);
      assert.equal(box.args[1].kind, 'error', text);
      assert.ok(box.args[0].startsWith(RESTORE_ERROR), text);
      const reason = box.args[0].slice(RESTORE_ERROR.length);
      if (message) assert.equal(reason, message, text);
      else assert.ok(reason.length > 0 && reason !== INVALID, `parser message for ${text}: ${reason}`);
      await page.waitForFunction(() => !document.getElementById('import-data-btn').disabled);
    }
    assert.deepEqual(await dump(page), before);
    assert.equal(await page.evaluate(() => window.notReloaded), true);
    await app.close();
  });

  test('cancelling the open dialog or the confirm box changes nothing and says nothing', async () => {
    const app = await openDataTab();
    const { page } = app;
    app.bridge.files.set(PATH, '{"clients":[]}');
    const asked = app.bridge.waitFor('showOpenDialog');
    await page.click('#import-data-btn');
    await asked;
    await page.waitForFunction(() => !document.getElementById('import-data-btn').disabled);

    app.bridge.answer('showOpenDialog', PATH);
    app.bridge.answer('showConfirmDialog', false);
    await page.click('#import-data-btn');
    await page.waitForFunction(() => !document.getElementById('import-data-btn').disabled);
    assert.equal(app.bridge.calls('showConfirmDialog').length, 1);
    assert.equal(app.bridge.calls('readTextFromPath').length, 0);
    assert.equal(app.bridge.calls('showMessageDialog').length, 0);
    assert.equal((await dump(page)).expense_categories.length, 9);
    await app.close();
  });

  test('an older backup whose card sale holds R$ 0,00 instalments comes back as it was and still shows', async () => {
    const app = await openDataTab();
    const { page } = app;
    // R$ 0,05 in 7x, as older builds split it
    const sales = [0.05, 0, 0, 0, 0, 0, 0].map((totalAmount, i) => ({
      id: i + 1, clientId: 1, accountId: null, documentType: 'product', products: [{ productId: 1, name: 'Brinde', price: 0.05, quantity: 1, type: 'physical' }],
      subtotal: 0.05, discountApplied: 0, couponCode: null, totalAmount, installments: 7, paymentMethod: 'Cartão de Crédito',
      paymentStatus: 'A Receber', saleDate: '2025-06-01T12:00:00.000Z', dueDate: `2025-${String(7 + i).padStart(2, '0')}-01T12:00:00.000Z`,
      saleGroupId: '0b6f3f0e-8d7c-4f0a-9a51-3c2d1e0f4a5b', installmentNumber: i + 1, installmentsTotal: 7,
    }));
    app.bridge.files.set(PATH, JSON.stringify({ clients: [{ id: 1, name: 'Ana', status: 'ativo' }], sales }));
    app.bridge.answer('showOpenDialog', PATH);
    await Promise.all([page.waitForEvent('load'), page.click('#import-data-btn')]);
    await waitForStartup(page);
    assert.deepEqual((await dump(page)).sales, sales);

    const cells = (tab) => page.evaluate(async (t) => {
      await financesModule.renderFinancesView(1, t);
      return Array.from(document.querySelectorAll('#finance-tab-content tbody tr'), (row) => row.cells[t === 'history' ? 3 : 1].innerText.trim());
    }, tab);
    assert.deepEqual(await cells('history'), ['R$\u00a00,05\n(Parcelado em 7x)']);
    assert.deepEqual((await cells('receivables')).sort(), [...Array(6).fill('R$\u00a00,00'), 'R$\u00a00,05']);
    await app.close();
  });

  test('an older backup reads like an upgraded database: client status, product type and sale document type are filled', async () => {
    const line = (productId, name, type) => ({ productId, name, price: 40, quantity: 1, type, costPrice: 0 });
    // written before clients had a status, products a type and sales a document type
    const file = {
      accounts: [{ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' }],
      clients: [{ id: 1, name: 'Ana Antiga', phone: '' }, { id: 2, name: 'Bia Inativa', status: 'inativo' }],
      products: [
        { id: 1, name: 'Produto Antigo', price: 40, costPrice: 15, stock: 10 },
        { id: 2, name: 'Consultoria', price: 100, costPrice: 0, stock: null },
        { id: 3, name: 'Aula', price: 50, costPrice: 0 },
        { id: 4, name: 'Ebook', price: 20, costPrice: 0, type: 'digital', stock: 3 },
      ],
      sales: [
        { id: 1, clientId: 1, accountId: 'acc-1', products: [line(1, 'Produto Antigo', 'physical')], subtotal: 40, discountApplied: 0,
          totalAmount: 40, installments: 1, paymentMethod: 'Pix', saleDate: '2024-03-01T12:00:00.000Z' },
        { id: 2, clientId: 1, accountId: 'acc-1', products: [line(2, 'Consultoria', 'service'), line(4, 'Ebook', 'digital')], subtotal: 80,
          discountApplied: 0, totalAmount: 80, installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: '2024-03-02T12:00:00.000Z' },
      ],
    };
    const app = await openDataTab();
    const { page } = app;
    app.bridge.files.set(PATH, JSON.stringify(file));
    app.bridge.answer('showOpenDialog', PATH);
    await Promise.all([page.waitForEvent('load'), page.click('#import-data-btn')]);
    await waitForStartup(page);

    const data = await dump(page);
    const filled = (records, fields) => records.map((record, i) => ({ ...record, ...fields[i] }));
    assert.deepEqual(data.clients, filled(file.clients, [{ status: 'ativo' }, {}]));
    assert.deepEqual(data.products, filled(file.products, [{ type: 'physical' }, { type: 'service' }, { type: 'service' }, {}]));
    // nothing else is added: the first sale still has no payment status
    assert.deepEqual(data.sales, filled(file.sales, [{ documentType: 'product' }, { documentType: 'service' }]));

    // sold through the checkout, the restored product counts its stock
    await page.evaluate(() => salesModule.renderNewSaleForm(1));
    await page.waitForSelector('#save-sale-button');
    await addToCart(page, 'Produto Antigo', 2);
    await page.fill('#saleDate', '2025-05-10');
    await page.selectOption('#saleAccount', 'acc-1');
    await postOk(app);
    assert.equal((await readStore(page, 'products'))[0].stock, 8);
    const sale = (await readStore(page, 'sales'))[2];
    assert.deepEqual([sale.id, sale.documentType, sale.products.map((l) => [l.type, l.quantity])], [3, 'product', [['physical', 2]]]);

    await page.evaluate(() => financesModule.renderFinancesView(1, 'history'));
    await page.click('.btn-refund-sale[data-id="3"]');
    await page.waitForSelector('#refund-form');
    assert.equal((await page.locator('#refund-form .refund-stock-label').innerText()).trim(), 'Retornar itens ao estoque?');
    await page.click('#cancel-refund-btn');

    // the default tab of the client list is "Ativos"
    await page.click('#nav-item-clients a');
    await page.waitForSelector('#client-list-wrapper');
    await page.waitForFunction(() => !/Carregando/.test(document.getElementById('client-list-wrapper').innerText));
    assert.equal(await page.textContent('.filter-tab-btn.active'), 'Ativos');
    assert.deepEqual(await page.$$eval('#clients-table-body .client-detail-link', (as) => as.map((a) => a.textContent)), ['Ana Antiga']);
    assert.deepEqual(app.errors, []);
    await app.close();
  });

  test('skipped records (a repeated key, a duplicate coupon code) are named by store in the closing box', async () => {
    const app = await openDataTab();
    const { page } = app;
    app.bridge.files.set(PATH, JSON.stringify({
      clients: [{ id: 7, name: 'A' }, { id: 7, name: 'B' }],
      coupons: [{ id: 1, code: 'X' }, { id: 2, code: 'X' }, { id: 3, code: 'Y' }],
      extra: [{ id: 1 }],
    }));
    app.bridge.answer('showOpenDialog', PATH);
    await Promise.all([page.waitForEvent('load'), page.click('#import-data-btn')]);
    await waitForStartup(page);
    const boxes = app.bridge.boxes().filter((b) => b.service === 'showMessageDialog');
    assert.deepEqual(boxes, [{
      service: 'showMessageDialog',
      text: 'Restauração concluída, mas 2 registro(s) do arquivo não puderam ser importados (chave ou valor único repetido) '
        + 'e foram ignorados:\n• Clientes: 1\n• Cupons de desconto: 1\n\nA aplicação será recarregada para aplicar as alterações.',
      options: { title: 'Restauração Concluída', kind: 'warning' },
    }]);
    const data = await dump(page);
    assert.deepEqual(data.clients, [{ id: 7, name: 'A', status: 'ativo' }]);
    assert.deepEqual(data.coupons, [{ id: 1, code: 'X' }, { id: 3, code: 'Y' }]);
    assert.deepEqual(data.expense_categories, []);
    await app.close();
  });
});

describe('busy overlay', () => {
  // An answer that waits until `release()`: the flow stays where that call is.
  const held = () => {
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    return { answer: () => gate.then(() => null), release };
  };
  // What the overlay shows and whether the rest of the page can be reached.
  const overlayState = (page) => page.evaluate(() => {
    const overlay = document.querySelector('.busy-overlay');
    const link = document.querySelector('.nav-link[data-view="clients"]');
    const r = link.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {
      text: overlay ? overlay.querySelector('.busy-text').textContent : null,
      navInert: Boolean(link.closest('[inert]')),
      navHit: Boolean(hit && link.contains(hit)),
    };
  });

  test('the backup shows what it does and holds the page until the file is written', async () => {
    const app = await openDataTab();
    const { page } = app;
    const write = held();
    app.bridge.answer('showSaveDialog', PATH);
    app.bridge.answer('writeTextToPath', write.answer);
    const writing = app.bridge.waitFor('writeTextToPath');
    await page.click('#export-data-btn');
    await writing;
    assert.deepEqual(await overlayState(page), { text: 'Gravando o arquivo de backup...', navInert: true, navHit: false });
    await page.keyboard.press('Control+k');
    assert.equal(await page.evaluate(() => document.querySelector('.commander-palette').classList.contains('open')), false);

    const shown = app.bridge.waitFor('showMessageDialog');
    write.release();
    await shown;
    await page.waitForSelector('.busy-overlay', { state: 'detached' });
    assert.deepEqual(await overlayState(page), { text: null, navInert: false, navHit: true });
    await app.close();
  });

  test('the restore counts the records it writes; a failure takes the overlay away', async () => {
    const app = await openDataTab();
    const { page } = app;
    const clients = Array.from({ length: 450 }, (_, i) => ({ id: i + 1, name: `C${i + 1}` }));
    app.bridge.files.set(PATH, JSON.stringify({ clients, suppliers: [{ id: 1, name: 'F' }] }));
    // Every count the overlay shows, in order.
    await page.evaluate(() => {
      window.__counts = [];
      new MutationObserver(() => {
        const count = document.querySelector('.busy-overlay .busy-count');
        if (count && count.textContent && window.__counts[window.__counts.length - 1] !== count.textContent) {
          window.__counts.push(count.textContent);
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const box = held();
    app.bridge.answer('showOpenDialog', PATH);
    app.bridge.answer('showMessageDialog', box.answer);
    const done = app.bridge.waitFor('showMessageDialog');
    await page.click('#import-data-btn');
    await done;
    const counts = await page.evaluate(() => window.__counts);
    assert.equal(counts[counts.length - 1], '451 de 451');
    const numbers = counts.map((t) => Number(t.split(' de ')[0].replace('.', '')));
    assert.ok(numbers.length > 2 && numbers.every((n, i) => i === 0 || n > numbers[i - 1]), counts.join(' | '));
    assert.deepEqual(await overlayState(page), { text: 'Restauração concluída. Recarregando...', navInert: true, navHit: false });
    await Promise.all([page.waitForEvent('load'), box.release()]);
    await waitForStartup(page);

    app.bridge.files.set(PATH, '{"clients": [1, 2');
    app.bridge.answer('showOpenDialog', PATH);
    const failed = app.bridge.waitFor('showMessageDialog');
    await page.evaluate(() => settingsModule.renderSettingsView('data'));
    await page.click('#import-data-btn');
    assert.match((await failed).args[0], /^Ocorreu um erro grave ao restaurar o backup:/);
    assert.deepEqual(await overlayState(page), { text: null, navInert: false, navHit: true });
    await app.close();
  });
});

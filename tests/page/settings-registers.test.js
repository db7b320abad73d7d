'use strict';
// Settings registers: categories, coupons, accounts and document terms, driven through the page.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, waitForStartup } = require('./harness');

before(setup);
after(teardown);

const NBSP = '\u00a0';

async function openTab(tab, data = {}) {
  const app = await openApp({
    seed: async (d) => {
      await initDB();
      for (const c of d.coupons || []) await addCoupon(c);
      for (const a of d.accounts || []) await addAccount(a);
      for (const s of d.sales || []) await addSale(s);
      for (const e of d.expenses || []) await addExpense(e);
      for (const m of d.movements || []) await addMovement(m);
      for (const c of d.categories || []) await addExpenseCategory(c);
    },
    seedArg: data,
  });
  await app.page.evaluate((t) => settingsModule.renderSettingsView(t), tab);
  await app.page.waitForSelector('#settings-content > *');
  return app;
}

// Waits until the tab has been drawn again after a change.
async function afterReload(page, action) {
  await page.evaluate(() => { document.getElementById('settings-content').firstElementChild.dataset.old = '1'; });
  await action();
  await page.waitForFunction(() => {
    const first = document.getElementById('settings-content').firstElementChild;
    return first && !first.dataset.old;
  });
}

async function clickAndWaitBox(app, selector, service = 'showMessageDialog') {
  const shown = app.bridge.waitFor(service);
  await app.page.click(selector);
  return shown;
}

const itemTexts = (page, listId) =>
  page.locator(`#${listId} > li`).evaluateAll((lis) => lis.map((li) => li.innerText.replace(/\s+/g, ' ').trim()));

describe('coupon list status by the local calendar day', () => {
  // 23:30 in São Paulo is already the next day in UTC.
  const NOW = new Date('2026-03-10T23:30:00-03:00');
  const rows = [
    // [code, expiry, status, shown status, item class]
    ['ONTEM', '2026-03-09', 'active', 'Expirado', 'coupon-expired'],
    ['ONTEMOFF', '2026-03-09', 'inactive', 'Expirado', 'coupon-expired'],
    ['HOJE', '2026-03-10', 'active', 'Ativo', ''],
    ['HOJEOFF', '2026-03-10', 'inactive', 'Inativo', 'coupon-inactive'],
    ['AMANHA', '2026-03-11', 'active', 'Ativo', ''],
    ['SEMPRE', null, 'active', 'Ativo', ''],
  ];

  test('yesterday expired, today and tomorrow valid, whatever the UTC day', async () => {
    const app = await openApp({
      seed: async (list) => {
        await initDB();
        for (const [code, expiry, status] of list) {
          await addCoupon({ code, type: 'percentage', value: 10, status, expiry, uses: 0 });
        }
      },
      seedArg: rows,
    });
    const { page } = app;
    await page.clock.setFixedTime(NOW);
    await page.reload();
    await waitForStartup(page);
    await page.evaluate(() => settingsModule.renderSettingsView('coupons'));
    await page.waitForSelector('#coupons-list .coupon-item');

    const got = await page.locator('#coupons-list .coupon-item').evaluateAll((items) => items.map((li) => ({
      code: li.querySelector('.coupon-code').textContent,
      details: li.querySelector('.coupon-details').textContent,
      cls: ['coupon-expired', 'coupon-inactive'].filter((c) => li.classList.contains(c)).join(' '),
      toggle: li.querySelector('.btn-toggle-coupon-status').title,
    })));
    rows.forEach(([code, expiry, status, shown, cls], i) => {
      const day = expiry ? expiry.split('-').reverse().join('/') : 'Sem validade';
      assert.deepEqual(got[i], {
        code,
        details: `Valor: 10,00% | Expira em: ${day} | Status: ${shown} | Usos: 0`,
        cls,
        toggle: status === 'active' ? 'Desativar' : 'Ativar',
      }, code);
    });

    // the toggle of an expired coupon still flips its stored status
    await afterReload(page, () => page.click('#coupons-list .coupon-item:nth-child(1) .btn-toggle-coupon-status'));
    assert.equal(await page.evaluate(async () => (await getCouponById(1)).status), 'inactive');
    assert.match(await page.locator('#coupons-list .coupon-item:nth-child(1)').innerText(), /Status: Expirado/);
    await app.close();
  });
});

test('coupon values: percentage and money text, type switch keeps exactly one mask', async () => {
  const app = await openTab('coupons', {
    coupons: [
      { code: 'GRANDE', type: 'percentage', value: 1234.5, status: 'active', expiry: null },
      { code: 'FIXO', type: 'fixed', value: 50, status: 'active', expiry: null, uses: 3 },
    ],
  });
  const { page } = app;
  const details = await page.locator('#coupons-list .coupon-details').allTextContents();
  assert.equal(details[0], 'Valor: 1.234,50% | Expira em: Sem validade | Status: Ativo | Usos: 0');
  assert.equal(details[1], `Valor: R$${NBSP}50,00 | Expira em: Sem validade | Status: Ativo | Usos: 3`);

  await page.locator('#coupon-value').pressSequentially('1000');
  assert.equal(await page.inputValue('#coupon-value'), '10,00%');
  await page.selectOption('#coupon-type', 'fixed');
  assert.equal(await page.inputValue('#coupon-value'), '');
  assert.equal(await page.getAttribute('#coupon-value', 'placeholder'), 'R$ 50,00');
  await page.locator('#coupon-value').pressSequentially('5000');
  assert.equal(await page.inputValue('#coupon-value'), 'R$ 50,00');
  await page.selectOption('#coupon-type', 'percentage');
  await page.locator('#coupon-value').pressSequentially('250');
  assert.equal(await page.inputValue('#coupon-value'), '2,50%');
  await page.selectOption('#coupon-type', 'fixed');
  await page.locator('#coupon-value').pressSequentially('5000');

  await page.locator('#coupon-code').pressSequentially('natal25');
  assert.equal(await page.inputValue('#coupon-code'), 'NATAL25');
  await page.fill('#coupon-expiry', '2026-12-31');
  await afterReload(page, () => page.click('#save-coupon-btn'));
  const stored = await page.evaluate(() => getCouponByCode('NATAL25'));
  assert.deepEqual(stored, {
    id: 3, code: 'NATAL25', type: 'fixed', value: 50, status: 'active', expiry: '2026-12-31', uses: 0,
  });
  assert.equal(await page.inputValue('#coupon-code'), '');
  await app.close();
});

test('coupon refused without code or with a zero value; delete asks first', async () => {
  const app = await openTab('coupons', {
    coupons: [{ code: 'VELHO', type: 'percentage', value: 5, status: 'active', expiry: null, uses: 0 }],
  });
  const { page } = app;
  const cases = [
    { code: 'SEMVALOR', value: '' },
    { code: 'ZERO', value: '000' },
    { code: '   ', value: '1000' },
  ];
  for (const c of cases) {
    await page.fill('#coupon-code', c.code);
    await page.fill('#coupon-value', '');
    if (c.value) await page.locator('#coupon-value').pressSequentially(c.value);
    const box = await clickAndWaitBox(app, '#save-coupon-btn');
    assert.deepEqual(box.args, ['Dados obrigatórios inválidos.', { title: 'Atenção', kind: 'warning' }], JSON.stringify(c));
  }
  assert.equal(await page.evaluate(async () => (await getAllCoupons()).length), 1);

  app.bridge.answer('showConfirmDialog', false);
  const asked = await clickAndWaitBox(app, '.btn-delete-coupon', 'showConfirmDialog');
  assert.deepEqual(asked.args, ['Excluir cupom?', { title: 'Confirmar', kind: 'warning' }]);
  assert.equal(await page.evaluate(async () => (await getAllCoupons()).length), 1);
  await afterReload(page, () => page.click('.btn-delete-coupon'));
  assert.deepEqual(await itemTexts(page, 'coupons-list'), ['Nenhum cupom cadastrado.']);
  await app.close();
});

describe('unique names are refused with the tab\'s error and the input stays', () => {
  const cases = [
    {
      name: 'category typed with blanks around an existing name',
      tab: 'categories',
      data: {},
      fill: async (page) => { await page.fill('#new-category-name', '  Aluguel '); },
      click: '#add-category-btn',
      message: 'Esta categoria já existe ou ocorreu um erro.',
      field: ['#new-category-name', '  Aluguel '],
      count: () => getAllExpenseCategories().then((l) => l.length),
      expectedCount: 9,
    },
    {
      name: 'coupon code typed in lower case',
      tab: 'coupons',
      data: { coupons: [{ code: 'PROMO10', type: 'percentage', value: 10, status: 'active', expiry: null, uses: 0 }] },
      fill: async (page) => {
        await page.locator('#coupon-code').pressSequentially('promo10');
        await page.locator('#coupon-value').pressSequentially('500');
      },
      click: '#save-coupon-btn',
      message: 'Erro ao salvar cupom.',
      field: ['#coupon-code', 'PROMO10'],
      count: () => getAllCoupons().then((l) => l.length),
      expectedCount: 1,
    },
    {
      name: 'new account named like another',
      tab: 'accounts',
      data: { accounts: [{ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' }] },
      fill: async (page) => { await page.fill('#account-name', 'Caixa'); },
      click: '#save-account-btn',
      message: 'Erro ao salvar conta.',
      field: ['#account-name', 'Caixa'],
      count: () => getAllAccounts().then((l) => l.length),
      expectedCount: 1,
    },
    {
      name: 'account renamed to another account\'s name',
      tab: 'accounts',
      data: {
        accounts: [
          { id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' },
          { id: 'acc-2', name: 'Banco', initialBalance: 10, type: 'checking' },
        ],
      },
      fill: async (page) => {
        await page.click('#accounts-list li[data-id="acc-2"] .btn-edit-account');
        await page.waitForFunction(() => document.getElementById('account-id').value === 'acc-2');
        await page.fill('#account-name', 'Caixa');
      },
      click: '#save-account-btn',
      message: 'Erro ao salvar conta.',
      field: ['#account-name', 'Caixa'],
      count: () => getAllAccounts().then((l) => l.map((a) => a.name).join(',')),
      expectedCount: 'Caixa,Banco',
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const app = await openTab(c.tab, c.data);
      const { page } = app;
      await c.fill(page);
      const box = await clickAndWaitBox(app, c.click);
      assert.deepEqual(box.args, [c.message, { title: 'Erro', kind: 'error' }]);
      assert.equal(await page.inputValue(c.field[0]), c.field[1]);
      assert.equal(await page.evaluate(`(${c.count})()`), c.expectedCount);
      await app.close();
    });
  }

  test('a category differing only in case is added', async () => {
    const app = await openTab('categories');
    await app.page.fill('#new-category-name', 'aluguel');
    await afterReload(app.page, () => app.page.press('#new-category-name', 'Enter'));
    const names = await app.page.evaluate(async () => (await getAllExpenseCategories()).map((c) => c.name));
    assert.equal(names.length, 10);
    assert.equal(names[9], 'aluguel');
    assert.equal(await app.page.inputValue('#new-category-name'), '');
    await app.close();
  });
});

test('categories: deleting asks first, and an empty list says so', async () => {
  const app = await openTab('categories');
  const { page } = app;
  app.bridge.answer('showConfirmDialog', false);
  const asked = await clickAndWaitBox(app, '#expense-category-list li[data-id="1"] .btn-delete-category', 'showConfirmDialog');
  assert.deepEqual(asked.args, ['Tem certeza que deseja excluir esta categoria?', { title: 'Confirmar Exclusão', kind: 'warning' }]);
  assert.equal(await page.evaluate(async () => (await getAllExpenseCategories()).length), 9);
  for (let i = 0; i < 9; i++) {
    await afterReload(page, () => page.click('#expense-category-list li[data-id] .btn-delete-category'));
  }
  assert.deepEqual(await itemTexts(page, 'expense-category-list'), ['Nenhuma categoria personalizada.']);
  await app.close();
});

describe('accounts', () => {
  test('empty balance stores 0; the list shows type label and initial balance; edit keeps id', async () => {
    const app = await openTab('accounts', { accounts: [{ id: 'acc-100', name: 'BB', initialBalance: 1000, type: 'checking' }] });
    const { page } = app;
    assert.deepEqual(
      await page.locator('#accounts-list .account-info').evaluateAll((els) => els.map((e) => e.textContent.replace(/\s*\n\s*/g, '|').trim())),
      [`|BB|Conta Corrente - Saldo Inicial: R$${NBSP}1.000,00|`],
    );

    await page.fill('#account-name', '  Gaveta  ');
    await page.selectOption('#account-type', 'cash');
    await afterReload(page, () => page.click('#save-account-btn'));
    const added = (await page.evaluate(() => getAllAccounts())).find((a) => a.name === 'Gaveta');
    assert.equal(added.initialBalance, 0);
    assert.equal(added.type, 'cash');
    assert.match(added.id, /^acc-\d{13}$/);

    await page.click('#accounts-list li[data-id="acc-100"] .btn-edit-account');
    await page.waitForFunction(() => document.getElementById('account-form-title').textContent === 'Editar Conta');
    assert.equal(await page.inputValue('#account-initial-balance'), `R$${NBSP}1.000,00`);
    assert.equal(await page.isVisible('#cancel-edit-account-btn'), true);
    await page.selectOption('#account-type', 'savings');
    await afterReload(page, () => page.click('#save-account-btn'));
    const accounts = await page.evaluate(() => getAllAccounts());
    assert.deepEqual(accounts.find((a) => a.id === 'acc-100'), { id: 'acc-100', name: 'BB', initialBalance: 1000, type: 'savings' });
    assert.equal(accounts.length, 2);
    assert.equal(await page.isVisible('#cancel-edit-account-btn'), false);
    await app.close();
  });

  test('deleting an account that records name says how many and waits for the confirm', async () => {
    const day = '2026-03-01T12:00:00.000Z';
    const app = await openTab('accounts', {
      accounts: [
        { id: 'acc-1', name: 'Usada', initialBalance: 0, type: 'checking' },
        { id: 'acc-2', name: 'Livre', initialBalance: 0, type: 'cash' },
        { id: 'acc-3', name: 'Outra', initialBalance: 0, type: 'cash' },
      ],
      sales: [
        { clientId: 1, accountId: 'acc-1', products: [], subtotal: 10, discountApplied: 0, totalAmount: 10, installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: day, documentType: 'service' },
        { clientId: 1, accountId: 'acc-1', products: [], subtotal: 5, discountApplied: 0, totalAmount: 5, installments: 1, paymentMethod: 'Dinheiro', paymentStatus: 'Pago', saleDate: day, documentType: 'service' },
      ],
      expenses: [{ description: 'Luz', amount: 3, date: day, category: 'Outros', accountId: 'acc-1' }],
      movements: [{ id: 'mov-1', sourceAccountId: 'acc-3', destinationAccountId: 'acc-1', amount: 2, date: day, description: 'x' }],
    });
    const { page } = app;
    app.bridge.answer('showConfirmDialog', false);
    const asked = await clickAndWaitBox(app, '#accounts-list li[data-id="acc-1"] .btn-delete-account', 'showConfirmDialog');
    const [text, options] = asked.args;
    assert.deepEqual(options, { title: 'Confirmar Exclusão', kind: 'warning' });
    assert.match(text, /^Tem certeza que deseja excluir esta conta\?/);
    assert.match(text, /4 registro\(s\)/);
    assert.match(text, /2 venda\(s\), 1 despesa\(s\) e 1 movimentação/);
    assert.match(text, /deixarão de contar em todos os saldos/);
    assert.equal(await page.evaluate(async () => (await getAllAccounts()).length), 3);

    await afterReload(page, () => page.click('#accounts-list li[data-id="acc-1"] .btn-delete-account'));
    assert.deepEqual(await page.evaluate(async () => (await getAllAccounts()).map((a) => a.id)), ['acc-2', 'acc-3']);

    const plain = await clickAndWaitBox(app, '#accounts-list li[data-id="acc-2"] .btn-delete-account', 'showConfirmDialog');
    assert.equal(plain.args[0], 'Tem certeza que deseja excluir esta conta?');
    await app.close();
  });
});

test('terms tab stores exactly the four texts, an emptied one as empty text', async () => {
  const app = await openTab('terms');
  const { page } = app;
  assert.match(await page.inputValue('#template-quote-service'), /^Este orçamento refere-se/);
  await page.fill('#template-quote-product', '');
  await page.fill('#template-receipt-digital', '<b>Sem devolução</b>\nLinha 2');
  const shown = app.bridge.waitFor('showMessageDialog');
  await page.click('#save-templates-btn');
  const box = await shown;
  assert.deepEqual(box.args, ['Templates salvos!', { title: 'Sucesso' }]);
  const record = await page.evaluate(() => getDocumentTemplates());
  assert.deepEqual(Object.keys(record).sort(), ['id', 'quote', 'receipt']);
  assert.equal(record.quote.product, '');
  assert.match(record.quote.service, /^Este orçamento refere-se/);
  assert.deepEqual(Object.keys(record.receipt).sort(), ['digitalProduct', 'physicalProduct']);
  assert.equal(record.receipt.digitalProduct, '<b>Sem devolução</b>\nLinha 2');
  await app.close();
});

test('names typed with markup are listed as text', async () => {
  const evil = '<img src=x id=injected>';
  const app = await openTab('categories', {
    categories: [{ name: evil }],
    coupons: [{ code: '<B ID=INJ2>', type: 'percentage', value: 1, status: 'active', expiry: null, uses: 0 }],
    accounts: [{ id: 'acc-"><i id=inj3>', name: evil, initialBalance: 0, type: '<u id=inj4>' }],
  });
  const { page } = app;
  assert.equal(await page.locator('#expense-category-list li[data-id="10"] .category-name').textContent(), evil);
  await page.click('.settings-nav-link[data-tab="coupons"]');
  await page.waitForSelector('#coupons-list');
  assert.equal(await page.locator('#coupons-list .coupon-code').textContent(), '<B ID=INJ2>');
  await page.click('.settings-nav-link[data-tab="accounts"]');
  await page.waitForSelector('#accounts-list');
  assert.equal(await page.locator('#accounts-list .account-name').textContent(), evil);
  assert.match(await page.locator('#accounts-list .account-details').textContent(), /^<u id=inj4> - Saldo Inicial/);
  assert.equal(await page.locator('#injected, #inj2, #INJ2, #inj3, #inj4').count(), 0);
  await app.close();
});

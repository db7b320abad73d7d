'use strict';
// The writes of the finance page: expenses, transfers, balance adjustments, confirmation and
// cancellation of receivables and refunds, with their checks and their all-or-nothing writes.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, actThenWait } = require('./harness');
const { openFinances, showWith, sale, tableRows, readStore, brl } = require('./finances-fixtures');

before(setup);
after(teardown);

const STORES = ['accounts', 'clients', 'client_packages', 'expenses', 'movements', 'products', 'sales', 'stock_movements'];
const CAIXA = { id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' };
const BANCO = { id: 'acc-2', name: 'Banco', initialBalance: 0, type: 'checking' };

async function snapshot(page) {
    const all = {};
    for (const name of STORES) all[name] = await readStore(page, name);
    return all;
}

// The next call of `method` on store `storeName` throws inside its transaction.
function failNextStoreCall(page, storeName, method) {
    return page.evaluate(({ storeName, method }) => {
        const original = IDBObjectStore.prototype[method];
        IDBObjectStore.prototype[method] = function (...args) {
            if (this.name !== storeName) return original.apply(this, args);
            IDBObjectStore.prototype[method] = original;
            throw new DOMException('falha forçada', 'UnknownError');
        };
    }, { storeName, method });
}

// Submits the open form and returns the first box it shows. The browser's own checks of
// required fields are off, so the form's own checks are met.
async function submit(app, formId) {
    await app.page.$eval(`#${formId}`, (form) => { form.noValidate = true; });
    const call = await actThenWait(app, 'showMessageDialog', () => app.page.click(`#${formId} button[type="submit"]`));
    return { text: call.args[0], options: call.args[1] };
}

const closed = (page, formId) => page.waitForSelector(`#${formId}`, { state: 'detached' });
const cardBalance = (page, id) => page.textContent(`.account-card[data-account-id="${id}"] .account-card-balance`);

test('expense form: the prompts without categories or accounts, the checks, a new expense, and an edit that keeps links and category', async () => {
    const app = await openFinances({ accounts: [CAIXA] });
    const { page, bridge } = app;

    // Without categories, then without accounts: each asks and can open the settings tab.
    const prompts = [
        ['expense_categories', 'Nenhuma categoria de despesa foi encontrada. É necessário cadastrar pelo menos uma categoria antes de lançar uma despesa.',
            { title: 'Nenhuma Categoria Encontrada', kind: 'info', okLabel: 'Cadastrar Categorias', cancelLabel: 'Cancelar' }, 'categories'],
        ['accounts', 'Nenhuma conta financeira foi encontrada. É necessário cadastrar pelo menos uma conta antes de lançar uma despesa.',
            { title: 'Nenhuma Conta Encontrada', kind: 'info', okLabel: 'Cadastrar Contas', cancelLabel: 'Cancelar' }, 'accounts'],
    ];
    const categories = await readStore(page, 'expense_categories');
    for (const [store, text, options, settingsTab] of prompts) {
        await page.evaluate((name) => runInTransaction([name], (tx) => tx.clear(name)), store);
        if (store === 'accounts') await page.evaluate((list) => runInTransaction(['expense_categories'], (tx) => Promise.all(list.map((c) => tx.add('expense_categories', c)))), categories);
        await page.evaluate(() => financesModule.renderFinancesView());
        const asked = await actThenWait(app, 'showConfirmDialog', () => page.click('#add-expense-button'));
        assert.deepEqual(asked.args, [text, options]);
        await page.waitForSelector(`.settings-nav-link.active[data-tab="${settingsTab}"]`);
    }
    assert.equal(await page.$('#expense-form'), null);

    await showWith(page, { accounts: [CAIXA, BANCO] }, 'expenses');
    await page.click('#add-expense-button');
    await page.waitForSelector('#expense-form');
    assert.equal(await page.inputValue('#expense-date'), await page.evaluate(() => getLocalDateForInput()));
    const refusals = [
        ['blank description', async () => { await page.fill('#expense-description', '   '); await page.fill('#expense-amount', '1000'); await page.selectOption('#expense-account', 'acc-1'); }],
        ['zero amount', async () => { await page.fill('#expense-description', 'Luz'); await page.fill('#expense-amount', '000'); }],
        ['no account', async () => { await page.fill('#expense-amount', '1000'); await page.selectOption('#expense-account', ''); }],
    ];
    for (const [name, arrange] of refusals) {
        await arrange();
        assert.deepEqual(await submit(app, 'expense-form'),
            { text: 'Todos os campos, incluindo a conta de pagamento, são obrigatórios.', options: { title: 'Erro de Validação', kind: 'error' } }, name);
    }
    await page.fill('#expense-amount', '123456');
    assert.equal(await page.inputValue('#expense-amount'), 'R$ 1.234,56');
    await page.fill('#expense-date', '2025-03-10');
    await page.selectOption('#expense-category', 'Aluguel');
    await page.selectOption('#expense-account', 'acc-2');
    // A double click saves once.
    const saved = bridge.waitFor('showMessageDialog');
    await page.dblclick('#expense-form button[type="submit"]');
    assert.deepEqual((await saved).args, ['Despesa salva com sucesso!', { title: 'Sucesso', kind: 'info' }]);
    await closed(page, 'expense-form');
    await page.waitForFunction(() => document.querySelector('.tab-link.active')?.dataset.tab === 'expenses'
        && document.querySelector('#finance-tab-content tbody td')?.textContent === '10/03/2025');
    assert.deepEqual(await readStore(page, 'expenses'), [
        { id: 1, description: 'Luz', amount: 1234.56, date: '2025-03-10T00:00:00.000Z', category: 'Aluguel', accountId: 'acc-2' },
    ]);
    assert.equal(await cardBalance(page, 'acc-2'), `-${brl('1.234,56')}`);

    // A refund's expense: its category is not registered and stays; its link stays.
    const refundExpense = { description: 'Reembolso da Venda #4', amount: 50, date: '2025-02-10T00:00:00.000Z', category: 'Reembolso', accountId: 'acc-1', refundedSaleId: 4 };
    await showWith(page, { accounts: [CAIXA, BANCO], expenses: [refundExpense] }, 'expenses');
    await page.click('.btn-edit-expense');
    await page.waitForSelector('#expense-form h3:text-is("Editar Despesa")');
    assert.deepEqual(
        [await page.inputValue('#expense-category'), await page.inputValue('#expense-date'), await page.inputValue('#expense-amount'), await page.inputValue('#expense-account')],
        ['Reembolso', '2025-02-10', brl('50,00'), 'acc-1']);
    await page.fill('#expense-amount', '6000');
    assert.equal((await submit(app, 'expense-form')).text, 'Despesa salva com sucesso!');
    await closed(page, 'expense-form');
    assert.deepEqual(await readStore(page, 'expenses'), [{ ...refundExpense, id: 2, amount: 60 }]);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('deleting a stock-entry expense reverses the entry in one write; a failure leaves every store as it was', async () => {
    const data = {
        accounts: [CAIXA],
        products: [{ name: 'Caneca', type: 'physical', price: 40, stock: 3, status: 'ativo' }, { name: 'Cabo', type: 'physical', price: 10, stock: null, status: 'ativo' }],
        stock_movements: [
            { productId: 1, supplierId: 1, type: 'purchase', quantity: 5, unitCost: 10, date: '2025-01-05T00:00:00.000Z' },
            { productId: 2, supplierId: 1, type: 'purchase', quantity: 2, unitCost: 3, date: '2025-01-06T00:00:00.000Z' },
            { productId: 77, supplierId: 1, type: 'purchase', quantity: 2, unitCost: 3, date: '2025-01-07T00:00:00.000Z' },
        ],
        expenses: [
            { description: 'Compra de estoque: Caneca (5 un)', amount: 50, date: '2025-01-05T00:00:00.000Z', category: 'Fornecedores', accountId: 'acc-1', sourceMovementId: 1 },
            { description: 'Compra de estoque: Cabo (2 un)', amount: 6, date: '2025-01-06T00:00:00.000Z', category: 'Fornecedores', accountId: 'acc-1', sourceMovementId: 2 },
            { description: 'Compra de estoque: apagado', amount: 6, date: '2025-01-07T00:00:00.000Z', category: 'Fornecedores', accountId: 'acc-1', sourceMovementId: 3 },
            { description: 'Luz', amount: 80, date: '2025-01-08T00:00:00.000Z', category: 'Contas', accountId: 'acc-1' },
        ],
    };
    const app = await openFinances(data, 'expenses');
    const { page, bridge } = app;
    const deleteRow = (id) => page.click(`.btn-delete-expense[data-id="${id}"]`);

    // Forced failure on the last step (the expense): the stock and the entry stay too.
    const before = await snapshot(page);
    await failNextStoreCall(page, 'expenses', 'delete');
    const failed = await actThenWait(app, 'showMessageDialog', () => deleteRow(1));
    assert.deepEqual(failed.args, ['Ocorreu um erro ao tentar excluir a despesa.', { title: 'Erro', kind: 'error' }]);
    assert.deepEqual(await snapshot(page), before);
    const asked = bridge.calls('showConfirmDialog').pop().args;
    assert.deepEqual(asked, ['ATENÇÃO: Esta despesa está vinculada a uma entrada de estoque.\n\n'
        + 'Excluí-la também irá reverter a entrada do produto no inventário (o estoque será diminuído).\n\nDeseja continuar?',
    { title: 'Excluir Despesa Vinculada', kind: 'warning' }]);

    // Stock 3 minus the 5 bought goes below zero; the entry and the expense go.
    const done = await actThenWait(app, 'showMessageDialog', () => deleteRow(1));
    assert.deepEqual(done.args, ['Despesa e entrada de estoque revertidas com sucesso.', { kind: 'info' }]);
    await page.waitForSelector('.btn-delete-expense[data-id="1"]', { state: 'detached' });
    // An untracked stock stays untracked; a deleted product still lets the entry go.
    await actThenWait(app, 'showMessageDialog', () => deleteRow(2));
    await actThenWait(app, 'showMessageDialog', () => deleteRow(3));
    assert.deepEqual((await readStore(page, 'products')).map((p) => p.stock), [-2, null]);
    assert.deepEqual(await readStore(page, 'stock_movements'), []);

    // A plain expense: its own question; "no" deletes nothing.
    bridge.answer('showConfirmDialog', false);
    await actThenWait(app, 'showConfirmDialog', () => deleteRow(4));
    assert.deepEqual(bridge.calls('showConfirmDialog').pop().args, ['Tem certeza que deseja excluir esta despesa?', { title: 'Confirmar Exclusão', kind: 'warning' }]);
    assert.deepEqual((await readStore(page, 'expenses')).map((e) => e.id), [4]);
    const plain = await actThenWait(app, 'showMessageDialog', () => deleteRow(4));
    assert.deepEqual(plain.args, ['Despesa excluída com sucesso.', { kind: 'info' }]);
    assert.deepEqual(await readStore(page, 'expenses'), []);
    await app.close();
});

test('transfers: at least two accounts, distinct ends, a positive amount, and a taken id moved on', async () => {
    const app = await openFinances({ accounts: [CAIXA] }, 'movements');
    const { page } = app;
    const refused = await actThenWait(app, 'showMessageDialog', () => page.click('#add-movement-button'));
    assert.deepEqual(refused.args, ['Você precisa de pelo menos duas contas cadastradas para realizar uma transferência.', { title: 'Contas Insuficientes', kind: 'warning' }]);

    await showWith(page, {
        accounts: [CAIXA, BANCO],
        movements: [{ id: 'mov-1000', sourceAccountId: null, destinationAccountId: 'acc-1', amount: 500, date: '2025-01-01T00:00:00.000Z', description: 'Ajuste' }],
    }, 'movements');
    await page.evaluate(() => { Date.now = () => 1000; });
    await page.click('#add-movement-button');
    await page.waitForSelector('#movement-form');
    const checks = [
        [async () => { await page.fill('#movement-amount', ''); }, 'O valor da transferência deve ser maior que zero.'],
        [async () => { await page.fill('#movement-amount', '12550'); await page.selectOption('#source-account', 'acc-1'); }, 'Você deve selecionar uma conta de origem e uma de destino.'],
        [async () => { await page.selectOption('#destination-account', 'acc-1'); }, 'A conta de origem não pode ser a mesma que a de destino.'],
    ];
    for (const [arrange, text] of checks) {
        await arrange();
        assert.deepEqual(await submit(app, 'movement-form'), { text, options: { title: 'Erro de Validação', kind: 'error' } });
    }
    await page.selectOption('#destination-account', 'acc-2');
    await page.fill('#movement-description', '  Cobrir despesas  ');
    await page.fill('#movement-date', '2025-04-02');
    assert.equal((await submit(app, 'movement-form')).text, 'Transferência registrada com sucesso!');
    await closed(page, 'movement-form');
    assert.deepEqual((await readStore(page, 'movements'))[1], {
        id: 'mov-1001', sourceAccountId: 'acc-1', destinationAccountId: 'acc-2', amount: 125.5, date: '2025-04-02T00:00:00.000Z', description: 'Cobrir despesas',
    });
    await page.waitForFunction(() => document.querySelectorAll('#finance-tab-content tbody tr').length === 2);
    assert.equal(await cardBalance(page, 'acc-2'), brl('125,50'));

    const asked = await actThenWait(app, 'showMessageDialog', () => page.click('.btn-delete-movement[data-id="mov-1001"]'));
    assert.deepEqual(asked.args, ['Movimentação excluída com sucesso.', { kind: 'info' }]);
    assert.deepEqual((await readStore(page, 'movements')).map((m) => m.id), ['mov-1000']);
    await app.close();
});

test('balance adjustment: one-ended movements for the difference, nothing within a centavo', async () => {
    const app = await openFinances({ accounts: [{ ...CAIXA, initialBalance: 100 }] }, 'movements');
    const { page, bridge } = app;
    const adjust = async (typed) => {
        await page.click('.account-card-actions');
        await page.waitForSelector('#adjustment-form');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'correct-balance');
        await page.fill('#correct-balance', typed);
        await page.fill('#adjustment-date', '2025-05-01');
        await page.click('#adjustment-form button[type="submit"]');
        await closed(page, 'adjustment-form');
    };
    assert.equal(await page.textContent('.account-card-name'), 'Caixa');
    await adjust('8000');
    await page.waitForFunction((text) => document.querySelector('.account-card-balance').textContent === text, brl('80,00'));
    await adjust('13000');
    await page.waitForFunction((text) => document.querySelector('.account-card-balance').textContent === text, brl('130,00'));
    await adjust('13000');
    const movements = (await readStore(page, 'movements')).map(({ id, ...m }) => m);
    assert.deepEqual(movements, [
        { sourceAccountId: 'acc-1', destinationAccountId: null, amount: 20, date: '2025-05-01T00:00:00.000Z', description: `Ajuste de saldo para ${brl('80,00')}` },
        { sourceAccountId: null, destinationAccountId: 'acc-1', amount: 50, date: '2025-05-01T00:00:00.000Z', description: `Ajuste de saldo para ${brl('130,00')}` },
    ]);
    assert.deepEqual(bridge.calls('showMessageDialog').map((c) => c.args[0]), ['Saldo ajustado com sucesso!', 'Saldo ajustado com sucesso!']);
    assert.deepEqual((await tableRows(page)).map((r) => [r[2], r[3]]), [['Caixa', 'Ajuste de Saldo'], ['Ajuste de Saldo', 'Caixa']]);
    await app.close();
});

test('receivables: confirming one installment, cancelling, and both refused once the status changed elsewhere', async () => {
    const group = (n, amount) => sale({
        totalAmount: amount, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', accountId: null, saleGroupId: 'g',
        installmentNumber: n, installmentsTotal: 3, dueDate: `2025-0${n + 5}-10T12:00:00.000Z`,
    });
    const app = await openFinances({
        clients: [{ name: 'Ana' }], accounts: [{ ...CAIXA, initialBalance: 10 }, BANCO],
        sales: [group(1, 33.34), group(2, 33.33), group(3, 33.33), sale({ totalAmount: 70, paymentStatus: 'A Receber', accountId: null, dueDate: '2025-09-01T23:59:59.000Z' })],
    }, 'receivables');
    const { page, bridge } = app;

    await page.click('.btn-mark-paid[data-id="2"]');
    await page.waitForSelector('#confirm-payment-form');
    assert.equal(await page.textContent('#confirm-payment-form .form-description'),
        `Você está confirmando o pagamento de ${brl('33,33')}\n                    referente à venda para Ana.`);
    assert.deepEqual(await page.$$eval('#payment-account option', (os) => os.map((o) => o.textContent)),
        ['-- Selecione a conta de destino --', `Caixa (${brl('10,00')})`, `Banco (${brl('0,00')})`]);
    assert.deepEqual(await submit(app, 'confirm-payment-form'),
        { text: 'Por favor, selecione a conta onde o valor foi creditado.', options: { title: 'Campo Obrigatório', kind: 'warning' } });
    await page.selectOption('#payment-account', 'acc-1');
    await page.fill('#payment-date', '2025-07-01');
    assert.equal((await submit(app, 'confirm-payment-form')).text, 'Pagamento confirmado e saldo da conta atualizado com sucesso!');
    await closed(page, 'confirm-payment-form');
    await page.waitForSelector('.tab-link.active[data-tab="history"]');
    assert.equal(await cardBalance(page, 'acc-1'), brl('43,33'));
    const sales = await readStore(page, 'sales');
    assert.deepEqual(sales.map((s) => [s.paymentStatus, s.accountId]), [['A Receber', null], ['Pago', 'acc-1'], ['A Receber', null], ['A Receber', null]]);
    assert.equal(sales[1].paymentDate, '2025-07-01T00:00:00.000Z');

    // Cancelling asks first and changes no balance.
    await page.click('.tab-link[data-tab="receivables"]');
    await page.waitForSelector('.btn-cancel-sale[data-id="4"]');
    const cancelled = await actThenWait(app, 'showMessageDialog', () => page.click('.btn-cancel-sale[data-id="4"]'));
    assert.deepEqual(bridge.calls('showConfirmDialog').pop().args, [
        "Tem certeza que deseja cancelar esta venda (ID: #4)?\n\nO status será alterado para 'Cancelado' e ela sairá do Contas a Receber. O registro será mantido no histórico para referência.",
        { title: 'Confirmar Cancelamento', kind: 'warning', okLabel: 'Sim, Cancelar', cancelLabel: 'Não' }]);
    assert.deepEqual(cancelled.args, ['Venda cancelada com sucesso!', { kind: 'info' }]);
    await page.waitForSelector('.btn-cancel-sale[data-id="4"]', { state: 'detached' });
    assert.equal((await readStore(page, 'sales'))[3].paymentStatus, 'Cancelado');
    assert.equal(await cardBalance(page, 'acc-1'), brl('43,33'));

    // Changed elsewhere after the table was drawn: both refuse and write nothing.
    await page.evaluate(async () => { const s = await getSaleById(1); s.paymentStatus = 'Cancelado'; await updateSale(s); });
    const refusedCancel = await actThenWait(app, 'showMessageDialog', () => page.click('.btn-cancel-sale[data-id="1"]'));
    assert.deepEqual(refusedCancel.args, ['Apenas vendas com status "A Receber" podem ser canceladas.', { title: 'Ação Inválida', kind: 'warning' }]);
    await page.click('.btn-mark-paid[data-id="3"]');
    await page.waitForSelector('#confirm-payment-form');
    await page.evaluate(async () => { const s = await getSaleById(3); s.paymentStatus = 'Pago'; s.accountId = 'acc-2'; await updateSale(s); });
    await page.selectOption('#payment-account', 'acc-1');
    assert.deepEqual(await submit(app, 'confirm-payment-form'),
        { text: 'Apenas vendas com status "A Receber" podem ser confirmadas.', options: { title: 'Ação Inválida', kind: 'warning' } });
    assert.deepEqual((await readStore(page, 'sales')).map((s) => [s.paymentStatus, s.accountId]),
        [['Cancelado', null], ['Pago', 'acc-1'], ['Pago', 'acc-2'], ['Cancelado', null]]);
    await app.close();
});

const line = (productId, type, quantity, name = 'Item') => ({ productId, name, price: 10, quantity, description: '', priceDetail: null, type, costPrice: 5 });

test('refund: the refund expense, the sale, the package and the restock of tracked products, in one write', async () => {
    const products = [
        { name: 'Caneca', type: 'physical', price: 40, stock: 5, status: 'ativo' },
        { name: 'Cabo', type: 'physical', price: 10, stock: null, status: 'ativo' },
        { name: 'Peça', type: 'physical', price: 10, stock: '1', status: 'ativo' },
    ];
    const paid = sale({
        totalAmount: 150, accountId: 'acc-1',
        products: [line(1, 'physical', 2), line(2, 'physical', 1), line(3, 'product', '3'), line(99, 'physical', 1), line(1, 'service', 4), line(null, 'physical', 1)],
    });
    const pkg = { clientId: 1, saleId: 1, productId: 9, productName: 'Pacote', totalSessions: 4, usedSessions: 1, purchaseDate: paid.saleDate, expiryDate: null, status: 'completed', archived: true };
    const app = await openFinances({
        clients: [{ name: 'Ana' }], accounts: [{ ...CAIXA, initialBalance: 40 }, BANCO], products,
        sales: [paid, sale({ totalAmount: 30, products: [line(null, 'service', 1)] })], client_packages: [pkg],
    });
    const { page } = app;
    assert.equal(await cardBalance(page, 'acc-1'), brl('220,00'));

    // No physical line, no stock option.
    await page.click('.btn-refund-sale[data-id="2"]');
    await page.waitForSelector('#refund-form');
    assert.equal(await page.$('#return-stock-checkbox'), null);
    await page.click('#cancel-refund-btn');
    await closed(page, 'refund-form');

    await page.click('.btn-refund-sale[data-id="1"]');
    await page.waitForSelector('#refund-form');
    assert.equal(await page.inputValue('#refund-account'), 'acc-1');
    assert.equal(await page.isChecked('#return-stock-checkbox'), true);
    await page.fill('#refund-date', '2025-05-20');
    await page.fill('#refund-reason', '  Defeito  ');

    // Forced failure at the last write (a product): nothing is kept, the form stays open.
    const before = await snapshot(page);
    await failNextStoreCall(page, 'products', 'put');
    assert.deepEqual(await submit(app, 'refund-form'), { text: 'Ocorreu um erro ao processar a devolução.', options: { title: 'Erro', kind: 'error' } });
    assert.deepEqual(await snapshot(page), before);
    assert.ok(await page.$('#refund-form'));

    const done = await submit(app, 'refund-form');
    assert.deepEqual(done, {
        text: 'Devolução/Reembolso registrado com sucesso!\nO pacote de serviços vinculado também foi marcado como estornado.',
        options: { title: 'Sucesso', kind: 'info' },
    });
    await closed(page, 'refund-form');
    assert.deepEqual(await readStore(page, 'expenses'), [{
        id: 1, description: 'Reembolso da Venda #1 (Defeito)', amount: 150, date: '2025-05-20T00:00:00.000Z', category: 'Reembolso', accountId: 'acc-1', refundedSaleId: 1,
    }]);
    assert.equal((await readStore(page, 'sales'))[0].paymentStatus, 'Devolvido');
    const [stored] = await readStore(page, 'client_packages');
    assert.deepEqual([stored.status, stored.archived, stored.usedSessions], ['refunded', false, 1]);
    // Tracked stock comes back (5 + 2, "1" + "3"); untracked stays untracked.
    assert.deepEqual((await readStore(page, 'products')).map((p) => p.stock), [7, null, 4]);
    // Back where it was before the sale.
    await page.waitForFunction((text) => document.querySelector('.account-card-balance').textContent === text, brl('70,00'));
    assert.equal(await page.$('.btn-refund-sale[data-id="1"]'), null);
    await app.close();
});

test('a sale restored without a status is paid: it counts in its account and is refunded, alone or as a group', async () => {
    const old = (fields) => {
        const record = sale(fields);
        delete record.paymentStatus;
        return record;
    };
    const instalment = (id, n) => old({
        id, totalAmount: 30, accountId: 'acc-2', paymentMethod: 'Cartão de Crédito', installments: 2, saleGroupId: 'g-old',
        installmentNumber: n, installmentsTotal: 2, saleDate: '2025-05-01T12:00:00.000Z',
    });
    const app = await openFinances();
    const { page } = app;
    // an older backup, restored: no record carries a payment status
    await page.evaluate((data) => restoreAllData(data), {
        clients: [{ id: 1, name: 'Ana' }],
        accounts: [{ ...CAIXA, initialBalance: 100 }, BANCO],
        sales: [old({ id: 1, totalAmount: 40, accountId: 'acc-1' }), instalment(2, 1), instalment(3, 2)],
    });
    await page.evaluate(() => financesModule.renderFinancesView());
    await page.waitForSelector('.account-card');
    assert.deepEqual([await cardBalance(page, 'acc-1'), await cardBalance(page, 'acc-2')], [brl('140,00'), brl('60,00')]);
    assert.deepEqual((await tableRows(page)).map((r) => r[2]), ['Pago', 'Pago']);

    const refund = async (id) => {
        await page.click(`.btn-refund-sale[data-id="${id}"]`);
        await page.waitForSelector('#refund-form');
        const shown = await page.$$eval('#refund-form .form-description, #refund-form .refund-group-plan li',
            (els) => els.map((el) => el.textContent.replace(/[ \n]+/g, ' ').trim()));
        const account = await page.inputValue('#refund-account');
        await page.fill('#refund-date', '2025-06-01');
        const done = await submit(app, 'refund-form');
        await closed(page, 'refund-form');
        return { shown, account, done: done.text };
    };
    assert.deepEqual(await refund(1), {
        shown: [`Venda #1 para Ana no valor de ${brl('40,00')}.`], account: 'acc-1', done: 'Devolução/Reembolso registrado com sucesso!',
    });
    await page.waitForFunction((text) => document.querySelector('.account-card[data-account-id="acc-1"] .account-card-balance').textContent === text, brl('100,00'));
    // the group's records were never rewritten before its own refund
    assert.deepEqual((await readStore(page, 'sales')).map((s) => s.paymentStatus), ['Devolvido', undefined, undefined]);
    assert.deepEqual(await refund(2), {
        shown: [`Venda #2 (parcelada em 2x) para Ana: devolução de ${brl('60,00')}.`, `Parcelas 1 e 2 (de 2) serão devolvidas: ${brl('60,00')}.`],
        account: 'acc-2', done: 'Devolução/Reembolso registrado com sucesso!',
    });
    await page.waitForFunction((text) => document.querySelector('.account-card[data-account-id="acc-2"] .account-card-balance').textContent === text, brl('0,00'));
    assert.deepEqual((await readStore(page, 'sales')).map((s) => s.paymentStatus), ['Devolvido', 'Devolvido', 'Devolvido']);
    assert.deepEqual((await readStore(page, 'expenses')).map((e) => [e.description, e.amount, e.accountId, e.refundedSaleId]),
        [['Reembolso da Venda #1', 40, 'acc-1', 1], ['Reembolso da Venda #2', 60, 'acc-2', 2]]);
    assert.equal(await page.$('.btn-refund-sale'), null);
    assert.deepEqual(app.errors, []);
    await app.close();
});

// A card sale of R$ 498,70 in 3x (166,24 + 166,23 + 166,23) of two mugs, with a package bought
// with it (which belongs to the group's first record), in each mix of statuses. "older build":
// instalment 1 refunded on its own, as the program did before, with its expense, package and
// stock; then instalment 2 paid and 3 due.
const GROUP_MIXES = [
    {
        name: 'none paid',
        statuses: ['A Receber', 'A Receber', 'A Receber'],
        row: ['A Receber', brl('498,70') + ' (Parcelado em 3x)', 'btn-receipt'],
        balance: brl('0,00'),
    },
    {
        name: 'one paid',
        statuses: ['Pago', 'A Receber', 'A Receber'],
        row: ['Parcial', `${brl('498,70')} 1 de 3 pagas · ${brl('166,24')} 2 de 3 a receber · ${brl('332,46')} (Parcelado em 3x)`, 'btn-receipt btn-refund-sale'],
        balance: brl('166,24'),
        form: [`Venda #1 (parcelada em 3x) para Ana: devolução de ${brl('166,24')}.`,
            `Parcela 1 (de 3) será devolvida: ${brl('166,24')}.`,
            `Parcelas 2 e 3 (de 3), ainda a receber, serão canceladas: ${brl('332,46')}.`],
        stockOption: true,
        failAt: ['products', 'put'],
        success: 'Devolução/Reembolso registrado com sucesso!\nO pacote de serviços vinculado também foi marcado como estornado.\n2 parcelas a receber foram canceladas.',
        after: ['Devolvido', 'Cancelado', 'Cancelado'],
        expenses: [166.24],
        afterRow: ['Encerrado', `${brl('498,70')} 1 de 3 devolvidas · ${brl('166,24')} 2 de 3 canceladas · ${brl('332,46')} (Parcelado em 3x)`, 'btn-receipt off'],
    },
    {
        name: 'all paid',
        statuses: ['Pago', 'Pago', 'Pago'],
        row: ['Pago', brl('498,70') + ' (Parcelado em 3x)', 'btn-receipt btn-refund-sale'],
        balance: brl('498,70'),
        form: [`Venda #1 (parcelada em 3x) para Ana: devolução de ${brl('498,70')}.`,
            `Parcelas 1, 2 e 3 (de 3) serão devolvidas: ${brl('498,70')}.`],
        stockOption: true,
        failAt: ['client_packages', 'put'],
        success: 'Devolução/Reembolso registrado com sucesso!\nO pacote de serviços vinculado também foi marcado como estornado.',
        after: ['Devolvido', 'Devolvido', 'Devolvido'],
        expenses: [498.70],
        afterRow: ['Devolvido', brl('498,70') + ' (Parcelado em 3x)', 'btn-receipt off'],
    },
    {
        name: 'one refunded by an older build',
        statuses: ['Pago', 'Pago', 'A Receber'],
        olderRefund: true,
        row: ['Parcial', `${brl('498,70')} 1 de 3 pagas · ${brl('166,23')} 1 de 3 a receber · ${brl('166,23')} 1 de 3 devolvidas · ${brl('166,24')} (Parcelado em 3x)`,
            'btn-receipt btn-refund-sale'],
        balance: brl('166,23'),
        form: [`Venda #1 (parcelada em 3x) para Ana: devolução de ${brl('166,23')}.`,
            `Parcela 2 (de 3) será devolvida: ${brl('166,23')}.`,
            `Parcela 3 (de 3), ainda a receber, será cancelada: ${brl('166,23')}.`,
            'Parcela 1 (de 3) já foi devolvida antes; o estoque e o pacote não voltam de novo.'],
        stockOption: false,
        failAt: ['sales', 'put'],
        success: 'Devolução/Reembolso registrado com sucesso!\n1 parcela a receber foi cancelada.',
        after: ['Devolvido', 'Devolvido', 'Cancelado'],
        expenses: [166.24, 166.23],
        afterRow: ['Encerrado', `${brl('498,70')} 2 de 3 devolvidas · ${brl('332,47')} 1 de 3 canceladas · ${brl('166,23')} (Parcelado em 3x)`, 'btn-receipt off'],
    },
];

test('refund of an installment group: the row tells each mix, and the refund takes the whole group back in one write', async () => {
    const app = await openFinances();
    const { page } = app;
    const groupRow = () => page.$eval('#finance-tab-content tbody tr', (row) => [
        row.cells[2].innerText.trim(),
        row.cells[3].innerText.replace(/\s*\n\s*/g, ' ').trim(),
        Array.from(row.querySelectorAll('button'), (b) => b.className.replace('btn-icon ', '') + (b.disabled ? ' off' : '')).join(' '),
    ]);
    const shown = async (page, want) => {
        await page.waitForFunction((text) => document.querySelector('#finance-tab-content tbody tr td:nth-child(4)')?.innerText.replace(/\s*\n\s*/g, ' ').trim() === text, want[1]);
        return groupRow();
    };
    for (const c of GROUP_MIXES) {
        const records = c.statuses.map((status, i) => sale({
            id: i + 1, totalAmount: [166.24, 166.23, 166.23][i], subtotal: 498.7, paymentMethod: 'Cartão de Crédito', installments: 3,
            paymentStatus: c.olderRefund && i === 0 ? 'Pago' : status, accountId: status === 'A Receber' ? null : 'acc-1',
            saleGroupId: 'g-1', installmentNumber: i + 1, installmentsTotal: 3, dueDate: `2025-0${6 + i}-10T12:00:00.000Z`,
            products: [line(1, 'physical', 2)],
        }));
        await showWith(page, {
            clients: [{ id: 1, name: 'Ana' }], accounts: [CAIXA], products: [{ id: 1, name: 'Caneca', type: 'physical', price: 249.35, stock: 0, status: 'ativo' }],
            sales: records,
            client_packages: [{ id: 1, clientId: 1, saleId: 1, productId: 1, productName: 'Pacote', totalSessions: 2, usedSessions: 0, purchaseDate: records[0].saleDate, expiryDate: null, status: 'active' }],
        });
        if (c.olderRefund) {
            await page.evaluate(() => refundPaidSale(1, { accountId: 'acc-1', date: '2025-05-15T00:00:00.000Z', restock: true }));
            await page.evaluate(() => financesModule.renderFinancesView());
        }
        assert.deepEqual(await shown(page, c.row), c.row, c.name);
        assert.equal(await cardBalance(page, 'acc-1'), c.balance, c.name);
        const stockBefore = (await readStore(page, 'products'))[0].stock;
        if (!c.form) continue;

        // The form: the sum refunded and what happens to each instalment.
        await page.click('.btn-refund-sale[data-id="1"]');
        await page.waitForSelector('#refund-form');
        assert.deepEqual(await page.$$eval('#refund-form .form-description, #refund-form .refund-group-plan li',
            (els) => els.map((el) => el.textContent.replace(/[ \n]+/g, ' ').trim())), c.form, c.name);
        assert.equal(Boolean(await page.$('#return-stock-checkbox')), c.stockOption, c.name);
        assert.equal(await page.inputValue('#refund-account'), 'acc-1', c.name);
        await page.fill('#refund-date', '2025-07-01');

        // A failure partway writes nothing and keeps the form open.
        const before = await snapshot(page);
        await failNextStoreCall(page, ...c.failAt);
        assert.equal((await submit(app, 'refund-form')).text, 'Ocorreu um erro ao processar a devolução.', c.name);
        assert.deepEqual(await snapshot(page), before, c.name);

        assert.equal((await submit(app, 'refund-form')).text, c.success, c.name);
        await closed(page, 'refund-form');
        assert.deepEqual((await readStore(page, 'sales')).map((s) => s.paymentStatus), c.after, c.name);
        assert.deepEqual((await readStore(page, 'expenses')).map((e) => [e.description, e.amount, e.refundedSaleId, e.category, e.accountId]),
            c.expenses.map((amount) => ['Reembolso da Venda #1', amount, 1, 'Reembolso', 'acc-1']), c.name);
        // Package and stock back once: by this refund, or already by the older one.
        assert.equal((await readStore(page, 'client_packages'))[0].status, 'refunded', c.name);
        assert.equal((await readStore(page, 'products'))[0].stock, c.olderRefund ? stockBefore : stockBefore + 2, c.name);
        assert.deepEqual(await shown(page, c.afterRow), c.afterRow, c.name);
        // Back where the account was before the shares came in; nothing left to receive.
        assert.equal(await cardBalance(page, 'acc-1'), brl('0,00'), c.name);
        await page.click('.tab-link[data-tab="receivables"]');
        await page.waitForSelector('.finance-empty-row');
        assert.equal(await page.textContent('.finance-empty-row'), 'Nenhuma conta a receber para o período.');
    }
    await page.evaluate(() => dashboardModule.renderDashboardView());
    await page.waitForSelector('#recent-activity-list .dashboard-empty-state');
    assert.equal(await page.textContent('#recent-activity-list h4'), 'Tudo em dia!');
    // only the forced failures were logged
    assert.deepEqual(app.errors, GROUP_MIXES.filter((c) => c.failAt).map(() => 'Erro ao salvar devolução/reembolso: UnknownError: falha forçada'));
    await app.close();
});

test('a group refund is refused when the group changed while its form was open, and a group with nothing paid offers none', async () => {
    const group = (n, status) => sale({
        totalAmount: 50, paymentMethod: 'Cartão de Crédito', installments: 2, paymentStatus: status, accountId: status === 'Pago' ? 'acc-1' : null,
        saleGroupId: 'g', installmentNumber: n, installmentsTotal: 2,
    });
    const app = await openFinances({ clients: [{ name: 'Ana' }], accounts: [CAIXA], sales: [group(1, 'A Receber'), group(2, 'Pago')] });
    const { page } = app;
    // The row's button names record 1, which is not paid: the group is refunded all the same.
    await page.click('.btn-refund-sale[data-id="1"]');
    await page.waitForSelector('#refund-form');
    await page.evaluate(async () => { const s = await getSaleById(1); s.paymentStatus = 'Pago'; s.accountId = 'acc-1'; await updateSale(s); });
    assert.deepEqual(await submit(app, 'refund-form'), {
        text: 'As parcelas desta venda mudaram de situação enquanto o formulário estava aberto. Nada foi registrado; abra a devolução de novo.',
        options: { title: 'Ação Inválida', kind: 'warning' },
    });
    await closed(page, 'refund-form');
    assert.deepEqual((await readStore(page, 'sales')).map((s) => s.paymentStatus), ['Pago', 'Pago']);
    assert.deepEqual(await readStore(page, 'expenses'), []);

    // Refunded elsewhere meanwhile: refused too, and then no paid record is left to refund.
    await page.waitForSelector('.btn-refund-sale[data-id="1"]');
    await page.click('.btn-refund-sale[data-id="1"]');
    await page.waitForSelector('#refund-form');
    await page.evaluate(() => refundSaleGroup(2, { accountId: 'acc-1', date: '2025-07-01T00:00:00.000Z' }));
    assert.equal((await submit(app, 'refund-form')).options.title, 'Ação Inválida');
    assert.equal((await readStore(page, 'expenses')).length, 1);
    await page.waitForSelector('.btn-refund-sale', { state: 'detached' });
    const refused = await page.evaluate(() => refundSaleGroup(1, { accountId: 'acc-1', date: '2025-07-01T00:00:00.000Z' }).catch((e) => e.code));
    assert.equal(refused, 'status');
    assert.equal((await readStore(page, 'expenses')).length, 1);
    await app.close();
});

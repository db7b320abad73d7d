'use strict';
// Billing a service order: the sale or instalment group it stores, the order delivered, the
// stock of the parts, and a failure that writes nothing.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const { order, product, openOrders, shownIds, readStore, openSettle, confirmBilling } = require('./service-orders-fixtures');

before(setup);
after(teardown);

const NOW = '2025-01-15T15:00:00.000Z';
const ACCOUNTS = [
    { id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' },
    { id: 'acc-2', name: 'Banco', initialBalance: 0, type: 'bank' },
];
const labour = (name, unitPrice, quantity = 1) => ({ type: 'service', productId: null, name, quantity, unitPrice, total: unitPrice * quantity });
const part = (productId, name, unitPrice, quantity) => ({ type: 'product', productId, name, quantity, unitPrice, total: unitPrice * quantity });

async function openBilling(data) {
    const app = await openOrders({ accounts: ACCOUNTS, ...data });
    await app.page.clock.setFixedTime(new Date(NOW));
    return app;
}

async function choose(page, { method, installments, fee, account }) {
    await page.selectOption('#settle-method', method);
    if (installments) await page.selectOption('#settle-installments', String(installments));
    if (fee !== undefined) await page.fill('#settle-fee', fee);
    if (account) await page.selectOption('#settle-account', account);
}

test('Pix, cash and credit card: the sales stored, the orders delivered and listed under Finalizadas', async () => {
    const { items: _legacyItems, ...legacy } = order({ id: 4, totalValue: 150 });
    const app = await openBilling({
        orders: [
            order({ id: 1, items: [labour('Troca de tela', 100)], totalValue: 100 }),
            order({ id: 2, clientId: 2, items: [labour('Troca de tela', 100)], totalValue: 100, createdAt: '2025-03-02T12:00:00.000Z' }),
            order({ id: 3, device: 'Moto G', totalValue: 0, createdAt: '2025-03-03T12:00:00.000Z' }),
            { ...legacy, createdAt: '2025-03-04T12:00:00.000Z' },
        ],
    });
    const { page } = app;
    const line100 = { productId: null, name: 'Troca de tela', price: 100, quantity: 1, type: 'service', costPrice: 0 };
    const base = { documentType: 'service', discountApplied: 0, saleDate: NOW };

    // [order, choices, the sales it adds]
    const cases = [
        [1, { method: 'Pix', account: 'acc-2' }, [{
            ...base, clientId: 1, accountId: 'acc-2', products: [line100], subtotal: 100, totalAmount: 100,
            installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago',
        }]],
        [2, { method: 'Cartão de Crédito', installments: 3, fee: '5' }, ['2025-02-15', '2025-03-15', '2025-04-15'].map((day, i) => ({
            ...base, clientId: 2, accountId: null, products: [line100], subtotal: 100, totalAmount: 35,
            installments: 3, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', dueDate: `${day}T15:00:00.000Z`,
            installmentNumber: i + 1, installmentsTotal: 3,
        }))],
        // no lines: one line named after the order; the first account is preselected
        [3, { method: 'Dinheiro' }, [{
            ...base, clientId: 1, accountId: 'acc-1', subtotal: 0, totalAmount: 0, installments: 1,
            products: [{ productId: null, name: 'Serviço O.S. #0003 - Moto G', price: 0, quantity: 1, type: 'service', costPrice: 0 }],
            paymentMethod: 'Dinheiro', paymentStatus: 'Pago',
        }]],
        // legacy order without lines, one instalment, fee typed with a comma: due in 30 days
        [4, { method: 'Cartão de Crédito', installments: 1, fee: '2,5' }, [{
            ...base, clientId: 1, accountId: null, subtotal: 150, totalAmount: 153.75, installments: 1,
            products: [{ productId: null, name: 'Serviço O.S. #0004 - iPhone 11', price: 153.75, quantity: 1, type: 'service', costPrice: 0 }],
            paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', dueDate: '2025-02-14T15:00:00.000Z',
        }]],
    ];
    for (const [id, choices, expected] of cases) {
        const before = (await readStore(page, 'sales')).length;
        await openSettle(page, id);
        await choose(page, choices);
        const question = await confirmBilling(app);
        assert.deepEqual(question, {
            text: 'Faturamento realizado e estoque atualizado!\n\nDeseja imprimir o Recibo de Garantia agora?',
            options: { title: 'Sucesso', kind: 'info', okLabel: 'Imprimir', cancelLabel: 'Não' },
        });
        const added = (await readStore(page, 'sales')).slice(before).map(({ id: _id, saleGroupId, ...rest }) => {
            if (expected.length > 1) assert.match(saleGroupId, /^[0-9a-f-]{36}$/);
            return rest;
        });
        assert.deepEqual(added, expected, `order ${id}`);
        const stored = (await readStore(page, 'service_orders')).find((o) => o.id === id);
        assert.equal(stored.status, 'delivered', `order ${id}`);
    }
    assert.deepEqual(await shownIds(page), []);
    await page.click('#filter-os-finished');
    assert.deepEqual(await shownIds(page), [4, 3, 2, 1]);
    assert.equal(app.bridge.calls('showMessageDialog').length, 0);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('stock: tracked parts go down, below zero if need be; untracked stock stays empty; a vanished part is still billed', async () => {
    const app = await openBilling({
        products: [
            product({ name: 'Bateria', price: 50, costPrice: 20, stock: 2 }),
            product({ name: 'Película', price: 10, costPrice: 3, stock: null }),
        ],
        orders: [order({
            id: 1,
            items: [part(1, 'Bateria', 50, 3), part(2, 'Película', 10, 2), part(99, 'Peça removida', 30, 1), labour('Mão de obra', 80), part(1, 'Bateria', 50, 1)],
            totalValue: 330,
        })],
    });
    const { page } = app;
    await openSettle(page, 1);
    await choose(page, { method: 'Dinheiro', account: 'acc-1' });
    await confirmBilling(app);

    const products = await readStore(page, 'products');
    assert.deepEqual(products.map((p) => [p.name, p.stock]), [['Bateria', -2], ['Película', null]]);
    const [sale] = await readStore(page, 'sales');
    assert.deepEqual(sale.products.map((l) => [l.productId, l.name, l.price, l.quantity, l.type, l.costPrice]), [
        [1, 'Bateria', 50, 3, 'product', 20],
        [2, 'Película', 10, 2, 'product', 3],
        [99, 'Peça removida', 30, 1, 'product', 0],
        [null, 'Mão de obra', 80, 1, 'service', 0],
        [1, 'Bateria', 50, 1, 'product', 20],
    ]);
    assert.equal(sale.totalAmount, 330);
    await app.close();
});

test('a failure while billing writes nothing and keeps the order pending; Escape writes nothing', async () => {
    const app = await openBilling({
        products: [product({ name: 'Bateria', price: 50, costPrice: 20, stock: 2 })],
        orders: [order({ id: 1, items: [part(1, 'Bateria', 50, 1)], totalValue: 50 })],
    });
    const { page, bridge } = app;
    const unchanged = async (what) => {
        assert.deepEqual(await readStore(page, 'sales'), [], what);
        assert.equal((await readStore(page, 'service_orders'))[0].status, 'open', what);
        assert.equal((await readStore(page, 'products'))[0].stock, 2, what);
    };

    await openSettle(page, 1);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#settle-os-modal', { state: 'detached' });
    await unchanged('escape');

    // the sale is the last write: stock and order written before it must be undone
    await openSettle(page, 1);
    await page.evaluate(() => { window.addSaleInTransaction = () => Promise.reject(new Error('falha simulada')); });
    await choose(page, { method: 'Pix', account: 'acc-1' });
    const boxed = bridge.waitFor('showMessageDialog');
    await page.click('#confirm-settle-btn');
    assert.deepEqual((await boxed).args, ['Erro ao faturar O.S.: falha simulada', { title: 'Erro', kind: 'error' }]);
    await page.waitForFunction(() => !document.getElementById('confirm-settle-btn').disabled);
    assert.ok(await page.$('#settle-os-modal'));
    await unchanged('failed write');
    assert.equal(bridge.calls('showConfirmDialog').length, 0);
    await page.click('#cancel-settle-btn');
    assert.deepEqual(await shownIds(page), [1]);
    assert.ok(await page.$('.btn-pay-os[data-id="1"]'));
    await app.close();
});

test('card instalments the total cannot carry: the form says why and writes nothing until a count fits', async () => {
    const app = await openBilling({
        products: [product({ name: 'Chip', price: 0.05, costPrice: 0.02, stock: 3 })],
        orders: [order({ id: 1, items: [part(1, 'Chip', 0.05, 1)], totalValue: 0.05 })],
    });
    const { page, bridge } = app;
    const why = (total, n, most) => `Não é possível dividir R$\u00a0${total} em ${n} parcelas: `
        + `cada parcela precisa ser de pelo menos R$\u00a00,01. Escolha até ${most}x.`;
    const form = () => page.evaluate(() => {
        const hint = document.getElementById('settle-installments-hint');
        const select = document.getElementById('settle-installments');
        return {
            hint: hint.offsetParent === null ? null : hint.textContent,
            marked: select.classList.contains('field-invalid'),
            invalid: select.getAttribute('aria-invalid'),
            focused: document.activeElement === select,
            count: select.value,
            fee: document.getElementById('settle-fee').value,
        };
    });
    const unchanged = async (what) => {
        assert.deepEqual(await readStore(page, 'sales'), [], what);
        assert.equal((await readStore(page, 'service_orders'))[0].status, 'open', what);
        assert.equal((await readStore(page, 'products'))[0].stock, 3, what);
    };

    await openSettle(page, 1);
    await choose(page, { method: 'Cartão de Crédito', installments: 7 });
    assert.deepEqual(await form(), { hint: why('0,05', 7, 5), marked: true, invalid: 'true', focused: false, count: '7', fee: '' });
    await page.fill('#settle-fee', '20');
    const shown = await form();
    assert.equal(shown.hint, why('0,06 (total com a taxa)', 7, 6));
    // another method takes no instalments
    await page.selectOption('#settle-method', 'Pix');
    assert.deepEqual([(await form()).marked, (await form()).invalid], [false, null]);
    await page.selectOption('#settle-method', 'Cartão de Crédito');

    const boxed = bridge.waitFor('showMessageDialog');
    await page.click('#confirm-settle-btn');
    assert.deepEqual((await boxed).args, [shown.hint, { title: 'Atenção', kind: 'warning' }]);
    await page.waitForFunction(() => document.activeElement === document.getElementById('settle-installments'));
    assert.deepEqual(await form(), { ...shown, focused: true });
    assert.ok(await page.$('#settle-os-modal'));
    await unchanged('refused');

    await page.selectOption('#settle-installments', '6');
    assert.equal((await form()).hint, null);
    await confirmBilling(app);
    const sales = await readStore(page, 'sales');
    assert.deepEqual(sales.map((s) => [s.installmentNumber, s.totalAmount]), [1, 2, 3, 4, 5, 6].map((k) => [k, 0.01]));
    assert.equal((await readStore(page, 'products'))[0].stock, 2);
    await app.close();
});

'use strict';
// The card fee: one rule for the checkout and the service-order billing, run as one table of
// typed texts against both forms. A refused fee names its field, marks and focuses it, and
// writes nothing.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const { openCheckout, product, addToCart, postOk, postRefused } = require('./sales-fixtures');
const { order, openOrders, readStore, openSettle, confirmBilling } = require('./service-orders-fixtures');

before(setup);
after(teardown);

// typed -> the fee taken in percent, or null when the form must refuse it
const FEES = [
    ['', 0], ['0', 0], ['2,5', 2.5], ['2.5', 2.5], ['2,55 %', 2.55], ['3%', 3], [' 3 ', 3], [',5', 0.5],
    ['100', 100], ['100,00', 100],
    ['100,01', null], ['499', null], ['-1', null], ['2,555', null], ['abc', null], ['1e2', null],
    ['1.000', null], ['2 5', null], ['%', null],
];
const ACCEPTED = FEES.filter(([, fee]) => fee !== null);

// Every sale below is of R$ 100,00, so the stored total is 100 + the fee.
const totalWith = (fee) => Math.round((100 + fee) * 100) / 100;
const refusal = (label) => [
    `O campo "${label}" aceita um número de 0 a 100, com até duas casas decimais (por exemplo, 2,5).`,
    { title: 'Atenção', kind: 'warning' },
];
// marked and announced as invalid to assistive technology (aria-invalid="true"), or neither
const fieldState = (page, id) => page.$eval(`#${id}`, (field) => ({
    marked: field.classList.contains('field-invalid'), invalid: field.getAttribute('aria-invalid'), focused: document.activeElement === field,
}));

test('checkout: the fee table, posted by credit card', async () => {
    const app = await openCheckout({ products: [product({ name: 'Serviço', price: 100, type: 'service' })] });
    const { page } = app;
    for (const [typed, fee] of FEES) {
        const what = JSON.stringify(typed);
        await page.evaluate(() => salesModule.renderNewSaleForm(1));
        await addToCart(page, 'Serviço');
        await page.click('.payment-tag-btn:text-is("Crédito")');
        await page.fill('#installment-fee', typed);
        const preview = await page.innerText('#installment-preview');
        const before = (await readStore(page, 'sales')).length;
        if (fee === null) {
            // no amount from a fee that cannot be taken
            assert.doesNotMatch(preview, /R\$/, what);
            const box = await postRefused(app);
            assert.deepEqual([box.text, box.options], refusal('Taxa/Juros %'), what);
            assert.deepEqual(await fieldState(page, 'installment-fee'), { marked: true, invalid: 'true', focused: true }, what);
            assert.equal((await readStore(page, 'sales')).length, before, what);
        } else {
            const shown = totalWith(fee).toFixed(2).replace('.', ',');
            assert.match(preview, new RegExp(`^= 1x de R\\$\\s${shown}`), what);
            const { marked, invalid } = await fieldState(page, 'installment-fee');
            assert.deepEqual({ marked, invalid }, { marked: false, invalid: null }, what);
            await postOk(app);
            const sales = await readStore(page, 'sales');
            assert.equal(sales.length, before + 1, what);
            assert.equal(sales.at(-1).totalAmount, totalWith(fee), what);
        }
    }
    await app.close();
});

test('service-order billing: the same fee table', async () => {
    const labour = { type: 'service', productId: null, name: 'Troca de tela', quantity: 1, unitPrice: 100, total: 100 };
    const app = await openOrders({
        accounts: [{ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' }],
        // one order per accepted fee, and one left for the refusals at the end
        orders: [...ACCEPTED, null].map((_, i) => order({ id: i + 1, items: [labour], totalValue: 100 })),
    });
    const { page, bridge } = app;
    let next = 1;  // the next order still pending
    for (const [typed, fee] of FEES) {
        const what = JSON.stringify(typed);
        await openSettle(page, next);
        await page.selectOption('#settle-method', 'Cartão de Crédito');
        await page.fill('#settle-fee', typed);
        const before = (await readStore(page, 'sales')).length;
        if (fee === null) {
            const { marked, invalid } = await fieldState(page, 'settle-fee');
            assert.deepEqual({ marked, invalid }, { marked: true, invalid: 'true' }, `${what} marked while typed`);
            const boxed = bridge.waitFor('showMessageDialog');
            await page.click('#confirm-settle-btn');
            assert.deepEqual((await boxed).args, refusal('Taxa Juros %'), what);
            assert.deepEqual(await fieldState(page, 'settle-fee'), { marked: true, invalid: 'true', focused: true }, what);
            assert.equal((await readStore(page, 'sales')).length, before, what);
            assert.equal((await readStore(page, 'service_orders')).find((o) => o.id === next).status, 'open', what);
            await page.click('#cancel-settle-btn');
            await page.waitForSelector('#settle-os-modal', { state: 'detached' });
        } else {
            await confirmBilling(app);
            const sales = await readStore(page, 'sales');
            assert.equal(sales.length, before + 1, what);
            assert.equal(sales.at(-1).totalAmount, totalWith(fee), what);
            next += 1;
        }
    }
    assert.equal(next, ACCEPTED.length + 1);
    await app.close();
});

test('the data layer refuses a fee out of range even when a form lets it through', async () => {
    const app = await openOrders({
        accounts: [{ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' }],
        orders: [order({ id: 1, totalValue: 100 })],
    });
    const refused = await app.page.evaluate(async () => {
        const out = [];
        for (const feePercent of [-1, 100.01, 499]) {
            out.push(await billServiceOrder(1, { paymentMethod: 'Cartão de Crédito', installments: 1, feePercent })
                .then(() => 'billed', (e) => e.message));
        }
        return out;
    });
    assert.deepEqual(refused, ['taxa de juros inválida: -1', 'taxa de juros inválida: 100.01', 'taxa de juros inválida: 499']);
    assert.deepEqual(await readStore(app.page, 'sales'), []);
    await app.close();
});

'use strict';
// Posting a sale: what is written, in one transaction, and what is refused.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const { openCheckout, product, readStore, addToCart, alerts, postOk, postRefused } = require('./sales-fixtures');

before(setup);
after(teardown);

const NBSP = '\u00a0';

async function chooseMethod(page, label) {
    await page.click(`.payment-tag-btn:text-is("${label}")`);
}

const reopen = (page) => page.evaluate(() => salesModule.renderNewSaleForm(1));

test('a Pix sale lowers the stock, stores the sale and its lines, and writes the timeline entry', async () => {
    const app = await openCheckout({
        products: [
            product({ name: 'Caneca', price: 40, costPrice: 12.5, stock: 5, description: 'Azul 300 ml' }),
            product({ name: 'Sem custo', price: 1, costPrice: undefined, type: 'digital' }),
        ],
    });
    const { page } = app;
    await addToCart(page, 'Caneca', 2);
    await page.fill('#saleDate', '2025-05-10');
    await page.selectOption('#saleAccount', 'acc-1');
    await postOk(app);

    const [sale] = await readStore(page, 'sales');
    assert.deepEqual(sale, {
        id: 1, clientId: 1, accountId: 'acc-1', documentType: 'product',
        products: [{ productId: 1, name: 'Caneca', price: 40, quantity: 2, description: 'Azul 300 ml', priceDetail: null, type: 'physical', costPrice: 12.5 }],
        subtotal: 80, discountApplied: 0, couponCode: null, totalAmount: 80, installments: 1,
        paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: '2025-05-10T12:00:00.000Z',
    });
    const products = await readStore(page, 'products');
    assert.equal(products[0].stock, 3);
    const [entry] = await readStore(page, 'interactions');
    assert.equal(entry.type, 'Venda');
    assert.equal(entry.clientId, 1);
    assert.equal(entry.content, `Venda #00001 registrada (Pix - Pago): R$${NBSP}80,00.`);
    assert.ok(entry.timestamp instanceof Date);
    assert.deepEqual(await readStore(page, 'client_packages'), []);
    // Back on the client's page.
    await page.waitForFunction(() => document.body.innerText.includes('Ana Souza') && document.body.innerText.includes('+ Nova Venda'));
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('refused postings show their warning, keep the checkout and write nothing', async () => {
    const app = await openCheckout({
        products: [
            product({ name: 'Caneca', price: 40, stock: 5 }),
            product({ name: 'Pacote A', price: 300, type: 'service', isSessionPackage: true, totalSessions: 5 }),
            product({ name: 'Pacote B', price: 200, type: 'service', isSessionPackage: true, totalSessions: 3 }),
        ],
    });
    const { page } = app;
    const cases = [
        ['empty cart', async () => {}, 'Adicione pelo menos um produto ao pedido para finalizar a venda.'],
        ['two package lines', async () => { await addToCart(page, 'Pacote A'); await addToCart(page, 'Pacote B'); },
            'Registre cada pacote de sessões em uma venda separada.'],
        ['paid without account', async () => { await addToCart(page, 'Caneca'); },
            'Para vendas com status "Pago", você deve selecionar a conta de destino.'],
        ['no sale date', async () => { await addToCart(page, 'Caneca'); await page.selectOption('#saleAccount', 'acc-1'); await page.fill('#saleDate', ''); },
            'Por favor, selecione uma data para a venda.'],
        ['receivable without due date', async () => { await addToCart(page, 'Caneca'); await page.check('input[name="saleStatus"][value="A Receber"]'); },
            "Por favor, selecione uma data de vencimento para vendas 'A Receber'."],
    ];
    for (const [name, arrange, message] of cases) {
        await reopen(page);
        await arrange();
        const cartBefore = await page.evaluate(() => JSON.stringify(salesModule.currentSaleItems));
        const box = await postRefused(app);
        assert.deepEqual(box, { text: message, options: { title: 'Atenção', kind: 'warning' } }, name);
        assert.equal(await page.evaluate(() => JSON.stringify(salesModule.currentSaleItems)), cartBefore, name);
    }
    for (const store of ['sales', 'interactions', 'client_packages']) {
        assert.deepEqual(await readStore(page, store), [], store);
    }
    assert.equal((await readStore(page, 'products'))[0].stock, 5);
    await app.close();
});

test('credit card in 3 instalments: one group of three receivables, shares to the cent', async () => {
    const app = await openCheckout({ products: [product({ name: 'Curso', price: 100, type: 'service' })] });
    const { page } = app;
    await addToCart(page, 'Curso');
    await page.fill('#saleDate', '2025-01-31');
    await chooseMethod(page, 'Crédito');
    // A chosen "Pago" and account do not make a card sale paid.
    await page.check('input[name="saleStatus"][value="Pago"]');
    await page.selectOption('#saleAccount', 'acc-1');
    await page.selectOption('#installment-selector', '3');
    await postOk(app);

    const sales = await readStore(page, 'sales');
    assert.deepEqual(sales.map((s) => [s.installmentNumber, s.totalAmount, s.dueDate]), [
        [1, 33.34, '2025-02-28T12:00:00.000Z'],
        [2, 33.33, '2025-03-31T12:00:00.000Z'],
        [3, 33.33, '2025-04-30T12:00:00.000Z'],
    ]);
    for (const s of sales) {
        assert.equal(s.paymentStatus, 'A Receber');
        assert.equal(s.accountId, null);
        assert.equal(s.installments, 3);
        assert.equal(s.installmentsTotal, 3);
        assert.equal(s.subtotal, 100);
        assert.equal(s.saleGroupId, sales[0].saleGroupId);
        assert.equal(s.saleDate, '2025-01-31T12:00:00.000Z');
    }
    const [entry] = await readStore(page, 'interactions');
    assert.equal(entry.content, `Venda #00001 registrada (Cartão de Crédito - A Receber): R$${NBSP}100,00.`);
    await app.close();
});

test('dates: sale day at 12:00 UTC, card 1x due 30 days later, manual due day at 23:59:59 UTC', async () => {
    const app = await openCheckout({ products: [product({ name: 'Curso', price: 100, type: 'service' })] });
    const { page } = app;
    const rows = [
        { day: '2025-01-31', method: 'Crédito', due: '2025-03-02T12:00:00.000Z', status: 'A Receber', accountId: null },
        { day: '2024-01-31', method: 'Crédito', due: '2024-03-01T12:00:00.000Z', status: 'A Receber', accountId: null },
        { day: '2025-12-15', method: 'Crédito', due: '2026-01-14T12:00:00.000Z', status: 'A Receber', accountId: null },
        { day: '2025-05-10', method: 'Boleto', dueDay: '2025-05-20', due: '2025-05-20T23:59:59.000Z', status: 'A Receber', accountId: null },
        { day: '2025-05-10', method: 'Boleto', paid: true, due: undefined, status: 'Pago', accountId: 'acc-1' },
    ];
    for (const row of rows) {
        await reopen(page);
        await addToCart(page, 'Curso');
        await page.fill('#saleDate', row.day);
        await chooseMethod(page, row.method);
        if (row.dueDay) await page.fill('#dueDate', row.dueDay);
        if (row.paid) {
            await page.check('input[name="saleStatus"][value="Pago"]');
            await page.selectOption('#saleAccount', 'acc-1');
        }
        await postOk(app);
        const sale = (await readStore(page, 'sales')).pop();
        assert.deepEqual(
            [sale.saleDate, sale.dueDate, sale.paymentStatus, sale.accountId, sale.installments],
            [`${row.day}T12:00:00.000Z`, row.due, row.status, row.accountId, 1],
            `${row.method} ${row.day}`);
        assert.equal('dueDate' in sale, row.due !== undefined);
    }
    await app.close();
});

test('card fee and line types: total rounded to cents, stock untouched where not tracked', async () => {
    const app = await openCheckout({
        products: [
            product({ name: 'Cabo', price: 50, stock: null }),
            product({ name: 'Curso', price: 30, type: 'digital' }),
            product({ name: 'Instalação', price: 20, type: 'service', priceDetail: 'por visita' }),
            product({ name: 'Avulso', price: 33.33, type: 'service' }),
        ],
    });
    const { page } = app;
    await addToCart(page, 'Cabo');
    await addToCart(page, 'Curso');
    await addToCart(page, 'Instalação');
    await chooseMethod(page, 'Crédito');
    await page.fill('#installment-fee', '10');
    await postOk(app);
    let sale = (await readStore(page, 'sales')).pop();
    assert.equal(sale.totalAmount, 110);
    assert.equal(sale.subtotal, 100);
    assert.equal(sale.documentType, 'hybrid');
    assert.equal(sale.products[2].priceDetail, 'por visita');
    assert.ok(/^\d{4}-\d{2}-\d{2}T12:00:00\.000Z$/.test(sale.dueDate));
    assert.ok((await readStore(page, 'interactions')).pop().content.endsWith(`: R$${NBSP}110,00.`));
    assert.equal((await readStore(page, 'products'))[0].stock, null);

    // 33.33 + 10 % = 36.663, stored as 36.66.
    await reopen(page);
    await addToCart(page, 'Avulso');
    await chooseMethod(page, 'Crédito');
    await page.fill('#installment-fee', '10');
    await postOk(app);
    sale = (await readStore(page, 'sales')).pop();
    assert.equal(sale.totalAmount, 36.66);
    assert.equal(sale.documentType, 'service');

    const types = await page.evaluate(() => [
        [{ type: 'service' }, { type: 'physical' }], [{ type: 'digital' }], [{ type: 'service' }],
        [], [{ type: '' }], [{ type: 'physical' }, { type: 'digital' }],
    ].map((items) => salesModule.determineDocumentType(items)));
    assert.deepEqual(types, ['hybrid', 'product', 'service', 'service', 'service', 'product']);
    await app.close();
});

// [cart as [product, times], coupon code, instalments, fee typed, stored amounts (first, then
// the others), total with the fee]; every instalment as posting splits it, in whole cents.
const PREVIEW_CASES = [
    [[['Mochila', 2]], null, 6, '2,5', [54.65, 54.63, 54.63, 54.63, 54.63, 54.63], 327.80],
    [[['Curso', 1]], null, 3, '', [33.34, 33.33, 33.33], null],
    [[['Curso', 1]], null, 4, '0', [25, 25, 25, 25], null],
    [[['Taxa', 1]], null, 6, '', [1.70, 1.66, 1.66, 1.66, 1.66, 1.66], null],
    [[['Brinde', 1]], null, 5, '', Array(5).fill(0.01), null],
    [[['Revisão', 1]], null, 1, '3,33', [103.32], 103.32],
    [[['Peça', 3]], null, 7, '1.99 %', [14.62, 14.57, 14.57, 14.57, 14.57, 14.57, 14.57], 102.04],
    [[['Kit', 1]], 'DEZ', 5, '4,99', [37.81, 37.77, 37.77, 37.77, 37.77], 188.89],
    [[['Notebook', 1]], null, 12, '12,5', Array(12).fill(93.75), 1125],
    // 625 × 102,32 / 100 is 639,4999… in binary: half a centavo low without the guard
    [[['Ficha', 1]], null, 1, '2,32', [6.40], 6.40],
];

test('the instalment preview shows the amounts that posting stores, to the cent', async () => {
    const app = await openCheckout({
        products: [
            product({ name: 'Mochila', price: 159.90 }), product({ name: 'Curso', price: 100, type: 'service' }),
            product({ name: 'Taxa', price: 10, type: 'service' }), product({ name: 'Brinde', price: 0.05 }),
            product({ name: 'Revisão', price: 99.99, type: 'service' }), product({ name: 'Peça', price: 33.35 }),
            product({ name: 'Kit', price: 199.90 }), product({ name: 'Notebook', price: 1000 }),
            product({ name: 'Ficha', price: 6.25, type: 'service' }),
        ],
        coupons: [{ code: 'DEZ', type: 'percentage', value: 10, status: 'active', expiry: null, uses: 0 }],
    });
    const { page } = app;
    // "R$ 54,65" -> 54.65
    const money = (text) => Number(text.replace(/[R$\s.\u00a0]/g, '').replace(',', '.'));
    for (const [cart, coupon, count, fee, amounts, withFee] of PREVIEW_CASES) {
        const what = `${cart.map(([n, t]) => `${t}x ${n}`).join()} ${count}x fee ${JSON.stringify(fee)}`;
        await reopen(page);
        for (const [name, times] of cart) await addToCart(page, name, times);
        if (coupon) {
            await page.fill('#coupon-code-input', coupon);
            await page.click('#apply-coupon-btn');
            await page.waitForSelector('#coupon-applied-info', { state: 'visible' });
        }
        await chooseMethod(page, 'Crédito');
        await page.selectOption('#installment-selector', String(count));
        await page.fill('#installment-fee', fee);
        const lines = (await page.innerText('#installment-preview')).split('\n').map((l) => l.trim()).filter(Boolean);

        // "= 1x de R$ a + 5x de R$ b" or "= 6x de R$ a", read back into one amount per instalment
        const shown = [];
        for (const [, times, amount] of lines[0].matchAll(/(\d+)x de (R\$\s[\d.,]+)/g)) {
            for (let i = 0; i < Number(times); i++) shown.push(money(amount));
        }
        const shownTotal = lines.find((l) => l.startsWith('Total com Taxa: '));

        const before = (await readStore(page, 'sales')).length;
        await postOk(app);
        const stored = (await readStore(page, 'sales')).slice(before).map((s) => s.totalAmount);
        assert.deepEqual(stored, amounts, `${what}: stored`);
        assert.deepEqual(shown, stored, `${what}: preview ${JSON.stringify(lines)}`);
        if (withFee === null) {
            assert.equal(shownTotal, undefined, what);
        } else {
            assert.equal(money(shownTotal.slice('Total com Taxa: '.length)), withFee, `${what}: ${shownTotal}`);
            assert.equal(Math.round(stored.reduce((a, b) => a + b, 0) * 100), Math.round(withFee * 100), what);
        }
    }
    await app.close();
});

test('a card total too small for its instalments: preview and posting say why, nothing is written or lost; an empty cart is no sale yet', async () => {
    const app = await openCheckout({
        products: [product({ name: 'Brinde', price: 0.05, stock: 4 }), product({ name: 'Curso', price: 100, type: 'service' })],
        coupons: [{ code: 'CEM', type: 'percentage', value: 100, status: 'active', expiry: null, uses: 0 }],
        quotes: [{ clientId: 1, status: 'Aprovado', products: [{ productId: 1, name: 'Brinde', price: 0.05, quantity: 1 }] }],
    });
    const { page } = app;
    const why = (total, n, most) => `Não é possível dividir R$${NBSP}${total} em ${n} parcelas: `
        + `cada parcela precisa ser de pelo menos R$${NBSP}0,01. ${most === 1 ? 'Escolha 1x.' : `Escolha até ${most}x.`}`;
    // [case, how the checkout is filled, instalments, fee typed, refusal, a count that fits, what it stores];
    // an empty cart refuses no instalments (its posting asks for a product instead)
    const cases = [
        ['an empty cart', async () => {}, 3, '', null],
        ['R$ 0,05 in 7x', () => addToCart(page, 'Brinde'), 7, '', why('0,05', 7, 5), 5, Array(5).fill(0.01)],
        ['the fee makes R$ 0,06', () => addToCart(page, 'Brinde'), 7, '20', why('0,06 (total com a taxa)', 7, 6), 6, Array(6).fill(0.01)],
        ['a 100 % coupon leaves R$ 0,00', async () => {
            await addToCart(page, 'Curso');
            await page.fill('#coupon-code-input', 'CEM');
            await page.click('#apply-coupon-btn');
            await page.waitForSelector('#coupon-applied-info', { state: 'visible' });
        }, 2, '', why('0,00', 2, 1), 1, [0]],
        ['a converted quote', () => page.evaluate(async () => salesModule.renderNewSaleForm(1, await getQuoteById(1))),
            12, '', why('0,05', 12, 5), 5, Array(5).fill(0.01)],
    ];
    const form = () => page.evaluate(() => ({
        count: document.getElementById('installment-selector').value,
        marked: document.getElementById('installment-selector').classList.contains('field-invalid'),
        invalid: document.getElementById('installment-selector').getAttribute('aria-invalid'),
        focused: document.activeElement === document.getElementById('installment-selector'),
        fee: document.getElementById('installment-fee').value,
        cart: JSON.stringify(salesModule.currentSaleItems),
        coupon: salesModule.appliedCoupon && salesModule.appliedCoupon.code,
        preview: document.getElementById('installment-preview').innerText.trim(),
    }));
    for (const [what, fill, count, fee, refusal, fits, stores] of cases) {
        await reopen(page);
        await fill();
        await chooseMethod(page, 'Crédito');
        await page.selectOption('#installment-selector', String(count));
        await page.fill('#installment-fee', fee);
        const shown = await form();
        assert.equal(shown.preview, refusal || '', `${what}: preview`);
        assert.deepEqual([shown.marked, shown.invalid], refusal ? [true, 'true'] : [false, null], `${what}: select marked`);

        const before = [(await readStore(page, 'sales')).length, (await readStore(page, 'interactions')).length];
        const box = await postRefused(app);
        const text = refusal || 'Adicione pelo menos um produto ao pedido para finalizar a venda.';
        assert.deepEqual(box, { text, options: { title: 'Atenção', kind: 'warning' } }, what);
        assert.deepEqual(await form(), { ...shown, focused: Boolean(refusal) }, `${what}: the form as it was`);
        assert.deepEqual([(await readStore(page, 'sales')).length, (await readStore(page, 'interactions')).length], before, what);
        assert.equal((await readStore(page, 'quotes'))[0].status, 'Aprovado', what);
        if (!refusal) continue;

        await page.selectOption('#installment-selector', String(fits));
        // a total of R$ 0,00 goes in one, with no preview
        const preview = (await page.innerText('#installment-preview')).trim();
        if (stores[0] > 0) assert.match(preview, new RegExp(`^= ${fits}x de R\\$`), what);
        else assert.equal(preview, '', what);
        assert.deepEqual([(await form()).marked, (await form()).invalid], [false, null], what);
        await postOk(app);
        const stored = (await readStore(page, 'sales')).slice(before[0]);
        assert.deepEqual(stored.map((s) => s.totalAmount), stores, what);
        assert.ok(stored.every((s) => s.paymentStatus === 'A Receber'), what);
    }
    assert.equal((await readStore(page, 'quotes'))[0].status, 'Convertido');
    await app.close();
});

test('quantities typed with a comma or a point; text that is no number stops the posting', async () => {
    const app = await openCheckout({ products: [product({ name: 'Serviço', price: 100, type: 'service' })] });
    const { page } = app;
    // "3,0" reads 3; "abc" keeps the line at 3, stays in the field and refuses the posting.
    await addToCart(page, 'Serviço');
    const qty = '.cart-item[data-product-id="1"] .qty-input';
    await page.fill(qty, '3,0');
    await page.press(qty, 'Enter');
    assert.equal(await page.inputValue(qty), '3');
    await page.fill(qty, 'abc');
    await page.selectOption('#saleAccount', 'acc-1');
    const box = await postRefused(app);
    assert.equal(box.text, 'A quantidade de "Serviço" não é um número válido. Digite um número inteiro, como 2.');
    assert.equal(await page.inputValue(qty), 'abc');
    // marked, and announced as invalid
    assert.deepEqual(await page.$eval(qty, (f) => [f.classList.contains('field-invalid'), f.getAttribute('aria-invalid')]), [true, 'true']);
    assert.equal(await page.evaluate(() => salesModule.currentSaleItems[0].quantity), 3);
    await page.fill(qty, '2');
    await page.press(qty, 'Enter');
    await postOk(app);
    assert.equal((await readStore(page, 'sales')).pop().products[0].quantity, 2);
    await app.close();
});

test('a session package bought with a coupon: package, discount and the coupon use', async () => {
    const app = await openCheckout({
        products: [
            product({ name: 'Pacote 10', price: 500, type: 'service', isSessionPackage: true, totalSessions: 10, validityDays: 30 }),
            product({ name: 'Pacote livre', price: 100, type: 'service', isSessionPackage: true, totalSessions: 4, validityDays: null }),
        ],
        coupons: [{ code: 'DEZ', type: 'percentage', value: 10, status: 'active', expiry: null }],
    });
    const { page } = app;
    await addToCart(page, 'Pacote 10', 2);
    await page.fill('#coupon-code-input', 'dez');
    await page.click('#apply-coupon-btn');
    await page.waitForFunction(() => salesModule.appliedCoupon !== null);
    await page.fill('#saleDate', '2025-03-10');
    await page.selectOption('#saleAccount', 'acc-1');
    await postOk(app);

    const [sale] = await readStore(page, 'sales');
    assert.deepEqual([sale.subtotal, sale.discountApplied, sale.totalAmount, sale.couponCode, sale.documentType],
        [1000, 100, 900, 'DEZ', 'service']);
    const [pkg] = await readStore(page, 'client_packages');
    assert.deepEqual(pkg, {
        id: 1, clientId: 1, saleId: sale.id, productId: 1, productName: 'Pacote 10', totalSessions: 20, usedSessions: 0,
        purchaseDate: '2025-03-10T12:00:00.000Z', expiryDate: '2025-04-09T12:00:00.000Z', status: 'active',
    });
    assert.equal((await readStore(page, 'coupons'))[0].uses, 1);

    await reopen(page);
    await addToCart(page, 'Pacote livre');
    await page.selectOption('#saleAccount', 'acc-1');
    await postOk(app);
    const pkgs = await readStore(page, 'client_packages');
    assert.deepEqual([pkgs[1].saleId, pkgs[1].totalSessions, pkgs[1].expiryDate], [2, 4, null]);
    assert.equal((await readStore(page, 'coupons'))[0].uses, 1);
    await app.close();
});

test('a failure in the middle of posting leaves nothing written and the cart intact; a retry posts once', async () => {
    // A stray package already holds sale id 1, so the package write of the next sale fails.
    const app = await openCheckout({
        products: [
            product({ name: 'Caneca', price: 40, stock: 5 }),
            product({ name: 'Pacote', price: 100, type: 'service', isSessionPackage: true, totalSessions: 3 }),
        ],
        coupons: [{ code: 'OFF5', type: 'fixed', value: 5, status: 'active', expiry: null, uses: 0 }],
        packages: [{ clientId: 1, saleId: 1, productId: 9, productName: 'Antigo', totalSessions: 1, usedSessions: 0,
            purchaseDate: '2024-01-01T12:00:00.000Z', expiryDate: null, status: 'active' }],
    });
    const { page, bridge } = app;
    await addToCart(page, 'Caneca', 2);
    await addToCart(page, 'Pacote');
    await page.fill('#coupon-code-input', 'OFF5');
    await page.click('#apply-coupon-btn');
    await page.waitForFunction(() => salesModule.appliedCoupon !== null);
    await page.selectOption('#saleAccount', 'acc-1');
    const cartBefore = await page.evaluate(() => JSON.stringify(salesModule.currentSaleItems));

    const alerted = bridge.waitFor('alert');
    await page.click('#save-sale-button');
    assert.equal((await alerted).args[0], 'Ocorreu um erro ao registrar a venda.');
    await page.waitForFunction(() => !document.getElementById('save-sale-button').disabled);

    assert.deepEqual(await readStore(page, 'sales'), []);
    assert.deepEqual(await readStore(page, 'interactions'), []);
    assert.equal((await readStore(page, 'products'))[0].stock, 5);
    assert.equal((await readStore(page, 'coupons'))[0].uses, 0);
    assert.equal((await readStore(page, 'client_packages')).length, 1);
    assert.equal(await page.evaluate(() => JSON.stringify(salesModule.currentSaleItems)), cartBefore);
    assert.equal(await page.evaluate(() => salesModule.allProductsCache[0].stock), 5);
    assert.equal(await page.locator('.product-card', { hasText: 'Caneca' }).locator('.product-stock-sale').textContent(), 'Estoque: 5');

    await page.evaluate(() => new Promise((resolve, reject) => {
        const tx = db.transaction('client_packages', 'readwrite');
        tx.objectStore('client_packages').clear();
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
    }));
    await postOk(app);
    assert.equal((await readStore(page, 'sales')).length, 1);
    assert.equal((await readStore(page, 'interactions')).length, 1);
    assert.equal((await readStore(page, 'products'))[0].stock, 3);
    assert.equal((await readStore(page, 'coupons'))[0].uses, 1);
    await app.close();
});

test('a double press posts one sale; the stock written is the stored one, not the one cached at opening', async () => {
    const app = await openCheckout({ products: [product({ name: 'Caneca', price: 40, stock: 5 })] });
    const { page, bridge } = app;
    await addToCart(page, 'Caneca');
    await page.selectOption('#saleAccount', 'acc-1');
    // The stock changed elsewhere after the checkout read it.
    await page.evaluate(async () => {
        const p = await getProductById(1);
        p.stock = 9;
        await updateProduct(p);
    });
    const alerted = bridge.waitFor('alert');
    await page.evaluate(() => {
        const button = document.getElementById('save-sale-button');
        button.click();
        button.click();
    });
    await alerted;
    await page.waitForSelector('#save-sale-button', { state: 'detached' });
    assert.equal((await readStore(page, 'sales')).length, 1);
    assert.equal((await readStore(page, 'interactions')).length, 1);
    assert.equal((await readStore(page, 'products'))[0].stock, 8);
    assert.deepEqual(alerts(bridge), ['Venda registrada com sucesso!']);
    await app.close();
});

test('a sale from a quote marks it "Convertido" and opens the quote list; a deleted quote is skipped', async () => {
    const quote = (title) => ({
        clientId: 1, title, status: 'Aprovado', totalAmount: 40, notes: '', termsContent: '',
        products: [{ productId: 1, name: 'Caneca', description: '', price: 40, quantity: 1, priceDetail: null }],
    });
    const app = await openCheckout({ products: [product({ name: 'Caneca', price: 40, stock: 5 })], quotes: [quote('A'), quote('B')] }, { quoteId: 1 });
    const { page } = app;
    await page.selectOption('#saleAccount', 'acc-1');
    await postOk(app);
    await page.waitForSelector('#content-area .view-header h2:text-is("Orçamentos")');
    let quotes = await readStore(page, 'quotes');
    assert.deepEqual(quotes.map((q) => q.status), ['Convertido', 'Aprovado']);

    await page.evaluate(async () => salesModule.renderNewSaleForm(1, await getQuoteById(2)));
    await page.evaluate(() => deleteQuote(2));
    await page.selectOption('#saleAccount', 'acc-1');
    await postOk(app);
    quotes = await readStore(page, 'quotes');
    assert.deepEqual(quotes.map((q) => q.id), [1]);
    assert.equal((await readStore(page, 'sales')).length, 2);
    await app.close();
});

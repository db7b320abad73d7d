'use strict';
// Checkout: summary arithmetic, catalogue and cart rules, coupons, payment choices, quotes.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const { openCheckout, product, addToCart, alerts } = require('./sales-fixtures');

before(setup);
after(teardown);

const plain = (text) => String(text).replace(/\u00a0/g, ' ').trim();

const CATALOGUE = [
    product({ name: 'Caneca Azul', price: 40, stock: 2 }),
    product({ name: 'Camiseta', price: 50, stock: 0 }),
    product({ name: 'Consultoria', price: 100, type: 'service', priceDetail: 'por hora' }),
    product({ name: 'Ebook Receitas', price: 30, type: 'digital', sku: 'EBK-01' }),
    product({ name: 'Produto Antigo', price: 10, stock: 10, status: 'inativo' }),
];

test('updateOrderSummary: subtotal, coupon discount (capped, rounded to cents) and total', async () => {
    const app = await openCheckout();
    const cases = [
        { name: 'no coupon', lines: [[100, 2]], coupon: null, subtotal: 200, discount: 0, total: 'R$ 200,00' },
        { name: 'percentage', lines: [[100, 2]], coupon: { type: 'percentage', value: 10 }, subtotal: 200, discount: 20, total: 'R$ 180,00' },
        { name: 'fixed capped at subtotal', lines: [[30, 1]], coupon: { type: 'fixed', value: 50 }, subtotal: 30, discount: 30, total: 'R$ 0,00' },
        { name: 'percentage above 100', lines: [[100, 1]], coupon: { type: 'percentage', value: 150 }, subtotal: 100, discount: 100, total: 'R$ 0,00' },
        { name: 'zero subtotal', lines: [], coupon: { type: 'fixed', value: 50 }, subtotal: 0, discount: 0, total: 'R$ 0,00' },
        { name: 'discount in cents', lines: [[33.33, 1]], coupon: { type: 'percentage', value: 10 }, subtotal: 33.33, discount: 3.33, total: 'R$ 30,00' },
        { name: 'float noise', lines: [[0.1, 3]], coupon: null, subtotal: 0.3, discount: 0, total: 'R$ 0,30' },
    ];
    for (const c of cases) {
        const got = await app.page.evaluate(({ lines, coupon }) => {
            salesModule.currentSaleItems = lines.map(([price, quantity], i) => ({ id: i + 1, name: 'Item ' + i, price, quantity, stock: null }));
            salesModule.appliedCoupon = coupon;
            salesModule.updateOrderSummary();
            return {
                subtotal: salesModule.currentSubtotal,
                discount: salesModule.currentDiscount,
                total: document.getElementById('sale-total').textContent,
                discountShown: document.getElementById('sale-discount-row').style.display !== 'none',
                discountText: document.getElementById('sale-discount').textContent,
                empty: !!document.querySelector('#order-items-body .empty-cart'),
                lines: document.querySelectorAll('#order-items-body .cart-item').length,
            };
        }, c);
        assert.equal(got.subtotal, c.subtotal, c.name);
        assert.equal(got.discount, c.discount, c.name);
        assert.equal(plain(got.total), c.total, c.name);
        assert.equal(got.discountShown, c.discount > 0, c.name);
        if (c.discount > 0) assert.match(plain(got.discountText), /^- R\$ /, c.name);
        assert.equal(got.empty, c.lines.length === 0, c.name);
        assert.equal(got.lines, c.lines.length, c.name);
    }
    await app.close();
});

test('catalogue: active products only, search by name or SKU, stock lines, out-of-stock cards', async () => {
    const app = await openCheckout({ products: CATALOGUE });
    const { page } = app;
    const names = () => page.$$eval('#product-list .product-card .product-name', (els) => els.map((e) => e.textContent));
    assert.deepEqual(await names(), ['Caneca Azul', 'Camiseta', 'Consultoria', 'Ebook Receitas']);

    const stockLine = (name) => page.locator('.product-card', { hasText: name }).locator('.product-stock-sale').textContent();
    assert.equal(await stockLine('Caneca Azul'), 'Estoque: 2');
    assert.equal(await stockLine('Consultoria'), 'Estoque: Ilimitado');
    assert.equal(await stockLine('Ebook Receitas'), 'SKU: EBK-01');

    for (const [term, expected] of [['ebk-', ['Ebook Receitas']], ['CANECA', ['Caneca Azul']], ['zzz', []]]) {
        await page.fill('#product-search', term);
        assert.deepEqual(await names(), expected, term);
    }
    assert.equal(await page.textContent('#product-list .empty-catalog'), 'Nenhum produto encontrado.');
    await page.fill('#product-search', '');

    const tee = page.locator('.product-card', { hasText: 'Camiseta' });
    assert.equal(await tee.getAttribute('aria-disabled'), 'true');
    await tee.click({ force: true });
    assert.equal(await page.locator('.cart-item').count(), 0);
    await app.close();
});

test('cart: stock bound on clicks, typed quantities and buttons', async () => {
    const app = await openCheckout({ products: CATALOGUE });
    const { page, bridge } = app;
    await addToCart(page, 'Caneca Azul', 3);
    const qty = () => page.inputValue('.cart-item[data-product-id="1"] .qty-input');
    assert.equal(await qty(), '2');
    assert.deepEqual(alerts(bridge), ['Estoque máximo para "Caneca Azul" atingido.']);
    assert.match(await page.getAttribute('.product-card[data-product-id="1"]', 'class'), /\bin-cart\b/);

    await page.click('.cart-item[data-product-id="1"] .qty-increase');
    assert.equal(alerts(bridge).length, 2);
    assert.equal(await qty(), '2');

    for (const [typed, expected] of [['5', '2'], ['0', '1'], ['-3', '1']]) {
        await page.fill('.cart-item[data-product-id="1"] .qty-input', typed);
        await page.press('.cart-item[data-product-id="1"] .qty-input', 'Enter');
        assert.equal(await qty(), expected, typed);
    }
    assert.equal(alerts(bridge)[2], 'Estoque máximo para "Caneca Azul" é 2.');
    assert.equal(alerts(bridge).length, 3);

    // An unlimited line takes any quantity; "-" at 1 and "×" remove lines.
    await addToCart(page, 'Consultoria', 4);
    assert.equal(await page.inputValue('.cart-item[data-product-id="3"] .qty-input'), '4');
    assert.equal(plain(await page.textContent('#sale-subtotal')), 'R$ 440,00');
    await page.click('.cart-item[data-product-id="1"] .qty-decrease');
    assert.equal(await page.locator('.cart-item[data-product-id="1"]').count(), 0);
    await page.click('.cart-item[data-product-id="3"] .remove-item-btn');
    assert.equal(await page.textContent('#order-items-body'), 'Seu carrinho está vazio.');
    assert.equal(await page.locator('.product-card.in-cart').count(), 0);
    await app.close();
});

test('coupons: every refusal, expiry by the local calendar day, removal and clearing', async () => {
    const coupons = [
        { code: 'OK10', type: 'percentage', value: 10, status: 'active', expiry: null, uses: 0 },
        { code: 'HOJE', type: 'fixed', value: 5, status: 'active', expiry: '2025-06-10', uses: 0 },
        { code: 'ONTEM', type: 'fixed', value: 5, status: 'active', expiry: '2025-06-09', uses: 0 },
        { code: 'OFF', type: 'percentage', value: 10, status: 'inactive', expiry: '2025-01-01', uses: 0 },
    ];
    const app = await openCheckout({ products: [product({ name: 'Kit', price: 200 })], coupons });
    const { page } = app;
    // 23:30 on 10 June in São Paulo is already 11 June in UTC.
    await page.clock.setFixedTime(new Date('2025-06-11T02:30:00Z'));
    const toast = async () => ({
        text: await page.textContent('#coupon-feedback'),
        kind: (await page.getAttribute('#coupon-feedback', 'class')).replace('coupon-feedback-toast', '').trim(),
    });
    const apply = async (code) => {
        await page.fill('#coupon-code-input', code);
        await page.click('#apply-coupon-btn');
        await page.waitForFunction(() => document.getElementById('coupon-feedback').style.opacity === '1');
        const t = await toast();
        await page.evaluate(() => { document.getElementById('coupon-feedback').style.opacity = '0'; });
        return t;
    };
    const refusals = [
        ['  ', 'Por favor, digite um código.'],
        ['nada', 'Cupom inválido ou não encontrado.'],
        ['off', 'Este cupom não está mais ativo.'],
        ['ontem', 'Este cupom expirou.'],
        ['ok10', 'Adicione itens ao carrinho antes de aplicar o cupom.'],
    ];
    for (const [code, message] of refusals) {
        assert.deepEqual(await apply(code), { text: message, kind: 'error' }, code);
    }

    await addToCart(page, 'Kit');
    assert.deepEqual(await apply('hoje'), { text: 'Cupom aplicado com sucesso!', kind: 'success' });
    assert.equal(await page.isVisible('#coupon-apply-form'), false);
    assert.equal(await page.textContent('#applied-coupon-code'), 'HOJE');
    assert.equal(plain(await page.textContent('#sale-discount')), '- R$ 5,00');
    assert.deepEqual(await page.$eval('#sale-discount', (el) => [getComputedStyle(el).fontWeight, getComputedStyle(el).color]),
        ['700', 'rgb(5, 150, 105)'], 'the discount value in bold green');
    assert.equal(plain(await page.textContent('#sale-total')), 'R$ 195,00');

    await page.click('#remove-coupon-btn');
    assert.equal((await toast()).text, 'Cupom removido.');
    assert.equal(await page.isVisible('#coupon-applied-info'), false);
    assert.equal(await page.isVisible('#sale-discount-row'), false);

    // Enter applies; clearing the cart drops the coupon without a toast.
    await page.fill('#coupon-code-input', 'ok10');
    await page.press('#coupon-code-input', 'Enter');
    await page.waitForFunction(() => salesModule.appliedCoupon !== null);
    assert.equal(plain(await page.textContent('#sale-total')), 'R$ 180,00');
    await page.click('#clear-cart-btn');
    assert.equal((await toast()).text, 'Cupom aplicado com sucesso!');
    assert.equal(await page.evaluate(() => salesModule.appliedCoupon), null);
    assert.equal(await page.isVisible('#coupon-apply-form'), true);

    // The next opening starts without a coupon.
    await addToCart(page, 'Kit');
    await apply('ok10');
    await page.evaluate(() => salesModule.renderNewSaleForm(1));
    assert.equal(await page.evaluate(() => salesModule.appliedCoupon), null);
    assert.equal(await page.isVisible('#coupon-applied-info'), false);
    await app.close();
});

test('payment tags, status radios, due-date shortcuts and the instalment preview', async () => {
    const app = await openCheckout({ products: [product({ name: 'Kit', price: 100, type: 'service' })] });
    const { page } = app;
    const state = () => page.evaluate(() => ({
        method: salesModule.selectedPaymentMethod,
        active: [...document.querySelectorAll('.payment-tag-btn.active')].map((b) => b.dataset.value),
        box: document.getElementById('installment-container').style.display !== 'none',
        status: document.querySelector('input[name="saleStatus"]:checked').value,
        account: document.getElementById('account-selector-container').style.display !== 'none',
        due: document.getElementById('due-date-container').style.display !== 'none',
        instalments: document.getElementById('installment-selector').value,
    }));
    const localDay = (days) => page.evaluate((d) => {
        const t = new Date();
        t.setDate(t.getDate() + d);
        return getLocalDateForInput(t);
    }, days);
    const tag = (label) => page.click(`.payment-tag-btn:text-is("${label}")`);
    const preview = async () => plain(await page.innerText('#installment-preview')).replace(/\s*\n\s*/g, ' | ');

    assert.deepEqual(await state(), { method: 'Pix', active: ['Pix'], box: false, status: 'Pago', account: true, due: false, instalments: '1' });
    await addToCart(page, 'Kit');

    await tag('Crédito');
    assert.deepEqual(await state(), { method: 'Cartão de Crédito', active: ['Cartão de Crédito'], box: true, status: 'A Receber', account: false, due: false, instalments: '1' });
    assert.equal(await preview(), '= 1x de R$ 100,00 | (Recebimento em 30 dias)');
    await page.selectOption('#installment-selector', '3');
    assert.equal(await preview(), '= 1x de R$ 33,34 + 2x de R$ 33,33');
    await page.selectOption('#installment-selector', '2');
    await page.fill('#installment-fee', '10');
    assert.equal(await preview(), '= 2x de R$ 55,00 | Total com Taxa: R$ 110,00');
    await page.fill('#installment-fee', '-5');
    assert.equal(await preview(), 'Taxa inválida: use um número de 0 a 100, como 2,5.');

    await tag('Boleto');
    assert.deepEqual(await state(), { method: 'Boleto', active: ['Boleto'], box: false, status: 'A Receber', account: false, due: true, instalments: '1' });
    assert.equal(await page.inputValue('#dueDate'), await localDay(3));
    await page.click('.due-date-shortcuts [data-days="15"]');
    assert.equal(await page.inputValue('#dueDate'), await localDay(15));
    await page.fill('#dueDate', '2030-01-15');
    await tag('Dinheiro');
    assert.deepEqual(await state(), { method: 'Dinheiro', active: ['Dinheiro'], box: false, status: 'Pago', account: true, due: false, instalments: '1' });
    await tag('Boleto');
    assert.equal(await page.inputValue('#dueDate'), '2030-01-15');

    await tag('Débito');
    await page.check('input[name="saleStatus"][value="A Receber"]');
    assert.deepEqual(await state(), { method: 'Cartão de Débito', active: ['Cartão de Débito'], box: false, status: 'A Receber', account: false, due: true, instalments: '1' });
    await page.check('input[name="saleStatus"][value="Pago"]');
    assert.equal((await state()).account, true);

    // The fee is kept across methods; an empty cart empties the preview.
    await tag('Crédito');
    assert.equal(await page.inputValue('#installment-fee'), '-5');
    await page.click('#clear-cart-btn');
    assert.equal(await preview(), '');
    await app.close();
});

test('converting a quote: the quote\'s lines with catalogue stock and type, unbounded quantities, the way back', async () => {
    const quotes = [{
        clientId: 1, title: 'Orç', status: 'Aprovado', totalAmount: 0, notes: '', termsContent: '',
        products: [
            { productId: 1, name: 'Nome antigo', description: 'Azul\nGrande', price: 1, quantity: 5, priceDetail: null },
            { productId: 99, name: 'Apagado', description: '', price: 7, quantity: 1, priceDetail: 'un.' },
            { productId: 5, name: 'Produto Antigo', description: '', price: 1, quantity: 1, priceDetail: null },
        ],
    }];
    const app = await openCheckout({ products: CATALOGUE, quotes }, { quoteId: 1 });
    const { page } = app;
    const cart = await page.evaluate(() => salesModule.currentSaleItems.map((l) => [l.id, l.name, l.description, l.price, l.quantity, l.type, l.stock]));
    assert.deepEqual(cart, [
        [1, 'Nome antigo', 'Azul\nGrande', 1, 5, 'physical', 2],
        [99, 'Apagado', '', 7, 1, undefined, null],
        [5, 'Produto Antigo', '', 1, 1, 'physical', 10],
    ]);
    assert.equal(await page.locator('.product-card', { hasText: 'Produto Antigo' }).count(), 0);
    assert.equal(await page.inputValue('#sourceQuoteId'), '1');

    await page.click('#cancel-sale-button');
    await page.waitForSelector('#content-area .view-header h2:text-is("Orçamentos")');

    await page.evaluate(() => salesModule.renderNewSaleForm(1));
    await page.click('#cancel-sale-button');
    await page.waitForFunction(() => !document.getElementById('save-sale-button') && document.body.innerText.includes('Ana Souza'));
    await app.close();
});

test('values from records are shown as text, pictures only from PNG or JPEG data', async () => {
    const evil = '<img src=x id="injected">';
    const app = await openCheckout({
        clients: [{ name: evil, status: 'ativo' }],
        accounts: [{ id: 'acc-"x', name: evil, initialBalance: 0, type: 'cash' }],
        products: [
            product({ name: evil, sku: '<b>s</b>', price: 1, imageBase64: 'data:image/svg+xml;base64,PHN2Zy8+' }),
            product({ name: 'Foto', price: 1, imageBase64: 'data:image/png;base64,iVBORw0KGgo=' }),
        ],
    });
    const { page } = app;
    await addToCart(page, 'img src');
    assert.equal(await page.locator('#injected').count(), 0);
    assert.equal(await page.textContent('.view-header h2'), 'Nova Venda para: ' + evil);
    assert.equal(await page.textContent('.product-card[data-product-id="1"] .product-name'), evil);
    assert.equal(await page.textContent('#saleAccount option:nth-child(2)'), evil);
    assert.equal(await page.getAttribute('#saleAccount option:nth-child(2)', 'value'), 'acc-"x');
    const srcs = await page.$$eval('.sale-product-thumbnail img', (els) => els.map((e) => e.getAttribute('src')));
    assert.deepEqual(srcs, ['data:image/png;base64,iVBORw0KGgo=']);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('a large catalogue: every card is reachable by scrolling, search finds any, a click keeps the place', async () => {
    const many = Array.from({ length: 180 }, (_, i) => product({ name: `Item ${i + 1}`, price: i + 1, type: 'service' }));
    const app = await openCheckout({ products: many });
    const { page } = app;
    const count = () => page.locator('#product-list .product-card').count();
    assert.ok(await count() < 180);
    for (let i = 0; i < 20 && await count() < 180; i++) {
        await page.evaluate(() => { const l = document.getElementById('product-list'); l.scrollTop = l.scrollHeight; l.dispatchEvent(new Event('scroll')); });
    }
    assert.equal(await count(), 180);
    const ids = await page.$$eval('#product-list .product-card', (els) => els.map((e) => Number(e.dataset.productId)));
    assert.deepEqual(ids, many.map((_, i) => i + 1));

    await page.locator('.product-card[data-product-id="178"]').scrollIntoViewIfNeeded();
    const before = await page.evaluate(() => document.getElementById('product-list').scrollTop);
    assert.ok(before > 0);
    await page.click('.product-card[data-product-id="178"]');
    assert.equal(await count(), 180);
    assert.equal(await page.evaluate(() => document.getElementById('product-list').scrollTop), before);
    assert.match(await page.getAttribute('.product-card[data-product-id="178"]', 'class'), /\bin-cart\b/);

    await page.fill('#product-search', 'item 179');
    assert.deepEqual(await page.$$eval('#product-list .product-name', (els) => els.map((e) => e.textContent)), ['Item 179']);
    await app.close();
});

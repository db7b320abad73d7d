'use strict';
// Narrow sale receipt: the document written into the print window, and when it prints.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, keepPrintWindows, printNarrowReceipt } = require('./harness');
const { seedData, BASE } = require('./sales-fixtures');

before(setup);
after(teardown);

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
const plain = (text) => String(text).replace(/\u00a0/g, ' ');

function sale(fields) {
    return {
        clientId: 1, accountId: 'acc-1', documentType: 'product',
        products: [{ productId: 1, name: 'Caneca', price: 40, quantity: 2, description: '', priceDetail: null, type: 'physical', costPrice: 10 }],
        subtotal: 80, discountApplied: 0, couponCode: null, totalAmount: 80, installments: 1,
        paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: '2025-05-10T12:00:00.000Z', ...fields,
    };
}

async function openWith(data) {
    const app = await openApp({ seed: seedData, seedArg: { ...BASE, ...data } });
    await keepPrintWindows(app.page);
    return app;
}

// Prints the receipt of `id` and returns what the print window held when it printed.
async function receipt(page, id) {
    const index = await printNarrowReceipt(page, id);
    return page.evaluate((i) => {
        const w = window.__popups[i];
        const doc = w.document;
        const stamp = doc.querySelector('.stamp');
        return {
            title: doc.title,
            heading: doc.querySelector('.receipt h2') ? doc.querySelector('.receipt h2').textContent : null,
            text: doc.body.innerText,
            printed: w.__printed,
            images: [...doc.images].map((img) => img.getAttribute('src')),
            stamp: stamp ? { text: stamp.textContent, color: w.getComputedStyle(stamp).color } : null,
            scripts: doc.scripts.length,
            width: w.getComputedStyle(doc.querySelector('.receipt')).maxWidth,
        };
    }, index);
}

test('a paid Pix sale: header with logo, number, client, lines, payment and thanks; printed after the logo loaded', async () => {
    const app = await openWith({
        sales: [sale({ id: 12 })],
        settings: { name: 'Loja Central', address: 'Rua A, 10', phone: '(11) 3333-4444', receiptLogoBase64: PNG },
    });
    const r = await receipt(app.page, 12);
    assert.equal(r.title, 'Recibo #12');
    assert.deepEqual(r.images, [PNG]);
    assert.deepEqual(r.printed, { images: [true] });
    assert.equal(r.stamp, null);
    assert.equal(r.scripts, 0);
    assert.equal(r.width, '320px');
    const text = plain(r.text);
    for (const piece of ['Rua A, 10', 'Tel: (11) 3333-4444', 'RECIBO DE VENDA #00012', 'Cliente: Ana Souza',
        'Doc: 123.456.789-01', 'Caneca', '2 x R$ 40,00', 'TOTAL: R$ 80,00', 'Pagamento: Pix (Pago)',
        'Obrigado pela preferência!', 'Volte sempre.']) {
        assert.ok(text.includes(piece), piece);
    }
    assert.ok(!text.includes('Loja Central'), 'the logo replaces the name');
    assert.ok(!text.includes('Subtotal') && !text.includes('Desconto') && !text.includes('Parcelado'));
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('discount, cancelled and refunded sales, default header and missing document', async () => {
    const app = await openWith({
        clients: [BASE.clients[0], { name: 'Sem Doc', status: 'ativo', document: '' }],
        sales: [
            sale({ subtotal: 200, discountApplied: 20, totalAmount: 180, couponCode: 'DEZ' }),
            sale({ paymentStatus: 'Cancelado' }),
            sale({ paymentStatus: 'Devolvido', clientId: 2 }),
        ],
    });
    const cases = [
        { id: 1, has: ['Subtotal: R$ 200,00', 'Desconto: -R$ 20,00', 'TOTAL: R$ 180,00', 'Obrigado pela preferência!'], stamp: null },
        { id: 2, has: ['Pagamento: Pix (CANCELADO)', 'COMPROVANTE SEM VALOR FISCAL'], not: ['Obrigado'],
            stamp: { text: 'CANCELADO', color: 'rgba(200, 0, 0, 0.2)' } },
        { id: 3, has: ['Pagamento: Pix (ESTORNADO)', 'COMPROVANTE SEM VALOR FISCAL', 'Cliente: Sem Doc', 'Doc: N/A'],
            stamp: { text: 'DEVOLVIDO', color: 'rgba(255, 100, 0, 0.2)' } },
    ];
    for (const c of cases) {
        const r = await receipt(app.page, c.id);
        const text = plain(r.text);
        assert.equal(r.heading, 'ZARO Riroza', `header of ${c.id}`);
        for (const piece of c.has) assert.ok(text.includes(piece), `${c.id}: ${piece}`);
        for (const piece of c.not || []) assert.ok(!text.includes(piece), `${c.id}: no ${piece}`);
        assert.deepEqual(r.stamp, c.stamp, `stamp of ${c.id}`);
    }
    await app.close();
});

test('an instalment group prints the whole sale: total of the group, instalments and the card fee', async () => {
    const app = await openWith({
        products: [],
        sales: [sale({ paymentMethod: 'Cartão de Crédito', installments: 3, accountId: null, paymentStatus: 'A Receber',
            subtotal: 100, totalAmount: 110 })],
    });
    for (const id of [1, 2]) {
        const text = plain((await receipt(app.page, id)).text);
        for (const piece of ['Subtotal: R$ 100,00', 'Taxa/Juros: +R$ 10,00', 'TOTAL: R$ 110,00',
            'Pagamento: Cartão de Crédito (A Receber)', 'Parcelado em 3x']) {
            assert.ok(text.includes(piece), `${id}: ${piece}`);
        }
    }
    // Records in different states: the receipt says so and how much is in each, never the
    // state of the record it was asked for.
    const mixes = [
        [['Pago', 'A Receber', 'A Receber'], ['(Parcial)', '1 de 3 pagas · R$ 36,68', '2 de 3 a receber · R$ 73,32'], null],
        [['Cancelado', 'Devolvido', 'Cancelado'], ['(ENCERRADO)', '1 de 3 devolvidas · R$ 36,66', '2 de 3 canceladas · R$ 73,34',
            'COMPROVANTE SEM VALOR FISCAL'], 'ENCERRADO'],
    ];
    for (const [statuses, pieces, stamp] of mixes) {
        await app.page.evaluate(async (list) => {
            for (const [i, status] of list.entries()) await updateSale({ ...(await getSaleById(i + 1)), paymentStatus: status });
        }, statuses);
        const r = await receipt(app.page, 1);
        const text = plain(r.text);
        for (const piece of pieces) assert.ok(text.includes(piece), `${statuses}: ${piece}`);
        assert.equal(r.stamp && r.stamp.text, stamp);
    }
    await app.close();
});

test('stored text is written as text and only PNG or JPEG logos are used', async () => {
    const evil = '<img src=x id="injected">';
    const app = await openWith({
        clients: [{ name: evil, status: 'ativo', document: '</td><b>' }],
        sales: [sale({ products: [{ productId: 1, name: '<script>alert(1)</script>', price: 1, quantity: 1, type: 'physical', costPrice: 0 }],
            subtotal: 1, totalAmount: 1, paymentMethod: '<i>Pix</i>' })],
        settings: { name: '<b>Loja</b>', address: '<u>Rua</u>', receiptLogoBase64: 'data:image/svg+xml;base64,PHN2Zy8+' },
    });
    const r = await receipt(app.page, 1);
    assert.deepEqual(r.images, []);
    assert.equal(r.scripts, 0);
    const text = plain(r.text);
    for (const piece of ['<b>Loja</b>', '<u>Rua</u>', `Cliente: ${evil}`, 'Doc: </td><b>', '<script>alert(1)</script>', 'Pagamento: <i>Pix</i> (Pago)']) {
        assert.ok(text.includes(piece), piece);
    }
    await app.close();
});

test('a sale that does not exist opens no window and reports the error', async () => {
    const app = await openWith({});
    const alerted = app.bridge.waitFor('alert');
    await app.page.evaluate(() => salesModule.printReceipt(999));
    assert.match((await alerted).args[0], /^Erro ao gerar recibo: \S/);
    assert.equal(await app.page.evaluate(() => window.__popups.length), 0);
    await app.close();
});

'use strict';
// Sale receipt view: the shown sale (installment groups as one), stamps, titles and footers,
// the blocked and allowed actions, "Voltar", and the recipient change.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, actThenWait } = require('./harness');

before(setup);
after(teardown);

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const NBSP = /\u00a0/g;

const line = (fields) => ({ productId: 1, quantity: 1, costPrice: 0, ...fields });

// Runs in the seed page. Sales are added in order (group records get consecutive keys), then
// `statuses` sets the payment status of single records by key.
async function seedReceipts({ sales, statuses = {}, settings = null, templates = null }) {
    await initDB();
    await addClient({
        name: 'Ana Souza', status: 'ativo', document: '123.456.789-01', phone: '(21) 99999-8888',
        address: { cep: '20000-000', street: 'Rua das Flores', number: '', complement: 'Casa 2', district: 'Centro', city: 'Rio de Janeiro', state: 'RJ' },
    });
    await addClient({ name: 'Bruno Lima', status: 'inativo', document: '987.654.321-00', phone: '' });
    await addClient({ name: 'Carla Dias', status: 'prospecto', document: '', phone: '(11) 3333-4444', address: 'Av. Paulista, 1000' });
    for (const sale of sales) await addSale(sale);
    for (const [id, status] of Object.entries(statuses)) {
        const record = await getSaleById(Number(id));
        record.paymentStatus = status;
        await updateSale(record);
    }
    if (settings) await saveSettings(settings);
    if (templates) await saveDocumentTemplates(templates);
}

const SERVICE = {
    clientId: 1, documentType: 'service', paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1,
    saleDate: '2026-02-10T12:00:00.000Z', subtotal: 100, discountApplied: 0, totalAmount: 100,
    products: [line({ name: 'Consultoria', price: 50, quantity: 2, type: 'service', priceDetail: 'por hora', description: 'linha 1\nlinha 2' })],
};
const CARD_3X = {
    ...SERVICE, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', installments: 3,
    subtotal: 100, discountApplied: 10, totalAmount: 94.5, couponCode: 'DEZ',
};

// Draws the receipt and reads what it shows.
function showReceipt(page, args) {
    return page.evaluate(async (a) => {
        await receiptsModule.renderReceiptView(...a);
        const q = (s) => document.querySelector(s);
        const txt = (s) => (q(s) ? q(s).innerText.replace(/\s+/g, ' ').trim() : null);
        const stamp = q('.receipt-stamp');
        return {
            heading: txt('.view-header h2'),
            number: txt('.danfe-title-box'),
            stamp: stamp ? [stamp.textContent, stamp.className] : null,
            watermark: txt('.receipt-watermark'),
            payment: txt('.payment-details-box'),
            recipient: txt('.danfe-body > .danfe-box'),
            items: txt('.danfe-table-container'),
            footer: q('.danfe-footer-grid') ? Array.from(q('.danfe-footer-grid').children, (b) => b.querySelector('.danfe-box-title').textContent.trim()) : null,
            terms: txt('.terms-text'),
            signature: txt('.signature-box'),
        };
    }, args);
}

describe('what the receipt shows', () => {
    let app;
    before(async () => {
        app = await openApp({
            seed: seedReceipts,
            seedArg: {
                sales: [
                    SERVICE,                                                                  // 1
                    { ...SERVICE, paymentMethod: 'Boleto', paymentStatus: 'A Receber' },      // 2
                    { ...SERVICE, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber' }, // 3 (1x)
                    { ...SERVICE, paymentMethod: 'Cartão de Crédito', paymentStatus: 'Devolvido' }, // 4
                    { ...SERVICE, paymentMethod: 'Dinheiro', paymentStatus: 'Cancelado' },    // 5
                    CARD_3X,                                                                  // 6, 7, 8
                    CARD_3X,                                                                  // 9, 10, 11
                    CARD_3X,                                                                  // 12, 13, 14
                    CARD_3X,                                                                  // 15, 16, 17
                    CARD_3X,                                                                  // 18, 19, 20
                ],
                statuses: {
                    7: 'Pago', 9: 'Devolvido', 10: 'Devolvido', 11: 'Devolvido', 12: 'Cancelado', 13: 'Cancelado', 14: 'Cancelado',
                    15: 'Devolvido', 16: 'Pago', 18: 'Cancelado', 19: 'Devolvido', 20: 'Cancelado',
                },
            },
        });
    });
    after(async () => { await app.close(); });

    test('combined status and stamp', async () => {
        const cases = [
            // [opened id, shown number, stamp, class, watermark]
            ['paid', 1, '00001', 'PAGO', 'is-paid', null],
            ['receivable', 2, '00002', 'A RECEBER', 'is-receivable', null],
            ['card, one instalment, live', 3, '00003', 'APROVADO', 'is-paid', null],
            ['card refunded', 4, '00004', 'DEVOLVIDO', 'is-cancelled', null],
            ['cancelled', 5, '00005', 'CANCELADO', 'is-cancelled', 'Cancelado'],
            ['mixed group', 8, '00006', 'APROVADO', 'is-paid', null],
            ['all-refunded group', 10, '00009', 'DEVOLVIDO', 'is-cancelled', null],
            ['all-cancelled group', 14, '00012', 'CANCELADO', 'is-cancelled', 'Cancelado'],
            // some of the group refunded or cancelled: never "APROVADO" nor "PAGO"
            ['partly refunded group', 17, '00015', 'PARCIAL', 'is-receivable', null],
            ['group refunded and cancelled', 19, '00018', 'ENCERRADO', 'is-cancelled', null],
        ];
        for (const [name, id, number, stamp, cls, watermark] of cases) {
            const shown = await showReceipt(app.page, [id]);
            assert.deepEqual(shown.stamp, [stamp, 'receipt-stamp ' + cls], name);
            assert.match(shown.number, new RegExp(`Nº: ${number} `), name);
            assert.equal(shown.watermark, watermark && watermark.toUpperCase(), name);
            assert.equal(shown.heading, (watermark ? 'Visualizar [CANCELADO] ' : 'Visualizar ') + 'RECIBO DE SERVIÇOS', name);
        }
        // such a group tells how much is in each status, the refunded part struck
        const partly = await showReceipt(app.page, [16]);
        assert.equal(partly.payment.replace(NBSP, ' '), 'PARCIAL FORMA DE PAGAMENTO Cartão de Crédito (3x) '
            + 'PARCELAS 1 de 3 pagas · R$ 31,50 1 de 3 a receber · R$ 31,50 1 de 3 devolvidas · R$ 31,50 '
            + 'SUBTOTAL R$ 100,00 DESCONTO - R$ 10,00 TAXA/JUROS + R$ 4,50 VALOR TOTAL R$ 94,50');
        assert.deepEqual(await app.page.$$eval('.receipt-group-part', (els) => els.map((el) => getComputedStyle(el).textDecorationLine)),
            ['none', 'none', 'line-through']);
        assert.deepEqual(app.errors, []);
    });

    test('lines, emission date and a recipient with fiscal data', async () => {
        const shown = await showReceipt(app.page, [1]);
        assert.match(shown.number, /Emissão: 10\/02\/2026/);
        assert.equal(shown.items.replace(NBSP, ' '),
            'DESCRIÇÃO QTD. VALOR UNIT. SUBTOTAL Consultoria por hora linha 1 linha 2 2 R$ 50,00 R$ 100,00');
        const breaks = await app.page.$$eval('.document-item-description br', (b) => b.length);
        assert.equal(breaks, 1);
        assert.equal(shown.recipient, 'DADOS DO CLIENTE Editar / Completar DESTINATÁRIO / NOME Ana Souza TELEFONE (21) 99999-8888 '
            + 'CPF / CNPJ 123.456.789-01 ENDEREÇO Rua das Flores, S/N - Casa 2 - Centro - Rio de Janeiro/RJ (CEP: 20000-000)');
        assert.deepEqual(shown.footer, ['DADOS DO PAGAMENTO', 'ASSINATURA DO PRESTADOR']);
        assert.equal(shown.payment.replace(NBSP, ' '), 'PAGO FORMA DE PAGAMENTO Pix VALOR TOTAL R$ 100,00');
    });
});

describe('an installment group', () => {
    test('3x with discount and card fee: one receipt numbered by instalment 1, before and after confirmation', async () => {
        const app = await openApp({ seed: seedReceipts, seedArg: { sales: [SERVICE, CARD_3X] } });
        try {
            const before = await showReceipt(app.page, [4, 'finances']);
            assert.deepEqual(before.stamp, ['APROVADO', 'receipt-stamp is-paid']);
            assert.match(before.number, /Nº: 00002 /);
            // subtotal - discount + fee = total, the discount once
            assert.equal(before.payment.replace(NBSP, ' '), 'APROVADO FORMA DE PAGAMENTO Cartão de Crédito (3x) '
                + 'SUBTOTAL R$ 100,00 DESCONTO - R$ 10,00 TAXA/JUROS + R$ 4,50 VALOR TOTAL R$ 94,50');
            assert.equal(before.items.replace(NBSP, ' ').match(/Consultoria/g).length, 1);

            await app.page.evaluate(async () => {
                for (const id of [2, 3, 4]) {
                    const record = await getSaleById(id);
                    await updateSale({ ...record, paymentStatus: 'Pago', accountId: 'acc-1', paymentDate: '2026-03-10T00:00:00.000Z' });
                }
            });
            const after = await showReceipt(app.page, [3, 'finances']);
            assert.deepEqual(after.stamp, ['PAGO', 'receipt-stamp is-paid']);
            assert.equal(after.number, before.number);
            assert.equal(after.payment.replace('PAGO', 'APROVADO'), before.payment);

            const link = (await actThenWait(app, 'openExternalLink', () => app.page.click('#send-whatsapp-btn'))).args[0];
            assert.equal(link, 'https://web.whatsapp.com/send?phone=5521999998888&text='
                + encodeURIComponent('Olá, Ana Souza! Segue o recibo nº 00002 no valor de R$\u00a094,50. Agradecemos a preferência!'));
            const stored = await app.page.evaluate(() => getAllSales());
            assert.equal(stored.length, 4, 'the receipt stores nothing');
        } finally {
            await app.close();
        }
    });
});

describe('titles, footers, terms and signature', () => {
    test('fiscal data decides the title; the lines decide the terms; the settings the signature', async () => {
        const product = { ...SERVICE, documentType: 'product', paymentStatus: 'A Receber', paymentMethod: 'Boleto' };
        const app = await openApp({
            seed: seedReceipts,
            seedArg: {
                templates: { id: 1, quote: {}, receipt: { physicalProduct: 'Garantia física\n90 dias', digitalProduct: 'Licença digital' } },
                sales: [
                    { ...product, products: [line({ name: 'Curso', price: 10, type: 'digital' }), line({ name: 'Livro', price: 20, type: 'physical' })] }, // 1
                    { ...product, products: [line({ name: 'Curso', price: 10, type: 'digital' })] },     // 2
                    { ...product, clientId: 2, products: [line({ name: 'Serviço', price: 10, type: 'service' })] }, // 3
                    { ...SERVICE, clientId: 2, documentType: 'hybrid' },                                 // 4
                    { ...SERVICE, documentType: undefined },                                             // 5
                ],
            },
        });
        try {
            const cases = [
                // [sale, title, footer box, terms]
                [1, 'COMPROVANTE DE VENDA', 'TERMOS DE VENDA / GARANTIA', 'Garantia física 90 dias'],
                [2, 'COMPROVANTE DE VENDA', 'TERMOS DE VENDA / GARANTIA', 'Licença digital'],
                [3, 'PEDIDO DE VENDA', 'TERMOS DE VENDA / GARANTIA', ''],
                [4, 'ORDEM DE SERVIÇO / PEDIDO', 'ASSINATURA DO PRESTADOR', null],
                [5, 'RECIBO DE SERVIÇOS', 'ASSINATURA DO PRESTADOR', null],
            ];
            for (const [id, title, box, terms] of cases) {
                const shown = await showReceipt(app.page, [id]);
                assert.equal(shown.heading, 'Visualizar ' + title, `sale ${id}`);
                assert.deepEqual(shown.footer, ['DADOS DO PAGAMENTO', box], `sale ${id}`);
                assert.equal(shown.terms, terms, `sale ${id}`);
            }
            const simplified = await showReceipt(app.page, [3]);
            assert.equal(simplified.recipient, 'DADOS DO CLIENTE Editar / Completar DESTINATÁRIO / NOME Bruno Lima TELEFONE - '
                + '* Venda simplificada (Consumidor não exigiu identificação fiscal completa).');
            // an address kept as one text counts when longer than five characters
            const typed = (address) => showReceipt(app.page, [5, 'client-detail', null, { name: 'Loja', document: '1', address }]);
            const long = await typed('Av. Paulista, 1000');
            assert.equal(long.heading, 'Visualizar RECIBO DE SERVIÇOS');
            assert.match(long.recipient, /CPF \/ CNPJ 1 ENDEREÇO Av\. Paulista, 1000$/);
            assert.equal((await typed('Rua 1')).heading, 'Visualizar ORDEM DE SERVIÇO / PEDIDO');
            assert.equal((await showReceipt(app.page, [4])).signature, '');

            const signatures = [
                // [settings, picture shown, typed text]
                [{ id: 1, name: 'Loja X', signatureType: 'image', signatureBase64: PNG, signatureRole: 'Técnico' }, PNG, null],
                [{ id: 1, name: 'Loja X', signatureType: 'image', signatureBase64: 'data:image/svg+xml;base64,PHN2Zz4=' }, null, 'Loja X'],
                [{ id: 1, name: 'Loja X', signatureType: 'text', signatureText: 'João <Silva>', signatureRole: 'Técnico' }, null, 'João <Silva>'],
            ];
            for (const [settings, picture, typed] of signatures) {
                const shown = await app.page.evaluate(async (s) => {
                    await saveSettings(s);
                    await receiptsModule.renderReceiptView(4);
                    const img = document.querySelector('.danfe-signature-img');
                    const text = document.querySelector('.danfe-signature-text');
                    await document.fonts.ready;
                    return {
                        picture: img ? img.getAttribute('src') : null,
                        typed: text ? text.textContent : null,
                        font: text ? getComputedStyle(text).fontFamily : null,
                        caveat: document.fonts.check('600 2em Caveat'),
                        role: document.querySelector('.danfe-signature-role').textContent,
                    };
                }, settings);
                assert.equal(shown.picture, picture);
                assert.equal(shown.typed, typed);
                assert.equal(shown.role, settings.signatureRole || '');
                if (typed) {
                    assert.equal(shown.font, 'Caveat, cursive');
                    assert.ok(shown.caveat, 'the handwriting face is loaded');
                }
            }
        } finally {
            await app.close();
        }
    });
});

describe('actions', () => {
    const seedArg = {
        sales: [
            { ...SERVICE, paymentStatus: 'Cancelado' },
            { ...SERVICE, paymentMethod: 'Cartão de Crédito', paymentStatus: 'Devolvido' },
            { ...SERVICE, clientId: 2 },
            SERVICE,
            { ...SERVICE, clientId: 99 },
            CARD_3X, // 6, 7, 8: refunded and cancelled
            CARD_3X, // 9, 10, 11: one refunded, the others paid
        ],
        statuses: { 6: 'Devolvido', 7: 'Cancelado', 8: 'Cancelado', 9: 'Devolvido', 10: 'Pago', 11: 'Pago' },
    };

    test('cancelled and refunded sales are neither printed nor sent; others print and send', async () => {
        const app = await openApp({ seed: seedReceipts, seedArg });
        try {
            const { page, bridge } = app;
            await page.evaluate(() => { window.__prints = 0; window.print = () => { window.__prints += 1; }; });
            const cases = [
                // [opened id, stamp, the refusal's word, or the number and total sent]
                [1, 'CANCELADO', 'cancelado'],
                [2, 'DEVOLVIDO', 'devolvido'],
                [7, 'ENCERRADO', 'encerrado'],
                [4, 'PAGO', null, '00004', '100,00'],
                // part of the sale refunded, the rest paid: the sale still stands
                [10, 'PARCIAL', null, '00009', '94,50'],
            ];
            for (const [id, stamp, refusal, number, total] of cases) {
                assert.equal((await showReceipt(page, [id])).stamp[0], stamp, `stamp of ${id}`);
                const boxes = bridge.boxes().length;
                const prints = await page.evaluate(() => window.__prints);
                const links = bridge.calls('openExternalLink').length;
                if (refusal) {
                    const both = bridge.waitFor('showMessageDialog', 2);
                    await page.click('#print-pdf-btn');
                    await page.click('#send-whatsapp-btn');
                    await both;
                    assert.deepEqual(bridge.boxes().slice(boxes).map((b) => [b.text, b.options.title, b.options.kind]), [
                        [`Não é possível imprimir ou salvar um recibo de uma venda ${refusal}.`, 'Ação Bloqueada', 'warning'],
                        [`Não é possível enviar um recibo de uma venda ${refusal} via WhatsApp.`, 'Ação Bloqueada', 'warning'],
                    ], `${id}`);
                    assert.equal(await page.evaluate(() => window.__prints), prints, `no print of ${id}`);
                    assert.equal(bridge.calls('openExternalLink').length, links, `nothing sent of ${id}`);
                    continue;
                }
                await page.click('#print-pdf-btn');
                await page.waitForFunction((n) => window.__prints === n, prints + 1);
                const link = (await actThenWait(app, 'openExternalLink', () => page.click('#send-whatsapp-btn'))).args[0];
                // no settings saved: the default template
                assert.equal(decodeURIComponent(link), 'https://web.whatsapp.com/send?phone=5521999998888&text='
                    + `Olá, Ana Souza! Segue o recibo nº ${number} no valor de R$\u00a0${total}. Agradecemos a preferência!`, `${id}`);
                assert.equal(bridge.boxes().length, boxes, `no box for ${id}`);
            }
            assert.match(await page.innerText('.danfe-business-info'), /^Sua Empresa/);
            assert.deepEqual(await page.evaluate(() => getAllInteractions()), []);

            await showReceipt(page, [3]);
            const alerted = await actThenWait(app, 'alert', () => page.click('#send-whatsapp-btn'));
            assert.equal(alerted.args[0], 'O cliente selecionado não possui um número de telefone válido.');
        } finally {
            await app.close();
        }
    });

    test('missing sale, missing client and a failed read leave the previous view', async () => {
        const app = await openApp({ seed: seedReceipts, seedArg });
        try {
            await app.page.evaluate(() => { contentArea.innerHTML = '<p id="previous">antes</p>'; });
            const cases = [
                [() => receiptsModule.renderReceiptView(42), 'Venda não encontrada!'],
                [() => receiptsModule.renderReceiptView(5), 'Cliente não encontrado!'],
                [() => receiptsModule.renderReceiptView(4, 'client-detail', 77), 'Cliente não encontrado!'],
                [() => { window.getDocumentTemplates = () => Promise.reject(new Error('falhou')); return receiptsModule.renderReceiptView(4); },
                    'Não foi possível gerar o recibo.'],
            ];
            for (const [draw, text] of cases) {
                const before = app.bridge.boxes().length;
                await app.page.evaluate(draw);
                assert.deepEqual(app.bridge.boxes().slice(before).map((b) => [b.text, b.options.title, b.options.kind]), [[text, 'Erro', 'error']]);
                assert.equal(await app.page.textContent('#previous'), 'antes');
            }
        } finally {
            await app.close();
        }
    });

    test('"Voltar" leads to the origin: the finances page, else the detail page of the sale\'s own client', async () => {
        const app = await openApp({ seed: seedReceipts, seedArg });
        try {
            await app.page.evaluate(() => {
                window.__back = [];
                financesModule.renderFinancesView = (...a) => { window.__back.push(['finances', ...a]); };
                crmModule.renderClientDetailView = (...a) => { window.__back.push(['client', ...a]); };
            });
            await showReceipt(app.page, [4, 'finances']);
            await app.page.click('#back-btn');
            await showReceipt(app.page, [4, 'client-detail', 2]);
            await app.page.click('#back-btn');
            await showReceipt(app.page, [4, undefined, null, { name: 'Outro' }]);
            await app.page.click('#back-btn');
            assert.deepEqual(await app.page.evaluate(() => window.__back), [['finances'], ['client', 1], ['client', 1]]);
        } finally {
            await app.close();
        }
    });
});

describe('recipient change', () => {
    async function openChange(page) {
        await page.click('#change-recipient-btn');
        await page.waitForSelector('#recipient-list-container .recipient-list-item, #recipient-list-container .empty-list-message');
    }
    const listed = (page) => page.$$eval('#recipient-list-container .recipient-list-item', (items) => items.map((i) => i.innerText.replace(/\s+/g, ' ').trim()));

    test('search an existing client, then type one and save it as a new client', async () => {
        const app = await openApp({ seed: seedReceipts, seedArg: { sales: [SERVICE] } });
        try {
            await showReceipt(app.page, [1, 'finances']);
            await openChange(app.page);
            assert.equal(await app.page.textContent('.modal-content h3'), 'Trocar Destinatário do Documento');
            assert.deepEqual(await listed(app.page), ['Ana Souza 123.456.789-01', 'Bruno Lima 987.654.321-00', 'Carla Dias Sem documento']);
            for (const [term, names] of [['BRU', ['Bruno Lima 987.654.321-00']], ['987.654', ['Bruno Lima 987.654.321-00']], ['zzz', []]]) {
                await app.page.fill('#recipient-search-input', term);
                assert.deepEqual(await listed(app.page), names, term);
            }
            assert.equal(await app.page.textContent('#recipient-list-container'), 'Nenhum cliente encontrado.');
            await app.page.fill('#recipient-search-input', '');
            await app.page.click('.recipient-list-item[data-client-id="3"]');
            await app.page.waitForSelector('.receipt-recipient-name:text-is("Carla Dias")');
            assert.equal(await app.page.$('.modal-overlay'), null);
            assert.equal(await app.page.innerText('.view-header h2'), 'Visualizar ORDEM DE SERVIÇO / PEDIDO');

            await openChange(app.page);
            await app.page.click('#show-new-recipient-form-btn');
            assert.equal(await app.page.isVisible('#select-existing-client-section'), false);
            assert.equal(await app.page.isChecked('#save-new-recipient-checkbox'), true);
            await app.page.fill('#new-recipient-name', '   ');
            const warned = app.bridge.waitFor('showMessageDialog');
            await app.page.click('#use-new-recipient-btn');
            const box = await warned;
            assert.deepEqual(box.args, ['O campo Nome / Razão Social é obrigatório.', { title: 'Atenção', kind: 'warning' }]);
            assert.ok(await app.page.isVisible('#new-recipient-form-section'));

            await app.page.fill('#new-recipient-name', '  <b>Zé & Cia</b> ');
            const typed = [
                ['#new-recipient-document', '12345678000190', '12.345.678/0001-90'],
                ['#new-recipient-phone', '21988887777', '(21) 98888-7777'],
                ['#new-recipient-cep', '20000abc123', '20000-123'],
            ];
            for (const [selector, keys, shown] of typed) {
                await app.page.locator(selector).pressSequentially(keys);
                assert.equal(await app.page.inputValue(selector), shown, selector);
            }
            await app.page.fill('#new-recipient-email', 'ze@cia.com');
            await app.page.fill('#new-recipient-street', 'Rua Nova');
            await app.page.fill('#new-recipient-city', 'Niterói');
            await app.page.fill('#new-recipient-state', 'RJ');
            await app.page.click('#use-new-recipient-btn');
            await app.page.waitForSelector('.receipt-recipient-name:text-is("<b>Zé & Cia</b>")');
            assert.equal(await app.page.innerText('.view-header h2'), 'Visualizar RECIBO DE SERVIÇOS');
            assert.match(await app.page.innerText('.danfe-body > .danfe-box'), /Rua Nova, S\/N - Niterói\/RJ \(CEP: 20000-123\)/);

            const clients = await app.page.evaluate(() => getAllClients());
            assert.equal(clients.length, 4);
            const { id, createdAt, ...saved } = clients[3];
            assert.ok(id && createdAt);
            assert.deepEqual(saved, {
                name: '<b>Zé & Cia</b>', document: '12.345.678/0001-90', phone: '(21) 98888-7777', email: 'ze@cia.com', status: 'ativo',
                address: { cep: '20000-123', street: 'Rua Nova', number: '', complement: '', district: '', city: 'Niterói', state: 'RJ' },
            });
            const sale = await app.page.evaluate(() => getSaleById(1));
            assert.equal(sale.clientId, 1, 'the sale keeps its client');
        } finally {
            await app.close();
        }
    });

    test('a failed save is reported and the typed recipient is shown; unticked, nothing is saved', async () => {
        const app = await openApp({ seed: seedReceipts, seedArg: { sales: [SERVICE] } });
        try {
            await app.page.evaluate(() => {
                window.addClient = () => new Promise((resolve, reject) => { window.__failSave = () => reject(new Error('disco cheio')); });
            });
            await showReceipt(app.page, [1]);
            await openChange(app.page);
            await app.page.click('#show-new-recipient-form-btn');
            await app.page.fill('#new-recipient-name', 'Dora');
            await app.page.click('#use-new-recipient-btn');
            await app.page.waitForFunction(() => window.__failSave);
            assert.equal(await app.page.isDisabled('#use-new-recipient-btn'), true);
            const reported = app.bridge.waitFor('showMessageDialog');
            await app.page.evaluate(() => window.__failSave());
            assert.deepEqual((await reported).args, ['Ocorreu um erro ao tentar salvar o novo cliente.', { title: 'Erro', kind: 'error' }]);
            await app.page.waitForSelector('.receipt-recipient-name:text-is("Dora")');

            await app.page.evaluate(() => { window.__adds = 0; window.addClient = async () => { window.__adds += 1; }; });
            await openChange(app.page);
            await app.page.click('#show-new-recipient-form-btn');
            await app.page.fill('#new-recipient-name', 'Eva');
            await app.page.uncheck('#save-new-recipient-checkbox');
            await app.page.click('#use-new-recipient-btn');
            await app.page.waitForSelector('.receipt-recipient-name:text-is("Eva")');
            assert.equal(await app.page.evaluate(() => window.__adds), 0);

            await openChange(app.page);
            await app.page.click('#close-modal-btn');
            assert.equal(await app.page.$('.modal-overlay'), null);
            await openChange(app.page);
            await app.page.mouse.click(5, 5);
            assert.equal(await app.page.$('.modal-overlay'), null);
            assert.equal(await app.page.innerText('.receipt-recipient-name'), 'Eva');
        } finally {
            await app.close();
        }
    });
});

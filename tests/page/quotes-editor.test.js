'use strict';
// Quote editor: lines and quantities, the stored record and its one timeline entry, the
// terms chosen by line type, an edited price carried into a sale, saving that cannot store
// twice, and the client selection with the quick prospect.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const {
    NBSP, quote, product, openWith, openQuotes, waitForFreshList, markStale, rowAction, readStore,
} = require('./quotes-fixtures');

before(setup);
after(teardown);

const SERVICE_TERMS = 'Este orçamento refere-se à prestação de serviços detalhada acima. Válido por 15 dias.';
const PRODUCT_TERMS = 'Proposta válida por 7 dias ou enquanto durar o estoque. O pagamento antecipado garante a reserva do produto.';

const CATALOGUE = [
    product({
        name: 'Caneca', price: 350, stock: 5, description: 'Caneca de porcelana', priceDetail: 'unidade',
        imageBase64: 'data:image/png;base64,iVBORw0KGgo=',
    }),
    product({ name: 'Consultoria', price: 200, type: 'service' }),
    product({ name: 'Ebook', price: 30, type: 'digital' }),
    product({ name: 'Antigo', price: 10, status: 'inativo' }),
];

async function openEditor(app, clientId = 1, quoteId = null) {
    await app.page.evaluate(async ({ clientId, quoteId }) => {
        await quotesModule.renderQuoteForm(clientId, quoteId ? await getQuoteById(quoteId) : null);
    }, { clientId, quoteId });
    await app.page.waitForSelector('#save-quote-button');
}

const addLine = (page, name) => page.locator('#product-list-quote .product-card', { hasText: name }).first().click();

const lines = (page) => page.$$eval('#quote-items-body .cart-item', (items) => items.map((el) => [
    el.querySelector('.cart-item-name').textContent, Number(el.querySelector('.qty-input').value),
]));

// Saves and waits for the success box and the list that follows it.
async function saveOk(app, text) {
    await markStale(app.page);
    const boxed = app.bridge.waitFor('showMessageDialog');
    await app.page.click('#save-quote-button');
    assert.deepEqual((await boxed).args, [text, undefined]);
    await waitForFreshList(app.page);
}

test('lines: the active catalogue, one line per product, quantity rules, the in-quote mark', async () => {
    const app = await openWith({ products: CATALOGUE });
    const { page, bridge } = app;
    try {
        await openEditor(app);
        assert.equal(await page.textContent('.view-header h2'), 'Novo Orçamento para: Ana Souza');
        assert.equal(await page.inputValue('#quote-title'), 'Orçamento');
        assert.deepEqual(await page.$$eval('#product-list-quote .product-name', (els) => els.map((e) => e.textContent)), ['Caneca', 'Consultoria', 'Ebook']);
        assert.deepEqual(await page.$$eval('#product-list-quote .product-stock-sale', (els) => els.map((e) => e.textContent)),
            ['Estoque: 5', 'Estoque: Ilimitado', 'Estoque: Ilimitado']);

        const boxed = bridge.waitFor('showMessageDialog');
        await page.click('#save-quote-button');
        assert.deepEqual((await boxed).args, ['Adicione pelo menos um item ao orçamento.', { title: 'Atenção', kind: 'warning' }]);
        assert.equal((await readStore(page, 'quotes')).length, 0);

        for (let i = 0; i < 7; i++) await addLine(page, 'Caneca'); // past the stock of 5
        await addLine(page, 'Ebook');
        assert.deepEqual(await lines(page), [['Caneca', 7], ['Ebook', 1]]);
        const marked = () => page.$$eval('#product-list-quote .product-card.in-cart .product-name', (els) => els.map((e) => e.textContent));
        assert.deepEqual(await marked(), ['Caneca', 'Ebook']);
        assert.equal(await page.textContent('#quote-total'), `R$${NBSP}2.480,00`);

        // A typed quantity is read when it changes: whole numbers from 1 up.
        for (const [typed, expected] of [['0', 1], ['', 1], ['-3', 1], ['12', 12], ['2.7', 2], ['3,5', 3]]) {
            await page.evaluate((value) => {
                const input = document.querySelector('#quote-items-body .cart-item[data-item-index="0"] .qty-input');
                input.value = value;
                input.dispatchEvent(new Event('change', { bubbles: true }));
            }, typed);
            assert.deepEqual((await lines(page))[0], ['Caneca', expected], `typed ${JSON.stringify(typed)}`);
        }
        // text that is no number stays marked in its field and the save refuses it
        await page.fill('#quote-items-body .cart-item[data-item-index="0"] .qty-input', 'três');
        await page.dispatchEvent('#quote-items-body .cart-item[data-item-index="0"] .qty-input', 'change');
        assert.deepEqual(await page.$eval('#quote-items-body .cart-item[data-item-index="0"] .qty-input',
            (i) => [i.classList.contains('field-invalid'), i.getAttribute('aria-invalid')]), [true, 'true']);
        const refusedQty = bridge.waitFor('showMessageDialog');
        await page.click('#save-quote-button');
        assert.equal((await refusedQty).args[0], 'Informe uma quantidade válida para todos os itens do orçamento.');
        assert.equal((await readStore(page, 'quotes')).length, 0);
        await page.evaluate(() => {
            const input = document.querySelector('#quote-items-body .cart-item[data-item-index="0"] .qty-input');
            input.value = '2';
            input.dispatchEvent(new Event('change', { bubbles: true }));
        });

        await page.click('.cart-item[data-item-index="1"] .qty-decrease');
        assert.deepEqual(await lines(page), [['Caneca', 2]]);
        assert.deepEqual(await marked(), ['Caneca']);
        await page.click('.cart-item[data-item-index="0"] .remove-item-btn');
        assert.equal(await page.textContent('#quote-items-body'), 'Nenhum item no orçamento.');
        assert.equal(await page.textContent('#quote-total'), `R$${NBSP}0,00`);

        await addLine(page, 'Consultoria');
        await page.click('#clear-quote-btn');
        assert.deepEqual(await lines(page), []);
        assert.deepEqual(await marked(), []);

        // "+15d" counts local days: 23:30 of 20 February in São Paulo is already the 21st in UTC.
        const now = new Date('2025-02-21T02:30:00.000Z');
        await page.clock.setFixedTime(now);
        await page.click('.due-date-shortcuts button[data-days="15"]');
        const zone = await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
        const [y, m, d] = new Intl.DateTimeFormat('en-CA', { timeZone: zone }).format(now).split('-').map(Number);
        const expected = new Date(Date.UTC(y, m - 1, d + 15)).toISOString().slice(0, 10);
        if (zone === 'America/Sao_Paulo') assert.equal(expected, '2025-03-07');
        assert.equal(await page.inputValue('#quote-valid-until'), expected);
    } finally {
        await app.close();
    }
});

test('a new quote is stored with six-field lines and one timeline entry; editing keeps status and date and writes none', async () => {
    const app = await openWith({ products: CATALOGUE });
    const { page } = app;
    try {
        await openEditor(app);
        await addLine(page, 'Caneca');
        await page.fill('#quote-title', '');
        await page.fill('#quote-valid-until', '2025-06-30');
        await page.fill('#quote-notes', 'Linha 1\nLinha 2');
        await saveOk(app, 'Orçamento salvo com sucesso!');

        const [stored] = await readStore(page, 'quotes');
        const createdAt = stored.createdAt;
        assert.ok(!Number.isNaN(Date.parse(createdAt)));
        assert.deepEqual(stored, {
            id: 1, clientId: 1, title: '', totalAmount: 350, notes: 'Linha 1\nLinha 2', termsContent: PRODUCT_TERMS,
            products: [{ productId: 1, name: 'Caneca', description: 'Caneca de porcelana', price: 350, quantity: 1, priceDetail: 'unidade' }],
            status: 'Rascunho', createdAt, validUntil: '2025-06-30T00:00:00.000Z',
        });
        let entries = await readStore(page, 'interactions');
        assert.equal(entries.length, 1);
        assert.deepEqual([entries[0].clientId, entries[0].type, entries[0].content], [1, 'Orçamento', `Orçamento #00001 criado: R$${NBSP}350,00.`]);
        assert.ok(entries[0].timestamp instanceof Date, 'stored as a date value');

        // Sent to the client, then its product leaves the catalogue.
        await page.evaluate(async () => {
            const q = await getQuoteById(1);
            q.status = 'Enviado';
            await updateQuote(q);
            await deleteProduct(1);
        });
        await openQuotes(app);
        await rowAction(page, 1, 'edit');
        await page.waitForSelector('#save-quote-button');
        assert.equal(await page.textContent('.view-header h2'), 'Editar Orçamento');
        assert.equal(await page.textContent('#save-quote-button'), 'Atualizar Orçamento');
        assert.deepEqual([await page.inputValue('#quote-title'), await page.inputValue('#quote-valid-until'), await page.inputValue('#quote-notes')],
            ['', '2025-06-30', 'Linha 1\nLinha 2']);
        assert.deepEqual(await lines(page), [['Caneca', 1]]);
        await addLine(page, 'Consultoria');
        await page.fill('#quote-valid-until', '');
        await saveOk(app, 'Orçamento atualizado com sucesso!');

        const [edited] = await readStore(page, 'quotes');
        assert.deepEqual([edited.id, edited.status, edited.createdAt, edited.validUntil, edited.termsContent, edited.totalAmount],
            [1, 'Enviado', createdAt, null, SERVICE_TERMS, 550]);
        assert.deepEqual(edited.products.map((l) => [l.productId, l.name]), [[1, 'Caneca'], [2, 'Consultoria']]);
        entries = await readStore(page, 'interactions');
        assert.equal(entries.length, 1, 'editing writes no timeline entry');
    } finally {
        await app.close();
    }
});

test('terms: a service line chooses the service terms, anything else the product terms', async () => {
    const app = await openWith({
        products: [...CATALOGUE, product({ name: 'Serviço Apagado', price: 80, type: 'service' })],
        quotes: [quote({ products: [{ productId: 5, name: 'Serviço Apagado', description: '', price: 80, quantity: 1, priceDetail: null }] })],
    });
    const { page } = app;
    await page.evaluate(() => deleteProduct(5));
    const cases = [
        // [case, stored quote to edit, catalogue items added, terms]
        ['physical and service', null, ['Caneca', 'Consultoria'], SERVICE_TERMS],
        ['service alone', null, ['Consultoria'], SERVICE_TERMS],
        ['physical and digital', null, ['Caneca', 'Ebook'], PRODUCT_TERMS],
        ['a service whose product was deleted', 1, [], PRODUCT_TERMS],
    ];
    try {
        for (const [name, quoteId, names, terms] of cases) {
            await openEditor(app, 1, quoteId);
            for (const n of names) await addLine(page, n);
            await saveOk(app, quoteId ? 'Orçamento atualizado com sucesso!' : 'Orçamento salvo com sucesso!');
            const stored = await readStore(page, 'quotes');
            const saved = quoteId ? stored.find((q) => q.id === quoteId) : stored[stored.length - 1];
            assert.equal(saved.termsContent, terms, name);
        }
    } finally {
        await app.close();
    }
});

test('an edited price survives the conversion into a sale, and the quote is marked "Convertido"', async () => {
    const app = await openWith({ products: CATALOGUE });
    const { page } = app;
    try {
        await openEditor(app);
        await addLine(page, 'Caneca');
        await page.click('.cart-item .btn-edit-item');
        assert.equal(await page.inputValue('#edit-item-price'), '350,00');
        await page.fill('#edit-item-name', 'Caneca personalizada');
        await page.fill('#edit-item-description', 'Com logo\nem duas cores');
        await page.fill('#edit-item-price', '');
        await page.type('#edit-item-price', '150000');
        assert.equal(await page.inputValue('#edit-item-price'), '1.500,00');
        await page.click('#save-item-changes-btn');
        assert.equal(await page.textContent('#quote-total'), `R$${NBSP}1.500,00`);
        assert.equal(await page.innerText('.cart-item-description'), 'Com logo\nem duas cores');

        // Erasing every digit and saving keeps the price.
        await page.click('.cart-item .btn-edit-item');
        await page.fill('#edit-item-price', '');
        await page.type('#edit-item-price', '9');
        await page.press('#edit-item-price', 'Backspace');
        assert.equal(await page.inputValue('#edit-item-price'), '');
        await page.click('#save-item-changes-btn');
        assert.equal(await page.textContent('#quote-total'), `R$${NBSP}1.500,00`);
        await saveOk(app, 'Orçamento salvo com sucesso!');
        assert.equal((await readStore(page, 'products'))[0].price, 350, 'the catalogue keeps its price');

        await rowAction(page, 1, 'convert');
        await page.waitForSelector('#save-sale-button');
        await page.selectOption('#saleAccount', 'acc-1');
        await markStale(page);
        await page.click('#save-sale-button');
        await waitForFreshList(page);

        const [sale] = await readStore(page, 'sales');
        assert.deepEqual(sale.products, [{
            productId: 1, name: 'Caneca personalizada', price: 1500, quantity: 1, description: 'Com logo\nem duas cores',
            priceDetail: 'unidade', type: 'physical', costPrice: 0,
        }]);
        assert.equal(sale.totalAmount, 1500);
        assert.equal((await readStore(page, 'quotes'))[0].status, 'Convertido');
        assert.equal((await readStore(page, 'products'))[0].stock, 4);
    } finally {
        await app.close();
    }
});

test('saving: a failed timeline entry still succeeds once, a second click stores nothing, a failed write keeps the editor', async () => {
    const app = await openWith({ products: CATALOGUE });
    const { page, bridge } = app;
    try {
        await openEditor(app);
        await addLine(page, 'Ebook');
        await page.evaluate(() => { window.addInteraction = () => Promise.reject(new Error('linha do tempo indisponível')); });
        await saveOk(app, 'Orçamento salvo com sucesso!');
        assert.equal((await readStore(page, 'quotes')).length, 1);
        assert.equal((await readStore(page, 'interactions')).length, 0);
        assert.ok(!bridge.boxes().some((b) => b.options && b.options.kind === 'error'));

        // Hold the write open and press twice.
        await openEditor(app);
        await addLine(page, 'Ebook');
        await page.evaluate(() => {
            const realAdd = window.addQuote;
            window.addQuote = (q) => new Promise((resolve) => { window.releaseSave = () => resolve(realAdd(q)); });
        });
        await page.evaluate(() => {
            const button = document.getElementById('save-quote-button');
            button.click();
            button.click();
        });
        assert.equal(await page.isDisabled('#save-quote-button'), true);
        await markStale(page);
        // the save reaches the write after its own reads
        await page.waitForFunction(() => typeof window.releaseSave === 'function');
        await page.evaluate(() => window.releaseSave());
        await waitForFreshList(page);
        assert.equal((await readStore(page, 'quotes')).length, 2);

        await openEditor(app);
        await addLine(page, 'Ebook');
        await page.evaluate(() => { window.addQuote = () => Promise.reject(new Error('disco cheio')); });
        const boxed = bridge.waitFor('showMessageDialog');
        await page.click('#save-quote-button');
        assert.deepEqual((await boxed).args, ['Ocorreu um erro ao salvar o orçamento.', { title: 'Erro', kind: 'error' }]);
        await page.waitForSelector('#save-quote-button:not([disabled])');
        assert.deepEqual(await lines(page), [['Ebook', 1]]);
    } finally {
        await app.close();
    }
});

test('client selection: search by name or document, and the quick prospect with masks', async () => {
    const app = await openWith({ products: CATALOGUE });
    const { page, bridge } = app;
    const items = () => page.$$eval('#quote-client-list .recipient-list-item strong', (els) => els.map((e) => e.textContent));
    try {
        await openQuotes(app);
        await page.click('#new-quote-button');
        await page.waitForSelector('#quote-client-list .recipient-list-item');
        assert.deepEqual(await items(), ['Ana Souza', 'Bruno Lima', 'Carla Dias']);
        assert.equal(await page.textContent('#quote-client-list .recipient-list-item:nth-child(3) small'), 'Sem documento');
        await page.fill('#quote-client-search', 'BRU');
        assert.deepEqual(await items(), ['Bruno Lima']);
        await page.fill('#quote-client-search', '123.456');
        assert.deepEqual(await items(), ['Ana Souza']);
        await page.fill('#quote-client-search', 'zzz');
        assert.equal(await page.textContent('#quote-client-list'), 'Nenhum cliente encontrado.');
        await page.fill('#quote-client-search', 'carla');
        await page.click('#quote-client-list .recipient-list-item');
        await page.waitForSelector('#save-quote-button');
        assert.equal(await page.textContent('.view-header h2'), 'Novo Orçamento para: Carla Dias');
        assert.equal(await page.locator('.modal-overlay').count(), 0);

        await page.click('#cancel-quote-button');
        await page.waitForSelector('.client-detail-body');
        await openQuotes(app);
        await page.click('#new-quote-button');
        await page.click('#show-new-prospect-form-btn');
        assert.equal(await page.isVisible('#select-existing-client-section'), false);
        const alerted = bridge.waitFor('alert');
        await page.click('#create-prospect-btn');
        assert.equal((await alerted).args[0], 'O nome do cliente é obrigatório.');

        await page.fill('#new-prospect-name', '  Loja <b>Nova</b> ');
        await page.type('#new-prospect-document', '1');
        assert.equal(await page.inputValue('#new-prospect-document'), '1');
        await page.type('#new-prospect-document', '2345678901');
        await page.type('#new-prospect-phone', '21999998888');
        assert.deepEqual([await page.inputValue('#new-prospect-document'), await page.inputValue('#new-prospect-phone')],
            ['123.456.789-01', '(21) 99999-8888']);
        await page.click('#create-prospect-btn');
        await page.waitForSelector('#save-quote-button');
        assert.equal(await page.textContent('.view-header h2'), 'Novo Orçamento para: Loja <b>Nova</b>');
        const created = (await readStore(page, 'clients')).at(-1);
        assert.deepEqual([created.id, created.name, created.document, created.phone, created.status],
            [4, 'Loja <b>Nova</b>', '123.456.789-01', '(21) 99999-8888', 'prospecto']);
    } finally {
        await app.close();
    }
});

test('a large catalogue is drawn in chunks, every card reachable, and adding keeps the place', async () => {
    const many = Array.from({ length: 180 }, (_, i) => product({ name: `Item ${i + 1}`, price: i + 1, type: 'service' }));
    const app = await openWith({ products: many });
    const { page } = app;
    try {
        await openEditor(app);
        const count = () => page.locator('#product-list-quote .product-card').count();
        assert.ok(await count() < 180);
        for (let i = 0; i < 20 && await count() < 180; i++) {
            await page.evaluate(() => { const l = document.getElementById('product-list-quote'); l.scrollTop = l.scrollHeight; l.dispatchEvent(new Event('scroll')); });
        }
        assert.equal(await count(), 180);

        await page.locator('.product-card[data-product-id="178"]').scrollIntoViewIfNeeded();
        const before = await page.evaluate(() => document.getElementById('product-list-quote').scrollTop);
        assert.ok(before > 0);
        await page.click('.product-card[data-product-id="178"]');
        assert.equal(await page.evaluate(() => document.getElementById('product-list-quote').scrollTop), before);
        assert.match(await page.getAttribute('.product-card[data-product-id="178"]', 'class'), /\bin-cart\b/);

        await page.fill('#product-search-quote', 'item 179');
        assert.deepEqual(await page.$$eval('#product-list-quote .product-name', (els) => els.map((e) => e.textContent)), ['Item 179']);
        await page.fill('#product-search-quote', 'item 178');
        assert.match(await page.getAttribute('.product-card[data-product-id="178"]', 'class'), /\bin-cart\b/);
    } finally {
        await app.close();
    }
});

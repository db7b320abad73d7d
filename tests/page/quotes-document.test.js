'use strict';
// Quote document: its boxes and typed texts shown literally, printing, the WhatsApp web send
// link, and a recipient that is shown but never stored.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const { NBSP, quote, openWith, openQuotes, waitForFreshList, markStale, rowAction, readStore } = require('./quotes-fixtures');

before(setup);
after(teardown);

async function openDocument(app, id) {
    await openQuotes(app);
    await rowAction(app.page, id, 'view');
    await app.page.waitForSelector('.quote-document-container');
}

const boxTitles = (page) => page.$$eval('.quote-document-container .danfe-box-title', (els) => els.map((e) => e.firstChild.textContent.trim()));

test('the document: heading, items with detail and description lines, notes and terms as typed, the stored total', async () => {
    const app = await openWith({
        quotes: [
            quote({
                title: 'Proposta de Serviços', totalAmount: 999, notes: '<b>negrito</b>\nsegunda linha', termsContent: 'Pagamento <script>x</script>',
                products: [
                    { productId: 1, name: 'Site <i>novo</i>', description: 'Linha 1\nLinha 2', price: 300, quantity: 2, priceDetail: null },
                    { productId: 2, name: 'Hora técnica', description: '', price: 150.5, quantity: 1, priceDetail: 'por hora' },
                ],
            }),
            quote({ title: '' }, '2025-01-02'),
        ],
    });
    const { page } = app;
    try {
        await openDocument(app, 1);
        assert.equal(await page.textContent('.view-header h2'), 'Proposta de Serviços #00001');
        const titles = await boxTitles(page);
        assert.deepEqual(titles.filter((t) => ['ITENS / SERVIÇOS', 'OBSERVAÇÕES', 'TERMOS E CONDIÇÕES'].includes(t)),
            ['ITENS / SERVIÇOS', 'OBSERVAÇÕES', 'TERMOS E CONDIÇÕES']);

        const rows = await page.$$eval('.danfe-table-container tbody tr', (trs) => trs.map((tr) => {
            const text = (selector) => { const el = tr.querySelector(selector); return el ? el.innerText : null; };
            return [text('strong'), text('.document-item-subtitle'), text('.document-item-description'), ...Array.from(tr.cells).slice(1).map((td) => td.textContent.trim())];
        }));
        assert.deepEqual(rows, [
            ['Site <i>novo</i>', null, 'Linha 1\nLinha 2', '2', `R$${NBSP}300,00`, `R$${NBSP}600,00`],
            ['Hora técnica', 'por hora', null, '1', `R$${NBSP}150,50`, `R$${NBSP}150,50`],
        ]);
        assert.equal(await page.textContent('.grand-total'), `R$${NBSP}999,00`);

        const notes = await page.$$eval('.quote-notes-text', (ps) => ps.map((p) => [p.innerText, p.children.length - p.querySelectorAll('br').length]));
        assert.deepEqual(notes, [['<b>negrito</b>\nsegunda linha', 0], ['Pagamento <script>x</script>', 0]]);

        await page.evaluate(() => { window.print = () => { window.printed = (window.printed || 0) + 1; }; });
        await page.click('#print-quote-btn');
        assert.equal(await page.evaluate(() => window.printed), 1);

        await markStale(page);
        await page.click('#back-to-quotes-btn');
        await waitForFreshList(page);
        await rowAction(page, 2, 'view');
        await page.waitForSelector('.view-header h2:text-is("Orçamento #00002")');
        assert.deepEqual((await boxTitles(page)).filter((t) => t !== 'DADOS DO CLIENTE / CONTRATANTE'), ['ITENS / SERVIÇOS']);
    } finally {
        await app.close();
    }
});

test('a quote or client that is gone: the data error box, then the list', async () => {
    const app = await openWith({ quotes: [quote(), quote({ clientId: 3 }, '2025-01-02')] });
    const { page, bridge } = app;
    try {
        await openQuotes(app);
        await page.evaluate(async () => {
            await deleteQuote(1);
            await new Promise((resolve, reject) => {
                const tx = db.transaction('clients', 'readwrite');
                tx.objectStore('clients').delete(3);
                tx.oncomplete = resolve;
                tx.onerror = () => reject(tx.error);
            });
        });
        for (const [id, text] of [[1, 'Orçamento com ID 1 não foi encontrado.'], [2, 'O cliente associado a este orçamento não foi encontrado.']]) {
            await markStale(page);
            const boxed = bridge.waitFor('showMessageDialog');
            await rowAction(page, id, 'view');
            assert.deepEqual((await boxed).args, [text, { title: 'Erro de Dados', kind: 'error' }]);
            await waitForFreshList(page);
        }
    } finally {
        await app.close();
    }
});

test('WhatsApp: the web send link with the filled template, exactly encoded; failures reported', async () => {
    const app = await openWith({ quotes: [quote({ totalAmount: 350 }), quote({ clientId: 3 }, '2025-01-02')] });
    const { page, bridge } = app;
    try {
        await openDocument(app, 1);
        const opened = bridge.waitFor('openExternalLink');
        await page.click('#send-quote-whatsapp-btn');
        assert.equal((await opened).args[0], 'https://web.whatsapp.com/send?phone=5511987654321&text='
            + 'Ol%C3%A1%2C%20Ana%20Souza!%20Segue%20o%20or%C3%A7amento%20n%C2%BA%2000001%20no%20valor%20de%20R%24%C2%A0350%2C00.');

        await page.evaluate(() => saveSettings({ name: 'Loja & Cia', whatsappQuoteTemplate: '{client_name}: {doc_value}\n{company_name}' }));
        bridge.answer('openExternalLink', new Error('link recusado'));
        await openDocument(app, 1);
        const boxed = bridge.waitFor('showMessageDialog');
        await page.click('#send-quote-whatsapp-btn');
        assert.equal(bridge.calls('openExternalLink').at(-1).args[0],
            'https://web.whatsapp.com/send?phone=5511987654321&text=Ana%20Souza%3A%20R%24%C2%A0350%2C00%0ALoja%20%26%20Cia');
        assert.deepEqual((await boxed).args, ['Não foi possível abrir o WhatsApp.', { title: 'Erro', kind: 'error' }]);

        await openDocument(app, 2);
        const alerted = bridge.waitFor('alert');
        await page.click('#send-quote-whatsapp-btn');
        assert.equal((await alerted).args[0], 'O cliente selecionado não possui um número de telefone válido para envio via WhatsApp.');
        assert.equal(bridge.calls('openExternalLink').length, 2);
    } finally {
        await app.close();
    }
});

test('another recipient: a registered client or typed data, shown until the document is opened again', async () => {
    const app = await openWith({ quotes: [quote()] });
    const { page, bridge } = app;
    const shownName = () => page.$eval('.quote-document-container .danfe-body', (el) => el.innerText);
    const waitForRecipient = (pattern) => page.waitForFunction((source) => {
        const body = document.querySelector('.quote-document-container .danfe-body');
        return Boolean(body) && new RegExp(source).test(body.innerText);
    }, pattern);
    try {
        await openDocument(app, 1);
        assert.match(await shownName(), /Ana Souza/);
        await page.click('#change-recipient-btn');
        await page.waitForSelector('#recipient-list-container .recipient-list-item');
        assert.equal(await page.textContent('.modal-content h3'), 'Trocar Destinatário do Documento');
        await page.fill('#recipient-search-input', '987.654');
        await page.click('#recipient-list-container .recipient-list-item:has-text("Bruno Lima")');
        await waitForRecipient('Bruno Lima');
        assert.equal(await page.locator('.modal-overlay').count(), 0);

        // Typed data: masked as typed, the name required, nothing stored.
        await page.click('#change-recipient-btn');
        await page.click('#show-new-recipient-form-btn');
        assert.equal(await page.isVisible('#select-existing-client-section'), false);
        const alerted = bridge.waitFor('alert');
        await page.click('#use-new-recipient-btn');
        assert.equal((await alerted).args[0], 'O campo Nome / Razão Social é obrigatório.');
        await page.fill('#new-recipient-name', '  Empresa <X>\nLtda ');
        await page.type('#new-recipient-document', '11222333000181');
        assert.equal(await page.inputValue('#new-recipient-document'), '11.222.333/0001-81');
        await page.click('#use-new-recipient-btn');
        await waitForRecipient('Empresa <X>');
        const typedAlert = bridge.waitFor('alert');
        await page.click('#send-quote-whatsapp-btn');
        assert.equal((await typedAlert).args[0], 'O cliente selecionado não possui um número de telefone válido para envio via WhatsApp.');
        assert.equal((await readStore(page, 'clients')).length, 3);

        await markStale(page);
        await page.click('#back-to-quotes-btn');
        await waitForFreshList(page);
        await rowAction(page, 1, 'view');
        await waitForRecipient('Ana Souza');
        assert.equal((await readStore(page, 'quotes'))[0].clientId, 1);
    } finally {
        await app.close();
    }
});

'use strict';
// Quote list: tabs, search, order and paging; row actions by status; the status modal;
// the list state reset on every way back; failures reported instead of an empty list.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const {
    NBSP, quote, product, openWith, openQuotes, markStale, waitForFreshList, relist, rowIds, pagingText, rowAction, readStore,
} = require('./quotes-fixtures');

before(setup);
after(teardown);

const range = (from, to) => Array.from({ length: from - to + 1 }, (_, i) => from - i);
const OPEN = ['Rascunho', 'Enviado', 'Aprovado'];

test('tabs, search, newest-first order and paging over one fixture', async () => {
    // Quotes 1-25 open (created on day 1..25 of January, clients Bruno, Carla, Ana in turn);
    // 26 converted; 27 rejected of a client that no longer exists; 28 rejected with a validity.
    const quotes = [];
    for (let i = 1; i <= 25; i++) {
        quotes.push(quote({ clientId: (i % 3) + 1, status: OPEN[i % 3] }, `2025-01-${String(i).padStart(2, '0')}`));
    }
    quotes.push(quote({ clientId: 2, status: 'Convertido' }, '2025-01-26'));
    quotes.push(quote({ clientId: 99, status: 'Rejeitado' }, '2025-02-01'));
    quotes.push(quote({ clientId: 3, status: 'Rejeitado', totalAmount: 1500, validUntil: '2025-06-30T00:00:00.000Z' }, '2025-02-02'));
    const app = await openWith({ quotes });
    const { page } = app;
    try {
        await openQuotes(app);
        const bruno = [25, 22, 19, 16, 13, 10, 7, 4, 1];
        const steps = [
            // [action, ids shown, paging text]
            [null, range(25, 16), 'Anterior Página 1 de 3 Próximo'],
            [{ click: '#next-quote-page' }, range(15, 6), 'Anterior Página 2 de 3 Próximo'],
            [{ click: '#next-quote-page' }, range(5, 1), 'Anterior Página 3 de 3 Próximo'],
            [{ search: 'BRUNO' }, bruno, ''],
            [{ tab: 'Convertido' }, [26], ''],
            [{ tab: 'Rejeitado' }, [28, 27], ''],
            [{ search: 'não encontrado' }, [27], ''],
            [{ search: 'zzz' }, [], ''],
            [{ tab: 'todos' }, range(28, 19), 'Anterior Página 1 de 3 Próximo'],
            [{ click: '#next-quote-page' }, range(18, 9), 'Anterior Página 2 de 3 Próximo'],
            [{ click: '#prev-quote-page' }, range(28, 19), 'Anterior Página 1 de 3 Próximo'],
        ];
        for (const [action, ids, paging] of steps) {
            const label = JSON.stringify(action);
            if (action) {
                await relist(page, async () => {
                    if (action.click) await page.click(action.click);
                    if (action.tab) await page.click(`.filter-tab-btn[data-status-filter="${action.tab}"]`);
                    if (action.search !== undefined) await page.fill('#quote-search', action.search);
                });
            }
            assert.deepEqual(await rowIds(page), ids, label);
            assert.equal(await pagingText(page), paging, label);
            if (action && action.tab) {
                assert.equal(await page.inputValue('#quote-search'), '', `${label}: a tab empties the search`);
                assert.deepEqual(await page.$$eval('.filter-tab-btn.active', (b) => b.map((x) => x.dataset.statusFilter)), [action.tab]);
            }
        }
        assert.equal(await page.isDisabled('#prev-quote-page'), true);
        assert.equal(await page.isDisabled('#next-quote-page'), false);

        await relist(page, () => page.fill('#quote-search', 'zzz'));
        assert.equal(await page.textContent('#quotes-table-body'), 'Nenhum orçamento encontrado para os filtros aplicados.');

        // Cells of one row, and the action buttons each status offers.
        await relist(page, () => page.fill('#quote-search', ''));
        const cells = await page.$$eval('#quotes-table-body tr[data-id="28"] td', (tds) => tds.slice(0, 6).map((td) => td.textContent.trim()));
        assert.deepEqual(cells, ['#00028', 'Carla Dias', 'Rejeitado', '02/02/2025', '30/06/2025', `R$${NBSP}1.500,00`]);
        assert.equal(await page.getAttribute('#quotes-table-body tr[data-id="28"] .status-badge', 'class'), 'status-badge status-rejeitado');
        const actions = (id) => page.$$eval(`#quotes-table-body tr[data-id="${id}"] button`, (bs) => bs.map((b) => b.dataset.action));
        assert.deepEqual(await actions(27), ['view', 'convert', 'delete']);
        assert.deepEqual(await actions(26), ['view', 'convert', 'delete']);
        assert.deepEqual(await actions(25), ['view', 'edit', 'update-status', 'convert', 'delete']); // Enviado
        assert.deepEqual(await actions(24), ['view', 'edit', 'update-status', 'convert', 'delete']); // Rascunho
        assert.deepEqual(await actions(23), ['view', 'convert', 'delete']); // Aprovado
        assert.equal(await page.textContent('#quotes-table-body tr[data-id="25"] td.col-quote-due'), 'N/A');

        const alerted = app.bridge.waitFor('alert');
        await rowAction(page, 26, 'convert');
        assert.equal((await alerted).args[0], 'Este orçamento já foi convertido em uma venda.');
        assert.ok(await page.isVisible('#quote-list-wrapper'));
    } finally {
        await app.close();
    }
});

test('no quote at all: the empty state in every tab, and its button opens the client selection', async () => {
    const app = await openWith({});
    const { page } = app;
    try {
        await openQuotes(app);
        assert.equal(await page.textContent('.empty-state-title'), 'Nenhum orçamento criado');
        assert.equal(await pagingText(page), '');
        await page.click('.filter-tab-btn[data-status-filter="todos"]');
        assert.equal(await page.textContent('#add-quote-empty-state-btn'), '+ Criar Primeiro Orçamento');
        await page.click('#add-quote-empty-state-btn');
        await page.waitForSelector('.modal-content #quote-client-list .recipient-list-item');
        assert.equal(await page.textContent('.modal-content h3'), 'Novo Orçamento');
    } finally {
        await app.close();
    }
});

test('every way back to the list opens page 1 of "Abertos" with an empty search', async () => {
    const quotes = [];
    for (let i = 1; i <= 24; i++) quotes.push(quote({ clientId: (i % 3) + 1 }, `2025-01-${String(i).padStart(2, '0')}`));
    const app = await openWith({ quotes, products: [product({ name: 'Caneca', price: 100, stock: 50 })] });
    const { page, bridge } = app;
    const paths = {
        'editor save': async (id) => {
            await rowAction(page, id, 'edit');
            await page.click('#save-quote-button');
        },
        'checkout post': async (id) => {
            await rowAction(page, id, 'convert');
            await page.selectOption('#saleAccount', 'acc-1');
            await page.click('#save-sale-button');
        },
        'checkout cancel': async (id) => {
            await rowAction(page, id, 'convert');
            await page.click('#cancel-sale-button');
        },
        'document "Voltar"': async (id) => {
            await rowAction(page, id, 'view');
            await page.click('#back-to-quotes-btn');
        },
        'status change': async (id) => {
            await rowAction(page, id, 'update-status');
            await page.click('#save-status-btn');
        },
        delete: async (id) => {
            await rowAction(page, id, 'delete');
        },
    };
    try {
        await openQuotes(app);
        for (const [index, [name, run]] of Object.entries(paths).entries()) {
            // Leave page 1, "Abertos" and the empty search behind.
            await relist(page, () => page.click('.filter-tab-btn[data-status-filter="todos"]'));
            await relist(page, () => page.fill('#quote-search', 'a'));
            await relist(page, () => page.click('#next-quote-page'));
            assert.match(await pagingText(page), /Página 2 de/, name);
            // Each path takes another quote of the page, so the writes do not meet.
            const id = (await page.$$eval('#quotes-table-body button[data-action="edit"]', (bs) => bs.map((b) => Number(b.dataset.id))))[index];

            await markStale(page);
            await run(id);
            await waitForFreshList(page);
            assert.deepEqual(await page.$$eval('.filter-tab-btn.active', (b) => b.map((x) => x.dataset.statusFilter)), ['abertos'], name);
            assert.equal(await page.inputValue('#quote-search'), '', name);
            assert.match(await pagingText(page), /^Anterior Página 1 de \d+ Próximo$/, name);
        }
        const stored = await readStore(page, 'quotes');
        assert.equal(stored.length, 23, 'the delete removed one quote');
        assert.deepEqual(stored.filter((q) => q.status !== 'Rascunho').map((q) => q.status).sort(), ['Convertido', 'Enviado']);
        assert.ok(bridge.boxes().some((b) => b.text === 'Orçamento excluído com sucesso.'));
    } finally {
        await app.close();
    }
});

test('status modal: current status chosen, the write, a failed write keeps it open', async () => {
    const app = await openWith({ quotes: [quote({ status: 'Enviado' }), quote({}, '2025-01-02')] });
    const { page, bridge } = app;
    try {
        await openQuotes(app);
        await rowAction(page, 2, 'update-status');
        assert.equal(await page.textContent('.modal-content h3'), 'Atualizar Status do Orçamento #00002');
        assert.deepEqual(await page.$$eval('#quote-status-select option', (os) => os.map((o) => o.value)), ['Enviado', 'Aprovado', 'Rejeitado']);
        assert.equal(await page.inputValue('#quote-status-select'), 'Enviado', 'a draft offers "Enviado"');
        await page.click('#close-modal-btn');
        assert.equal(await page.locator('.modal-overlay').count(), 0);

        await rowAction(page, 1, 'update-status');
        assert.equal(await page.inputValue('#quote-status-select'), 'Enviado');
        await page.evaluate(() => { window.updateQuote = () => Promise.reject(new Error('disco cheio')); });
        await page.selectOption('#quote-status-select', 'Aprovado');
        const boxed = bridge.waitFor('showMessageDialog');
        await page.click('#save-status-btn');
        const failure = await boxed;
        assert.deepEqual(failure.args, ['Falha ao atualizar o status.', { kind: 'error' }]);
        await page.waitForSelector('#save-status-btn:not([disabled])');
        assert.equal((await readStore(page, 'quotes'))[0].status, 'Enviado');
    } finally {
        await app.close();
    }
});

test('failed reads and deletes are reported, not shown as an empty list', async () => {
    const app = await openWith({ quotes: [quote()] });
    const { page, bridge } = app;
    try {
        await openQuotes(app);
        await page.evaluate(() => { window.deleteQuote = () => Promise.reject(new Error('bloqueado')); });
        const boxed = bridge.waitFor('showMessageDialog');
        await rowAction(page, 1, 'delete');
        assert.deepEqual((await boxed).args, ['Não foi possível excluir o orçamento.', { title: 'Erro', kind: 'error' }]);
        assert.deepEqual(await rowIds(page), [1]);
        assert.equal(bridge.calls('showConfirmDialog')[0].args[0], 'Tem certeza que deseja excluir este orçamento?');

        bridge.answer('showConfirmDialog', false);
        await rowAction(page, 1, 'delete');
        await page.waitForSelector('#quotes-table-body button[data-action="delete"]:not([disabled])');
        assert.equal(bridge.calls('showMessageDialog').length, 1, 'a cancelled delete shows nothing more');

        await page.evaluate(() => { window.getAllQuotes = () => Promise.reject(new Error('leitura falhou')); });
        const readBox = bridge.waitFor('showMessageDialog');
        await page.click('#nav-item-quotes a');
        assert.deepEqual((await readBox).args, ['Não foi possível carregar os orçamentos.', { title: 'Erro', kind: 'error' }]);
        assert.equal(await page.textContent('#quotes-table-body'), 'Erro ao carregar orçamentos.');
    } finally {
        await app.close();
    }
});

'use strict';
// General history: cards with live sale states, period, type and text filters, type options,
// paging, kept filters, card buttons and a failed read.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');
const { seedData } = require('./sales-fixtures');

before(setup);
after(teardown);

// Local (America/Sao_Paulo, UTC-3) moments.
const local = (m, d, h = 12, min = 0) => new Date(Date.UTC(2025, m - 1, d, h + 3, min)).toISOString();
// Wednesday, March 5th 2025.
const NOW = new Date(local(3, 5, 15));

const sale = (fields) => ({ clientId: 1, products: [], paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: local(2, 1), ...fields });

const DATA = {
    clients: [{ name: 'Ana Souza', status: 'ativo' }, { name: 'BRUNO', status: 'ativo' }],
    sales: [
        sale({ totalAmount: 100, discountApplied: 5 }),
        sale({ clientId: 2, totalAmount: 50, paymentStatus: 'Cancelado' }),
        sale({ totalAmount: 30, paymentStatus: 'Devolvido' }),
        sale({ totalAmount: 300, paymentMethod: 'Cartão de Crédito', installments: 3 }),
    ],
    // [key, client, type, content, moment]
    entries: [
        ['e1', 1, 'Venda', 'Venda #00001 registrada (Pix - Pago): R$ 95,00.', local(3, 5, 9)],
        // money as the program writes it, with a non-breaking space
        ['e2', 2, 'Venda', 'Venda #00002 registrada (Pix - Pago): R$\u00a050,00.', local(3, 4, 10)],
        ['e3', 1, 'Venda', 'Venda #00003 registrada (Pix - Pago): R$ 30,00.', local(2, 26, 0, 0)],
        ['e4', 1, 'Venda', 'Venda #00004 registrada (Cartão de Crédito - A Receber): R$ 300,00.', local(2, 25, 23, 59)],
        ['e5', 2, 'Venda', 'Venda #00099 registrada (Pix - Pago): R$ 1,00.', local(3, 2, 10)],
        ['e6', 1, 'WhatsApp', 'Tentativa de envio: "Olá bruno"', local(3, 3, 10)],
        ['e7', 3, 'Status O.S.', 'O.S. #0007 finalizada', local(3, 1, 10)],
        ['e8', 1, 'Nota <b>Manual</b>', '<img src=x id=evil>', local(3, 5, 8)],
        ['e9', 1, 'Nota Manual', 'futura', local(3, 6, 10)],
        ['e10', 2, 'Venda', 'Venda avulsa', local(2, 1, 10)],
        ['e11', 1, 'Nota Manual', 'fim de fevereiro', local(2, 28, 12)],
    ],
};

async function seedHistory(data) {
    await initDB();
    for (const c of data.clients) await addClient(c);
    for (const s of data.sales) await addSale(s);
    // Instalment 1 of the group was refunded on its own and the rest is still due: the card
    // follows the whole group, which is neither refunded nor cancelled.
    const first = await getSaleById(4);
    first.paymentStatus = 'Devolvido';
    await updateSale(first);
    // Moments stored as date values and as ISO text, alternately.
    for (const [i, [, clientId, type, content, at]] of data.entries.entries()) {
        await addInteraction({ clientId, type, content, timestamp: i % 2 ? new Date(at) : at });
    }
}

async function openHistory() {
    const app = await openApp({ seed: seedHistory, seedArg: DATA });
    await app.page.clock.setFixedTime(NOW);
    await app.page.evaluate(() => historyModule.renderHistoryView());
    return app;
}

// The moment shown on each card, as the entry's key.
const KEY_BY_MOMENT = Object.fromEntries(DATA.entries.map(([key, , , , at]) => {
    const d = new Date(Date.parse(at) - 3 * 3600e3);
    const p = (n) => String(n).padStart(2, '0');
    return [`${p(d.getUTCDate())}/${p(d.getUTCMonth() + 1)}/2025 ${p(d.getUTCHours())}:${p(d.getUTCMinutes())}`, key];
}));

const shownKeys = (page) => page.$$eval('#general-history-list .history-card', (cards) => cards.map((c) =>
    c.querySelector('.history-card-date').textContent + ' ' + c.querySelector('.history-card-time').textContent))
    .then((moments) => moments.map((m) => KEY_BY_MOMENT[m] || m));

// Runs `action` and waits until every list item drawn before it has been replaced.
async function redraw(page, action) {
    await page.$$eval('#general-history-list > li', (items) => items.forEach((li) => { li.dataset.stale = '1'; }));
    await action();
    await page.waitForFunction(() => document.querySelector('#general-history-list > li')
        && !document.querySelector('#general-history-list > li[data-stale]'));
}

async function filterBy(page, { period = 'all_time', type = 'todos', search = '' }) {
    await redraw(page, () => page.selectOption('#history-period-filter', period));
    await redraw(page, () => page.selectOption('#history-type-filter', type));
    if (await page.inputValue('#history-search-input') !== search) {
        await redraw(page, () => page.fill('#history-search-input', search));
    }
}

describe('history', () => {
    test('cards: sale states from the live sale, group total, looks, names and texts as text', async () => {
        const app = await openHistory();
        try {
            const { page } = app;
            const cards = await page.$$eval('#general-history-list .history-card', (els) => els.map((el) => ({
                icon: el.querySelector('.history-card-icon').textContent,
                title: el.querySelector('.history-card-title strong').textContent,
                chip: el.querySelector('.history-client-chip').textContent,
                detail: el.querySelector('.history-card-detail').textContent.replace(/\u00a0/g, ' '),
                button: el.querySelector('.history-action') ? el.querySelector('.history-action').textContent : null,
            })));
            const byDetail = (text) => cards.find((c) => c.detail.startsWith(text));
            assert.equal(cards.length, 11);
            assert.deepEqual(byDetail('Venda #00002'), { icon: '❌', title: 'Venda Cancelada', chip: 'BRUNO', detail: 'Venda #00002 - R$ 50,00 CANCELADA', button: '📄 Ver Recibo' });
            assert.deepEqual(byDetail('Venda #00003'), { icon: '↩️', title: 'Venda Devolvida', chip: 'Ana Souza', detail: 'Venda #00003 - R$ 30,00 DEVOLVIDA', button: '📄 Ver Recibo' });
            assert.deepEqual(byDetail('Venda #00001'), { icon: '💰', title: 'Venda Realizada', chip: 'Ana Souza', detail: 'Venda #00001 confirmada.R$ 100,00Desconto aplicado: R$ 5,00', button: '📄 Ver Recibo' });
            // partly refunded: the refund's share is named, the sale itself is not struck
            assert.deepEqual(byDetail('Venda #00004'), { icon: '💰', title: 'Venda Realizada', chip: 'Ana Souza',
                detail: 'Venda #00004 - R$ 300,00 PARCIAL2 de 3 a receber · R$ 200,001 de 3 devolvidas · R$ 100,00', button: '📄 Ver Recibo' });
            assert.deepEqual(byDetail('Venda #00099'), { icon: '💰', title: 'Venda Realizada', chip: 'BRUNO', detail: 'Venda #00099 registrada (Pix - Pago): R$ 1,00.', button: '📄 Ver Recibo' });
            assert.equal(byDetail('Venda avulsa').button, null);
            assert.deepEqual(byDetail('O.S. #0007'), { icon: '✅', title: 'Serviço Concluído', chip: 'Cliente Desconhecido', detail: 'O.S. #0007 finalizada', button: '🔧 Abrir O.S.' });
            assert.deepEqual(byDetail('Tentativa'), { icon: '💬', title: 'Mensagem WhatsApp', chip: 'Ana Souza', detail: 'Tentativa de envio: "Olá bruno"', button: null });
            assert.deepEqual(byDetail('<img'), { icon: '📌', title: 'Nota <b>Manual</b>', chip: 'Ana Souza', detail: '<img src=x id=evil>', button: null });
            assert.equal(await page.locator('#evil, .history-card-title b').count(), 0);
            assert.deepEqual(await page.$$eval('.history-struck', (els) => els.map((el) => el.textContent.replace(/\u00a0/g, ' '))),
                ['Venda #00002 - R$ 50,00', 'Venda #00003 - R$ 30,00', '1 de 3 devolvidas · R$ 100,00']);

            // Type options: the fixed ones, then the others by their newest entry, as text.
            assert.deepEqual(await page.$$eval('#history-type-filter option', (os) => os.map((o) => o.textContent)), [
                'Todos os Tipos', 'Venda', 'Venda (Cancelada)', 'Venda (Devolvida)', 'Nota Manual', 'Nota <b>Manual</b>', 'WhatsApp', 'Status O.S.',
            ]);

            // The buttons print the sale's receipt and open the service order by their numbers.
            await page.evaluate(() => {
                window.__opened = [];
                salesModule.printReceipt = (id) => window.__opened.push(['receipt', id]);
                serviceOrdersModule.renderOSForm = (id) => window.__opened.push(['order', id]);
            });
            await page.locator('.history-card', { hasText: 'Venda #00002' }).locator('.history-action').click();
            await page.locator('.history-card', { hasText: 'O.S. #0007' }).locator('.history-action').click();
            assert.deepEqual(await page.evaluate(() => window.__opened), [['receipt', 2], ['order', 7]]);
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });

    test('period, type and search filters', async () => {
        const app = await openHistory();
        try {
            const { page } = app;
            const cases = [
                [{}, ['e9', 'e1', 'e8', 'e2', 'e6', 'e5', 'e7', 'e11', 'e3', 'e4', 'e10']],
                [{ period: 'today' }, ['e1', 'e8']],
                [{ period: 'yesterday' }, ['e2']],
                [{ period: 'last_7_days' }, ['e1', 'e8', 'e2', 'e6', 'e5', 'e7', 'e11', 'e3']],
                [{ period: 'this_month' }, ['e1', 'e8', 'e2', 'e6', 'e5', 'e7']],
                [{ type: 'Venda' }, ['e1', 'e5', 'e4', 'e10']],
                [{ type: 'Venda (Cancelada)' }, ['e2']],
                [{ type: 'Venda (Devolvida)' }, ['e3']],
                [{ type: 'Nota <b>Manual</b>' }, ['e8']],
                [{ type: 'Nota Manual', period: 'this_month' }, []],
                [{ search: '00002' }, ['e2']],
                // typed with a plain space or copied from the screen
                [{ search: 'R$ 50,00' }, ['e2']],
                [{ search: 'r$\u00a050,00' }, ['e2']],
                [{ search: 'bruno' }, ['e2', 'e6', 'e5', 'e10']],
                [{ search: 'bruno', type: 'Venda' }, ['e5', 'e10']],
                [{ search: 'SOUZA', type: 'WhatsApp' }, ['e6']],
                [{ search: 'zzz' }, []],
            ];
            for (const [filters, expected] of cases) {
                await filterBy(page, filters);
                assert.deepEqual(await shownKeys(page), expected, JSON.stringify(filters));
            }
            assert.deepEqual(await page.$$eval('#general-history-list li', (lis) => lis.map((li) => li.textContent)),
                ['🔍Nenhum registro encontradoTente ajustar os filtros ou a busca.']);
            assert.equal(await page.innerHTML('#history-pagination-controls'), '');

            // "Ontem" on the first day of a month is the last day of the month before.
            await page.clock.setFixedTime(new Date(local(3, 1, 9)));
            await filterBy(page, { period: 'yesterday' });
            assert.deepEqual(await shownKeys(page), ['e11']);
        } finally {
            await app.close();
        }
    });

    test('the kept filters are shown in the controls when the view is entered again', async () => {
        const app = await openHistory();
        try {
            const { page } = app;
            await filterBy(page, { period: 'this_month', type: 'WhatsApp', search: 'olá' });
            assert.deepEqual(await shownKeys(page), ['e6']);
            await page.evaluate(() => renderView('clients'));
            await page.evaluate(() => historyModule.renderHistoryView());
            assert.deepEqual(await page.evaluate(() => ['history-period-filter', 'history-type-filter', 'history-search-input']
                .map((id) => document.getElementById(id).value)), ['this_month', 'WhatsApp', 'olá']);
            assert.deepEqual(await shownKeys(page), ['e6']);
        } finally {
            await app.close();
        }
    });

    test('a failed read is reported and the view is drawn from the last entries read', async () => {
        const app = await openHistory();
        try {
            await app.page.evaluate(async () => {
                window.readStores = () => Promise.reject(new Error('falhou'));
                await historyModule.renderHistoryView();
            });
            assert.equal((await shownKeys(app.page)).length, 11);
            assert.deepEqual(app.bridge.boxes().map((b) => [b.text, b.options.kind]), [['Erro ao carregar histórico.', 'error']]);
            assert.ok(app.errors.some((e) => e.includes('Erro history:')));
        } finally {
            await app.close();
        }
    });
});

describe('paging', () => {
    test('45 entries: pages of 20, 20 and 5; a new period goes back to page 1; 20 need no controls', async () => {
        const app = await openApp({
            seed: async (now) => {
                await initDB();
                await addClient({ name: 'Ana', status: 'ativo' });
                for (let i = 0; i < 45; i++) {
                    await addInteraction({ clientId: 1, type: 'Nota Manual', content: 'Nota ' + i, timestamp: new Date(Date.parse(now) - i * 60000).toISOString() });
                }
            },
            seedArg: NOW.toISOString(),
        });
        try {
            const { page } = app;
            await page.clock.setFixedTime(NOW);
            await page.evaluate(() => historyModule.renderHistoryView());
            const state = () => page.evaluate(() => ({
                first: document.querySelector('.history-card-detail').textContent,
                cards: document.querySelectorAll('.history-card').length,
                bar: document.getElementById('history-pagination-controls').textContent,
                prev: document.getElementById('history-prev-page') && document.getElementById('history-prev-page').disabled,
                next: document.getElementById('history-next-page') && document.getElementById('history-next-page').disabled,
            }));
            assert.deepEqual(await state(), { first: 'Nota 0', cards: 20, bar: 'AnteriorPágina 1 de 3Próxima', prev: true, next: false });
            await redraw(page, () => page.click('#history-next-page'));
            await redraw(page, () => page.click('#history-next-page'));
            assert.deepEqual(await state(), { first: 'Nota 40', cards: 5, bar: 'AnteriorPágina 3 de 3Próxima', prev: false, next: true });
            await redraw(page, () => page.click('#history-prev-page'));
            assert.equal((await state()).first, 'Nota 20');
            await redraw(page, () => page.click('#history-next-page'));

            await redraw(page, () => page.selectOption('#history-period-filter', 'today'));
            assert.deepEqual(await state(), { first: 'Nota 0', cards: 20, bar: 'AnteriorPágina 1 de 3Próxima', prev: true, next: false });

            await redraw(page, () => page.fill('#history-search-input', 'nota 1'));
            assert.deepEqual(await state(), { first: 'Nota 1', cards: 11, bar: '', prev: null, next: null });
        } finally {
            await app.close();
        }
    });
});

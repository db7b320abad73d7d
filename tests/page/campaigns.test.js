'use strict';
// RFM campaigns: scoring with positional scores for ties, installment groups, the two
// segments, the view with its lists and the WhatsApp texts.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, openBlank } = require('./harness');
const { seedData } = require('./sales-fixtures');

before(setup);
after(teardown);

const DAY = 86400000;
// An hour short of whole days, so the page's later "now" still rounds up to `days`.
const daysAgo = (days) => new Date(Date.now() - days * DAY + 3600e3).toISOString();

// A: three sales, latest 10 days ago, 300 in all; B: three sales, latest 2 days ago, 100 in all.
const TWO_CLIENTS = {
    clients: [{ id: 1, name: 'A' }, { id: 2, name: 'B' }],
    sales: [
        { clientId: 1, saleDate: daysAgo(30), totalAmount: 100 },
        { clientId: 2, saleDate: daysAgo(20), totalAmount: 30 },
        { clientId: 1, saleDate: daysAgo(10), totalAmount: 100 },
        { clientId: 2, saleDate: daysAgo(2), totalAmount: 40 },
        { clientId: 1, saleDate: daysAgo(15), totalAmount: 100 },
        { clientId: 2, saleDate: daysAgo(5), totalAmount: 30 },
    ],
};

describe('scoring', () => {
    let app;
    before(async () => {
        app = await openBlank({ scripts: ['js/database.js', 'js/utils.js', 'js/modules/campaigns.js'] });
    });
    after(() => app.close());

    const score = (clients, sales) => app.page.evaluate(({ clients, sales }) => calculateRfmScores(clients, sales)
        .map((c) => ({ id: c.id, r: c.rScore, f: c.fScore, m: c.mScore, recency: c.recency, frequency: c.frequency, monetary: c.monetary })), { clients, sales });

    test('two clients with three sales each', async () => {
        assert.deepEqual(await score(TWO_CLIENTS.clients, TWO_CLIENTS.sales), [
            { id: 1, r: 3, f: 3, m: 5, recency: 10, frequency: 3, monetary: 300 },
            { id: 2, r: 5, f: 5, m: 3, recency: 2, frequency: 3, monetary: 100 },
        ]);
    });

    test('ties get different scores by position: key, then the earlier sort orders', async () => {
        const when = daysAgo(5);
        const got = await score(
            [{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }, { id: 5 }],
            [
                { clientId: 1, saleDate: when, totalAmount: 100 },
                { clientId: 2, saleDate: when, totalAmount: 100 },
                { clientId: 3, saleDate: when, totalAmount: 50 },
                { clientId: 3, saleDate: daysAgo(20), totalAmount: 50 },
                { clientId: 4, saleDate: daysAgo(1), totalAmount: 400 },
                { clientId: 9, saleDate: when, totalAmount: 1000 },
            ]);
        assert.deepEqual(got.map(({ id, r, f, m }) => [id, r, f, m]), [
            [4, 5, 4, 5],
            [3, 2, 5, 4],
            [1, 4, 3, 3],
            [2, 3, 2, 2],
        ]);
    });

    test('installment groups count once; every status counts; unreadable dates never become the last sale', async () => {
        const got = await score([{ id: 1 }, { id: 2 }, { id: 3 }], [
            { clientId: 1, saleDate: daysAgo(3), totalAmount: 100, saleGroupId: 'g1' },
            { clientId: 1, saleDate: daysAgo(3), totalAmount: 100, saleGroupId: 'g1' },
            { clientId: 1, saleDate: daysAgo(3), totalAmount: 100, saleGroupId: 'g1' },
            { clientId: 2, saleDate: daysAgo(10), totalAmount: 10, paymentStatus: 'Cancelado' },
            { clientId: 2, saleDate: 'não é data', totalAmount: 20, paymentStatus: 'Devolvido' },
            { clientId: 2, saleDate: daysAgo(4) },
            { clientId: 3, saleDate: null, totalAmount: 5 },
        ]);
        const byId = Object.fromEntries(got.map((c) => [c.id, c]));
        assert.deepEqual([byId[1].frequency, byId[1].monetary, byId[1].recency], [1, 300, 3]);
        assert.deepEqual([byId[2].frequency, byId[2].monetary, byId[2].recency], [3, 30, 4]);
        // Sales but no readable date: scored, with the longest recency.
        assert.deepEqual([byId[3].frequency, byId[3].recency, byId[3].r], [1, Infinity, 2]);
    });

    test('diffInDays rounds whole days up, either direction', async () => {
        const got = await app.page.evaluate(() => {
            const now = new Date('2025-06-15T12:00:00Z');
            return [36 * 3600e3, 10 * 60e3, -3 * 86400e3, 0].map((ms) => diffInDays(new Date(now - ms), now));
        });
        assert.deepEqual(got, [2, 1, 3, 0]);
    });
});

describe('view', () => {
    const seed = (data) => ({ seed: seedData, seedArg: data });

    test('counts, lists in segment order and the WhatsApp text of each segment', async () => {
        const app = await openApp(seed({
            clients: [
                { name: 'A', status: 'inativo', phone: '(11) 91111-1111' },
                { name: 'B <img src=x id=evil>', status: 'prospecto' },
            ],
            sales: TWO_CLIENTS.sales.map((s) => ({ ...s, paymentMethod: 'Pix', paymentStatus: 'Pago', products: [] })),
        }));
        try {
            const { page } = app;
            await page.evaluate(() => campaignsModule.renderCampaignsView());
            assert.equal(await page.textContent('#champions-count'), '1 clientes');
            assert.equal(await page.textContent('#at-risk-count'), '1 clientes');

            await page.click('#view-champions-btn');
            assert.equal(await page.textContent('.view-header h2'), 'Campanha: Clientes Campeões');
            assert.deepEqual(await page.$$eval('tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent))),
                [['B <img src=x id=evil>', '', 'Enviar WhatsApp']]);
            assert.equal(await page.locator('#evil').count(), 0);
            await page.click('.btn-send-whatsapp[data-client-id="2"]');
            assert.equal(await page.inputValue('#whatsapp-message'),
                'Olá B <img src=x id=evil>! Gostaríamos de agradecer por você ser um de nossos clientes campeões. Como forma de gratidão, temos um presente exclusivo para você na próxima compra! 🏆');
            await page.click('#close-modal-btn');

            await page.click('#back-to-campaigns');
            await page.waitForFunction(() => document.getElementById('at-risk-count').textContent.includes('clientes'));
            await page.click('#view-at-risk-btn');
            assert.equal(await page.textContent('.view-header h2'), 'Campanha: Clientes em Risco');
            assert.deepEqual(await page.$$eval('tbody td:nth-child(2)', (cells) => cells.map((c) => c.textContent)), ['(11) 91111-1111']);
            await page.click('.btn-send-whatsapp');
            assert.equal(await page.inputValue('#whatsapp-message'),
                'Olá A, tudo bem? Sentimos sua falta! Preparamos algumas novidades e condições especiais que podem te interessar. Vamos conversar? 😊');
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });

    test('no sales: 0 clientes, buttons disabled; a failed read: "Erro ao carregar"', async () => {
        const app = await openApp(seed({ clients: [{ name: 'Só cadastro', status: 'ativo' }] }));
        try {
            const { page } = app;
            const state = () => page.evaluate(() => ['champions-count', 'at-risk-count', 'view-champions-btn', 'view-at-risk-btn']
                .map((id) => (id.endsWith('btn') ? document.getElementById(id).disabled : document.getElementById(id).textContent)));
            await page.evaluate(() => campaignsModule.renderCampaignsView());
            assert.deepEqual(await state(), ['0 clientes', '0 clientes', true, true]);
            await page.evaluate(async () => {
                window.readStores = () => Promise.reject(new Error('falhou'));
                await campaignsModule.renderCampaignsView();
            });
            assert.deepEqual(await state(), ['Erro ao carregar', 'Erro ao carregar', true, true]);
            assert.ok(app.errors.some((e) => e.includes('Erro ao carregar dados das campanhas RFM:')));
        } finally {
            await app.close();
        }
    });

    test('a long segment is drawn in full, a chunk at a time', async () => {
        const app = await openApp(seed({}));
        try {
            const first = await app.page.evaluate(async () => {
                const clients = [];
                const sales = [];
                for (let id = 1; id <= 2000; id++) {
                    clients.push({ id, name: 'Cliente ' + id });
                    for (let k = 0; k < 3; k++) sales.push({ clientId: id, saleDate: new Date(Date.now() - (k + 1) * 3600e3).toISOString(), totalAmount: 10 });
                }
                await runInTransaction(['clients', 'sales'], (tx) => Promise.all([
                    ...clients.map((c) => tx.add('clients', c)), ...sales.map((s) => tx.add('sales', s))]));
                await campaignsModule.renderCampaignsView();
                document.getElementById('view-champions-btn').click();
                return document.querySelectorAll('tbody tr').length;
            });
            // All equal: the scores follow the key order, so the champions are the first 800 of 2000.
            assert.ok(first > 0 && first < 800, `first chunk ${first}`);
            await app.page.waitForFunction(() => document.querySelectorAll('tbody tr').length === 800);
            assert.equal(await app.page.textContent('tbody tr:last-child td'), 'Cliente 800');
        } finally {
            await app.close();
        }
    });
});

'use strict';
// A restored service order whose lines hold null and other values that are no records:
// every print of the order opens with its real lines only, and billing skips the others.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, keepPrintWindows } = require('./harness');
const { order, openOrders, openForm, readStore } = require('./service-orders-fixtures');

before(setup);
after(teardown);

const LINES = [
    null,
    { type: 'service', productId: null, name: 'Troca de tela', quantity: 1, unitPrice: 200, total: 200 },
    5,
    'texto',
    [],
    { type: 'product', productId: null, name: 'Película', quantity: 2, unitPrice: 10, total: 20 },
];

// Runs `action` in the page and resolves with the text and table rows of the window it printed.
async function printed(page, action) {
    const index = await page.evaluate(() => window.__popups.length);
    await action();
    await page.waitForFunction((i) => window.__popups[i] && window.__popups[i].__printed, index);
    return page.evaluate((i) => {
        const doc = window.__popups[i].document;
        return {
            text: doc.body.innerText.replace(/\s+/g, ' ').replace(/\u00a0/g, ' '),
            rows: [...doc.querySelectorAll('tbody tr, .contract-body li')].map((r) => r.innerText.replace(/\s+/g, ' ').trim()),
        };
    }, index);
}

test('a restored order with null and other non-record lines: receipts, tag and contract print its real lines; billing skips the rest', async () => {
    const app = await openOrders({
        orders: [order({ id: 3, technicalReport: 'Tela trocada', items: LINES, totalValue: 220 })],
        accounts: [{ id: 'acc-1', name: 'Caixa', initialBalance: 0 }],
    });
    const { page } = app;
    try {
        await keepPrintWindows(page);
        const fromList = (type) => printed(page, async () => {
            await page.click('.btn-print-os[data-id="3"]');
            await page.click(`#print-${type}-btn`);
        });

        const exit = await fromList('exit');
        assert.match(exit.text, /RECIBO DE SERVIÇO E GARANTIA/);
        assert.deepEqual(exit.rows, ['Troca de tela 1 R$ 200,00', 'Película 2 R$ 20,00']);
        assert.match(exit.text, /TOTAL PAGO: R\$ 220,00/);
        assert.match((await fromList('entry')).text, /COMPROVANTE DE ENTRADA .*Defeito Relatado: Tela quebrada/);
        assert.match((await fromList('tag')).text, /#0003/);

        await openForm(app, 3);
        const contract = await printed(page, () => page.click('#os-contract-btn'));
        assert.deepEqual(contract.rows, ['1x Troca de tela - R$ 200,00', '2x Película - R$ 10,00']);
        // the form offers the same two lines
        assert.equal(await page.$$eval('#os-items-list-body tr', (rows) => rows.length), 2);

        // billing writes a sale of the real lines
        await page.evaluate(() => serviceOrdersModule.renderServiceOrdersView());
        await page.click('.btn-pay-os[data-id="3"]');
        app.bridge.answer('showConfirmDialog', false);
        const asked = app.bridge.waitFor('showConfirmDialog');
        await page.click('#confirm-settle-btn');
        await asked;
        const [sale] = await readStore(page, 'sales');
        assert.deepEqual(sale.products.map((p) => [p.name, p.quantity, p.price]), [['Troca de tela', 1, 200], ['Película', 2, 10]]);

        assert.deepEqual(app.bridge.boxes().filter((b) => b.options && b.options.kind === 'error'), []);
        assert.deepEqual(app.errors, []);
    } finally {
        await app.close();
    }
});

test('the device tag breaks a device name or serial typed as one long word inside the tag', async () => {
    const word = 'KWZkwz'.repeat(15);
    const app = await openOrders({ orders: [order({ id: 4, device: word, modelSerial: word })] });
    const { page } = app;
    try {
        await keepPrintWindows(page);
        const index = await page.evaluate(() => window.__popups.length);
        await page.click('.btn-print-os[data-id="4"]');
        await page.click('#print-tag-btn');
        await page.waitForFunction((i) => window.__popups[i] && window.__popups[i].__printed, index);
        const shown = await page.evaluate((i) => {
            const doc = window.__popups[i].document;
            const tag = doc.querySelector('.tag').getBoundingClientRect();
            return ['.device', '.serial'].map((selector) => {
                const box = doc.querySelector(selector);
                const range = doc.createRange();
                range.selectNodeContents(box);
                const text = range.getBoundingClientRect();
                return { selector, text: box.textContent, inside: text.left >= tag.left && text.right <= tag.right };
            });
        }, index);
        assert.deepEqual(shown, [{ selector: '.device', text: word, inside: true }, { selector: '.serial', text: word, inside: true }]);
        assert.deepEqual(app.errors, []);
    } finally {
        await app.close();
    }
});

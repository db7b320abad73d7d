'use strict';
// A sale posted in the real host is still there, with its stock and timeline entry,
// after the host is closed and started again on the same data folder.
const { test, describe, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

// Runs an async function body in the page and resolves with its value (errors come back as text).
function run(session, body, args = []) {
    return session.executeAsync(`const done = arguments[arguments.length - 1];
        (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
            .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`, args)
        .then((r) => {
            if (r && r.error) throw new Error(r.error);
            return r.value;
        });
}

async function startHost(dataHome, answers) {
    const s = await h.startDriverSession({ dataHome, args: ['--test-dialogs', answers] });
    await s.waitForStart();
    return s;
}

describe('a posted sale survives a restart of the host', { timeout: 300000 }, () => {
    const home = h.makeHome();
    const answers = path.join(home.dir, 'dialog-answers.jsonl');
    fs.writeFileSync(answers, '');
    after(() => home.cleanup());

    test('account, client and product created, sale posted through the checkout, all found again after restart', async () => {
        let ids;
        let s = await startHost(home.dataHome, answers);
        try {
            ids = await run(s, `
                await addAccount({ id: 'acc-e2e', name: 'Caixa E2E', initialBalance: 0, type: 'cash' });
                const clientId = await addClient({ name: 'Cliente E2E', status: 'ativo', phone: '', document: '', email: '' });
                const productId = await addProduct({ name: 'Caneca E2E', price: 25.5, costPrice: 10, description: '', type: 'physical',
                    sku: null, stock: 7, minStock: null, supplierId: null, priceDetail: null, isSessionPackage: false,
                    totalSessions: null, validityDays: null, status: 'ativo' });
                return { clientId, productId };`);

            // From the client's page into the checkout, as a user goes.
            await run(s, 'await crmModule.renderClientDetailView(args[0]);', [ids.clientId]);
            await h.waitFor('the new-sale button', () => s.execute("return !!document.getElementById('new-sale-for-client');"));
            await s.execute("document.getElementById('new-sale-for-client').click(); return true;");
            await h.waitFor('the checkout', () => s.execute(
                'return !!document.querySelector(\'#product-list .product-card[data-product-id="\' + arguments[0] + \'"]\');', [ids.productId]));
            await s.execute(`const card = () => document.querySelector('#product-list .product-card[data-product-id="' + arguments[0] + '"]');
                card().click();
                card().click();
                document.getElementById('saleDate').value = '2025-05-10';
                document.getElementById('saleAccount').value = 'acc-e2e';
                document.getElementById('save-sale-button').click();
                return true;`, [ids.productId]);
            await h.waitFor('the client page after posting', () => s.execute(
                "return !document.getElementById('save-sale-button') && !!document.getElementById('new-sale-for-client');"));
        } finally {
            await s.deleteSession();
        }
        const shown = fs.readFileSync(answers + '.shown', 'utf8');
        assert.ok(shown.includes('Venda registrada com sucesso!'), shown);

        s = await startHost(home.dataHome, answers);
        try {
            const found = await run(s, `
                const sales = await getSalesByClientId(args[0]);
                const product = await getProductById(args[1]);
                const entries = await getInteractionsByClientId(args[0]);
                return { sales, stock: product.stock, entries: entries.map((e) => ({ type: e.type, content: e.content })) };`,
            [ids.clientId, ids.productId]);
            assert.equal(found.sales.length, 1);
            const sale = found.sales[0];
            assert.deepEqual(
                [sale.totalAmount, sale.paymentMethod, sale.paymentStatus, sale.accountId, sale.saleDate, sale.products[0].quantity],
                [51, 'Pix', 'Pago', 'acc-e2e', '2025-05-10T12:00:00.000Z', 2]);
            assert.equal(found.stock, 5);
            const padded = String(sale.id).padStart(5, '0');
            assert.deepEqual(found.entries, [{ type: 'Venda', content: `Venda #${padded} registrada (Pix - Pago): R$\u00a051,00.` }]);

            // The client's page shows the entry again.
            await run(s, 'await crmModule.renderClientDetailView(args[0]);', [ids.clientId]);
            await h.waitFor('the timeline entry', () => s.execute(
                'return document.getElementById(\'content-area\').innerText.includes(arguments[0]);', [`Venda #${padded} registrada`]));
        } finally {
            await s.deleteSession();
        }
    });
});

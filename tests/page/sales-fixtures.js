'use strict';
// Shared fixtures of the sales tests: a seed that stores plain data, opening the checkout
// for a client, and reading whole stores back.
const { openApp } = require('./harness');

// Runs in the seed page: stores each list in order (keys follow from the store generators).
async function seedData(data) {
    await initDB();
    for (const c of data.clients || []) await addClient(c);
    for (const p of data.products || []) await addProduct(p);
    for (const a of data.accounts || []) await addAccount(a);
    for (const c of data.coupons || []) await addCoupon(c);
    for (const q of data.quotes || []) await addQuote(q);
    for (const s of data.sales || []) await addSale(s);
    for (const k of data.packages || []) await addClientPackage(k);
    if (data.settings) await saveSettings(data.settings);
}

const BASE = {
    clients: [{ name: 'Ana Souza', status: 'ativo', document: '123.456.789-01', phone: '(11) 98765-4321' }],
    accounts: [{ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' }],
};

function product(fields) {
    return {
        price: 0, costPrice: 0, description: '', type: 'physical', sku: null, stock: null, minStock: null,
        supplierId: null, priceDetail: null, isSessionPackage: false, totalSessions: null, validityDays: null,
        status: 'ativo', ...fields,
    };
}

// Opens the application with `data` (merged over BASE) and then the checkout of client 1,
// or of `quoteId`'s quote when given.
async function openCheckout(data = {}, { clientId = 1, quoteId = null, beforeStart } = {}) {
    const app = await openApp({ seed: seedData, seedArg: { ...BASE, ...data } });
    if (beforeStart) await beforeStart(app);
    await app.page.evaluate(async ({ clientId, quoteId }) => {
        const quote = quoteId ? await getQuoteById(quoteId) : null;
        await salesModule.renderNewSaleForm(clientId, quote);
    }, { clientId, quoteId });
    await app.page.waitForSelector('#save-sale-button');
    return app;
}

function readStore(page, store) {
    return page.evaluate((name) => new Promise((resolve, reject) => {
        const req = db.transaction(name, 'readonly').objectStore(name).getAll();
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
    }), store);
}

// Clicks the catalogue card of the product with that name `times` times.
async function addToCart(page, name, times = 1) {
    for (let i = 0; i < times; i++) {
        await page.locator('#product-list .product-card', { hasText: name }).first().click();
    }
}

// Presses "Finalizar Venda" and waits for the success alert and the next view.
async function postOk(app) {
    const alerted = app.bridge.waitFor('alert');
    await app.page.click('#save-sale-button');
    const call = await alerted;
    if (call.args[0] !== 'Venda registrada com sucesso!') throw new Error('posting answered: ' + call.args[0]);
    await app.page.waitForSelector('#save-sale-button', { state: 'detached' });
}

// Presses "Finalizar Venda" and returns the warning box it shows.
async function postRefused(app) {
    const boxed = app.bridge.waitFor('showMessageDialog');
    await app.page.click('#save-sale-button');
    const call = await boxed;
    await app.page.waitForFunction(() => !document.getElementById('save-sale-button').disabled);
    return { text: call.args[0], options: call.args[1] };
}

function alerts(bridge) {
    return bridge.calls('alert').map((c) => c.args[0]);
}

module.exports = { seedData, BASE, product, openCheckout, readStore, addToCart, alerts, postOk, postRefused };

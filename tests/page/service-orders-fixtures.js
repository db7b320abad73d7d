'use strict';
// Shared fixtures of the service-order tests: a seed in tech mode with orders stored under
// chosen keys, opening the list or a form, and reading whole stores back.
const { openApp } = require('./harness');
const { product, readStore } = require('./sales-fixtures');

// Runs in the seed page. Orders go in through the import so that they keep their keys.
async function seedOrders(data) {
    await initDB();
    for (const c of data.clients || []) await addClient(c);
    for (const p of data.products || []) await addProduct(p);
    for (const a of data.accounts || []) await addAccount(a);
    if (data.orders && data.orders.length) await importAllData({ service_orders: data.orders });
    await saveSettings(Object.assign({ appMode: 'tech' }, data.settings || {}));
}

const CLIENTS = [
    { name: 'Ana Souza', status: 'ativo', phone: '(11) 98765-4321', document: '123.456.789-01' },
    { name: 'Bruno Lima', status: 'ativo', phone: '', document: '' },
    { name: 'Carla Inativa', status: 'inativo', phone: '(11) 91111-2222', document: '' },
];

function order(fields) {
    return {
        clientId: 1, status: 'open', device: 'iPhone 11', modelSerial: '', devicePassword: '', accessories: '',
        defect: 'Tela quebrada', technicalReport: '', deadline: '', items: [], totalValue: 0,
        createdAt: '2025-03-01T12:00:00.000Z', updatedAt: '2025-03-01T12:00:00.000Z', ...fields,
    };
}

async function openOrders(data = {}) {
    const app = await openApp({ seed: seedOrders, seedArg: { clients: CLIENTS, ...data } });
    // the entry is shown in tech mode; the list opens from it
    await app.page.click('#nav-item-os .nav-link');
    await app.page.waitForSelector('#os-list-container');
    return app;
}

async function openForm(app, id = null) {
    await app.page.evaluate((key) => serviceOrdersModule.renderOSForm(key), id);
    await app.page.waitForSelector('#os-form');
}

// Keys of the rows the list shows, top to bottom.
function shownIds(page) {
    return page.$$eval('#os-table-body tr', (rows) => rows.map((r) => Number(r.dataset.id)));
}

// Opens the billing overlay of an order from its list row.
async function openSettle(page, id) {
    await page.click(`.btn-pay-os[data-id="${id}"]`);
    await page.waitForSelector('#settle-os-modal');
}

// Confirms, answers the print question "Não" and waits for the list drawn again.
async function confirmBilling(app) {
    app.bridge.answer('showConfirmDialog', false);
    const asked = app.bridge.waitFor('showConfirmDialog');
    await app.page.click('#confirm-settle-btn');
    const call = await asked;
    await app.page.waitForSelector('#settle-os-modal', { state: 'detached' });
    await app.page.waitForSelector('#os-list-container');
    return { text: call.args[0], options: call.args[1] };
}

module.exports = { seedOrders, order, product, openOrders, openForm, shownIds, readStore, openSettle, confirmBilling, CLIENTS };

'use strict';
// Shared fixtures of the finances tests: raw records stored as given (statuses, groups and ids
// under the test's control) and the finance page opened over them.
const { openApp } = require('./harness');
const { readStore } = require('./sales-fixtures');

// Runs in the page: empties the finance stores and stores each list in order.
async function storeRecords(data) {
    const stores = ['clients', 'accounts', 'products', 'sales', 'expenses', 'movements', 'stock_movements', 'client_packages'];
    await runInTransaction(stores, async (tx) => {
        for (const name of stores) {
            await tx.clear(name);
            for (const record of data[name] || []) await tx.add(name, record);
        }
    });
}

// Opens the application over `data` and draws the finance page at `tab`.
async function openFinances(data = {}, tab = 'history') {
    const app = await openApp();
    await showWith(app.page, data, tab);
    return app;
}

// Replaces the stored records and draws the finance page again at `tab`.
async function showWith(page, data, tab = 'history') {
    await page.evaluate(storeRecords, data);
    await page.evaluate((t) => financesModule.renderFinancesView(1, t), tab);
}

function sale(fields) {
    return {
        clientId: 1, accountId: 'acc-1', documentType: 'product', products: [], subtotal: fields.totalAmount || 0,
        discountApplied: 0, couponCode: null, installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago',
        saleDate: '2025-05-10T12:00:00.000Z', ...fields,
    };
}

// The rows of the table shown, each as the texts of its cells (action cells left out).
function tableRows(page) {
    return page.$$eval('#finance-tab-content tbody tr', (rows) => rows.map((row) =>
        Array.from(row.cells).filter((cell) => !cell.classList.contains('actions')).map((cell) => cell.innerText.trim())));
}

const brl = (text) => `R$\u00a0${text}`;

module.exports = { storeRecords, openFinances, showWith, sale, tableRows, readStore, brl };

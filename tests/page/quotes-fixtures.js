'use strict';
// Shared fixtures of the quote tests: stored quotes, opening the list, reading its rows and
// waiting for a redraw of the list (not the rows it showed before).
const { openApp } = require('./harness');
const { seedData, BASE, product, readStore } = require('./sales-fixtures');

const NBSP = '\u00a0';

const CLIENTS = [
    BASE.clients[0],
    { name: 'Bruno Lima', status: 'ativo', document: '987.654.321-00', phone: '' },
    { name: 'Carla Dias', status: 'prospecto' },
];

// A stored quote; `day` gives its creation moment (noon UTC of that day).
function quote(fields = {}, day = '2025-01-01') {
    return {
        clientId: 1, title: 'Orçamento', status: 'Rascunho', totalAmount: 100, notes: '', termsContent: '',
        products: [{ productId: 1, name: 'Caneca', description: '', price: 100, quantity: 1, priceDetail: null }],
        createdAt: `${day}T12:00:00.000Z`, validUntil: null, ...fields,
    };
}

async function openWith(data) {
    return openApp({ seed: seedData, seedArg: { ...BASE, clients: CLIENTS, ...data } });
}

// Enters the quote list through the navigation and waits for its first load.
async function openQuotes(app) {
    await markStale(app.page);
    await app.page.click('#nav-item-quotes a');
    await waitForFreshList(app.page);
}

async function markStale(page) {
    await page.evaluate(() => {
        const wrapper = document.getElementById('quote-list-wrapper');
        if (wrapper) wrapper.dataset.stale = '1';
        document.querySelectorAll('#quotes-table-body tr').forEach((tr) => { tr.dataset.stale = '1'; });
    });
}

// Waits until the list shows rows (or a message row, or the empty state) drawn after markStale.
async function waitForFreshList(page) {
    await page.waitForFunction(() => {
        const wrapper = document.getElementById('quote-list-wrapper');
        if (!wrapper || wrapper.dataset.stale) return false;
        if (wrapper.querySelector('.empty-state-container')) return true;
        const rows = wrapper.querySelectorAll('#quotes-table-body tr');
        return rows.length > 0 && !wrapper.querySelector('#quotes-table-body tr[data-stale]');
    });
}

// Runs an action that redraws the rows in place and waits for the new ones.
async function relist(page, action) {
    await page.evaluate(() => document.querySelectorAll('#quotes-table-body tr').forEach((tr) => { tr.dataset.stale = '1'; }));
    await action();
    await page.waitForFunction(() => {
        const rows = document.querySelectorAll('#quotes-table-body tr');
        return rows.length > 0 && !document.querySelector('#quotes-table-body tr[data-stale]');
    });
}

// Quote numbers of the rows shown ("#00025" -> 25); [] for the no-match row.
function rowIds(page) {
    return page.$$eval('#quotes-table-body tr[data-id]', (trs) => trs.map((tr) => Number(tr.dataset.id)));
}

function pagingText(page) {
    return page.$eval('#quote-pagination-controls', (el) => el.innerText.replace(/\s+/g, ' ').trim());
}

// Clicks a row action of the quote with that id.
function rowAction(page, id, action) {
    return page.click(`#quotes-table-body button[data-id="${id}"][data-action="${action}"]`);
}

module.exports = { NBSP, CLIENTS, quote, product, openWith, openQuotes, markStale, waitForFreshList, relist, rowIds, pagingText, rowAction, readStore };

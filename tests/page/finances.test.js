'use strict';
// The finance page: balances, the four tabs, grouping, search, paging, due texts and the
// load order (a slow earlier load never paints over a later one).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const { openFinances, showWith, sale, tableRows, brl } = require('./finances-fixtures');

before(setup);
after(teardown);

const account = (id, name, initialBalance = 0, type = 'checking') => ({ id, name, initialBalance, type });

function readBalances(page) {
    return page.evaluate(() => {
        const total = document.getElementById('total-consolidated-balance');
        return {
            total: total.textContent,
            color: total.style.color,
            cards: Array.from(document.querySelectorAll('.account-card'), (card) =>
                `${card.dataset.accountId} ${card.querySelector('.account-card-balance').textContent}`),
            empty: (document.querySelector('#accounts-balance-list .empty-state') || {}).textContent || null,
        };
    });
}

test('balances over statuses, missing accounts, transfers and one-ended adjustments', async () => {
    const SUCCESS = 'var(--success-color)';
    const DANGER = 'var(--danger-color)';
    const cases = [
        {
            name: 'no account at all',
            data: { sales: [sale({ totalAmount: 80, accountId: 'acc-1' })] },
            want: { total: brl('0,00'), color: SUCCESS, cards: [], empty: 'Nenhuma conta financeira cadastrada. Adicione uma nas configurações.' },
        },
        {
            // "Pago" and "Devolvido" count in any year; "A Receber" and "Cancelado" never; a
            // record naming a missing account, or none, counts nowhere.
            name: 'statuses and missing accounts',
            data: {
                accounts: [account('acc-1', 'Banco', 100), account('acc-2', 'Poupança', 0, 'savings')],
                sales: [
                    sale({ totalAmount: 50, saleDate: '2019-03-01T12:00:00.000Z' }),
                    sale({ totalAmount: 70, paymentStatus: 'A Receber', accountId: null }),
                    sale({ totalAmount: 30, paymentStatus: 'Cancelado' }),
                    sale({ totalAmount: 20, paymentStatus: 'Devolvido', accountId: 'acc-2' }),
                    sale({ totalAmount: 999, accountId: 'acc-gone' }),
                    sale({ totalAmount: 5, accountId: null }),
                ],
                expenses: [
                    { description: 'Luz', amount: 10, date: '2025-01-01T00:00:00.000Z', category: 'Contas', accountId: 'acc-1' },
                    { description: 'Órfã', amount: 999, date: '2025-01-01T00:00:00.000Z', category: 'Outros', accountId: 'acc-gone' },
                    { description: 'Sem conta', amount: 7, date: '2025-01-01T00:00:00.000Z', category: 'Outros' },
                ],
            },
            want: { total: brl('160,00'), color: SUCCESS, cards: [`acc-1 ${brl('140,00')}`, `acc-2 ${brl('20,00')}`], empty: null },
        },
        {
            name: 'a paid sale refunded from its own account leaves the balance as before the sale',
            data: {
                accounts: [account('acc-1', 'Caixa', 40, 'cash')],
                sales: [sale({ totalAmount: 150, paymentStatus: 'Devolvido' })],
                expenses: [{ description: 'Reembolso da Venda #1', amount: 150, date: '2025-05-11T00:00:00.000Z', category: 'Reembolso', accountId: 'acc-1', refundedSaleId: 1 }],
            },
            want: { total: brl('40,00'), color: SUCCESS, cards: [`acc-1 ${brl('40,00')}`], empty: null },
        },
        {
            name: 'transfers, one-ended adjustments and a movement to a deleted account',
            data: {
                accounts: [account('acc-1', 'Banco', 100), account('acc-2', 'Caixa', 50, 'cash')],
                movements: [
                    { id: 'mov-1', sourceAccountId: 'acc-1', destinationAccountId: 'acc-2', amount: 30, date: '2025-01-01T00:00:00.000Z', description: '' },
                    { id: 'mov-2', sourceAccountId: 'acc-1', destinationAccountId: null, amount: 20, date: '2025-01-02T00:00:00.000Z', description: 'Ajuste' },
                    { id: 'mov-3', sourceAccountId: null, destinationAccountId: 'acc-2', amount: 5, date: '2025-01-03T00:00:00.000Z', description: 'Ajuste' },
                    { id: 'mov-4', sourceAccountId: 'acc-2', destinationAccountId: 'acc-gone', amount: 10, date: '2025-01-04T00:00:00.000Z', description: '' },
                ],
            },
            want: { total: brl('125,00'), color: SUCCESS, cards: [`acc-1 ${brl('50,00')}`, `acc-2 ${brl('75,00')}`], empty: null },
        },
        {
            // 0.3 - 0.1 - 0.2 is a hair below 0 in binary; the card shows zero, not "-R$ 0,00".
            name: 'back to exactly zero, and a negative total',
            data: {
                accounts: [account('acc-1', 'Banco', 0.3), account('acc-2', 'Cartão', -50, 'other')],
                expenses: [
                    { description: 'x', amount: 0.1, date: '2025-01-01T00:00:00.000Z', category: 'Outros', accountId: 'acc-1' },
                    { description: 'y', amount: 0.2, date: '2025-01-01T00:00:00.000Z', category: 'Outros', accountId: 'acc-1' },
                ],
            },
            want: { total: `-${brl('50,00')}`, color: DANGER, cards: [`acc-1 ${brl('0,00')}`, `acc-2 -${brl('50,00')}`], empty: null },
        },
    ];
    const app = await openFinances();
    for (const c of cases) {
        await showWith(app.page, c.data);
        assert.deepEqual(await readBalances(app.page), c.want, c.name);
    }
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('history rows: statuses, discount, a sale without status as paid, and installment groups as one row for the whole group', async () => {
    const day = (d) => `2025-06-${String(d).padStart(2, '0')}T12:00:00.000Z`;
    const group = (gid, n, total, fields) => sale({ saleGroupId: gid, installmentNumber: n, installmentsTotal: total, paymentMethod: 'Cartão de Crédito', ...fields });
    const sales = [
        sale({ totalAmount: 10, saleDate: day(20), paymentStatus: 'Cancelado' }),
        sale({ totalAmount: 11, saleDate: day(19), paymentStatus: 'Devolvido' }),
        sale({ totalAmount: 12, saleDate: day(18), paymentStatus: 'A Receber', accountId: null }),
        sale({ totalAmount: 13, saleDate: day(17), discountApplied: 2 }),
        sale({ totalAmount: 14, saleDate: day(16), clientId: 99 }),
        sale({ totalAmount: 15, saleDate: day(15), paymentStatus: undefined }),
        sale({ totalAmount: 16, saleDate: day(14) }),
        group('g-4', 1, 4, { totalAmount: 25.01, saleDate: day(10), paymentStatus: 'Pago', accountId: 'acc-1' }),
        group('g-4', 2, 4, { totalAmount: 25, saleDate: day(10), paymentStatus: 'A Receber', accountId: null }),
        group('g-4', 3, 4, { totalAmount: 25, saleDate: day(10), paymentStatus: 'A Receber', accountId: null }),
        group('g-4', 4, 4, { totalAmount: 25, saleDate: day(10), paymentStatus: 'A Receber', accountId: null }),
        sale({ totalAmount: 17, saleDate: day(9) }),
        // a restored group without installmentsTotal counts its records
        sale({ saleGroupId: 'g-old', totalAmount: 50, saleDate: day(8) }),
        sale({ saleGroupId: 'g-old', totalAmount: 50, saleDate: day(8) }),
    ];
    const app = await openFinances({ clients: [{ name: 'Ana' }], accounts: [account('acc-1', 'Caixa')], sales });
    const { page } = app;
    const rowsWithActions = () => page.$$eval('#finance-tab-content tbody tr', (rows) => rows.map((row) => [
        row.className.trim(),
        row.cells[1].textContent,
        row.cells[2].querySelector('.status-badge').className,
        row.cells[3].innerText.replace(/\n/g, ' ').trim(),
        Array.from(row.querySelectorAll('button'), (b) => `${b.className.replace('btn-icon ', '')}#${b.dataset.id}${b.disabled ? ' off' : ''}`).join(' '),
    ]));
    // 14 records, 10 sales: one page
    assert.deepEqual(await rowsWithActions(), [
        ['sale-cancelled', 'Ana', 'status-badge status-inativo', brl('10,00'), 'btn-receipt#1 off'],
        ['sale-refunded', 'Ana', 'status-badge status-inativo', brl('11,00'), 'btn-receipt#2 off'],
        ['', 'Ana', 'status-badge status-potencial', brl('12,00'), 'btn-receipt#3'],
        ['', 'Ana', 'status-badge status-ativo', `${brl('13,00')} (Desconto: ${brl('2,00')})`, 'btn-receipt#4 btn-refund-sale#4'],
        ['', '...', 'status-badge status-ativo', brl('14,00'), 'btn-receipt#5 btn-refund-sale#5'],
        ['', 'Ana', 'status-badge status-ativo', brl('15,00'), 'btn-receipt#6 btn-refund-sale#6'],
        ['', 'Ana', 'status-badge status-ativo', brl('16,00'), 'btn-receipt#7 btn-refund-sale#7'],
        // the group's first record stands for the whole group: its total and the share of
        // each status
        ['', 'Ana', 'status-badge status-parcial', `${brl('100,01')} 1 de 4 pagas · ${brl('25,01')} 3 de 4 a receber · ${brl('75,00')} (Parcelado em 4x)`,
            'btn-receipt#8 btn-refund-sale#8'],
        ['', 'Ana', 'status-badge status-ativo', brl('17,00'), 'btn-receipt#12 btn-refund-sale#12'],
        ['', 'Ana', 'status-badge status-ativo', `${brl('100,00')} (Parcelado em 2x)`, 'btn-receipt#13 btn-refund-sale#13'],
    ]);
    assert.equal(await page.$('#pagination-controls button'), null);
    assert.deepEqual(await page.$$eval('.finance-value-closed', (els) => els.length), 2);
    assert.deepEqual(app.errors, []);
    await app.close();
});

// The values of the rows of every page, walked with "Próximo": [receipt id, value] per row,
// the rows of each page, and the paging text of page 1 (null without a paging bar).
async function walkHistoryPages(page) {
    const pages = [];
    const rows = () => page.$$eval('#finance-tab-content tbody tr', (trs) => trs.map((tr) => [
        Number(tr.querySelector('.btn-receipt').dataset.id), tr.cells[3].querySelector('strong').textContent]));
    const info = () => page.$eval('#pagination-controls', (bar) => (bar.querySelector('span') ? bar.querySelector('span').textContent : null));
    const first = await info();
    pages.push(await rows());
    while (await page.$('#next-page-btn:not([disabled])')) {
        const at = await info();
        await page.click('#next-page-btn');
        await page.waitForFunction((text) => document.querySelector('#pagination-controls span').textContent !== text, at);
        pages.push(await rows());
    }
    return { first, pages };
}

test('history paging by sales: every sale one row on one page with its total, ten sales a page, the search and the page count by rows', async () => {
    const app = await openFinances({ clients: [{ name: 'Ana' }, { name: 'Bruno' }], accounts: [account('acc-1', 'Caixa')] });
    const { page } = app;
    // A month of 30 sales stored through the data layer, a card sale split into its
    // instalments; the newest day holds a Pix sale and a 12x card sale of R$ 120,00 each.
    const sales = await page.evaluate(async () => {
        const made = [];
        const add = async (day, clientId, totalAmount, fields = {}) => {
            const record = {
                clientId, accountId: 'acc-1', documentType: 'product', products: [], subtotal: totalAmount, discountApplied: 0, couponCode: null,
                installments: 1, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: `2025-05-${String(day).padStart(2, '0')}T12:00:00.000Z`, totalAmount, ...fields,
            };
            if (record.paymentMethod === 'Cartão de Crédito' && record.installments > 1) Object.assign(record, { paymentStatus: 'A Receber', accountId: null });
            made.push({ id: await addSale(record), clientId, totalAmount });
        };
        const card = (installments) => ({ paymentMethod: 'Cartão de Crédito', installments });
        for (let day = 1; day <= 27; day++) {
            // Ana: the odd days; Bruno: the even ones
            const clientId = day % 2 ? 1 : 2;
            if (day === 5) await add(day, clientId, 0.12, card(12));
            else if (day === 9) await add(day, clientId, 100, card(3));
            else if (day === 13) await add(day, clientId, 37.5, { paymentMethod: 'Boleto', paymentStatus: 'A Receber', accountId: null });
            else if (day === 17) await add(day, clientId, 80, { paymentStatus: 'Cancelado' });
            else if (day === 21) await add(day, clientId, 45.9, { paymentMethod: 'Dinheiro', paymentStatus: 'Devolvido' });
            else await add(day, clientId, 10 * day + 0.25, { paymentMethod: day % 3 ? 'Pix' : 'Cartão de Débito' });
        }
        await add(28, 1, 59.9, card(2));
        await add(30, 1, 120);
        await add(30, 1, 120, card(12));
        await financesModule.renderFinancesView();
        return made;
    });
    assert.equal(sales.length, 30);
    assert.equal(await page.evaluate(async () => (await getAllSales()).length), 30 - 4 + 12 + 3 + 2 + 12);
    const money = (text) => Number(text.replace(/[^\d,]/g, '').replace(',', '.'));
    const sum = (values) => Math.round(values.reduce((a, b) => a + b, 0) * 100) / 100;

    const { first, pages } = await walkHistoryPages(page);
    assert.equal(first, 'Página 1 de 3');
    assert.deepEqual(pages.map((p) => p.length), [10, 10, 10]);
    // the two sales of R$ 120,00 on the newest day: two rows, R$ 240,00
    assert.deepEqual(pages[0].slice(0, 2).map(([, value]) => value), [brl('120,00'), brl('120,00')]);
    const rows = pages.flat();
    // each sale once, with its own total
    assert.deepEqual(rows.map(([id]) => id).sort((a, b) => a - b), sales.map((s) => s.id).sort((a, b) => a - b));
    const totals = new Map(sales.map((s) => [s.id, s.totalAmount]));
    for (const [id, value] of rows) assert.equal(money(value), totals.get(id), `sale ${id}`);
    assert.equal(sum(rows.map(([, value]) => money(value))), sum(sales.map((s) => s.totalAmount)));

    // Ana's 17 sales: two pages of rows (10 and 7), each of her sales once
    await page.fill('#finance-search-input', 'ana');
    await page.waitForFunction(() => document.querySelector('#pagination-controls span')?.textContent === 'Página 1 de 2');
    const ana = await walkHistoryPages(page);
    assert.deepEqual(ana.pages.map((p) => p.length), [10, 7]);
    assert.deepEqual(ana.pages.flat().map(([id]) => id).sort((a, b) => a - b),
        sales.filter((s) => s.clientId === 1).map((s) => s.id).sort((a, b) => a - b));
    // the total a row shows is found as typed, also where each instalment holds R$ 0,01
    await page.fill('#finance-search-input', '0,12');
    await page.waitForFunction(() => document.querySelectorAll('#finance-tab-content tbody tr').length === 1);
    assert.deepEqual((await walkHistoryPages(page)).pages, [[[sales[4].id, brl('0,12')]]]);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('search: names in any case, the amount rule, every tab, and paging of what remains', async () => {
    const expenses = [];
    for (let i = 1; i <= 23; i++) {
        expenses.push({ description: `Conta ${i}`, amount: i, date: `2025-01-${String(i).padStart(2, '0')}T00:00:00.000Z`, category: i === 3 ? 'Aluguel' : 'Outros', accountId: 'acc-1' });
    }
    expenses.push({ amount: 40, date: '2024-01-01T00:00:00.000Z', accountId: 'acc-1' }); // restored without texts
    const app = await openFinances({
        clients: [{ name: 'Ana Souza' }, { name: 'Bruno Lima' }, {}],
        accounts: [account('acc-1', 'Caixa Loja'), account('acc-2', 'Banco Azul')],
        sales: [
            sale({ clientId: 1, totalAmount: 1234.5, saleDate: '2025-03-05T12:00:00.000Z' }),
            sale({ clientId: 2, totalAmount: 100, saleDate: '2025-03-04T12:00:00.000Z' }),
            sale({ clientId: 2, totalAmount: 1234, saleDate: '2025-03-03T12:00:00.000Z' }),
            sale({ clientId: 3, totalAmount: 7, saleDate: '2025-03-02T12:00:00.000Z' }),
            // an instalment's own share is searched, not the group's total
            sale({ clientId: 1, totalAmount: 60, saleGroupId: 'g', installmentNumber: 1, installmentsTotal: 2, saleDate: '2025-03-01T12:00:00.000Z' }),
            sale({ clientId: 1, totalAmount: 60, saleGroupId: 'g', installmentNumber: 2, installmentsTotal: 2, saleDate: '2025-03-01T12:00:00.000Z' }),
            sale({ clientId: 2, totalAmount: 80, paymentStatus: 'A Receber', accountId: null, dueDate: '2025-04-01T23:59:59.000Z', saleDate: '2025-02-01T12:00:00.000Z' }),
        ],
        expenses,
        movements: [
            { id: 'mov-1', sourceAccountId: 'acc-1', destinationAccountId: 'acc-2', amount: 300, date: '2025-02-01T00:00:00.000Z', description: 'Depósito' },
            { id: 'mov-2', sourceAccountId: null, destinationAccountId: 'acc-1', amount: 5, date: '2025-02-02T00:00:00.000Z' },
        ],
    });
    const { page } = app;
    const type = async (text) => {
        await page.fill('#finance-search-input', text);
        return tableRows(page);
    };
    const column = (rows, i) => rows.map((r) => r[i]);
    const cases = [
        ['history', 'ANA', 1, ['Ana Souza', 'Ana Souza']],
        ['history', 'lima', 1, ['Bruno Lima', 'Bruno Lima', 'Bruno Lima']],
        ['history', '1.234', 3, [brl('1.234,50'), brl('1.234,00')]],
        ['history', '1.234,50', 3, [brl('1.234,50')]],
        ['history', '1.234,51', 0, ['Nenhuma venda encontrada para o período.']],
        ['history', 'R$ 100', 3, [brl('100,00')]],
        // a group's row is found by the total it shows and by an instalment's own share
        ['history', '120', 3, [`${brl('120,00')}\n(Parcelado em 2x)`]],
        ['history', '60', 3, [`${brl('120,00')}\n(Parcelado em 2x)`]],
        ['history', ' .. r$', 3, [brl('1.234,50'), brl('100,00'), brl('1.234,00'), brl('7,00'), `${brl('120,00')}\n(Parcelado em 2x)`, brl('80,00')]],
        ['receivables', 'bruno', 0, ['Bruno Lima']],
        ['receivables', 'ana', 0, ['Nenhuma conta a receber para o período.']],
        ['expenses', 'alug', 2, ['Aluguel']],
        ['expenses', 'conta 2', 1, ['Conta 23', 'Conta 22', 'Conta 21', 'Conta 20', 'Conta 2']],
        ['movements', 'azul', 3, ['Banco Azul']],
        ['movements', 'loja', 1, ['Sem descrição', 'Depósito']],
        ['movements', 'dep', 1, ['Depósito']],
    ];
    const search = async (table) => {
        for (const [tab, term, col, want] of table) {
            if (await page.getAttribute(`.tab-link[data-tab="${tab}"]`, 'class') !== 'tab-link active') {
                await page.fill('#finance-search-input', '');
                await page.click(`.tab-link[data-tab="${tab}"]`);
                await page.waitForSelector(`.tab-link.active[data-tab="${tab}"]`);
            }
            assert.deepEqual(column(await type(term), col), want, `${tab} "${term}"`);
        }
    };
    await search(cases);

    // 24 expenses: three pages; a keystroke goes back to page 1 of what it keeps.
    await page.click('.tab-link[data-tab="expenses"]');
    await page.fill('#finance-search-input', '');
    await page.waitForFunction(() => document.querySelector('#pagination-controls span')?.textContent === 'Página 1 de 3');
    assert.equal(await page.isDisabled('#prev-page-btn'), true);
    await page.click('#next-page-btn');
    await page.click('#next-page-btn');
    assert.deepEqual(await tableRows(page), [
        ['03/01/2025', 'Conta 3', 'Aluguel', 'Caixa Loja', brl('3,00')],
        ['02/01/2025', 'Conta 2', 'Outros', 'Caixa Loja', brl('2,00')],
        ['01/01/2025', 'Conta 1', 'Outros', 'Caixa Loja', brl('1,00')],
        ['01/01/2024', '', 'N/A', 'Caixa Loja', brl('40,00')],
    ]);
    assert.deepEqual(column(await type('conta 1'), 1).length, 10);
    assert.equal(await page.textContent('#pagination-controls span'), 'Página 1 de 2');
    await type('conta 13');
    assert.equal(await page.$('#pagination-controls button'), null);

    // Amounts typed as the screen writes them, with their cents, in every tab; what the
    // plain decimal text found before is still found.
    const due = (day) => ({ paymentStatus: 'A Receber', accountId: null, dueDate: `2025-04-${day}T23:59:59.000Z` });
    // R$ 100,00 in 3x: the last share differs from the first
    const share = (n, totalAmount) => sale({
        clientId: 2, totalAmount, saleGroupId: 'g3', installmentNumber: n, installmentsTotal: 3, saleDate: '2025-03-02T12:00:00.000Z', ...due(`0${n}`),
    });
    await showWith(page, {
        clients: [{ id: 1, name: 'Ana Souza' }, { id: 2, name: 'Bruno Lima' }],
        accounts: [account('acc-1', 'Caixa Loja'), account('acc-2', 'Banco Azul')],
        sales: [
            sale({ clientId: 1, totalAmount: 25.5, saleDate: '2025-03-06T12:00:00.000Z' }),
            sale({ clientId: 2, totalAmount: 51, saleDate: '2025-03-05T12:00:00.000Z' }),
            sale({ clientId: 1, totalAmount: 150, saleDate: '2025-03-04T12:00:00.000Z' }),
            sale({ clientId: 2, totalAmount: 61.4, saleDate: '2025-03-03T12:00:00.000Z' }),
            share(1, 33.33), share(2, 33.33), share(3, 33.34),
            sale({ clientId: 1, totalAmount: 80.1, saleDate: '2025-02-01T12:00:00.000Z', ...due('10') }),
        ],
        expenses: [
            { description: 'Reforma', amount: 1200, date: '2025-03-01T00:00:00.000Z', category: 'Obras', accountId: 'acc-1' },
            // shown rounded half up from its decimal text: R$ 2,68
            { description: 'Luz', amount: 2.675, date: '2025-02-01T00:00:00.000Z', category: 'Contas', accountId: 'acc-1' },
            { description: 'Água', amount: 12, date: '2025-01-01T00:00:00.000Z', category: 'Contas', accountId: 'acc-1' },
        ],
        movements: [
            { id: 'mov-1', sourceAccountId: 'acc-1', destinationAccountId: 'acc-2', amount: 300, date: '2025-02-01T00:00:00.000Z', description: 'Depósito' },
            { id: 'mov-2', sourceAccountId: null, destinationAccountId: 'acc-1', amount: 0.5, date: '2025-02-02T00:00:00.000Z' },
        ],
    });
    const group = `${brl('100,00')}\n(Parcelado em 3x)`;
    await search([
        ['history', '25,50', 3, [brl('25,50')]],
        ['history', brl('25,50'), 3, [brl('25,50')]],
        ['history', '51,00', 3, [brl('51,00')]],
        ['history', 'R$ 150,00', 3, [brl('150,00')]],
        ['history', '61,40', 3, [brl('61,40')]],
        ['history', 'R$ 100,00', 3, [group]],
        // any instalment's share, not only the first
        ['history', '33,34', 3, [group]],
        ['history', '33,33', 3, [group]],
        ['history', '25,5', 3, [brl('25,50')]],
        ['history', '150', 3, [brl('150,00')]],
        ['history', 'ana', 3, [brl('25,50'), brl('150,00'), brl('80,10')]],
        ['history', '25,51', 0, ['Nenhuma venda encontrada para o período.']],
        ['receivables', '33,34', 1, [brl('33,34')]],
        ['receivables', 'R$ 80,10', 1, [brl('80,10')]],
        ['receivables', 'bruno', 1, [brl('33,33'), brl('33,33'), brl('33,34')]],
        ['expenses', '1.200,00', 1, ['Reforma']],
        ['expenses', 'R$ 1.200,00', 1, ['Reforma']],
        ['expenses', '1.200', 1, ['Reforma']],
        ['expenses', '2,68', 1, ['Luz']],
        ['expenses', '12,00', 1, ['Água']],
        ['expenses', 'contas', 1, ['Luz', 'Água']],
        ['expenses', '1.200,01', 0, ['Nenhuma despesa encontrada para o período.']],
        ['movements', '300,00', 1, ['Depósito']],
        ['movements', brl('0,50'), 1, ['Sem descrição']],
        ['movements', 'azul', 1, ['Depósito']],
        ['movements', '0,51', 0, ['Nenhuma movimentação encontrada.']],
    ]);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('receivables: earliest due first, and the due texts around today', async () => {
    const app = await openFinances();
    const { page } = app;
    // Records made relative to the page's own clock and time zone.
    await page.evaluate(async () => {
        const now = new Date();
        const localDay = (offset) => {
            const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
            return getLocalDateForInput(d) + 'T23:59:59.000Z';
        };
        const hoursAgo = (h) => new Date(now.getTime() - h * 3600 * 1000).toISOString();
        const receivable = (clientId, fields) => ({ clientId, accountId: null, products: [], totalAmount: 10, paymentMethod: 'Boleto', paymentStatus: 'A Receber', saleDate: hoursAgo(1), ...fields });
        await runInTransaction(['clients', 'sales'], async (tx) => {
            for (const name of ['Hoje', 'Amanhã', 'Atrasado', 'Sem data 10h', 'Sem data 36h', 'Pago']) await tx.add('clients', { name });
            await tx.add('sales', receivable(1, { dueDate: localDay(0) }));
            await tx.add('sales', receivable(2, { dueDate: localDay(1) }));
            await tx.add('sales', receivable(3, { dueDate: localDay(-3) }));
            await tx.add('sales', receivable(4, { saleDate: hoursAgo(10) }));
            await tx.add('sales', receivable(5, { saleDate: hoursAgo(36) }));
            await tx.add('sales', receivable(6, { paymentStatus: 'Pago', accountId: 'acc-1' }));
        });
        await financesModule.renderFinancesView(1, 'receivables');
    });
    const rows = await page.$$eval('#finance-tab-content tbody tr', (trs) => trs.map((tr) => {
        const due = tr.querySelector('.due-status');
        return [tr.cells[0].textContent, tr.cells[2].textContent === 'N/A' ? 'N/A' : 'date', due.textContent, due.className];
    }));
    assert.deepEqual(rows, [
        ['Sem data 10h', 'N/A', 'Pendente há 0 dias', 'due-status overdue'],
        ['Sem data 36h', 'N/A', 'Pendente há 1 dia', 'due-status overdue'],
        ['Atrasado', 'date', 'Vencido há 3 dias', 'due-status overdue'],
        ['Hoje', 'date', 'Vence Hoje', 'due-status due-today'],
        ['Amanhã', 'date', 'Vence em 1 dia', 'due-status pending'],
    ]);
    await app.close();
});

test('a slow earlier load never paints over a later one, and typing during a load is applied when it lands', async () => {
    const app = await openFinances({
        clients: [{ name: 'Ana' }, { name: 'Bruno' }],
        accounts: [account('acc-1', 'Caixa')],
        sales: [sale({ clientId: 1, totalAmount: 10 }), sale({ clientId: 2, totalAmount: 20 })],
        expenses: [{ description: 'Aluguel', amount: 900, date: '2025-01-01T00:00:00.000Z', category: 'Aluguel', accountId: 'acc-1' }],
        movements: [{ id: 'mov-1', sourceAccountId: null, destinationAccountId: 'acc-1', amount: 5, date: '2025-01-01T00:00:00.000Z', description: 'Ajuste' }],
    });
    const { page } = app;
    // Holds back the next read of the page until released.
    await page.evaluate(() => {
        const read = readStores;
        window.holdNextRead = () => {
            let release;
            const gate = new Promise((resolve) => { release = resolve; });
            window.releaseRead = () => { release(); return window.heldRead; };
            readStores = (...args) => {
                readStores = read;
                const reading = read(...args);
                window.heldRead = gate.then(() => reading);
                return window.heldRead;
            };
        };
        // resolves after the held read and everything it lets run
        window.afterHeldRead = async () => {
            await window.releaseRead();
            await new Promise((resolve) => setTimeout(resolve, 0));
        };
    });

    // The first load reads before a movement is added, the second after it; a late paint of
    // the first would show one movement less.
    await page.evaluate(() => holdNextRead());
    await page.click('.tab-link[data-tab="expenses"]');
    await page.evaluate(() => addMovement({ id: 'mov-2', sourceAccountId: 'acc-1', destinationAccountId: null, amount: 7, date: '2025-02-01T00:00:00.000Z', description: 'Novo' }));
    await page.click('.tab-link[data-tab="movements"]');
    await page.waitForSelector('#finance-tab-content th:text-is("Origem")');
    await page.evaluate(() => afterHeldRead());
    assert.equal(await page.getAttribute('.tab-link.active', 'data-tab'), 'movements');
    assert.deepEqual(await tableRows(page), [
        ['01/02/2025', 'Novo', 'Caixa', 'Ajuste de Saldo', brl('7,00')],
        ['01/01/2025', 'Ajuste', 'Ajuste de Saldo', 'Caixa', brl('5,00')],
    ]);
    assert.equal(await page.textContent('#total-consolidated-balance'), `-${brl('872,00')}`);

    // A keystroke while a load runs draws nothing; the load draws with the text typed.
    await page.evaluate(() => holdNextRead());
    await page.click('.tab-link[data-tab="history"]');
    await page.fill('#finance-search-input', 'bru');
    assert.equal(await page.getAttribute('.tab-link.active', 'data-tab'), 'movements');
    await page.evaluate(() => afterHeldRead());
    assert.deepEqual(await tableRows(page), [['10/05/2025', 'Bruno', 'Pago', brl('20,00')]]);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('the receipt button opens the receipt once, with the finance page as origin; a failure shows a box', async () => {
    const app = await openFinances({ clients: [{ name: 'Ana' }], accounts: [account('acc-1', 'Caixa')], sales: [sale({ totalAmount: 10 })] });
    const { page, bridge } = app;
    // The receipt view itself, and back.
    await page.click('.btn-receipt');
    await page.click('#back-btn');
    await page.waitForSelector('#total-consolidated-balance:not(:text-is("Carregando..."))');
    assert.equal(await page.textContent('#content-area h2'), 'Controle Financeiro');

    await page.evaluate(() => {
        window.receiptCalls = [];
        receiptsModule.renderReceiptView = (...args) => {
            window.receiptCalls.push(args);
            return new Promise((resolve) => { window.finishReceipt = resolve; });
        };
    });
    await page.evaluate(() => {
        const button = document.querySelector('.btn-receipt');
        button.click();
        button.click();
    });
    assert.deepEqual(await page.evaluate(() => window.receiptCalls), [[1, 'finances']]);
    await page.evaluate(() => window.finishReceipt());

    await page.evaluate(() => { receiptsModule.renderReceiptView = () => Promise.reject(new Error('sem recibo')); });
    const box = bridge.waitFor('showMessageDialog');
    await page.click('.btn-receipt');
    assert.deepEqual((await box).args, ['Não foi possível abrir o recibo desta venda.', { title: 'Erro', kind: 'error' }]);
    await app.close();
});

test('the page reads whole stores in slices: every record once, in key order, gaps, sparse and text keys too', async () => {
    const app = await openFinances();
    const got = await app.page.evaluate(async () => {
        await runInTransaction(['sales', 'movements', 'clients', 'accounts'], async (tx) => {
            for (const name of ['sales', 'movements', 'clients', 'accounts']) await tx.clear(name);
            for (let i = 1; i <= 7; i++) await tx.add('sales', { clientId: 1, totalAmount: i });
            for (const id of ['mov-3', 'mov-10', 'mov-2']) await tx.add('movements', { id, amount: 1 });
            // whole-number keys with a gap, and keys too sparse for ranges
            for (const id of [3, 4, 9, 10, 11]) await tx.add('clients', { id, name: `c${id}` });
            for (const id of [5, 100000, 2 ** 53 + 2]) await tx.add('accounts', { id, name: `a${id}` });
        });
        const sizes = {};
        for (const batch of [1, 2, 3, 7, 50]) {
            const read = await readStores(['sales', 'movements', 'expenses', 'clients', 'accounts'], batch);
            sizes[batch] = [read.sales.map((s) => s.totalAmount).join(','), read.movements.map((m) => m.id).join(','), read.expenses.length,
                read.clients.map((c) => c.id).join(','), read.accounts.map((a) => a.name).join(',')];
        }
        return sizes;
    });
    for (const batch of ['1', '2', '3', '7', '50']) {
        assert.deepEqual(got[batch], ['1,2,3,4,5,6,7', 'mov-10,mov-2,mov-3', 0, '3,4,9,10,11', 'a5,a100000,a9007199254740994'], `slices of ${batch}`);
    }
    await app.close();
});

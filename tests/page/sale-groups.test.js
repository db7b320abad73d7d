'use strict';
// One sale in every view that shows its state: the finances history row, the general history
// card, the client page's timeline and sales row, the receipt view and the narrow receipt. A
// single sale in each status and each mix of a 3x group must read the same state, with each
// state's share where a group's records differ, and no view may claim an amount its records
// do not hold.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, showClient, keepPrintWindows, printNarrowReceipt } = require('./harness');

before(setup);
after(teardown);

const NBSP = /\u00a0/g;
const flat = (text) => String(text).replace(NBSP, ' ').replace(/\s+/g, ' ').trim();

// One client per mix, each with a 3x card sale of R$ 250,00 (83,34 + 83,33 + 83,33) and its
// "Venda" entry; client k's group is sales 3k-2 to 3k.
const MIXES = [
    // [client, how its records are brought to their statuses]
    ['Ana Aberta', []],                                         // none paid
    ['Bruno Parcelado', [['pay', 0]]],                          // one paid
    ['Carla Quitada', [['pay', 0], ['pay', 1], ['pay', 2]]],    // all paid
    ['Davi Devolvido', [['pay', 0], ['refundGroup', 0]]],       // one paid, then "↩️" on the group
    ['Eva Antiga', [['set', 0, 'Devolvido']]],                  // one refunded by an older build
];

// Then one client per single sale (sales 16 to 20), each with its "Venda" entry; a discount
// where the views show one. The last sale comes from a restored backup without a status.
const PIX = { paymentMethod: 'Pix', paymentStatus: 'Pago', accountId: 'acc-1' };
const BOLETO = { paymentMethod: 'Boleto', paymentStatus: 'A Receber', dueDate: '2025-07-10T23:59:59.000Z' };
const DISCOUNT = { subtotal: 120, discountApplied: 20 };
const SINGLES = [
    // [client, sale, what is done to it]
    ['Fábio Pago', { ...PIX, ...DISCOUNT }, null],
    ['Gil Pendente', BOLETO, null],
    ['Hugo Cancelado', { ...BOLETO, ...DISCOUNT }, 'cancel'],
    ['Íris Devolvida', PIX, 'refund'],
    ['Júlia Restaurada', { paymentMethod: 'Dinheiro' }, null],
];

async function seedGroups({ mixes, singles = [] }) {
    await initDB();
    await addAccount({ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' });
    const day = '2025-06-10T00:00:00.000Z';
    for (const [k, [name, steps]] of mixes.entries()) {
        const clientId = await addClient({ name, status: 'ativo', document: '', phone: '(11) 3333-4444' });
        const first = await addSale({
            clientId, documentType: 'product', paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', installments: 3,
            saleDate: `2025-06-0${k + 1}T12:00:00.000Z`, subtotal: 250, discountApplied: 0, totalAmount: 250, accountId: null,
            products: [{ productId: 1, name: 'Mochila', price: 125, quantity: 2, type: 'physical', costPrice: 50 }],
        });
        for (const [action, offset, status] of steps) {
            if (action === 'pay') await confirmReceivableSale(first + offset, 'acc-1', day);
            else if (action === 'refundGroup') await refundSaleGroup(first + offset, { accountId: 'acc-1', date: day });
            else await updateSale({ ...(await getSaleById(first + offset)), paymentStatus: status });
        }
        await addInteraction({
            clientId, type: 'Venda', timestamp: `2025-06-0${k + 1}T12:00:00.000Z`,
            content: `Venda #${String(first).padStart(5, '0')} registrada (Cartão de Crédito - A Receber): R$ 250,00.`,
        });
    }
    for (const [k, [name, fields, action]] of singles.entries()) {
        const clientId = await addClient({ name, status: 'ativo', document: '', phone: '(11) 3333-4444' });
        const saleDate = `2025-06-${String(k + 11)}T12:00:00.000Z`;
        const id = await addSale({
            clientId, documentType: 'product', installments: 1, saleDate, subtotal: 100, discountApplied: 0, totalAmount: 100,
            products: [{ productId: 1, name: 'Mochila', price: 60, quantity: 2, type: 'physical', costPrice: 50 }],
            ...fields,
        });
        if (action === 'cancel') await cancelReceivableSale(id);
        else if (action === 'refund') await refundPaidSale(id, { accountId: 'acc-1', date: day });
        await addInteraction({
            clientId, type: 'Venda', timestamp: saleDate,
            content: `Venda #${String(id).padStart(5, '0')} registrada (${fields.paymentMethod} - ${fields.paymentStatus || 'Pago'}): R$ 100,00.`,
        });
    }
}

// What each view shows of one client's sale.
async function financeRow(page, name) {
    await page.evaluate(() => financesModule.renderFinancesView());
    await page.waitForSelector('#finance-tab-content tbody tr');
    await page.fill('#finance-search-input', name);
    await page.waitForFunction((n) => {
        const rows = document.querySelectorAll('#finance-tab-content tbody tr');
        return rows.length === 1 && rows[0].cells.length > 1 && rows[0].cells[1].textContent === n;
    }, name);
    return page.$eval('#finance-tab-content tbody tr', (row) => ({
        rowClass: row.className,
        status: row.cells[2].textContent,
        badge: row.cells[2].querySelector('.status-badge').className,
        value: row.cells[3].innerText,
        struck: row.cells[3].querySelector('strong').classList.contains('finance-value-closed'),
        receipt: !row.querySelector('.btn-receipt').disabled,
        refund: Boolean(row.querySelector('.btn-refund-sale')),
    }));
}

async function historyCard(page, number) {
    return page.evaluate(async (n) => {
        await historyModule.renderHistoryView();
        const card = Array.from(document.querySelectorAll('#general-history-list .history-card'))
            .find((el) => el.querySelector('.history-card-detail').textContent.startsWith(`Venda #${n}`));
        return {
            icon: card.querySelector('.history-card-icon').textContent,
            title: card.querySelector('.history-card-title strong').textContent,
            detail: card.querySelector('.history-card-detail').innerText,
            struck: Array.from(card.querySelectorAll('.history-struck'), (el) => el.textContent),
        };
    }, number);
}

async function clientPage(app, clientId) {
    await showClient(app, clientId);
    return app.page.evaluate(() => {
        const item = document.querySelector('#crm-timeline .timeline-item');
        const row = document.querySelector('#client-sales-body tr');
        return {
            label: item.querySelector('strong').textContent,
            shares: Array.from(item.querySelectorAll('.timeline-sale-part'), (el) => el.textContent),
            row: row.cells[1].innerText,
            rowClass: row.className,
            struck: row.cells[1].querySelector('strong').style.textDecorationLine === 'line-through',
            receipt: !row.querySelector('.btn-receipt').disabled,
        };
    });
}

async function a4Receipt(page, id) {
    return page.evaluate(async (saleId) => {
        await receiptsModule.renderReceiptView(saleId, 'finances');
        return {
            heading: document.querySelector('.view-header h2').textContent,
            stamp: document.querySelector('.receipt-stamp').textContent,
            payment: document.querySelector('.payment-details-box').innerText,
        };
    }, id);
}

async function narrowReceipt(page, id) {
    const index = await printNarrowReceipt(page, id);
    return page.evaluate((i) => {
        const doc = window.__popups[i].document;
        const stamp = doc.querySelector('.stamp');
        return {
            stamp: stamp ? stamp.textContent : null,
            totals: doc.querySelector('.totals').innerText,
            footer: doc.querySelector('.footer').innerText,
        };
    }, index);
}

const SHARES = {
    paid1: '1 de 3 pagas · R$ 83,34',
    due2: '2 de 3 a receber · R$ 166,66',
    refunded1: '1 de 3 devolvidas · R$ 83,34',
    cancelled2: '2 de 3 canceladas · R$ 166,66',
};
const THANKS = 'Obrigado pela preferência! Volte sempre.';
const VOID = 'COMPROVANTE SEM VALOR FISCAL';
const A4_TITLE = 'Visualizar PEDIDO DE VENDA';

// [client, finance row, history card, client page, A4 receipt, narrow receipt]
const EXPECTED = [
    ['Ana Aberta',
        { rowClass: '', status: 'A Receber', badge: 'status-badge status-potencial', value: 'R$ 250,00 (Parcelado em 3x)', struck: false, receipt: true, refund: false },
        { icon: '💰', title: 'Venda Realizada', detail: 'Venda #00001 confirmada. R$ 250,00', struck: [] },
        { label: 'Venda', shares: [], row: 'R$ 250,00 (Parcelado em 3x)', rowClass: '', struck: false, receipt: true },
        { heading: A4_TITLE, stamp: 'APROVADO', payment: 'APROVADO FORMA DE PAGAMENTO Cartão de Crédito (3x) VALOR TOTAL R$ 250,00' },
        { stamp: null, totals: 'TOTAL: R$ 250,00 Pagamento: Cartão de Crédito (A Receber) Parcelado em 3x', footer: THANKS }],
    ['Bruno Parcelado',
        { rowClass: '', status: 'Parcial', badge: 'status-badge status-parcial', value: `R$ 250,00 ${SHARES.paid1} ${SHARES.due2} (Parcelado em 3x)`, struck: false, receipt: true, refund: true },
        { icon: '💰', title: 'Venda Realizada', detail: `Venda #00004 confirmada. R$ 250,00 ${SHARES.paid1} ${SHARES.due2}`, struck: [] },
        { label: 'Venda', shares: [SHARES.paid1, SHARES.due2], row: `R$ 250,00 ${SHARES.paid1} ${SHARES.due2} (Parcelado em 3x)`, rowClass: '', struck: false, receipt: true },
        { heading: A4_TITLE, stamp: 'APROVADO', payment: `APROVADO FORMA DE PAGAMENTO Cartão de Crédito (3x) PARCELAS ${SHARES.paid1} ${SHARES.due2} VALOR TOTAL R$ 250,00` },
        { stamp: null, totals: `TOTAL: R$ 250,00 Pagamento: Cartão de Crédito (Parcial) Parcelado em 3x ${SHARES.paid1} ${SHARES.due2}`, footer: THANKS }],
    ['Carla Quitada',
        { rowClass: '', status: 'Pago', badge: 'status-badge status-ativo', value: 'R$ 250,00 (Parcelado em 3x)', struck: false, receipt: true, refund: true },
        { icon: '💰', title: 'Venda Realizada', detail: 'Venda #00007 confirmada. R$ 250,00', struck: [] },
        { label: 'Venda', shares: [], row: 'R$ 250,00 (Parcelado em 3x)', rowClass: '', struck: false, receipt: true },
        { heading: A4_TITLE, stamp: 'PAGO', payment: 'PAGO FORMA DE PAGAMENTO Cartão de Crédito (3x) VALOR TOTAL R$ 250,00' },
        { stamp: null, totals: 'TOTAL: R$ 250,00 Pagamento: Cartão de Crédito (Pago) Parcelado em 3x', footer: THANKS }],
    // refunded as a group: R$ 83,34 went back, R$ 166,66 was never received; no view says
    // that R$ 250,00 was refunded
    ['Davi Devolvido',
        { rowClass: 'sale-refunded', status: 'Encerrado', badge: 'status-badge status-inativo', value: `R$ 250,00 ${SHARES.refunded1} ${SHARES.cancelled2} (Parcelado em 3x)`,
            struck: true, receipt: false, refund: false },
        { icon: '↩️', title: 'Venda Encerrada', detail: `Venda #00010 - R$ 250,00 ENCERRADA ${SHARES.refunded1} ${SHARES.cancelled2}`,
            struck: ['Venda #00010 - R$ 250,00', SHARES.refunded1, SHARES.cancelled2] },
        { label: 'Venda (Encerrada)', shares: [SHARES.refunded1, SHARES.cancelled2], row: `R$ 250,00 ${SHARES.refunded1} ${SHARES.cancelled2} (Parcelado em 3x)`,
            rowClass: 'sale-refunded', struck: true, receipt: false },
        { heading: A4_TITLE, stamp: 'ENCERRADO', payment: `ENCERRADO FORMA DE PAGAMENTO Cartão de Crédito (3x) PARCELAS ${SHARES.refunded1} ${SHARES.cancelled2} VALOR TOTAL R$ 250,00` },
        { stamp: 'ENCERRADO', totals: `TOTAL: R$ 250,00 Pagamento: Cartão de Crédito (ENCERRADO) Parcelado em 3x ${SHARES.refunded1} ${SHARES.cancelled2}`, footer: VOID }],
    // one instalment refunded by an older build, the rest still due: the refund's share shows
    ['Eva Antiga',
        { rowClass: '', status: 'Parcial', badge: 'status-badge status-parcial', value: `R$ 250,00 ${SHARES.due2} ${SHARES.refunded1} (Parcelado em 3x)`, struck: false, receipt: true, refund: false },
        { icon: '💰', title: 'Venda Realizada', detail: `Venda #00013 - R$ 250,00 PARCIAL ${SHARES.due2} ${SHARES.refunded1}`, struck: [SHARES.refunded1] },
        { label: 'Venda (Parcial)', shares: [SHARES.due2, SHARES.refunded1], row: `R$ 250,00 ${SHARES.due2} ${SHARES.refunded1} (Parcelado em 3x)`, rowClass: '', struck: false, receipt: true },
        { heading: A4_TITLE, stamp: 'PARCIAL', payment: `PARCIAL FORMA DE PAGAMENTO Cartão de Crédito (3x) PARCELAS ${SHARES.due2} ${SHARES.refunded1} VALOR TOTAL R$ 250,00` },
        { stamp: null, totals: `TOTAL: R$ 250,00 Pagamento: Cartão de Crédito (Parcial) Parcelado em 3x ${SHARES.due2} ${SHARES.refunded1}`, footer: THANKS }],
];

// The single sales, in the order of SINGLES, as the table above.
const NO_SHARES = { shares: [], row: 'R$ 100,00' };
const SINGLE_EXPECTED = [
    ['Fábio Pago',
        { rowClass: '', status: 'Pago', badge: 'status-badge status-ativo', value: 'R$ 100,00 (Desconto: R$ 20,00)', struck: false, receipt: true, refund: true },
        { icon: '💰', title: 'Venda Realizada', detail: 'Venda #00016 confirmada. R$ 100,00 Desconto aplicado: R$ 20,00', struck: [] },
        { label: 'Venda', ...NO_SHARES, rowClass: '', struck: false, receipt: true },
        { heading: A4_TITLE, stamp: 'PAGO', payment: 'PAGO FORMA DE PAGAMENTO Pix SUBTOTAL R$ 120,00 DESCONTO - R$ 20,00 VALOR TOTAL R$ 100,00' },
        { stamp: null, totals: 'Subtotal: R$ 120,00 Desconto: -R$ 20,00 TOTAL: R$ 100,00 Pagamento: Pix (Pago)', footer: THANKS }],
    ['Gil Pendente',
        { rowClass: '', status: 'A Receber', badge: 'status-badge status-potencial', value: 'R$ 100,00', struck: false, receipt: true, refund: false },
        { icon: '💰', title: 'Venda Realizada', detail: 'Venda #00017 confirmada. R$ 100,00', struck: [] },
        { label: 'Venda', ...NO_SHARES, rowClass: '', struck: false, receipt: true },
        { heading: A4_TITLE, stamp: 'A RECEBER', payment: 'A RECEBER FORMA DE PAGAMENTO Boleto VALOR TOTAL R$ 100,00' },
        { stamp: null, totals: 'TOTAL: R$ 100,00 Pagamento: Boleto (A Receber)', footer: THANKS }],
    // a sale undone shows no discount in the history
    ['Hugo Cancelado',
        { rowClass: 'sale-cancelled', status: 'Cancelado', badge: 'status-badge status-inativo', value: 'R$ 100,00 (Desconto: R$ 20,00)', struck: true, receipt: false, refund: false },
        { icon: '❌', title: 'Venda Cancelada', detail: 'Venda #00018 - R$ 100,00 CANCELADA', struck: ['Venda #00018 - R$ 100,00'] },
        { label: 'Venda (Cancelada)', ...NO_SHARES, rowClass: 'sale-cancelled', struck: true, receipt: false },
        { heading: 'Visualizar [CANCELADO] PEDIDO DE VENDA', stamp: 'CANCELADO',
            payment: 'CANCELADO FORMA DE PAGAMENTO Boleto SUBTOTAL R$ 120,00 DESCONTO - R$ 20,00 VALOR TOTAL R$ 100,00' },
        { stamp: 'CANCELADO', totals: 'Subtotal: R$ 120,00 Desconto: -R$ 20,00 TOTAL: R$ 100,00 Pagamento: Boleto (CANCELADO)', footer: VOID }],
    ['Íris Devolvida',
        { rowClass: 'sale-refunded', status: 'Devolvido', badge: 'status-badge status-inativo', value: 'R$ 100,00', struck: true, receipt: false, refund: false },
        { icon: '↩️', title: 'Venda Devolvida', detail: 'Venda #00019 - R$ 100,00 DEVOLVIDA', struck: ['Venda #00019 - R$ 100,00'] },
        { label: 'Venda (Devolvida)', ...NO_SHARES, rowClass: 'sale-refunded', struck: true, receipt: false },
        { heading: A4_TITLE, stamp: 'DEVOLVIDO', payment: 'DEVOLVIDO FORMA DE PAGAMENTO Pix VALOR TOTAL R$ 100,00' },
        { stamp: 'DEVOLVIDO', totals: 'TOTAL: R$ 100,00 Pagamento: Pix (ESTORNADO)', footer: VOID }],
    // no status reads as paid in every view, the receipts and the refund too
    ['Júlia Restaurada',
        { rowClass: '', status: 'Pago', badge: 'status-badge status-ativo', value: 'R$ 100,00', struck: false, receipt: true, refund: true },
        { icon: '💰', title: 'Venda Realizada', detail: 'Venda #00020 confirmada. R$ 100,00', struck: [] },
        { label: 'Venda', ...NO_SHARES, rowClass: '', struck: false, receipt: true },
        { heading: A4_TITLE, stamp: 'PAGO', payment: 'PAGO FORMA DE PAGAMENTO Dinheiro VALOR TOTAL R$ 100,00' },
        { stamp: null, totals: 'TOTAL: R$ 100,00 Pagamento: Dinheiro (Pago)', footer: THANKS }],
];

const flatten = (shown) => Object.fromEntries(Object.entries(shown).map(([k, v]) =>
    [k, typeof v === 'string' ? flat(v) : Array.isArray(v) ? v.map(flat) : v]));

test('a single sale in each status and a 3x group in each mix read the same state in every view', async () => {
    const app = await openApp({ seed: seedGroups, seedArg: { mixes: MIXES, singles: SINGLES } });
    try {
        const { page } = app;
        await keepPrintWindows(page);
        const cases = [
            // [expected, client id, sale ids that open the receipt]
            ...EXPECTED.map((row, k) => [row, k + 1, [3 * k + 1, 3 * k + 3]]),
            ...SINGLE_EXPECTED.map((row, k) => [row, MIXES.length + k + 1, [3 * MIXES.length + k + 1]]),
        ];
        for (const [[name, finance, history, client, a4, narrow], clientId, ids] of cases) {
            assert.deepEqual(flatten(await financeRow(page, name)), finance, `${name}: finances`);
            assert.deepEqual(flatten(await historyCard(page, String(ids[0]).padStart(5, '0'))), history, `${name}: history`);
            assert.deepEqual(flatten(await clientPage(app, clientId)), client, `${name}: client page`);
            // the receipt of a group is the same whichever instalment opens it
            for (const id of ids) {
                assert.deepEqual(flatten(await a4Receipt(page, id)), a4, `${name}: receipt of ${id}`);
            }
            assert.deepEqual(flatten(await narrowReceipt(page, ids[0])), narrow, `${name}: narrow receipt`);
        }
        assert.deepEqual(app.errors, []);
    } finally {
        await app.close();
    }
});

test('the history filters take a single sale by its status, a group refunded and cancelled as refunded, one partly refunded as a sale', async () => {
    const app = await openApp({ seed: seedGroups, seedArg: { mixes: MIXES, singles: SINGLES } });
    try {
        const { page } = app;
        await page.evaluate(() => historyModule.renderHistoryView());
        await page.waitForSelector('#general-history-list .history-card');
        const shown = () => page.$$eval('#general-history-list .history-card-detail', (els) => els.map((el) => el.textContent.slice(0, 12)));
        const cases = [
            ['Venda', ['Venda #00020', 'Venda #00017', 'Venda #00016', 'Venda #00013', 'Venda #00007', 'Venda #00004', 'Venda #00001']],
            ['Venda (Devolvida)', ['Venda #00019', 'Venda #00010']],
            ['Venda (Cancelada)', ['Venda #00018']],
        ];
        for (const [type, expected] of cases) {
            await page.evaluate(() => document.querySelectorAll('#general-history-list > li').forEach((li) => { li.dataset.stale = '1'; }));
            await page.selectOption('#history-type-filter', type);
            await page.waitForFunction(() => !document.querySelector('#general-history-list > li[data-stale]'));
            assert.deepEqual(await shown(), expected, type);
        }
        assert.deepEqual(app.errors, []);
    } finally {
        await app.close();
    }
});

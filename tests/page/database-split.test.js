'use strict';
// Data layer: the instalment split of credit-card sales and the month arithmetic of due dates.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openBlank } = require('./harness');

before(setup);
after(teardown);

async function inDb(fn, arg) {
    const ctx = await openBlank({ scripts: ['js/database.js', 'js/utils.js'] });
    try {
        await ctx.page.evaluate(() => initDB());
        return await ctx.page.evaluate(fn, arg);
    } finally {
        await ctx.close();
    }
}

const CARD = 'Cartão de Crédito';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('addSale split', () => {
    test('100.00 in 3 installments stores the whole group', async () => {
        const r = await inDb(async (card) => {
            await addSale({ clientId: 1, totalAmount: 5, paymentMethod: 'Pix' });
            const sale = {
                clientId: 1, accountId: 'acc-1', documentType: 'product', products: [{ productId: 2, name: 'Caneta', price: 50, quantity: 2 }],
                subtotal: 110, discountApplied: 10, couponCode: 'DEZ', totalAmount: 100, installments: 3,
                paymentMethod: card, paymentStatus: 'Pago', saleDate: '2025-01-31T12:00:00.000Z',
            };
            const copy = JSON.stringify(sale);
            const key = await addSale(sale);
            return { key, unchanged: JSON.stringify(sale) === copy, sales: (await getAllSales()).slice(1) };
        }, CARD);
        assert.equal(r.unchanged, true);
        assert.equal(r.key, 2);
        assert.equal(r.sales.length, 3);
        const group = r.sales[0].saleGroupId;
        assert.match(group, UUID_V4);
        const dues = ['2025-02-28T12:00:00.000Z', '2025-03-31T12:00:00.000Z', '2025-04-30T12:00:00.000Z'];
        r.sales.forEach((s, i) => {
            assert.deepEqual(s, {
                id: 2 + i, clientId: 1, accountId: null, documentType: 'product',
                products: [{ productId: 2, name: 'Caneta', price: 50, quantity: 2 }],
                subtotal: 110, discountApplied: 10, couponCode: 'DEZ', totalAmount: i === 0 ? 33.34 : 33.33,
                installments: 3, paymentMethod: CARD, paymentStatus: 'A Receber', saleDate: '2025-01-31T12:00:00.000Z',
                dueDate: dues[i], saleGroupId: group, installmentNumber: i + 1, installmentsTotal: 3,
            });
        });
    });

    test('shares are whole cents with the remainder on the first', async () => {
        const cases = [
            [100, 3, 33.34, 33.33],
            [100, 4, 25, 25],
            [10, 6, 1.7, 1.66],
            [0.05, 5, 0.01, 0.01],
            [0.13, 12, 0.02, 0.01],
            [1.005, 2, 0.51, 0.5],
        ];
        const results = await inDb(async ({ cases, card }) => {
            const out = [];
            for (const [total, n] of cases) {
                const key = await addSale({ clientId: 1, totalAmount: total, installments: n, paymentMethod: card, saleDate: '2025-06-01T12:00:00.000Z' });
                const sale = await getSaleById(key);
                const group = (await getAllSales()).filter((s) => s.saleGroupId === sale.saleGroupId);
                out.push(group.map((s) => s.totalAmount));
            }
            return out;
        }, { cases, card: CARD });
        cases.forEach(([total, n, first, rest], i) => {
            const amounts = results[i];
            assert.equal(amounts.length, n, `${total} in ${n}`);
            assert.equal(amounts[0], first, `${total} in ${n}`);
            for (const a of amounts.slice(1)) assert.equal(a, rest, `${total} in ${n}`);
        });
    });

    // [amount before the fee, fee %, instalments, the refusal (null: it splits)]
    const SMALL_TOTALS = [
        [0.05, 0, 7, 'Não é possível dividir R$ 0,05 em 7 parcelas: cada parcela precisa ser de pelo menos R$ 0,01. Escolha até 5x.'],
        [0.05, 0, 12, 'Não é possível dividir R$ 0,05 em 12 parcelas: cada parcela precisa ser de pelo menos R$ 0,01. Escolha até 5x.'],
        [0.11, 0, 12, 'Não é possível dividir R$ 0,11 em 12 parcelas: cada parcela precisa ser de pelo menos R$ 0,01. Escolha até 11x.'],
        [0.01, 0, 2, 'Não é possível dividir R$ 0,01 em 2 parcelas: cada parcela precisa ser de pelo menos R$ 0,01. Escolha 1x.'],
        [0, 0, 2, 'Não é possível dividir R$ 0,00 em 2 parcelas: cada parcela precisa ser de pelo menos R$ 0,01. Escolha 1x.'],
        [0.05, 20, 7, 'Não é possível dividir R$ 0,06 (total com a taxa) em 7 parcelas: cada parcela precisa ser de pelo menos R$ 0,01. Escolha até 6x.'],
        [0.05, 20, 6, null],
        [0.12, 0, 12, null],
        [0, 0, 1, null],
    ].map(([amount, fee, n, text]) => [amount, fee, n, text && text.replace(/R\$ /g, 'R$\u00a0')]);

    test('no instalment below R$ 0,01: the refusal says why, and addSale stores nothing', async () => {
        const r = await inDb(async ({ cases, card }) => {
            const out = [];
            for (const [amount, fee, n] of cases) {
                const { total, installments, refusal } = cardSaleAmounts(amount, fee, n);
                let stored;
                try {
                    const key = await addSale({ clientId: 1, totalAmount: total, installments: n, paymentMethod: card, saleDate: '2025-06-01T12:00:00.000Z' });
                    const sale = await getSaleById(key);
                    stored = (await getAllSales()).filter((s) => s.id === key || (s.saleGroupId && s.saleGroupId === sale.saleGroupId)).map((s) => s.totalAmount);
                } catch (e) {
                    stored = e instanceof RangeError ? e.message : 'other: ' + e;
                }
                out.push({ refusal, smallest: refusal ? null : Math.min(...installments), stored });
            }
            return { out, left: (await getAllSales()).length };
        }, { cases: SMALL_TOTALS, card: CARD });
        SMALL_TOTALS.forEach(([amount, fee, n, text], i) => {
            const what = `${amount} + ${fee} % in ${n}`;
            const { refusal, smallest, stored } = r.out[i];
            assert.equal(refusal, text, what);
            if (text) {
                // addSale is given the total with the fee already in it
                assert.equal(stored, text.replace(' (total com a taxa)', ''), what);
            } else {
                assert.equal(stored.length, n, what);
                assert.ok(smallest >= 0.01 || (n === 1 && amount === 0), what);
            }
        });
        assert.equal(r.left, SMALL_TOTALS.filter((c) => !c[3]).reduce((sum, c) => sum + c[2], 0));
    });

    test('the checkout posting and the service-order billing refuse such a split whole', async () => {
        const r = await inDb(async (card) => {
            const client = await addClient({ name: 'Ana', status: 'ativo' });
            const pen = await addProduct({ name: 'Caneta', type: 'physical', price: 0.05, stock: 10 });
            const yoga = { id: await addProduct({ name: 'Yoga', type: 'service', price: 0, isSessionPackage: true, totalSessions: 4 }), name: 'Yoga', totalSessions: 4, quantity: 1 };
            const coupon = await addCoupon({ code: 'DEZ', type: 'fixed', value: 0.01, status: 'active', uses: 0 });
            const quote = await addQuote({ clientId: client, status: 'Aprovado' });
            await importAllData({ service_orders: [{ id: 1, clientId: client, status: 'open', device: 'Moto G', totalValue: 0.05,
                items: [{ type: 'product', productId: pen, name: 'Caneta', quantity: 1, unitPrice: 0.05, total: 0.05 }] }] });
            const before = JSON.stringify(await exportAllData());
            const sale = {
                clientId: client, paymentMethod: card, paymentStatus: 'A Receber', accountId: null, subtotal: 0.06, discountApplied: 0.01,
                couponCode: 'DEZ', totalAmount: 0.05, installments: 7, saleDate: '2025-05-10T12:00:00.000Z',
                products: [{ productId: pen, name: 'Caneta', price: 0.05, quantity: 1, type: 'physical' }, { productId: yoga.id, name: 'Yoga', price: 0, quantity: 1, type: 'service' }],
            };
            const refused = (run) => run().then(() => 'written', (e) => e.message);
            return {
                posting: await refused(() => recordSale(sale, { packageLine: yoga, couponId: coupon, quoteId: quote })),
                billing: await refused(() => billServiceOrder(1, { paymentMethod: card, installments: 7, feePercent: 0 })),
                unchanged: JSON.stringify(await exportAllData()) === before,
            };
        }, CARD);
        const text = 'Não é possível dividir R$\u00a00,05 em 7 parcelas: cada parcela precisa ser de pelo menos R$\u00a00,01. Escolha até 5x.';
        assert.deepEqual(r, { posting: text, billing: text, unchanged: true });
    });

    test('sales that are not split are stored exactly as given', async () => {
        const given = [
            { clientId: 1, totalAmount: 80, installments: 1, paymentMethod: CARD, paymentStatus: 'A Receber', accountId: null, saleDate: '2025-01-01T12:00:00.000Z', dueDate: '2025-01-31T12:00:00.000Z' },
            { clientId: 1, totalAmount: 80, installments: 3, paymentMethod: 'Pix', paymentStatus: 'Pago', accountId: 'acc-1', saleDate: '2025-01-01T12:00:00.000Z' },
            { clientId: 1, totalAmount: 80, paymentMethod: CARD, paymentStatus: 'Pago', accountId: 'acc-1', saleDate: '2025-01-01T12:00:00.000Z' },
        ];
        const stored = await inDb(async (sales) => {
            for (const s of sales) await addSale(s);
            return getAllSales();
        }, given);
        assert.deepEqual(stored, given.map((s, i) => ({ ...s, id: i + 1 })));
    });

    test('installments are read as a whole number from 1 to 12', async () => {
        const counts = await inDb(async (card) => {
            const out = [];
            for (const installments of ['3', 15, 2.7, 'x', -4]) {
                const key = await addSale({ clientId: 1, totalAmount: 12, installments, paymentMethod: card, saleDate: '2025-06-01T12:00:00.000Z' });
                const sale = await getSaleById(key);
                out.push([sale.installments, sale.installmentsTotal, (await getAllSales()).filter((s) => s.saleGroupId && s.saleGroupId === sale.saleGroupId).length]);
            }
            return out;
        }, CARD);
        assert.deepEqual(counts, [
            [3, 3, 3],
            [12, 12, 12],
            [2, 2, 2],
            ['x', undefined, 0],
            [-4, undefined, 0],
        ]);
    });

    test('bad totals and dates reject before anything is stored', async () => {
        const r = await inDb(async (card) => {
            const out = [];
            const bad = [
                { totalAmount: NaN, saleDate: '2025-01-01T12:00:00.000Z' },
                { totalAmount: -1, saleDate: '2025-01-01T12:00:00.000Z' },
                { totalAmount: '100', saleDate: '2025-01-01T12:00:00.000Z' },
                { totalAmount: 100 },
                { totalAmount: 100, saleDate: 'ontem' },
            ];
            for (const fields of bad) {
                try {
                    await addSale({ clientId: 1, installments: 3, paymentMethod: card, ...fields });
                    out.push('resolved');
                } catch (e) {
                    out.push(e instanceof Error ? e.name : 'text: ' + e);
                }
            }
            return { out, count: (await getAllSales()).length };
        }, CARD);
        assert.deepEqual(r.out, ['RangeError', 'RangeError', 'RangeError', 'RangeError', 'RangeError']);
        assert.equal(r.count, 0);
    });

    test('a failure while adding the 4th of 6 installments stores none of them', async () => {
        const r = await inDb(async (card) => {
            const existing = await addSale({ clientId: 9, totalAmount: 1 });
            const add = IDBObjectStore.prototype.add;
            let calls = 0;
            // the 4th add collides with a stored key: a real request failure inside the group
            IDBObjectStore.prototype.add = function (record) {
                calls += 1;
                return add.call(this, calls === 4 ? { ...record, id: existing } : record);
            };
            let failure = null;
            try {
                await addSale({ clientId: 1, totalAmount: 60, installments: 6, paymentMethod: card, saleDate: '2025-01-15T12:00:00.000Z' });
            } catch (e) {
                failure = String(e);
            }
            IDBObjectStore.prototype.add = add;
            return { failure, sales: await getAllSales(), next: await addSale({ clientId: 2, totalAmount: 1 }) };
        }, CARD);
        assert.match(r.failure, /^Erro na transação de parcelamento: ConstraintError/);
        assert.deepEqual(r.sales.map((s) => s.clientId), [9]);
        assert.ok(r.next > 1);
    });

    test('addSaleInTransaction splits inside a larger transaction', async () => {
        const r = await inDb(async (card) => {
            const key = await runInTransaction(['sales', 'client_packages'], async (tx) => {
                const saleId = await addSaleInTransaction(tx, { clientId: 1, totalAmount: 30, installments: 2, paymentMethod: card, saleDate: '2025-03-31T12:00:00.000Z' });
                await tx.add('client_packages', { clientId: 1, saleId, status: 'active' });
                return saleId;
            });
            const sales = await getAllSales();
            return { key, amounts: sales.map((s) => [s.installmentNumber, s.totalAmount, s.dueDate]), pkg: (await getClientPackagesByClientId(1))[0].saleId };
        }, CARD);
        assert.equal(r.key, 1);
        assert.equal(r.pkg, 1);
        assert.deepEqual(r.amounts, [[1, 15, '2025-04-30T12:00:00.000Z'], [2, 15, '2025-05-31T12:00:00.000Z']]);
    });
});

describe('addMonthsToDate', () => {
    test('adds calendar months in UTC, clamping to the last day of shorter months', async () => {
        const cases = [
            ['2025-01-31T12:00:00.000Z', 1, '2025-02-28T12:00:00.000Z'],
            ['2025-01-31T12:00:00.000Z', 2, '2025-03-31T12:00:00.000Z'],
            ['2025-01-31T12:00:00.000Z', 3, '2025-04-30T12:00:00.000Z'],
            ['2024-01-31T12:00:00.000Z', 1, '2024-02-29T12:00:00.000Z'],
            ['2025-11-30T12:00:00.000Z', 3, '2026-02-28T12:00:00.000Z'],
            ['2025-12-15T12:00:00.000Z', 1, '2026-01-15T12:00:00.000Z'],
            // a moment late in the day in Brazil is already the next UTC day: UTC decides
            ['2025-03-01T02:30:00.000Z', 1, '2025-04-01T02:30:00.000Z'],
            ['2025-05-31T23:59:59.000Z', 12, '2026-05-31T23:59:59.000Z'],
        ];
        const results = await inDb(async (cases) => cases.map(([date, k]) => addMonthsToDate(date, k)), cases);
        assert.deepEqual(results, cases.map((c) => c[2]));
    });
});

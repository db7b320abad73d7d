'use strict';
// Revenue forecast: weekly series from the local Sunday, least squares over the last eight
// weeks, the two clamps, installment groups and unreadable records.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openBlank } = require('./harness');

before(setup);
after(teardown);

// Sunday, January 5th 2025, 12:00 in America/Sao_Paulo (UTC-3), plus whole weeks and days.
const at = (week, day = 0, hour = 12) => new Date(Date.UTC(2025, 0, 5 + week * 7 + day, hour + 3)).toISOString();
// One sale per week with the given totals.
const weekly = (totals) => totals.map((total, week) => ({ saleDate: at(week), totalAmount: total }));

describe('getPrediction', () => {
    let app;
    before(async () => {
        app = await openBlank({ scripts: ['js/database.js', 'js/utils.js', 'js/modules/prediction.js'] });
    });
    after(() => app.close());

    const predict = (sales) => app.page.evaluate((list) => predictionModule.getPrediction(list), sales);

    const cases = [
        ['no sale', [], null],
        ['one week: its total, unclamped', [{ saleDate: at(0), totalAmount: 70 }, { saleDate: at(0, 6), totalAmount: 30 }], 100],
        ['100, 200, 300', weekly([100, 200, 300]), 400],
        ['300, 0: below zero becomes half the average', weekly([300]).concat({ saleDate: at(1), totalAmount: 0 }), 75],
        ['0, 0, 0, 1000: above three times the average becomes 1.5 times it', weekly([0, 0, 0, 1000]), 375],
        ['50, eight empty weeks, 80: only the last eight weeks', [{ saleDate: at(0), totalAmount: 50 }, { saleDate: at(9), totalAmount: 80 }], 40],
        ['an installment group counts with its whole amount', [
            { saleDate: at(0), totalAmount: 100 },
            { saleDate: at(1), totalAmount: 100, saleGroupId: 'g', installmentNumber: 1 },
            { saleDate: at(1), totalAmount: 100, saleGroupId: 'g', installmentNumber: 2 },
            { saleDate: at(2), totalAmount: 300 },
        ], 400],
        ['unreadable dates are skipped, a missing amount counts 0', weekly([100, 200, 300]).concat(
            { saleDate: 'ontem', totalAmount: 5000 }, { saleDate: null, totalAmount: 5000 }, { saleDate: at(1) }), 400],
        ['only unreadable dates: no forecast', [{ saleDate: 'x', totalAmount: 10 }], null],
        // Wednesday 09:00 starts week 0 on the Sunday before at 09:00: the next Sunday 08:00 is still week 0.
        ['week 0 starts on the local Sunday at the first sale\'s time', [
            { saleDate: at(0, 3, 9), totalAmount: 100 }, { saleDate: at(1, 0, 8), totalAmount: 50 }], 150],
        ['stored order does not matter', weekly([100, 200, 300]).reverse(), 400],
    ];
    for (const [name, sales, expected] of cases) {
        test(name, async () => {
            const got = await predict(sales);
            if (expected === null) assert.equal(got, null);
            else assert.ok(Math.abs(got - expected) < 1e-9, `${got} != ${expected}`);
        });
    }

    test('reads the store when given no list, and never rejects', async () => {
        const got = await app.page.evaluate(async () => {
            await initDB();
            const empty = await predictionModule.getPrediction();
            window.getAllSales = () => Promise.reject(new Error('falhou'));
            return [empty, await predictionModule.getPrediction()];
        });
        assert.deepEqual(got, [null, null]);
        assert.ok(app.errors.some((e) => e.includes('Erro na previsão estatística:')));
    });
});

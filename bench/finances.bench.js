'use strict';
// Finance page benchmark: with 10,000 clients, 50,000 sales (installment groups included),
// 20,000 expenses and 5,000 movements stored, times opening the page, switching tabs and one
// search keystroke, each next to a bare getAll of the same stores in the same run; counts the
// store reads of one load and the longest main-thread task while loads run. Prints figures;
// checks nothing.
//   node bench/finances.bench.js            (needs build/page staged)
// The seed and the steps are exported so that another harness (the real host) can run them.
const { setup, teardown, openApp } = require('../tests/page/harness');

const SIZES = { clients: 10000, sales: 50000, expenses: 20000, movements: 5000 };
const RUNS = 7;

// Runs in the page.
async function seed({ clients, sales, expenses, movements }) {
    await initDB();
    const accountIds = ['acc-1', 'acc-2', 'acc-3', 'acc-4'];
    const day = (i) => new Date(Date.UTC(2022, 0, 1 + (i % 1400), 12)).toISOString();
    await runInTransaction(['clients', 'accounts'], (tx) => {
        const work = accountIds.map((id, i) => tx.add('accounts', { id, name: `Conta ${i + 1}`, initialBalance: 1000, type: ['checking', 'savings', 'cash', 'investment'][i] }));
        for (let i = 1; i <= clients; i++) work.push(tx.add('clients', { name: `Cliente ${i}`, status: 'ativo', phone: '', document: '', email: '', createdAt: day(i) }));
        return Promise.all(work);
    });
    const statuses = ['Pago', 'Pago', 'Pago', 'A Receber', 'Cancelado', 'Devolvido'];
    const line = { productId: 1, name: 'Produto', price: 20, quantity: 2, description: '', priceDetail: null, type: 'physical', costPrice: 5 };
    let made = 0;
    let group = 0;
    while (made < sales) {
        await runInTransaction(['sales'], (tx) => {
            const work = [];
            const stop = Math.min(sales, made + 10000);
            while (made < stop) {
                const base = {
                    clientId: (made % clients) + 1, accountId: accountIds[made % 4], documentType: 'product', products: [line],
                    subtotal: 40, discountApplied: made % 7 === 0 ? 4 : 0, couponCode: null, totalAmount: 40 + (made % 13) * 1.5,
                    installments: 1, paymentMethod: 'Pix', paymentStatus: statuses[made % statuses.length], saleDate: day(made),
                };
                // every fifth sale is a credit-card sale in 2 to 6 installments
                const count = made % 5 === 0 ? Math.min(2 + (made % 5 + group) % 5, stop - made) : 1;
                if (count > 1) {
                    group += 1;
                    for (let k = 1; k <= count; k++) {
                        work.push(tx.add('sales', Object.assign({}, base, {
                            paymentMethod: 'Cartão de Crédito', installments: count, paymentStatus: k === 1 ? 'Pago' : 'A Receber',
                            accountId: k === 1 ? base.accountId : null, dueDate: day(made + 30 * k), saleGroupId: `g-${group}`,
                            installmentNumber: k, installmentsTotal: count, totalAmount: 25,
                        })));
                        made += 1;
                    }
                } else {
                    if (base.paymentStatus === 'A Receber') base.dueDate = day(made + 20);
                    work.push(tx.add('sales', base));
                    made += 1;
                }
            }
            return Promise.all(work);
        });
    }
    await runInTransaction(['expenses', 'movements'], (tx) => {
        const work = [];
        const categories = ['Aluguel', 'Fornecedores', 'Impostos', 'Marketing', 'Outros'];
        for (let i = 0; i < expenses; i++) {
            work.push(tx.add('expenses', { description: `Despesa ${i}`, amount: 10 + (i % 50), date: day(i).slice(0, 10) + 'T00:00:00.000Z', category: categories[i % 5], accountId: accountIds[i % 4] }));
        }
        for (let i = 0; i < movements; i++) {
            const adjustment = i % 4 === 0;
            work.push(tx.add('movements', {
                id: `mov-${1600000000000 + i}`, sourceAccountId: accountIds[i % 4], destinationAccountId: adjustment ? null : accountIds[(i + 1) % 4],
                amount: 5 + (i % 20), date: day(i).slice(0, 10) + 'T00:00:00.000Z', description: adjustment ? 'Ajuste de saldo' : `Transferência ${i}`,
            }));
        }
        return Promise.all(work);
    });
}

// In-page steps (arrow functions, so any harness can send them to the page); each resolves
// with milliseconds. The bare read is what the page's load reads.
const steps = {
    bareReads: async () => {
        const start = performance.now();
        await Promise.all([getAllSales(), getAllClients(), getAllExpenses(), getAllAccounts(), getAllMovements()]);
        return performance.now() - start;
    },
    // From the call until the page, balances and first tab are drawn and laid out.
    openPage: async () => {
        const start = performance.now();
        await financesModule.renderFinancesView();
        void document.getElementById('finance-tab-content').offsetHeight;
        return performance.now() - start;
    },
    // From the tab click until its table is drawn and laid out.
    switchTab: async (tab) => {
        const container = document.getElementById('finance-tab-content');
        const drawn = new Promise((resolve) => {
            const watch = new MutationObserver(() => { watch.disconnect(); resolve(); });
            watch.observe(container, { childList: true });
        });
        const start = performance.now();
        document.querySelector(`.tab-link[data-tab="${tab}"]`).click();
        await drawn;
        void container.offsetHeight;
        return performance.now() - start;
    },
    // One input event of the search field, with the layout it forces.
    keystroke: (text) => {
        const field = document.getElementById('finance-search-input');
        field.value = text;
        const start = performance.now();
        field.dispatchEvent(new Event('input', { bubbles: true }));
        void document.getElementById('finance-tab-content').offsetHeight;
        return performance.now() - start;
    },
    // Counts the store reads of one page load (batched reads and plain getAll calls).
    readsOfOneLoad: async () => {
        const counts = {};
        const count = (name) => { counts[name] = (counts[name] || 0) + 1; };
        const plain = ['getAllSales', 'getAllClients', 'getAllExpenses', 'getAllAccounts', 'getAllMovements'];
        const originals = plain.map((name) => window[name]);
        const batched = readStores;
        plain.forEach((name, i) => { window[name] = (...args) => { count(name); return originals[i](...args); }; });
        readStores = (names, ...rest) => { names.forEach(count); return batched(names, ...rest); };
        try {
            await financesModule.renderFinancesView();
        } finally {
            plain.forEach((name, i) => { window[name] = originals[i]; });
            readStores = batched;
        }
        return counts;
    },
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;

async function main() {
    await setup();
    try {
        const t0 = Date.now();
        const app = await openApp({ seed, seedArg: SIZES });
        const { page } = app;
        console.log(`seeded ${SIZES.clients} clients, ${SIZES.sales} sales, ${SIZES.expenses} expenses, ${SIZES.movements} movements in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
        // Longest main-thread task, reset before each step.
        await page.evaluate(() => {
            window.longestTask = 0;
            new PerformanceObserver((list) => {
                for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
            }).observe({ type: 'longtask' });
        });
        const longest = { bare: [], page: [] };
        const run = async (name, arg, kind = 'page') => {
            await page.evaluate(() => { window.longestTask = 0; });
            const ms = await page.evaluate(steps[name], arg);
            // long tasks are reported after they end
            longest[kind].push(await page.evaluate(() => new Promise((r) => setTimeout(() => r(window.longestTask), 50))));
            return ms;
        };
        // Each page step runs right after a bare read of the same stores, and is compared with
        // it, so that the machine's load drifting between runs does not skew the ratio.
        const paired = async (label, before, name, arg) => {
            const bare = [];
            const times = [];
            const ratios = [];
            for (let i = 0; i < RUNS; i++) {
                if (before) await before();
                const b = await run('bareReads', undefined, 'bare');
                const t = await run(name, arg);
                bare.push(b);
                times.push(t);
                ratios.push(t / b);
            }
            console.log(`${label.padEnd(30)} ${fmt(times)}; bare reads ${fmt(bare)}; ratio median ${median(ratios).toFixed(2)}x`);
        };

        await paired('open the finance page:', null, 'openPage');
        for (const tab of ['expenses', 'movements', 'receivables', 'history']) {
            await paired(`switch to the ${tab} tab:`, () => run('openPage'), 'switchTab', tab);
        }

        await run('openPage');
        for (const [label, terms] of [
            ['keystroke, history, name:', ['c', 'cl', 'cli', 'clie', 'clien', 'client', 'cliente 12']],
            ['keystroke, history, amount:', ['4', '40', '40,5', '1.234', 'r$ 25', '25', '']],
            ['keystroke, history, cents:', ['40,50', 'r$ 25,00', '1.234,00', '0,00', '46,00', 'r$ 41,50', '']],
        ]) {
            const times = [];
            for (const term of terms) times.push(await run('keystroke', term));
            console.log(`${label.padEnd(30)} ${fmt(times)}`);
        }
        await run('keystroke', '');
        await run('switchTab', 'expenses');
        const expenseKeys = [];
        for (const term of ['a', 'al', 'alu', 'desp', 'despesa 1', 'despesa 19', '']) expenseKeys.push(await run('keystroke', term));
        console.log(`${'keystroke, expenses:'.padEnd(30)} ${fmt(expenseKeys)}`);

        console.log('store reads of one load:', JSON.stringify(await run('readsOfOneLoad')));
        console.log(`longest main-thread task: page steps ${fmt(longest.page)}; bare getAll ${fmt(longest.bare)}`);
        console.log('goal: each within 1.3x of the bare reads; each store read once per load');
        await app.close();
    } finally {
        await teardown();
    }
}

module.exports = { SIZES, seed, steps };

if (require.main === module) {
    main().catch((error) => {
        console.error(error);
        process.exitCode = 1;
    });
}

'use strict';
// Insights benchmark: with 10,000 clients, 50,000 sales and 100,000 interactions stored, times
// the dashboard (each period, both business modes), the product report, the history (first page
// and one search keystroke) and the campaigns, each next to a bare read of the same stores in the
// same run; counts the store reads of one load and the longest main-thread task. Also times the
// dashboard frame and its whole load with an empty database. Prints figures; checks nothing.
//   node bench/insights.bench.js          (needs build/page staged)
const { setup, teardown, openApp } = require('../tests/page/harness');

const CLIENTS = 10000;
const SALES = 50000;
const INTERACTIONS = 100000;
const PRODUCTS = 500;
const RUNS = 5;

async function seed({ clients, sales, interactions, products }) {
    await initDB();
    const now = Date.now();
    const day = 86400000;
    await runInTransaction(['clients', 'products', 'service_orders'], (tx) => {
        const work = [];
        for (let i = 1; i <= clients; i++) {
            work.push(tx.add('clients', { name: `Cliente ${i} ${['Silva', 'Souza', 'Lima', 'Costa'][i % 4]}`, status: 'ativo', phone: '(11) 98765-4321', createdAt: new Date(now - (i % 900) * day).toISOString() }));
        }
        for (let i = 1; i <= products; i++) {
            work.push(tx.add('products', { name: `Produto ${i}`, price: 10 + (i % 90), costPrice: 5, type: 'physical', status: 'ativo' }));
        }
        for (let i = 1; i <= 300; i++) {
            work.push(tx.add('service_orders', { clientId: (i % clients) + 1, status: ['open', 'waiting_parts', 'done', 'delivered'][i % 4], totalValue: 100 + i }));
        }
        return Promise.all(work);
    });
    const methods = ['Pix', 'Dinheiro', 'Cartão de Débito', 'Boleto', 'Cartão de Crédito'];
    const batch = 10000;
    for (let start = 0; start < sales; start += batch) {
        await runInTransaction(['sales'], (tx) => {
            const work = [];
            for (let i = start; i < Math.min(sales, start + batch); i++) {
                // every tenth sale is a group of three instalment records
                const group = i % 30 < 3 ? `g-${Math.floor(i / 30)}` : null;
                const p = (i % products) + 1;
                work.push(tx.add('sales', {
                    clientId: (Math.floor(i / 3) % clients) + 1, accountId: 'acc-1', documentType: 'product',
                    products: [{ productId: p, name: `Produto ${p}`, price: 20, quantity: 2, description: '', priceDetail: null, type: 'physical', costPrice: 5 }],
                    subtotal: 40, discountApplied: 0, couponCode: null, totalAmount: group ? 40 / 3 : 40, installments: group ? 3 : 1,
                    paymentMethod: methods[i % 5], paymentStatus: i % 9 === 0 ? 'A Receber' : 'Pago',
                    saleDate: new Date(now - (group ? Math.floor(i / 30) * 30 : i) % 730 * day).toISOString(),
                    ...(group ? { saleGroupId: group, installmentNumber: (i % 30) + 1, installmentsTotal: 3 } : {}),
                }));
            }
            return Promise.all(work);
        });
    }
    const types = ['Venda', 'Nota Manual', 'WhatsApp', 'Orçamento', 'Sessão'];
    for (let start = 0; start < interactions; start += batch) {
        await runInTransaction(['interactions'], (tx) => {
            const work = [];
            for (let i = start; i < Math.min(interactions, start + batch); i++) {
                const type = types[i % 5];
                const content = type === 'Venda'
                    ? `Venda #${String((i % sales) + 1).padStart(5, '0')} registrada (Pix - Pago): R$ 40,00.`
                    : `${type} número ${i} sobre o atendimento do cliente`;
                work.push(tx.add('interactions', { clientId: (i % clients) + 1, type, content, timestamp: new Date(now - (i % 1000) * 3600e3).toISOString() }));
            }
            return Promise.all(work);
        });
    }
}

// Installed in the page: counts store reads and records long tasks.
function instrument() {
    window.__reads = {};
    // With __cached on, the reads answer from memory, so a view's own work can be timed alone.
    window.__cached = false;
    const memory = {};
    for (const name of ['getAllSales', 'getAllClients', 'getAllProducts', 'getAllInteractions', 'getAllServiceOrders', 'getSettings']) {
        const real = window[name];
        window[name] = (...args) => {
            window.__reads[name] = (window.__reads[name] || 0) + 1;
            if (!window.__cached) return real(...args);
            if (!memory[name]) memory[name] = real(...args);
            return memory[name];
        };
    }
    window.__longest = 0;
    new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longest = Math.max(window.__longest, e.duration);
    }).observe({ type: 'longtask' });
    // One rendered frame after the work, so layout and paint are counted.
    window.__frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
}

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.floor(s.length / 2)];
};
const fmt = (xs) => `median ${median(xs).toFixed(0).padStart(5)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`;

async function once(page, body) {
    return page.evaluate(async (code) => {
        await window.__frame();
        window.__reads = {};
        window.__longest = 0;
        const start = performance.now();
        await (new Function(`return (async () => { ${code} })()`))();
        await window.__frame();
        const ms = performance.now() - start;
        await new Promise((res) => setTimeout(res, 50)); // let the long-task entries arrive
        return { ms, reads: window.__reads, longest: window.__longest };
    }, body);
}

// Times the view and the bare read of its stores RUNS times each, alternately, so both meet
// the same machine load; returns their times, the view's reads and the longest tasks.
async function measure(page, viewBody, bareBody) {
    const view = { times: [], longest: [], reads: {} };
    const bare = { times: [], longest: [] };
    for (let i = 0; i < RUNS; i++) {
        const b = await once(page, bareBody);
        bare.times.push(b.ms);
        bare.longest.push(b.longest);
        const v = await once(page, viewBody);
        view.times.push(v.ms);
        view.longest.push(v.longest);
        view.reads = v.reads;
    }
    view.longest = median(view.longest);
    bare.longest = median(bare.longest);
    const own = [];
    await page.evaluate(() => { window.__cached = true; });
    await once(page, viewBody);
    for (let i = 0; i < RUNS; i++) own.push((await once(page, viewBody)).ms);
    await page.evaluate(() => { window.__cached = false; });
    return { view, bare, own };
}

function report(label, { view, bare, own }) {
    const ratio = median(view.times) / median(bare.times);
    const reads = Object.entries(view.reads).map(([k, v]) => `${k.replace('getAll', '')}×${v}`).join(' ');
    console.log(`${label.padEnd(30)} ${fmt(view.times)}   bare ${fmt(bare.times)}   ratio ${ratio.toFixed(2)}`);
    console.log(`${''.padEnd(30)} reads: ${reads}; longest task ${view.longest.toFixed(0)} ms (bare read ${bare.longest.toFixed(0)} ms); `
        + `from data already in memory ${fmt(own)}`);
}

async function main() {
    await setup();
    try {
        // Empty database: the frame is drawn at once; the whole load follows.
        {
            const app = await openApp();
            await app.page.evaluate(instrument);
            const frame = [];
            const load = [];
            for (let i = 0; i < 15; i++) {
                const r = await app.page.evaluate(async () => {
                    await window.__frame();
                    const start = performance.now();
                    const done = dashboardModule.renderDashboardView();
                    const painted = performance.now() - start;
                    await done;
                    await window.__frame();
                    return [painted, performance.now() - start];
                });
                frame.push(r[0]);
                load.push(r[1]);
            }
            console.log(`empty database: dashboard frame ${fmt(frame)}; frame to figures drawn ${fmt(load)}`);
            await app.close();
        }

        const t0 = Date.now();
        const app = await openApp({ seed, seedArg: { clients: CLIENTS, sales: SALES, interactions: INTERACTIONS, products: PRODUCTS } });
        const { page } = app;
        console.log(`seeded ${CLIENTS} clients, ${SALES} sales, ${INTERACTIONS} interactions, ${PRODUCTS} products in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
        await page.evaluate(instrument);

        const bare = {
            service: 'await Promise.all([getSettings(), getAllSales(), getAllClients(), getAllProducts()]);',
            tech: 'await Promise.all([getSettings(), getAllSales(), getAllClients(), getAllProducts(), getAllInteractions(), getAllServiceOrders()]);',
            report: 'await Promise.all([getAllSales(), getAllProducts()]);',
            history: 'await Promise.all([getAllInteractions(), getAllClients(), getAllSales()]);',
            campaigns: 'await Promise.all([getAllClients(), getAllSales()]);',
        };

        for (const mode of ['service', 'tech']) {
            await page.evaluate((m) => saveSettings({ appMode: m }), mode);
            for (const [period, label] of [['this_month', 'Este Mês'], ['last_30_days', 'Últimos 30d'], ['this_year', 'Este Ano']]) {
                await page.evaluate(async ({ period, label }) => {
                    await dashboardModule.renderDashboardView();
                    document.querySelector(`[data-period="${period}"]`).click();
                    await new Promise((r) => { const t = () => (document.getElementById('top-products-title').textContent.includes(label) ? r() : setTimeout(t, 5)); t(); });
                }, { period, label });
                report(`dashboard ${mode}, ${label}`, await measure(page, 'await dashboardModule.renderDashboardView();', bare[mode]));
            }
        }
        await page.evaluate(() => saveSettings({ appMode: 'service' }));

        report('product report', await measure(page, 'await renderProductsReportView();', bare.report));
        report('history, first page', await measure(page, 'await historyModule.renderHistoryView();', bare.history));

        // One keystroke: the redraw that follows the search pause (the 300 ms pause itself excluded).
        const keys = [];
        for (const term of ['c', 'cl', 'cliente 12', 'venda #0001', 'zzz']) {
            keys.push(await page.evaluate(async (value) => {
                const field = document.getElementById('history-search-input');
                const list = document.getElementById('general-history-list');
                list.firstElementChild.dataset.stale = '1';
                field.value = value;
                const start = performance.now();
                field.dispatchEvent(new Event('input', { bubbles: true }));
                await new Promise((r) => { const t = () => (list.firstElementChild && !list.firstElementChild.dataset.stale ? r() : setTimeout(t, 0)); t(); });
                await window.__frame();
                return performance.now() - start - 300;
            }, term));
        }
        console.log(`${'history, one search keystroke'.padEnd(30)} ${fmt(keys)} after the pause (reads nothing)`);

        report('campaigns', await measure(page, 'await campaignsModule.renderCampaignsView();', bare.campaigns));
        console.log('goals: each view within 1.3x of its bare reads, each store read once per load');
        await app.close();
    } finally {
        await teardown();
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});

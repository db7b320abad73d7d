'use strict';
// Benchmark of the data layer in real Chromium IndexedDB (prints figures; not a test).
// Seeds 10,000 clients, 2,000 products and 50,000 sales through the data layer, then times
// getAllSales, exportAllData and restoreAllData against a bare IndexedDB read/write of the
// same data in the same run.
//
//   node bench/database.bench.js [--reps N]
// Needs the staged page (tools/stage-page.sh) and build/asset-manifest.json.
const { chromium } = require('playwright-core');
const { startServer } = require('../tests/page/server');

const repsArg = process.argv.indexOf('--reps');
const REPS = repsArg > 0 ? Number(process.argv[repsArg + 1]) : 5;

async function seed(page) {
    return page.evaluate(async () => {
        await initDB();
        const t0 = performance.now();
        const batch = async (count, size, makeWork) => {
            for (let start = 0; start < count; start += size) {
                const end = Math.min(count, start + size);
                await runInTransaction(makeWork.stores, (tx) => {
                    const pending = [];
                    for (let i = start; i < end; i += 1) pending.push(makeWork(tx, i));
                    return Promise.all(pending);
                });
            }
        };
        const clients = (tx, i) => tx.add('clients', {
            name: 'Cliente ' + i, phone: '(11) 9' + String(10000000 + i).slice(0, 8), document: '',
            email: 'cliente' + i + '@exemplo.com.br', status: i % 5 === 0 ? 'prospecto' : 'ativo',
            address: { cep: '01001-000', street: 'Rua ' + i, number: String(i), complement: '', district: 'Centro', city: 'São Paulo', state: 'SP' },
            createdAt: new Date(Date.UTC(2024, 0, 1) + i * 60000).toISOString(),
        });
        clients.stores = ['clients'];
        const products = (tx, i) => tx.add('products', {
            name: 'Produto ' + i, price: 10 + (i % 90), costPrice: 5 + (i % 40), description: 'Descrição do produto ' + i,
            type: ['physical', 'digital', 'service'][i % 3], sku: 'SKU-' + i, stock: i % 3 === 0 ? 100 : null, minStock: 5,
            supplierId: null, priceDetail: null, isSessionPackage: false, totalSessions: null, validityDays: null, status: 'ativo',
        });
        products.stores = ['products'];
        const sales = (tx, i) => {
            const card = i % 10 === 0;
            return addSaleInTransaction(tx, {
                clientId: 1 + (i % 10000), accountId: card ? null : 'acc-1', documentType: 'product',
                products: [
                    { productId: 1 + (i % 2000), name: 'Produto ' + (i % 2000), price: 25.5, quantity: 2, description: '', priceDetail: null, type: 'physical', costPrice: 10 },
                    { productId: 1 + ((i + 7) % 2000), name: 'Produto ' + ((i + 7) % 2000), price: 12, quantity: 1, description: '', priceDetail: null, type: 'service', costPrice: 0 },
                ],
                subtotal: 63, discountApplied: 0, couponCode: null, totalAmount: 63, installments: 1,
                paymentMethod: card ? 'Cartão de Crédito' : 'Pix', paymentStatus: card ? 'A Receber' : 'Pago',
                saleDate: new Date(Date.UTC(2024, 0, 1) + i * 600000).toISOString(),
                dueDate: card ? new Date(Date.UTC(2024, 0, 31) + i * 600000).toISOString() : undefined,
            });
        };
        sales.stores = ['sales'];
        await batch(10000, 1000, clients);
        await batch(2000, 1000, products);
        await batch(50000, 1000, sales);
        return performance.now() - t0;
    });
}

// One measuring round in the page: each figure is the median of `reps` runs.
async function measure(page, reps) {
    return page.evaluate(async (reps) => {
        const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        // collect garbage first so that one run's leftovers do not land on the next
        const time = async (fn) => {
            if (typeof gc === 'function') gc();
            const t = performance.now();
            await fn();
            return performance.now() - t;
        };
        const bareGetAll = (names) => new Promise((resolve, reject) => {
            const tx = db.transaction(names, 'readonly');
            const out = {};
            let left = names.length;
            for (const name of names) {
                const request = tx.objectStore(name).getAll();
                request.onsuccess = () => { out[name] = request.result; left -= 1; if (left === 0) resolve(out); };
                request.onerror = () => reject(request.error);
            }
        });
        const bareRestore = (data) => new Promise((resolve, reject) => {
            const names = Array.from(db.objectStoreNames);
            const tx = db.transaction(names, 'readwrite');
            for (const name of names) tx.objectStore(name).clear();
            for (const name of names) {
                const store = tx.objectStore(name);
                for (const record of data[name] || []) store.add(record);
            }
            tx.oncomplete = () => resolve();
            tx.onabort = () => reject(tx.error);
        });
        const names = Array.from(db.objectStoreNames);
        const r = { bareSales: [], getAllSales: [], bareAll: [], exportAllData: [], bareRestore: [], restoreAllData: [] };
        // each pair runs in alternating order so that neither side always goes first
        const pair = async (i, bare, layer, bareKey, layerKey) => {
            if (i % 2 === 0) { r[bareKey].push(await time(bare)); r[layerKey].push(await time(layer)); }
            else { r[layerKey].push(await time(layer)); r[bareKey].push(await time(bare)); }
        };
        for (let i = 0; i < reps; i += 1) {
            await pair(i, () => bareGetAll(['sales']), () => getAllSales(), 'bareSales', 'getAllSales');
            await pair(i, () => bareGetAll(names), () => exportAllData(), 'bareAll', 'exportAllData');
        }
        const snapshot = await exportAllData();
        const counts = Object.fromEntries(names.map((n) => [n, snapshot[n].length]));
        // JSON round trip, as a backup file gives it
        const backup = JSON.parse(JSON.stringify(snapshot));
        const restoreReps = Math.max(1, Math.min(reps, 3));
        for (let i = 0; i < restoreReps; i += 1) {
            await pair(i, () => bareRestore(backup), () => restoreAllData(backup), 'bareRestore', 'restoreAllData');
        }
        const out = { counts };
        for (const [k, v] of Object.entries(r)) out[k] = median(v);
        return out;
    }, reps);
}

async function main() {
    const srv = await startServer();
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--js-flags=--expose-gc'],
    });
    try {
        const context = await browser.newContext({ baseURL: srv.baseURL });
        const page = await context.newPage();
        await page.goto('/__test/blank.html');
        await page.addScriptTag({ url: '/js/database.js' });
        const seedMs = await seed(page);
        const m = await measure(page, REPS);
        const fmt = (ms) => ms.toFixed(1).padStart(9) + ' ms';
        const ratio = (a, b) => (a / b).toFixed(2) + 'x';
        console.log(`seeded through the data layer in ${(seedMs / 1000).toFixed(1)} s: ` +
            `${m.counts.clients} clients, ${m.counts.products} products, ${m.counts.sales} sales (median of ${REPS} runs)`);
        console.log(`getAllSales      ${fmt(m.getAllSales)}   bare getAll ${fmt(m.bareSales)}   ratio ${ratio(m.getAllSales, m.bareSales)}   (goal <= 1.20x)`);
        console.log(`exportAllData    ${fmt(m.exportAllData)}   bare getAll ${fmt(m.bareAll)}   ratio ${ratio(m.exportAllData, m.bareAll)}   (goal <= 1.20x)`);
        console.log(`restoreAllData   ${fmt(m.restoreAllData)}   bare write  ${fmt(m.bareRestore)}   ratio ${ratio(m.restoreAllData, m.bareRestore)}   (goal < 10 s)`);
        await context.close();
    } finally {
        await browser.close();
        await new Promise((resolve) => srv.server.close(resolve));
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});

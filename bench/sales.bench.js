'use strict';
// Checkout benchmark: with 5,000 products and 50,000 sales stored, times opening the checkout,
// filtering the catalogue by one keystroke and posting a sale. Prints figures; checks nothing.
//   node bench/sales.bench.js            (needs build/page staged and build/asset-manifest.json)
const { setup, teardown, openApp } = require('../tests/page/harness');

const PRODUCTS = 5000;
const SALES = 50000;
const CLIENTS = 500;
const RUNS = 7;

async function seed({ products, sales, clients }) {
    await initDB();
    const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
    const types = ['physical', 'digital', 'service'];
    await runInTransaction(['clients', 'products', 'accounts'], (tx) => {
        const work = [tx.add('accounts', { id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' })];
        for (let i = 1; i <= clients; i++) work.push(tx.add('clients', { name: `Cliente ${i}`, status: 'ativo', phone: '', document: '', email: '', createdAt: new Date().toISOString() }));
        for (let i = 1; i <= products; i++) {
            const type = types[i % 3];
            work.push(tx.add('products', {
                name: `Produto ${i} ${['Azul', 'Verde', 'Caneca', 'Kit', 'Serviço'][i % 5]}`,
                price: 10 + (i % 90), costPrice: 5, description: `Descrição do produto ${i}`, type,
                sku: i % 4 === 0 ? `SKU-${i}` : null, stock: type === 'physical' ? 1000 : null, minStock: null,
                supplierId: null, priceDetail: null, isSessionPackage: false, totalSessions: null, validityDays: null,
                imageBase64: i % 10 === 0 ? png : null, status: i % 50 === 0 ? 'inativo' : 'ativo',
            }));
        }
        return Promise.all(work);
    });
    const batch = 10000;
    for (let start = 0; start < sales; start += batch) {
        await runInTransaction(['sales'], (tx) => {
            const work = [];
            for (let i = start; i < Math.min(sales, start + batch); i++) {
                work.push(tx.add('sales', {
                    clientId: (i % clients) + 1, accountId: 'acc-1', documentType: 'product',
                    products: [{ productId: (i % products) + 1, name: `Produto ${(i % products) + 1}`, price: 20, quantity: 2, description: '', priceDetail: null, type: 'physical', costPrice: 5 }],
                    subtotal: 40, discountApplied: 0, couponCode: null, totalAmount: 40, installments: 1,
                    paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: new Date(Date.UTC(2024, 0, 1 + (i % 700), 12)).toISOString(),
                }));
            }
            return Promise.all(work);
        });
    }
}

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.floor(s.length / 2)];
};
const fmt = (xs) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;

async function main() {
    await setup();
    try {
        const t0 = Date.now();
        const app = await openApp({ seed, seedArg: { products: PRODUCTS, sales: SALES, clients: CLIENTS } });
        const { page } = app;
        console.log(`seeded ${PRODUCTS} products, ${SALES} sales, ${CLIENTS} clients in ${((Date.now() - t0) / 1000).toFixed(1)} s`);

        // Opening: from the call until the view has been laid out.
        const opens = [];
        for (let i = 0; i < RUNS; i++) {
            opens.push(await page.evaluate(async () => {
                const start = performance.now();
                await salesModule.renderNewSaleForm(1);
                void document.getElementById('product-list').offsetHeight;
                await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
                return performance.now() - start;
            }));
        }
        console.log(`open checkout:            ${fmt(opens)}`);
        const reads = [];
        for (let i = 0; i < RUNS; i++) {
            reads.push(await page.evaluate(async () => {
                const start = performance.now();
                await getAllProducts();
                return performance.now() - start;
            }));
        }
        console.log(`  of which getAllProducts: ${fmt(reads)}`);

        // One keystroke: the input event's redraw plus the layout it forces.
        const keystroke = (term) => page.evaluate((value) => {
            const field = document.getElementById('product-search');
            field.value = value;
            const start = performance.now();
            field.dispatchEvent(new Event('input', { bubbles: true }));
            void document.getElementById('product-list').offsetHeight;
            return { ms: performance.now() - start, cards: document.querySelectorAll('#product-list .product-card').length };
        }, term);
        for (const [label, terms] of [
            ['keystroke, broad match', ['p', 'pr', 'pro', 'prod', 'produ', 'produt', 'produto']],
            ['keystroke, narrow match', ['produto 1', 'produto 12', 'produto 123', 'produto 1234', 'sku-12', 'caneca', 'zzz']],
            ['keystroke, back to all', ['', '', '', '', '', '', '']],
        ]) {
            const times = [];
            let cards = 0;
            for (const term of terms) {
                const r = await keystroke(term);
                times.push(r.ms);
                cards = Math.max(cards, r.cards);
            }
            console.log(`${(label + ':').padEnd(25)} ${fmt(times)}, up to ${cards} cards`);
        }

        // Posting: press "Finalizar Venda" until the success alert (commit), then until the client page shows.
        const posts = [];
        const views = [];
        for (let i = 0; i < RUNS; i++) {
            await page.evaluate(() => salesModule.renderNewSaleForm(1));
            for (const id of [3, 4, 5]) await page.click(`.product-card[data-product-id="${id}"]`);
            await page.selectOption('#saleAccount', 'acc-1');
            const alerted = app.bridge.waitFor('alert', 1, 30000);
            const start = Date.now();
            await page.click('#save-sale-button');
            await alerted;
            posts.push(Date.now() - start);
            await page.waitForSelector('#save-sale-button', { state: 'detached' });
            await page.waitForFunction(() => document.body.innerText.includes('+ Nova Venda'));
            views.push(Date.now() - start);
        }
        console.log(`post a sale (to commit):  ${fmt(posts)}`);
        console.log(`post a sale (to next view): ${fmt(views)}`);
        console.log('goals: open < 300 ms, keystroke < 50 ms');
        await app.close();
    } finally {
        await teardown();
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});

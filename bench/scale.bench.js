'use strict';
// Scale benchmark of the real host (WebKitGTK through WebKitWebDriver, test build, throw-away
// data folder). Seeds a busy year through the page's own data layer (10,000 clients, 5,000
// products, 50,000 sales of which every fifth is split in 3 instalments = 70,000 sale records,
// 20,000 expenses, 5,000 movements, 100,000 interactions), restarts the host on that data and
// prints, for each view, the time from the click to the view drawn next to a bare getAll of the
// stores it reads in the same run, and the PSS of the host and web processes after each step;
// then backup and restore timings and memory. Also the start view (the dashboard) after the
// restart: when its frame and its figures are painted after the page load, with small data
// and with the busy year. Prints figures; checks nothing.
//   bash bench/scale.sh [RUNS] [PART...]   (xvfb-run node bench/scale.bench.js ...)
// PART: small, views, searches, backup (default: all of them). --host FILE runs another build
// of the test executable (for a before/after comparison).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../tests/e2e/harness');
const { tree, pssKiB, privateKiB, processName } = require('./processes');

const ARGS = process.argv.slice(2);
const HOST_ARG = ARGS.indexOf('--host');
const HOST = HOST_ARG >= 0 ? path.resolve(ARGS.splice(HOST_ARG, 2)[1]) : h.TEST_HOST;
const RUNS = Number(ARGS.find((a) => /^\d+$/.test(a)) || 3);
const PARTS = ARGS.filter((a) => !/^\d+$/.test(a));
const part = (name) => PARTS.length === 0 || PARTS.includes(name);
const SIZES = {
    clients: 10000, products: 5000, suppliers: 50, sales: 50000,
    expenses: 20000, movements: 5000, interactions: 100000, quotes: 2000, serviceOrders: 1000,
};
const SMALL = { clients: 50, products: 50, suppliers: 5, sales: 50, expenses: 0, movements: 0, interactions: 0, quotes: 0, serviceOrders: 0 };

// ---- in the page ---------------------------------------------------------------------

// Seeds through the data layer, in batches of one transaction each.
async function seedPage(sizes) {
    const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
    const day = (i) => new Date(Date.UTC(2025, 0, 1, 12) + (i % 365) * 86400000).toISOString();
    const accounts = ['acc-1', 'acc-2', 'acc-3', 'acc-4'];
    const batches = async (count, size, stores, make) => {
        for (let start = 0; start < count; start += size) {
            await runInTransaction(stores, (tx) => {
                const work = [];
                for (let i = start; i < Math.min(count, start + size); i++) work.push(make(tx, i));
                return Promise.all(work);
            });
        }
    };
    await runInTransaction(['accounts'], (tx) => Promise.all(accounts.map((id, i) =>
        tx.add('accounts', { id, name: `Conta ${i + 1}`, initialBalance: 1000, type: ['checking', 'savings', 'cash', 'investment'][i] }))));
    const surnames = ['Silva', 'Souza', 'Lima', 'Costa', 'Oliveira', 'Pereira', 'Almeida', 'Ferreira'];
    await batches(sizes.suppliers, 1000, ['suppliers'], (tx, i) => tx.add('suppliers', {
        name: `Fornecedor ${i + 1} ${surnames[i % 8]}`, contactPerson: `Contato ${i}`, phone: '(11) 3333-4444', email: `f${i}@exemplo.com.br`, status: 'ativo',
    }));
    await batches(sizes.clients, 2000, ['clients'], (tx, i) => tx.add('clients', {
        name: `Cliente ${i + 1} ${surnames[i % 8]}`, phone: '(11) 98765-4321', document: '123.456.789-09', email: `cliente${i}@exemplo.com.br`,
        status: ['ativo', 'ativo', 'ativo', 'prospecto', 'inativo'][i % 5],
        address: { cep: '01001-000', street: `Rua ${i}`, number: String(i), complement: '', district: 'Centro', city: ['São Paulo', 'Campinas', 'Santos'][i % 3], state: 'SP' },
        avatarBase64: i % 20 === 0 ? png : undefined, createdAt: day(i),
    }));
    const types = ['physical', 'digital', 'service'];
    const words = ['Azul', 'Verde', 'Caneca', 'Kit', 'Camiseta', 'Consultoria', 'Ebook', 'Sessão'];
    await batches(sizes.products, 2000, ['products'], (tx, i) => {
        const type = types[i % 3];
        return tx.add('products', {
            name: `Produto ${i + 1} ${words[i % 8]}`, price: 10 + (i % 90), costPrice: i % 4 ? 5 + (i % 30) : 0,
            description: `Descrição do produto ${i + 1}`, type,
            sku: type !== 'service' && i % 2 ? `SKU-${i + 1}` : null,
            supplierId: type !== 'service' && sizes.suppliers ? (i % sizes.suppliers) + 1 : null,
            stock: type === 'physical' ? i % 40 : null, minStock: type === 'physical' ? 5 : null,
            priceDetail: type === 'service' ? 'por hora' : null, isSessionPackage: false, totalSessions: null, validityDays: null,
            imageBase64: i % 10 === 0 ? png : null, status: i % 25 === 0 ? 'inativo' : 'ativo',
        });
    });
    const methods = ['Pix', 'Dinheiro', 'Cartão de Débito', 'Boleto'];
    await batches(sizes.sales, 5000, ['sales'], (tx, i) => {
        const card = i % 5 === 0;
        const p = (i % Math.max(1, sizes.products)) + 1;
        return addSaleInTransaction(tx, {
            clientId: (i % Math.max(1, sizes.clients)) + 1, accountId: card ? null : accounts[i % 4], documentType: 'product',
            products: [
                { productId: p, name: `Produto ${p}`, price: 25.5, quantity: 2, description: '', priceDetail: null, type: 'physical', costPrice: 10 },
                { productId: p + 1, name: `Produto ${p + 1}`, price: 12, quantity: 1, description: '', priceDetail: null, type: 'service', costPrice: 0 },
            ],
            subtotal: 63, discountApplied: 0, couponCode: null, totalAmount: 63, installments: card ? 3 : 1,
            paymentMethod: card ? 'Cartão de Crédito' : methods[i % 4], paymentStatus: i % 9 === 0 ? 'A Receber' : 'Pago',
            saleDate: day(i),
        });
    });
    const categories = ['Aluguel', 'Fornecedores', 'Impostos', 'Marketing', 'Outros'];
    await batches(sizes.expenses, 5000, ['expenses'], (tx, i) => tx.add('expenses', {
        description: `Despesa ${i}`, amount: 10 + (i % 50), date: day(i).slice(0, 10) + 'T00:00:00.000Z', category: categories[i % 5], accountId: accounts[i % 4],
    }));
    await batches(sizes.movements, 5000, ['movements'], (tx, i) => tx.add('movements', {
        id: `mov-${1600000000000 + i}`, sourceAccountId: accounts[i % 4], destinationAccountId: i % 4 ? accounts[(i + 1) % 4] : null,
        amount: 5 + (i % 20), date: day(i).slice(0, 10) + 'T00:00:00.000Z', description: i % 4 ? `Transferência ${i}` : 'Ajuste de saldo',
    }));
    const quoteStatuses = ['Rascunho', 'Enviado', 'Aprovado', 'Rejeitado', 'Convertido'];
    await batches(sizes.quotes, 2000, ['quotes'], (tx, i) => tx.add('quotes', {
        clientId: (i % Math.max(1, sizes.clients)) + 1, title: 'Orçamento', status: quoteStatuses[i % 5], totalAmount: 120, notes: '', termsContent: '',
        products: [{ productId: 1, name: 'Produto 1', description: '', price: 120, quantity: 1, priceDetail: null }],
        createdAt: day(i), validUntil: null,
    }));
    const orderStatuses = ['open', 'waiting_parts', 'done', 'delivered'];
    await batches(sizes.serviceOrders, 1000, ['service_orders'], (tx, i) => tx.add('service_orders', {
        clientId: (i % Math.max(1, sizes.clients)) + 1, status: orderStatuses[i % 4], device: `Aparelho ${i + 1}`, modelSerial: '', devicePassword: '',
        accessories: '', defect: 'Tela quebrada', technicalReport: '', deadline: '', items: [], totalValue: 150, createdAt: day(i), updatedAt: day(i),
    }));
    const kinds = ['Venda', 'Nota Manual', 'WhatsApp', 'Orçamento', 'Sessão'];
    await batches(sizes.interactions, 10000, ['interactions'], (tx, i) => tx.add('interactions', {
        clientId: (i % Math.max(1, sizes.clients)) + 1, type: kinds[i % 5],
        content: kinds[i % 5] === 'Venda' ? `Venda #${String((i % Math.max(1, sizes.sales)) + 1).padStart(5, '0')} registrada (Pix - Pago): R$ 63,00.` : `${kinds[i % 5]} número ${i} sobre o atendimento`,
        timestamp: new Date(Date.UTC(2025, 0, 1) + (i % 8760) * 3600e3).toISOString(),
    }));
}

// Installed after every page load: the timing helpers.
function installHelpers() {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    // Resolves once `check()` holds, looking after every change of the page and every 20 ms.
    const until = (check, timeout = 120000) => new Promise((resolve, reject) => {
        let watcher;
        let timer;
        const end = Date.now() + timeout;
        const look = () => {
            let ok = false;
            try { ok = check(); } catch (ignored) { ok = false; }
            if (ok) {
                watcher.disconnect();
                clearInterval(timer);
                resolve();
            } else if (Date.now() > end) {
                watcher.disconnect();
                clearInterval(timer);
                reject(new Error('timed out'));
            }
        };
        watcher = new MutationObserver(look);
        watcher.observe(document.body, { childList: true, subtree: true, characterData: true });
        timer = setInterval(look, 20);
        look();
    });
    window.__bench = {
        frame,
        until,
        // Time from a click on `clickSelector` until the view is drawn and a frame with it has
        // been painted. Drawn: an element matching `readySelector` that was not there before is
        // on the page, and, with `render` (the dotted name of the view's entry point, such as
        // "dashboardModule.renderDashboardView"), the promise that entry point returned has
        // settled. `input` types that text into the clicked field instead of clicking it.
        async click(clickSelector, readySelector, { input = null, render = null } = {}) {
            await frame();
            const old = new Set(readySelector ? document.querySelectorAll(readySelector) : []);
            const target = document.querySelector(clickSelector);
            if (!target) throw new Error('nothing to click: ' + clickSelector);
            let owner = window;
            let key = null;
            let real = null;
            let returned = null;
            if (render) {
                const path = render.split('.');
                key = path.pop();
                // Module objects are constants of the page's global scope, not window members.
                if (path.length) owner = new Function(`return ${path.join('.')};`)();
                real = owner[key];
                owner[key] = function (...args) {
                    returned = real.apply(this, args);
                    return returned;
                };
            }
            try {
                const start = performance.now();
                if (input === null) target.click();
                else {
                    target.value = input;
                    target.dispatchEvent(new Event('input', { bubbles: true }));
                }
                if (readySelector) await until(() => Array.from(document.querySelectorAll(readySelector)).some((el) => !old.has(el)));
                if (render) {
                    await until(() => returned !== null);
                    await returned;
                }
                await frame();
                return performance.now() - start;
            } finally {
                if (render) owner[key] = real;
            }
        },
        // A bare read in one read-only transaction: "store" reads all records, "store=5" the
        // record 5, "store:index=5" the records whose index value is 5. With `take`, every
        // result is also taken into the page (WebKit turns the records into values only then).
        async bare(stores, { take = false } = {}) {
            const start = performance.now();
            const parse = (text) => {
                const m = text.match(/^([a-z_]+)(?::([A-Za-z]+))?(?:=(\d+))?$/);
                return { name: m[1], index: m[2] || null, value: m[3] === undefined ? null : Number(m[3]) };
            };
            await new Promise((resolve, reject) => {
                const reads = stores.map(parse);
                const tx = db.transaction(Array.from(new Set(reads.map((x) => x.name))), 'readonly');
                for (const x of reads) {
                    const store = tx.objectStore(x.name);
                    let request;
                    if (x.index) request = store.index(x.index).getAll(x.value);
                    else if (x.value !== null) request = store.get(x.value);
                    else request = store.getAll();
                    if (take) request.onsuccess = () => request.result;
                }
                tx.oncomplete = resolve;
                tx.onerror = () => reject(tx.error);
            });
            return performance.now() - start;
        },
    };
}

// ---- in node ---------------------------------------------------------------------------

// PSS in MiB of the host, web and network processes started by the driver session.
function memory(session) {
    const out = { host: 0, web: 0, network: 0, own: { host: 0, web: 0, network: 0 } };
    for (const pid of tree(session.driver.pid).slice(1)) {
        const name = processName(pid);
        const kind = /WebProcess/.test(name) ? 'web' : /NetworkProcess/.test(name) ? 'network' : /zaro-riroza/.test(name) ? 'host' : null;
        if (!kind) continue;
        out[kind] += pssKiB(pid) / 1024;
        out.own[kind] += privateKiB(pid) / 1024;
    }
    return out;
}

const memText = (m) => `PSS host ${m.host.toFixed(0)} MiB, web ${m.web.toFixed(0)} MiB, network ${m.network.toFixed(0)} MiB`
    + ` (private ${m.own.host.toFixed(0)}/${m.own.web.toFixed(0)}/${m.own.network.toFixed(0)})`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0).padStart(6)} ms`;

// Runs an async function in the page with JSON arguments; resolves with its value. The call
// is started and then polled, so a step may take longer than one WebDriver request may wait.
let callCount = 0;
async function inPage(session, fn, ...args) {
    const id = ++callCount;
    await session.execute(`window.__calls = window.__calls || {};
        (${fn}).apply(null, ${JSON.stringify(args)}).then((value) => { window.__calls[${id}] = { value }; },
            (e) => { window.__calls[${id}] = { failed: String(e) + (e && e.stack ? '\\n' + e.stack : '') }; });`);
    for (;;) {
        const r = await session.execute(`const r = window.__calls && window.__calls[${id}]; if (r) delete window.__calls[${id}]; return r || null;`);
        if (r) {
            if (r.failed) throw new Error(r.failed);
            return r.value;
        }
        await h.sleep(50);
    }
}

async function appReady(session) {
    await session.waitForApp();
    await h.waitFor('the database', () => session.execute('return typeof db !== "undefined" && db !== null && !!document.querySelector("#content-area > *");'),
        { timeout: 120000, interval: 100 });
    await session.execute(`(${installHelpers})();`);
}

function makeDesktop() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-scale-'));
    const answers = path.join(dir, 'answers.jsonl');
    fs.writeFileSync(answers, '');
    return {
        dir,
        answers,
        dataHome: path.join(dir, 'data'),
        answer: (...values) => fs.appendFileSync(answers, values.map((v) => JSON.stringify(v) + '\n').join('')),
        cleanup: () => fs.rmSync(dir, { recursive: true, force: true }),
    };
}

async function session(desktop) {
    fs.mkdirSync(desktop.dataHome, { recursive: true });
    const s = await h.startDriverSession({ dataHome: desktop.dataHome, args: ['--test-dialogs', desktop.answers], timeout: 600000, binary: HOST });
    await appReady(s);
    return s;
}

const FINANCE_STORES = ['sales', 'clients', 'expenses', 'accounts', 'movements'];

// The views: how to get there, what shows it drawn, and the stores its load reads.
function views(clientId) {
    return [
        { name: 'Produtos & Serviços', click: '.nav-link[data-view="products"]', ready: '#product-list .smart-product-card, #product-list .empty-catalog-container', stores: ['products', 'suppliers'] },
        { name: 'Clientes', click: '.nav-link[data-view="clients"]', ready: '#clients-table-body tr[data-id], .empty-state-container', stores: ['clients'] },
        { name: 'Cliente (detalhe)', before: '.nav-link[data-view="clients"]', beforeReady: '#clients-table-body tr[data-id]', click: `.client-detail-link[data-id="${clientId}"]`, ready: '#client-sales-body', stores: [`clients=${clientId}`, `sales:clientId=${clientId}`, `interactions:clientId=${clientId}`, `client_packages:clientId=${clientId}`] },
        { name: 'Nova venda (checkout)', before: '.nav-link[data-view="clients"]', beforeReady: '#clients-table-body tr[data-id]', click: `.btn-new-sale[data-id="${clientId}"]`, ready: '#product-list .product-card', stores: [`clients=${clientId}`, 'products', 'accounts'] },
        { name: 'Orçamentos', click: '.nav-link[data-view="quotes"]', ready: '#quotes-table-body tr, #quote-list-wrapper .empty-state-container', stores: ['quotes', 'clients'] },
        { name: 'Ordens de Serviço', click: '.nav-link[data-view="os"]', ready: '#os-table-body tr, #os-list-container .empty-state-container', stores: ['service_orders', 'clients'] },
        { name: 'Fornecedores', click: '.nav-link[data-view="suppliers"]', ready: '#suppliers-table-body tr', stores: ['suppliers'] },
        { name: 'Configurações', click: '.nav-link[data-view="settings"]', ready: '#settings-content .settings-sub-nav', stores: ['settings'] },
        { name: 'Ajuda & Manual', click: '.nav-link[data-view="manual"]', ready: '#wiki-nav-list a', stores: [] },
        { name: 'Dashboard', click: '.nav-link[data-view="dashboard"]', render: 'dashboardModule.renderDashboardView', stores: ['sales', 'clients', 'products'] },
        { name: 'Relatório de produtos', before: '.nav-link[data-view="dashboard"]', beforeRender: 'dashboardModule.renderDashboardView', click: '#view-products-report-link', render: 'renderProductsReportView', stores: ['sales', 'products'] },
        { name: 'Financeiro', click: '.nav-link[data-view="finances"]', render: 'financesModule.renderFinancesView', stores: FINANCE_STORES },
        ...['expenses', 'movements', 'receivables', 'history'].map((tab) => ({
            name: `Financeiro, aba ${tab}`, before: '.nav-link[data-view="finances"]', beforeRender: 'financesModule.renderFinancesView',
            click: `.tab-link[data-tab="${tab}"]`, ready: '#finance-tab-content > *', stores: FINANCE_STORES,
        })),
        { name: 'Histórico Geral', click: '.nav-link[data-view="history"]', render: 'historyModule.renderHistoryView', stores: ['interactions', 'clients', 'sales'] },
        { name: 'Campanhas', click: '.nav-link[data-view="campaigns"]', render: 'campaignsModule.renderCampaignsView', stores: ['clients', 'sales'] },
    ];
}

async function measureViews(s, label) {
    console.log(`\n${label}`);
    const clientId = 1;
    for (const v of views(clientId)) {
        const times = [];
        const bare = [];
        try {
            for (let i = 0; i < RUNS; i++) {
                if (v.before) await inPage(s, (c, r, o) => window.__bench.click(c, r, o), v.before, v.beforeReady || null, { render: v.beforeRender || null });
                times.push(await inPage(s, (c, r, o) => window.__bench.click(c, r, o), v.click, v.ready || null, { render: v.render || null }));
                if (v.stores.length) bare.push(await inPage(s, (stores) => window.__bench.bare(stores), v.stores));
            }
        } catch (error) {
            // A view this build does not have yet.
            console.log(`  ${v.name.padEnd(26)} not measured: ${String(error.message).split('\n')[0]}`);
            continue;
        }
        const t = median(times);
        const b = bare.length ? median(bare) : null;
        const against = b === null ? `reads no store${' '.repeat(40)}`
            : `bare getAll [${v.stores.join(', ')}] ${ms(b)}   ratio ${(t / b).toFixed(2)}`;
        console.log(`  ${v.name.padEnd(26)} click→drawn ${ms(t)} (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`
            + `   ${against}   ${memText(memory(s))}`);
    }
}

async function measureSearches(s) {
    console.log('\nsearch keystrokes (each: the input event until the list is redrawn and a frame painted)');
    await inPage(s, (c, r) => window.__bench.click(c, r), '.nav-link[data-view="products"]', '#product-list .smart-product-card');
    const productTerms = ['p', 'pr', 'produto 1', 'produto 12', 'azul', 'fornecedor 3', 'zzz', ''];
    const pt = [];
    // The catalogue redraws within the input event (keeping the cards that still match):
    // drawn is the next frame.
    for (const term of productTerms) {
        pt.push(await inPage(s, (c, r, v) => window.__bench.click(c, r, { input: v }), '#product-search', null, term));
    }
    console.log(`  catalogue: ${productTerms.map((t, i) => `"${t}" ${pt[i].toFixed(0)} ms`).join(', ')}   ${memText(memory(s))}`);
    await inPage(s, (c, r) => window.__bench.click(c, r), '.nav-link[data-view="clients"]', '#clients-table-body tr[data-id]');
    const clientTerms = ['c', 'cl', 'cliente 1', 'cliente 12', 'silva', 'zzz', ''];
    const ct = [];
    for (const term of clientTerms) {
        ct.push(await inPage(s, (c, r, v) => window.__bench.click(c, r, { input: v }),
            '#client-search', '#clients-table-body tr', term));
    }
    console.log(`  clients (after the 300 ms pause): ${clientTerms.map((t, i) => `"${t}" ${(ct[i] - 300).toFixed(0)} ms`).join(', ')}   ${memText(memory(s))}`);

    // Views this build may not have yet.
    const maybe = async (label, steps) => {
        try {
            await steps();
        } catch (error) {
            console.log(`  ${label}: not measured: ${String(error.message).split('\n')[0]}`);
        }
    };
    await maybe('finances', async () => {
        await inPage(s, (c, r, o) => window.__bench.click(c, r, o), '.nav-link[data-view="finances"]', null, { render: 'financesModule.renderFinancesView' });
        const financeTerms = ['c', 'cl', 'cliente 12', '63', 'r$ 25', 'zzz', ''];
        const ft = [];
        for (const term of financeTerms) {
            ft.push(await inPage(s, (c, r, v) => window.__bench.click(c, r, { input: v }), '#finance-search-input', '#finance-tab-content > *', term));
        }
        console.log(`  finances, history tab: ${financeTerms.map((t, i) => `"${t}" ${ft[i].toFixed(0)} ms`).join(', ')}   ${memText(memory(s))}`);
    });

    await maybe('history', async () => {
        await inPage(s, (c, r, o) => window.__bench.click(c, r, o), '.nav-link[data-view="history"]', null, { render: 'historyModule.renderHistoryView' });
        const historyTerms = ['c', 'cl', 'cliente 12', 'venda #0001', 'zzz', ''];
        const ht = [];
        for (const term of historyTerms) {
            ht.push(await inPage(s, (c, r, v) => window.__bench.click(c, r, { input: v }), '#history-search-input', '#general-history-list > *', term));
        }
        console.log(`  history (after the 300 ms pause): ${historyTerms.map((t, i) => `"${t}" ${(ht[i] - 300).toFixed(0)} ms`).join(', ')}   ${memText(memory(s))}`);
    });
}

async function measureBackup(s, desktop) {
    console.log('\nbackup and restore');
    const file = path.join(desktop.dir, 'backup.json');
    const before = memory(s);
    desktop.answer(file, 'ok');
    const t = await inPage(s, async () => {
        const start = performance.now();
        await createBackup();
        return performance.now() - start;
    });
    const after = memory(s);
    await h.sleep(5000);
    const settled = memory(s);
    const size = fs.statSync(file).size;
    console.log(`  create backup (${(size / 1048576).toFixed(1)} MiB file): ${ms(t)}`);
    console.log(`    before:      ${memText(before)}`);
    console.log(`    right after: ${memText(after)}`);
    console.log(`    5 s later:   ${memText(settled)}`);

    // Parts of the backup: export and text, next to a bare read of every store.
    const parts = await inPage(s, async () => {
        let start = performance.now();
        await new Promise((resolve, reject) => {
            const tx = db.transaction(Array.from(db.objectStoreNames), 'readonly');
            for (const name of Array.from(db.objectStoreNames)) tx.objectStore(name).getAll();
            tx.oncomplete = resolve;
            tx.onerror = () => reject(tx.error);
        });
        const bareMs = performance.now() - start;
        start = performance.now();
        const data = await exportAllData();
        const exportMs = performance.now() - start;
        start = performance.now();
        const text = JSON.stringify(data, null, 2);
        const textMs = performance.now() - start;
        start = performance.now();
        const bytes = new TextEncoder().encode(text);
        const encodeMs = performance.now() - start;
        return { bareMs, exportMs, textMs, encodeMs, length: bytes.length };
    });
    console.log(`    parts: export ${parts.exportMs.toFixed(0)} ms (bare getAll of every store ${parts.bareMs.toFixed(0)} ms),`
        + ` JSON text ${parts.textMs.toFixed(0)} ms, UTF-8 encode ${parts.encodeMs.toFixed(0)} ms`);

    // Restore, part by part, against a bare write of the same records in one transaction
    // into a scratch database with the same stores and indexes, in the same engine.
    desktop.answer(file);
    const read = await inPage(s, async () => {
        const picked = await hostBridge.showOpenDialog({ title: 'x', multiple: false });
        let start = performance.now();
        const text = await hostBridge.readTextFromPath(picked);
        const readMs = performance.now() - start;
        start = performance.now();
        window.__restoreData = JSON.parse(text);
        const parseMs = performance.now() - start;
        const records = Object.values(window.__restoreData).reduce((n, list) => n + (Array.isArray(list) ? list.length : 0), 0);
        return { readMs, parseMs, records };
    });
    // Bare writes: one read-write transaction that clears every store and adds the same
    // records, with nothing else around it; once into a scratch database with the same stores
    // and indexes (empty stores), and on the application's own database around the restore
    // (the load of a shared machine drifts: the restore is set against the mean of the two).
    await inPage(s, async () => {
        const data = window.__restoreData;
        const scratch = 'zaro-bench-bare';
        await new Promise((resolve) => {
            const del = indexedDB.deleteDatabase(scratch);
            del.onsuccess = resolve;
            del.onerror = resolve;
        });
        window.__scratchDb = await new Promise((resolve, reject) => {
            const open = indexedDB.open(scratch, 1);
            open.onupgradeneeded = () => {
                for (const entry of DB_SCHEMA) {
                    const store = open.result.createObjectStore(entry.name, entry.key === 'generator' ? { keyPath: 'id', autoIncrement: true } : { keyPath: 'id' });
                    for (const [name, keyPath, unique] of entry.indexes) store.createIndex(name, keyPath, { unique: Boolean(unique) });
                }
            };
            open.onsuccess = () => resolve(open.result);
            open.onerror = () => reject(open.error);
        });
        window.__bareWrite = (target) => new Promise((resolve, reject) => {
            const started = performance.now();
            const tx = target.transaction(Array.from(target.objectStoreNames), 'readwrite');
            for (const name of Array.from(target.objectStoreNames)) {
                const store = tx.objectStore(name);
                store.clear();
                for (const record of data[name] || []) store.add(record);
            }
            tx.oncomplete = () => resolve(performance.now() - started);
            tx.onerror = () => reject(tx.error);
        });
    });
    const bareEmpty = await inPage(s, () => window.__bareWrite(window.__scratchDb));
    await inPage(s, async () => {
        window.__scratchDb.close();
        delete window.__scratchDb;
        await new Promise((resolve) => { const del = indexedDB.deleteDatabase('zaro-bench-bare'); del.onsuccess = resolve; del.onerror = resolve; });
    });
    const bareFull1 = await inPage(s, () => window.__bareWrite(db));
    const restoreMs = await inPage(s, async () => {
        const start = performance.now();
        await restoreAllData(window.__restoreData);
        return performance.now() - start;
    });
    const bareFull2 = await inPage(s, () => window.__bareWrite(db));
    await inPage(s, async () => { delete window.__restoreData; });
    const bareFull = (bareFull1 + bareFull2) / 2;
    console.log(`  restore parts (${read.records} records): read file ${read.readMs.toFixed(0)} ms, JSON parse ${read.parseMs.toFixed(0)} ms,`
        + ` restoreAllData ${restoreMs.toFixed(0)} ms`);
    console.log(`    bare write of the same records in one transaction on the same database: ${bareFull1.toFixed(0)} ms before`
        + ` and ${bareFull2.toFixed(0)} ms after the restore; restore / bare ${(restoreMs / bareFull).toFixed(2)}`);
    console.log(`    bare write into a new database's empty stores: ${bareEmpty.toFixed(0)} ms (the clearing of full stores is part of both above)`);
    console.log(`    ${memText(memory(s))}`);

    // The whole restore as the user runs it: open dialog, confirm, write, boxes, reload.
    desktop.answer(file, true, 'ok', 'ok', 'ok');
    await s.execute('window.__restoreStarted = performance.now(); restoreBackup(); return 1;');
    const start = Date.now();
    await h.waitFor('the reload after the restore', () => s.execute('return window.__restoreStarted === undefined && typeof db !== "undefined" && db !== null;'),
        { timeout: 600000, interval: 100 });
    console.log(`  restore flow (dialogs, write, reload until the database is open again): ${ms(Date.now() - start)}   ${memText(memory(s))}`);
    await appReady(s);
}

// The start view (the dashboard) after the page load: when its frame and its figures were
// painted (timeline marks the dashboard leaves, in ms since the page's time origin), next to
// bare reads of the same stores in the same run, taken while the page is idle afterwards.
const START_STORES = ['sales', 'clients', 'products'];
async function startView(s, label) {
    let marks;
    try {
        marks = await h.waitFor('the start view\'s figures', () => s.execute(`
            const at = (name) => { const e = performance.getEntriesByName(name, 'mark'); return e.length ? e[e.length - 1].startTime : null; };
            const t = performance.timing;
            const figures = at('dashboard-figures');
            return figures === null ? null : { frame: at('dashboard-frame'), figures, dom: t.domContentLoadedEventEnd - t.navigationStart };`),
        { timeout: 120000, interval: 100 });
    } catch (error) {
        console.log(`${label}: start view not measured (${String(error.message).split('\n')[0]})`);
        return;
    }
    const bare = [];
    const taken = [];
    for (let i = 0; i < RUNS; i++) {
        bare.push(await inPage(s, (stores) => window.__bench.bare(stores), START_STORES));
        taken.push(await inPage(s, (stores) => window.__bench.bare(stores, { take: true }), START_STORES));
    }
    const b = median(bare);
    const after = marks.figures - marks.frame;
    console.log(`${label}: start view (dashboard) from the page load: DOM ready ${ms(marks.dom)}, frame shown ${ms(marks.frame)},`
        + ` figures drawn ${ms(marks.figures)} (${ms(after)} after the frame)`);
    console.log(`    bare getAll [${START_STORES.join(', ')}] ${ms(b)} (records taken: ${ms(median(taken))});`
        + ` figures after the frame / bare ${(after / b).toFixed(2)}   ${memText(memory(s))}`);
}

async function seedAndRestart(desktop, sizes) {
    let s = await session(desktop);
    const start = Date.now();
    await inPage(s, seedPage, sizes);
    const counts = await inPage(s, async () => {
        const data = await exportAllData();
        return Object.fromEntries(Object.entries(data).map(([k, v]) => [k, v.length]).filter(([, n]) => n > 0));
    });
    console.log(`seeded in ${((Date.now() - start) / 1000).toFixed(0)} s: ${Object.entries(counts).map(([k, n]) => `${k} ${n}`).join(', ')}`);
    await s.deleteSession();
    s = await session(desktop);
    return s;
}

async function main() {
    const load = os.loadavg().map((x) => x.toFixed(1)).join(' ');
    console.log(`host ${HOST}; ${RUNS} runs per view (median); load average ${load}; ${os.cpus().length} CPUs`);

    // The catalogue's memory with 50 products, for comparison.
    if (part('small')) {
        const small = makeDesktop();
        try {
            const s = await seedAndRestart(small, SMALL);
            await startView(s, 'small data');
            const m0 = memory(s);
            const t = await inPage(s, (c, r) => window.__bench.click(c, r), '.nav-link[data-view="products"]', '#product-list .smart-product-card');
            await h.sleep(1000);
            console.log(`small data: start ${memText(m0)}; catalogue drawn in ${t.toFixed(0)} ms, then ${memText(memory(s))}`);
            await s.deleteSession();
        } finally {
            small.cleanup();
        }
    }

    const desktop = makeDesktop();
    let s;
    try {
        s = await seedAndRestart(desktop, SIZES);
        await startView(s, 'busy year');
        // The start view (the dashboard) reads the large stores: let it finish first.
        await h.sleep(10000);
        console.log(`after the restart (dashboard, 10 s later): ${memText(memory(s))}`);
        if (part('views')) {
            const first = await inPage(s, (c, r) => window.__bench.click(c, r), '.nav-link[data-view="products"]', '#product-list .smart-product-card');
            await h.sleep(1000);
            console.log(`first catalogue open after the restart: ${first.toFixed(0)} ms, then ${memText(memory(s))}`);
            await measureViews(s, `views (${RUNS} runs each)`);
        }
        if (part('searches')) await measureSearches(s);
        if (part('backup')) await measureBackup(s, desktop);
        console.log(`\nload average at the end ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}`);
    } finally {
        if (s) await s.deleteSession();
        desktop.cleanup();
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});

'use strict';
// Data layer: export, clear, import and the one-transaction restore.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openBlank } = require('./harness');

before(setup);
after(teardown);

// Runs `fn` in a fresh page after initDB, with console warnings captured in window.__warnings.
async function inDb(fn, arg) {
    const ctx = await openBlank({ scripts: ['js/database.js'] });
    try {
        await ctx.page.evaluate(async () => {
            window.__warnings = [];
            const warn = console.warn;
            console.warn = (...args) => { window.__warnings.push(args.map(String).join(' ')); warn.apply(console, args); };
            await initDB();
        });
        return await ctx.page.evaluate(fn, arg);
    } finally {
        await ctx.close();
    }
}

const STORE_NAMES = [
    'accounts', 'client_packages', 'clients', 'coupons', 'document_templates', 'expense_categories',
    'expenses', 'interactions', 'movements', 'products', 'quotes', 'sales', 'service_orders',
    'settings', 'stock_movements', 'suppliers', 'terms_templates',
];

describe('exportAllData', () => {
    test('gives every store in name order, records in key order, values as stored', async () => {
        const r = await inDb(async () => {
            await addAccount({ id: 'acc-2', name: 'B' });
            await addAccount({ id: 'acc-1', name: 'A' });
            await addClient({ name: 'Ana' });
            await addInteraction({ clientId: 1, type: 'Venda', content: 'Venda #00001', timestamp: new Date('2025-03-01T10:00:00Z') });
            const data = await exportAllData();
            return {
                names: Object.keys(data),
                accounts: data.accounts.map((a) => a.id),
                timestampIsDate: data.interactions[0].timestamp instanceof Date,
                empty: data.quotes,
            };
        });
        assert.deepEqual(r.names, STORE_NAMES);
        assert.deepEqual(r.accounts, ['acc-1', 'acc-2']);
        assert.equal(r.timestampIsDate, true);
        assert.deepEqual(r.empty, []);
    });
});

describe('importAllData', () => {
    test('adds records with their keys, skips unknown members and refused records, and counts them', async () => {
        const r = await inDb(async () => {
            const empty = await importAllData({});
            const summary = await importAllData({
                unknown_store: [{ id: 1 }],
                clients: [{ id: 5, name: 'Cinco' }, { id: 5, name: 'Repetido' }, { name: 'Sem id' }],
                expense_categories: [{ id: 20, name: 'Aluguel' }, { id: 21, name: 'Nova' }],
                accounts: [{ id: 'acc-1', name: 'Caixa' }],
                sales: null,
            });
            const data = await exportAllData();
            return { empty, summary, data, warnings: window.__warnings };
        });
        assert.deepEqual(r.empty, { added: 0, skipped: {} });
        assert.deepEqual(r.summary, { added: 4, skipped: { clients: 1, expense_categories: 1, accounts: 0, sales: 0 } });
        assert.deepEqual(r.data.clients, [{ id: 5, name: 'Cinco', status: 'ativo' }, { name: 'Sem id', status: 'ativo', id: 6 }]);
        assert.deepEqual(r.data.expense_categories.map((c) => c.id), [1, 2, 3, 4, 5, 6, 7, 8, 9, 21]);
        assert.ok(r.warnings.includes('Store "unknown_store" do backup não existe no DB atual. Pulando.'));
        assert.equal(r.warnings.filter((w) => w.startsWith('Não foi possível adicionar item à store ')).length, 2);
    });

    // Each case must reject and leave the database exactly as it was (clients member comes first).
    const structural = [
        ['a store member that is no list', { clients: [{ id: 1, name: 'A' }], sales: 5 }],
        ['a record that is no object', { clients: [{ id: 1, name: 'A' }], sales: [1] }],
        ['a record that is an array', { clients: [{ id: 1, name: 'A' }], sales: [[]] }],
        ['a text id in a generator store', { clients: [{ id: 1, name: 'A' }], sales: [{ id: '2' }] }],
        ['a fractional id', { clients: [{ id: 1, name: 'A' }], sales: [{ id: 1.5 }] }],
        ['a negative id', { clients: [{ id: 1, name: 'A' }], sales: [{ id: -3 }] }],
        ['a null id', { clients: [{ id: 1, name: 'A' }], sales: [{ id: null }] }],
        ['a numeric account id', { clients: [{ id: 1, name: 'A' }], accounts: [{ id: 5, name: 'X' }] }],
        ['a movement without id', { clients: [{ id: 1, name: 'A' }], movements: [{ amount: 1 }] }],
        ['settings under another key', { clients: [{ id: 1, name: 'A' }], settings: [{ id: 2 }] }],
        ['templates without key', { clients: [{ id: 1, name: 'A' }], document_templates: [{ quote: {} }] }],
        ['null', null],
        ['an array', [{ id: 1 }]],
        ['a number', 5],
    ];
    test('rejects structural errors before writing anything', async () => {
        const results = await inDb(async (cases) => {
            const out = [];
            for (const [label, data] of cases) {
                let error = null;
                for (const operation of [importAllData, restoreAllData]) {
                    try { await operation(data); } catch (e) { error = error || (e && e.message) || String(e); continue; }
                    error = 'resolved';
                }
                const exported = await exportAllData();
                out.push({ label, error, clients: exported.clients.length, categories: exported.expense_categories.length });
            }
            return out;
        }, structural);
        for (const r of results) {
            assert.ok(r.error && r.error !== 'resolved', r.label);
            assert.deepEqual([r.clients, r.categories], [0, 9], r.label);
        }
    });

    test('raises the key generator past imported keys, after a clear too', async () => {
        const keys = await inDb(async () => {
            for (let i = 0; i < 50; i += 1) await addSale({ clientId: 1, totalAmount: i });
            await clearAllData();
            const cleared = (await exportAllData()).sales.length;
            await importAllData({ sales: [{ id: 40, clientId: 1, totalAmount: 1 }] });
            const afterImport = await addSale({ clientId: 1, totalAmount: 2 });
            await importAllData({ sales: [{ id: 90, clientId: 1, totalAmount: 3 }] });
            return { cleared, afterImport, afterHigher: await addSale({ clientId: 1, totalAmount: 4 }) };
        });
        assert.equal(keys.cleared, 0);
        assert.equal(keys.afterImport, 51, 'above 40 and above every key generated before');
        assert.equal(keys.afterHigher, 91);
    });

    test('a failure in the transaction undoes the whole import', async () => {
        const r = await inDb(async () => {
            const errors = [];
            const error = console.error;
            console.error = (...args) => { errors.push(String(args[0])); };
            let failure = null;
            // a function cannot be stored: the add throws inside the transaction
            try {
                await importAllData({ clients: [{ id: 1, name: 'A' }], products: [{ id: 1, name: 'P', f: () => 1 }] });
            } catch (e) { failure = e.message; }
            console.error = error;
            return { failure, errors, clients: (await getAllClients()).length };
        });
        assert.equal(r.failure, 'Falha na importação.');
        assert.ok(r.errors.includes('Erro na transação de importação:'));
        assert.equal(r.clients, 0);
    });
});

// Records of older versions, without the fields the upgrade fills, and what each must read
// after an import: [store, record as given, fields it must gain].
const OLDER_RECORDS = [
    ['clients', { id: 1, name: 'Sem status' }, { status: 'ativo' }],
    ['clients', { id: 2, name: 'Vazio', status: '' }, { status: 'ativo' }],
    ['clients', { id: 3, name: 'Inativa', status: 'inativo' }, {}],
    ['products', { id: 1, name: 'Estoque zero', stock: 0 }, { type: 'physical' }],
    ['products', { id: 2, name: 'Estoque nulo', stock: null }, { type: 'service' }],
    ['products', { id: 3, name: 'Sem estoque' }, { type: 'service' }],
    ['products', { id: 4, name: 'Digital', type: 'digital', stock: 3 }, {}],
    ['sales', { id: 1, clientId: 1, products: [{ productId: 2, type: 'service' }, { productId: 1, type: 'physical' }] }, { documentType: 'product' }],
    ['sales', { id: 2, clientId: 1, products: [{ productId: 2, type: 'service' }, { productId: 4, type: 'digital' }] }, { documentType: 'service' }],
    ['sales', { id: 3, clientId: 1 }, { documentType: 'service' }],
    ['sales', { id: 4, clientId: 1, documentType: 'hybrid', products: [{ type: 'physical' }] }, {}],
    // stores without an upgrade rule are written as given
    ['suppliers', { id: 1, name: 'Sem status' }, {}],
];

describe('records of older versions', () => {
    test('importAllData and restoreAllData give older records the fields the upgrade gives them, and change no given object', async () => {
        const r = await inDb(async (rows) => {
            const file = {};
            for (const [store, record] of rows) (file[store] = file[store] || []).push(record);
            const given = JSON.stringify(file);
            await importAllData(file);
            const imported = await exportAllData();
            await restoreAllData(file);
            const restored = await exportAllData();
            return { imported, restored, unchanged: JSON.stringify(file) === given };
        }, OLDER_RECORDS);
        const expected = {};
        for (const [store, record, gained] of OLDER_RECORDS) (expected[store] = expected[store] || []).push({ ...record, ...gained });
        for (const [label, data] of [['import', r.imported], ['restore', r.restored]]) {
            for (const store of Object.keys(expected)) assert.deepEqual(data[store], expected[store], `${label}: ${store}`);
        }
        assert.equal(r.unchanged, true);
    });
});

describe('restoreAllData', () => {
    test('replaces every store with the given data, keys kept, and reports what it skipped', async () => {
        const r = await inDb(async () => {
            await saveSettings({ appName: 'Antiga' });
            await addClient({ name: 'Antiga' });
            await addAccount({ id: 'acc-1', name: 'Caixa' });
            const backup = JSON.parse(JSON.stringify({
                clients: [{ id: 7, name: 'Nova', status: 'ativo' }],
                sales: [{ id: 3, clientId: 7, totalAmount: 10 }, { id: 3, clientId: 7, totalAmount: 11 }],
                interactions: [{ id: 1, clientId: 7, type: 'Venda', content: 'x', timestamp: new Date('2025-01-01T00:00:00Z') }],
                expense_categories: [{ id: 1, name: 'Aluguel' }],
                extra: [1],
            }));
            const summary = await restoreAllData(backup);
            const data = await exportAllData();
            const nextSale = await addSale({ clientId: 7, totalAmount: 1 });
            return { summary, data, nextSale };
        });
        assert.equal(r.summary.added, 4);
        assert.equal(r.summary.skipped.sales, 1);
        assert.deepEqual(r.data.clients, [{ id: 7, name: 'Nova', status: 'ativo' }]);
        assert.deepEqual(r.data.sales, [{ id: 3, clientId: 7, totalAmount: 10, documentType: 'service' }]);
        assert.equal(r.data.interactions[0].timestamp, '2025-01-01T00:00:00.000Z');
        // stores the data does not name are emptied, seeds included
        assert.deepEqual([r.data.settings, r.data.accounts, r.data.document_templates], [[], [], []]);
        assert.deepEqual(r.data.expense_categories, [{ id: 1, name: 'Aluguel' }]);
        assert.equal(r.nextSale, 4);
    });

    test('an exported database restores to itself', async () => {
        const same = await inDb(async () => {
            await addClient({ name: 'Ana', address: { cep: '01001-000', city: 'São Paulo' } });
            await addSale({ clientId: 1, documentType: 'service', paymentMethod: 'Cartão de Crédito', installments: 2, totalAmount: 50, saleDate: '2025-05-10T12:00:00.000Z', products: [] });
            await addAccount({ id: 'acc-1', name: 'Caixa' });
            await saveSettings({ appName: 'Loja' });
            const before = await exportAllData();
            await addClient({ name: 'Depois' });
            await restoreAllData(before);
            return JSON.stringify(await exportAllData()) === JSON.stringify(before);
        });
        assert.equal(same, true);
    });

    test('a restore larger than one slice of writes: progress, skipped records and failures over the whole of it', async () => {
        const r = await inDb(async () => {
            await addClient({ name: 'Fica' });
            const clients = Array.from({ length: 2500 }, (_, i) => ({ id: i + 1, name: 'C' + (i + 1) }));
            const progress = [];
            const withDuplicate = { clients: clients.concat([{ id: 2400, name: 'repetido' }]), suppliers: [{ id: 1, name: 'F' }] };
            const summary = await restoreAllData(withDuplicate, { onProgress: (done, total) => progress.push([done, total]) });
            const restored = await getAllClients();
            const outcome = async (data) => { try { await restoreAllData(data); return 'resolved'; } catch (e) { return e.message; } };
            const late = clients.map((c) => (c.id === 2300 ? { ...c, f: () => 1 } : c));
            const error = console.error;
            console.error = () => {};
            const failed = await outcome({ clients: late.map((c) => ({ ...c, name: 'novo' })) });
            console.error = error;
            return { summary, progress, restored: restored.length, last: restored[2499].name, failed, after: (await getAllClients()).filter((c) => c.name === 'novo').length };
        });
        assert.deepEqual(r.summary.skipped, { clients: 1, suppliers: 0 });
        assert.equal(r.summary.added, 2501);
        assert.equal(r.restored, 2500);
        assert.equal(r.last, 'C2500');
        const dones = r.progress.map(([done]) => done);
        assert.ok(r.progress.every(([, total]) => total === 2502));
        assert.ok(dones.length > 10 && dones.every((d, i) => i === 0 || d > dones[i - 1]), dones.join(','));
        assert.equal(dones[dones.length - 1], 2502);
        assert.equal(r.failed, 'Falha na importação.');
        assert.equal(r.after, 0);
    });

    test('leaves the previous contents when it fails or names no store', async () => {
        const r = await inDb(async () => {
            await addClient({ name: 'Fica' });
            await saveSettings({ appName: 'Fica' });
            const outcome = async (data) => { try { await restoreAllData(data); return 'resolved'; } catch (e) { return e.message; } };
            const failed = await outcome({ clients: [{ id: 1, name: 'Nova' }], products: [{ id: 1, f: () => 1 }] });
            const nothing = await outcome({ unrelated: [] });
            const data = await exportAllData();
            return { failed, nothing, clients: data.clients.map((c) => c.name), settings: data.settings, categories: data.expense_categories.length };
        });
        assert.equal(r.failed, 'Falha na importação.');
        assert.match(r.nothing, /nenhuma tabela/);
        assert.deepEqual(r.clients, ['Fica']);
        assert.deepEqual(r.settings, [{ id: 1, appName: 'Fica' }]);
        assert.equal(r.categories, 9);
    });
});

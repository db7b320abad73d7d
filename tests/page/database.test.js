'use strict';
// Data layer: schema, upgrades from older versions, seeds, store operations,
// the multi-store transaction helper and the client cascade.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openBlank } = require('./harness');

before(setup);
after(teardown);

// A blank page with only the data layer loaded (fresh IndexedDB).
async function blank() {
    return openBlank({ scripts: ['js/database.js'] });
}

// Runs `fn` in a fresh page after initDB; returns its result.
async function inDb(fn, arg) {
    const ctx = await blank();
    try {
        await ctx.page.evaluate(() => initDB());
        return await ctx.page.evaluate(fn, arg);
    } finally {
        await ctx.close();
    }
}

// Page-side description of the open database: store -> key path, generator, indexes.
function describeSchemaInPage() {
    const names = Array.from(db.objectStoreNames);
    const tx = db.transaction(names, 'readonly');
    const out = {};
    for (const name of names) {
        const store = tx.objectStore(name);
        const indexes = {};
        for (const i of Array.from(store.indexNames)) {
            const index = store.index(i);
            indexes[i] = index.keyPath + (index.unique ? ' unique' : '');
        }
        out[name] = { keyPath: store.keyPath, autoIncrement: store.autoIncrement, indexes };
    }
    return out;
}

const EXPECTED_SCHEMA = {
    accounts: { keyPath: 'id', autoIncrement: false, indexes: { name: 'name unique' } },
    client_packages: { keyPath: 'id', autoIncrement: true, indexes: { clientId: 'clientId', saleId: 'saleId unique', status: 'status' } },
    clients: { keyPath: 'id', autoIncrement: true, indexes: { cpf_cnpj: 'cpf_cnpj', name: 'name', status: 'status' } },
    coupons: { keyPath: 'id', autoIncrement: true, indexes: { code: 'code unique', status: 'status' } },
    document_templates: { keyPath: 'id', autoIncrement: false, indexes: {} },
    expense_categories: { keyPath: 'id', autoIncrement: true, indexes: { name: 'name unique' } },
    expenses: { keyPath: 'id', autoIncrement: true, indexes: { date: 'date' } },
    interactions: { keyPath: 'id', autoIncrement: true, indexes: { clientId: 'clientId' } },
    movements: { keyPath: 'id', autoIncrement: false, indexes: { date: 'date', destinationAccountId: 'destinationAccountId', sourceAccountId: 'sourceAccountId' } },
    products: { keyPath: 'id', autoIncrement: true, indexes: { name: 'name', supplierId: 'supplierId', type: 'type' } },
    quotes: { keyPath: 'id', autoIncrement: true, indexes: { clientId: 'clientId', status: 'status' } },
    sales: { keyPath: 'id', autoIncrement: true, indexes: { clientId: 'clientId', documentType: 'documentType' } },
    service_orders: { keyPath: 'id', autoIncrement: true, indexes: { clientId: 'clientId', createdAt: 'createdAt', status: 'status' } },
    settings: { keyPath: 'id', autoIncrement: false, indexes: {} },
    stock_movements: { keyPath: 'id', autoIncrement: true, indexes: { date: 'date', productId: 'productId' } },
    suppliers: { keyPath: 'id', autoIncrement: true, indexes: { name: 'name' } },
    terms_templates: { keyPath: 'id', autoIncrement: true, indexes: { name: 'name' } },
};

const SEED_CATEGORIES = [
    'Fornecedores', 'Aluguel', 'Salários', 'Impostos', 'Marketing', 'Transporte',
    'Material de Escritório', 'Contas (Água, Luz, etc.)', 'Outros',
];

describe('new database', () => {
    test('is created at version 21 with every store, index and both seeds', async () => {
        const ctx = await blank();
        try {
            const result = await ctx.page.evaluate(async (describeSrc) => {
                const connection = await initDB();
                const describeSchema = new Function('return (' + describeSrc + ')()');
                const data = await exportAllData();
                return {
                    same: connection === db, name: db.name, version: db.version,
                    schema: describeSchema(), data,
                    constants: [DB_NAME, DB_VERSION],
                };
            }, describeSchemaInPage.toString());
            assert.equal(result.same, true);
            assert.deepEqual(result.constants, ['ZaroRadivaDB', 21]);
            assert.equal(result.name, 'ZaroRadivaDB');
            assert.equal(result.version, 21);
            assert.deepEqual(result.schema, EXPECTED_SCHEMA);
            assert.deepEqual(result.data.expense_categories, SEED_CATEGORIES.map((name, i) => ({ name, id: i + 1 })));
            assert.deepEqual(result.data.document_templates, [{
                id: 1,
                quote: {
                    service: 'Este orçamento refere-se à prestação de serviços detalhada acima. Válido por 15 dias.',
                    product: 'Proposta válida por 7 dias ou enquanto durar o estoque. O pagamento antecipado garante a reserva do produto.',
                },
                receipt: {
                    service: 'Recebemos a quantia referente à prestação dos serviços detalhados.',
                    physicalProduct: 'TERMOS DE GARANTIA (PADRÃO): A garantia para produtos físicos é de 90 (noventa) dias contra defeitos de fabricação, conforme o Código de Defesa do Consumidor.',
                    digitalProduct: 'TERMOS DE LICENÇA E DEVOLUÇÃO (PADRÃO): Para produtos digitais, o prazo de devolução por arrependimento é de 7 (sete) dias corridos a partir da data da compra.',
                },
            }]);
            for (const name of ['settings', 'accounts', 'coupons', 'clients', 'sales']) assert.deepEqual(result.data[name], [], name);
            assert.deepEqual(ctx.errors, []);
        } finally {
            await ctx.close();
        }
    });

    test('deleted seed categories do not give their keys back', async () => {
        const key = await inDb(async () => {
            for (let id = 1; id <= 9; id += 1) await deleteExpenseCategory(id);
            return addExpenseCategory({ name: 'Nova' });
        });
        assert.equal(key, 10);
    });

    test('reopening a current database keeps its data and does not seed twice', async () => {
        const ctx = await blank();
        try {
            const result = await ctx.page.evaluate(async () => {
                await initDB();
                await addExpenseCategory({ name: 'Extra' });
                db.close();
                await initDB();
                return (await getAllExpenseCategories()).length;
            });
            assert.equal(result, 10);
        } finally {
            await ctx.close();
        }
    });
});

// Old databases built with raw IndexedDB: stores as [name, autoIncrement, indexes, records].
const V7_STORES = [
    ['clients', true, [['name', 'name']], [{ name: 'Sem status' }, { name: 'Inativa', status: 'inativo' }]],
    ['products', true, [], [{ name: 'Zero', stock: 0 }, { name: 'Nulo', stock: null }, { name: 'Sem estoque' }]],
    ['sales', true, [['clientId', 'clientId']], [
        { clientId: 1, products: [{ type: 'digital' }, { type: 'physical' }] },
        { clientId: 1, products: [{ type: 'digital' }, { type: 'service' }] },
    ]],
    ['interactions', true, [['clientId', 'clientId']], []],
    ['settings', false, [], [{ id: 1, appName: 'Loja' }]],
];
const V13_STORES = [
    ['clients', true, [['name', 'name'], ['status', 'status'], ['cpf_cnpj', 'cpf_cnpj']], [{ name: 'Sem status' }]],
    ['products', true, [['name', 'name']], [{ name: 'Zero', stock: 0 }, { name: 'Nulo', stock: null }, { name: 'Digital', type: 'digital' }]],
    ['sales', true, [['clientId', 'clientId']], [{ clientId: 1, products: [], documentType: 'hybrid' }]],
    ['expense_categories', true, [['name', 'name', true]], [{ name: 'Própria' }]],
];
const V15_STORES = [
    ['clients', true, [['name', 'name'], ['status', 'status'], ['cpf_cnpj', 'cpf_cnpj']], []],
    ['products', true, [['name', 'name'], ['type', 'type'], ['supplierId', 'supplierId']], [{ name: 'Sem tipo', stock: 3 }]],
    ['sales', true, [['clientId', 'clientId']], [
        { clientId: 1, products: [{ type: 'digital' }, { type: 'service' }] },
        { clientId: 1, products: [{ type: 'physical' }] },
        { clientId: 1 },
    ]],
];
const V16_STORES = [
    ['clients', true, [['name', 'name'], ['status', 'status'], ['cpf_cnpj', 'cpf_cnpj']], [{ name: 'Sem status' }]],
    ['products', true, [['name', 'name'], ['type', 'type'], ['supplierId', 'supplierId']], [{ name: 'Sem tipo', stock: 3 }]],
    ['sales', true, [['clientId', 'clientId'], ['documentType', 'documentType']], [{ clientId: 1, products: [{ type: 'physical' }] }]],
    ['expense_categories', true, [['name', 'name', true]], [{ name: 'Própria' }]],
    ['coupons', true, [['code', 'code', true], ['status', 'status']], [{ code: 'DEZ', status: 'active' }]],
];

// Builds an old database in the page, then opens it through initDB.
async function upgradeFrom(version, stores) {
    const ctx = await blank();
    try {
        return await ctx.page.evaluate(async ({ version, stores, describeSrc }) => {
            await new Promise((resolve, reject) => {
                const request = indexedDB.open('ZaroRadivaDB', version);
                request.onupgradeneeded = () => {
                    const old = request.result;
                    for (const [name, generator, indexes, records] of stores) {
                        const store = old.createObjectStore(name, generator ? { keyPath: 'id', autoIncrement: true } : { keyPath: 'id' });
                        for (const [indexName, keyPath, unique] of indexes) store.createIndex(indexName, keyPath, { unique: Boolean(unique) });
                        for (const record of records) store.add(record);
                    }
                };
                request.onsuccess = () => { request.result.close(); resolve(); };
                request.onerror = () => reject(request.error);
            });
            const logs = [];
            const log = console.log;
            console.log = (...args) => { logs.push(args.join(' ')); log.apply(console, args); };
            try {
                await initDB();
            } finally {
                console.log = log;
            }
            const describeSchema = new Function('return (' + describeSrc + ')()');
            return { version: db.version, schema: describeSchema(), data: await exportAllData(), logs };
        }, { version, stores, describeSrc: describeSchemaInPage.toString() });
    } finally {
        await ctx.close();
    }
}

describe('upgrades from older versions', () => {
    const cases = [
        {
            from: 7, stores: V7_STORES,
            check(data) {
                assert.deepEqual(data.clients.map((c) => c.status), ['ativo', 'inativo']);
                assert.deepEqual(data.products.map((p) => p.type), ['physical', 'service', 'service']);
                assert.deepEqual(data.sales.map((s) => s.documentType), ['product', 'service']);
                assert.deepEqual(data.settings, [{ id: 1, appName: 'Loja' }]);
                assert.deepEqual(data.expense_categories.map((c) => c.name), SEED_CATEGORIES);
            },
        },
        {
            from: 13, stores: V13_STORES,
            check(data) {
                // the version-8 step is not repeated on a version-13 database
                assert.equal(data.clients[0].status, undefined);
                assert.deepEqual(data.products.map((p) => p.type), ['physical', 'service', 'digital']);
                assert.equal(data.sales[0].documentType, 'hybrid');
                // an existing category store is not seeded again
                assert.deepEqual(data.expense_categories, [{ name: 'Própria', id: 1 }]);
            },
        },
        {
            from: 15, stores: V15_STORES,
            check(data) {
                assert.equal(data.products[0].type, undefined);
                assert.deepEqual(data.sales.map((s) => s.documentType), ['service', 'product', 'service']);
            },
        },
        {
            from: 16, stores: V16_STORES,
            check(data) {
                assert.equal(data.clients[0].status, undefined);
                assert.equal(data.products[0].type, undefined);
                assert.equal(data.sales[0].documentType, undefined);
                assert.deepEqual(data.coupons, [{ code: 'DEZ', status: 'active', id: 1 }]);
                assert.equal(data.document_templates.length, 1);
                assert.equal(data.document_templates[0].id, 1);
            },
        },
    ];
    for (const c of cases) {
        test(`from version ${c.from}`, async () => {
            const result = await upgradeFrom(c.from, c.stores);
            assert.equal(result.version, 21);
            assert.deepEqual(result.schema, EXPECTED_SCHEMA);
            assert.equal(result.data.document_templates.length, 1);
            c.check(result.data);
            assert.ok(result.logs.some((line) => line.includes('17')), 'templates step is logged');
        });
    }

    test('the schema table describes exactly a new database and one upgraded from version 7', async () => {
        const ctx = await blank();
        let fromTable;
        let fresh;
        try {
            ({ fromTable, fresh } = await ctx.page.evaluate(async (describeSrc) => {
                const table = {};
                for (const entry of DB_SCHEMA) {
                    const indexes = {};
                    for (const [name, keyPath, unique] of entry.indexes) indexes[name] = keyPath + (unique ? ' unique' : '');
                    table[entry.name] = { keyPath: 'id', autoIncrement: entry.key === 'generator', indexes };
                }
                await initDB();
                return { fromTable: table, fresh: new Function('return (' + describeSrc + ')()')() };
            }, describeSchemaInPage.toString()));
        } finally {
            await ctx.close();
        }
        const upgraded = await upgradeFrom(7, V7_STORES);
        assert.deepEqual(fresh, fromTable);
        assert.deepEqual(upgraded.schema, fromTable);
    });

    test('a stored version above 21 is refused and left as it was', async () => {
        const ctx = await blank();
        try {
            const result = await ctx.page.evaluate(async () => {
                await new Promise((resolve, reject) => {
                    const request = indexedDB.open('ZaroRadivaDB', 22);
                    request.onupgradeneeded = () => request.result.createObjectStore('clients', { keyPath: 'id' }).add({ id: 1, name: 'Futuro' });
                    request.onsuccess = () => { request.result.close(); resolve(); };
                    request.onerror = () => reject(request.error);
                });
                let error = null;
                try { await initDB(); } catch (e) { error = String(e); }
                const still = await new Promise((resolve) => {
                    const request = indexedDB.open('ZaroRadivaDB');
                    request.onsuccess = () => {
                        const c = request.result;
                        const get = c.transaction('clients').objectStore('clients').get(1);
                        get.onsuccess = () => { resolve({ version: c.version, client: get.result }); c.close(); };
                    };
                });
                let afterwards = null;
                try { await getAllClients(); } catch (e) { afterwards = e; }
                return { error, still, afterwards };
            });
            assert.match(result.error, /^Erro no banco de dados: VersionError/);
            assert.deepEqual(result.still, { version: 22, client: { id: 1, name: 'Futuro' } });
            assert.equal(result.afterwards, 'Banco de dados não inicializado.');
        } finally {
            await ctx.close();
        }
    });

    test('an upgrade that fails changes nothing', async () => {
        const ctx = await blank();
        try {
            const result = await ctx.page.evaluate(async () => {
                // version 7 with a record whose rewrite fails: the client store refuses the cursor update
                await new Promise((resolve, reject) => {
                    const request = indexedDB.open('ZaroRadivaDB', 7);
                    request.onupgradeneeded = () => {
                        const s = request.result.createObjectStore('clients', { keyPath: 'id', autoIncrement: true });
                        s.createIndex('name', 'name');
                        s.add({ name: 'Ana' });
                    };
                    request.onsuccess = () => { request.result.close(); resolve(); };
                    request.onerror = () => reject(request.error);
                });
                const update = IDBCursor.prototype.update;
                IDBCursor.prototype.update = function () { throw new Error('falha simulada'); };
                let error = null;
                try { await initDB(); } catch (e) { error = String(e); }
                IDBCursor.prototype.update = update;
                const still = await new Promise((resolve) => {
                    const request = indexedDB.open('ZaroRadivaDB');
                    request.onsuccess = () => {
                        const c = request.result;
                        resolve({ version: c.version, stores: Array.from(c.objectStoreNames) });
                        c.close();
                    };
                });
                return { error, still };
            });
            assert.match(result.error, /^Erro no banco de dados: /);
            assert.deepEqual(result.still, { version: 7, stores: ['clients'] });
        } finally {
            await ctx.close();
        }
    });

    test('an open page gives way when another copy upgrades, and a blocked start-up rejects', async () => {
        const ctx = await blank();
        try {
            const result = await ctx.page.evaluate(async () => {
                await initDB();
                // another copy asking for a newer version: this page closes its connection
                const other = await new Promise((resolve, reject) => {
                    const request = indexedDB.open('ZaroRadivaDB', 23);
                    request.onsuccess = () => resolve(request.result);
                    request.onerror = () => reject(request.error);
                    request.onblocked = () => reject(new Error('blocked'));
                });
                const closedHere = db === null;
                other.close();
                // a start-up blocked by a connection that never gives way rejects instead of hanging
                await new Promise((resolve) => { const r = indexedDB.deleteDatabase('ZaroRadivaDB'); r.onsuccess = resolve; });
                const stubborn = await new Promise((resolve) => {
                    const r = indexedDB.open('ZaroRadivaDB', 5);
                    r.onsuccess = () => resolve(r.result);
                });
                let error = null;
                try { await initDB(); } catch (e) { error = String(e); }
                stubborn.close();
                return { closedHere, error };
            });
            assert.equal(result.closedHere, true);
            assert.match(result.error, /^Erro no banco de dados: /);
        } finally {
            await ctx.close();
        }
    });
});

describe('store operations', () => {
    test('every operation rejects before initDB', async () => {
        const ctx = await blank();
        try {
            const reasons = await ctx.page.evaluate(async () => {
                const calls = [
                    () => getAllClients(), () => addSale({ totalAmount: 1 }), () => getSettings(),
                    () => exportAllData(), () => clearAllData(), () => importAllData({ clients: [] }),
                    () => restoreAllData({ clients: [] }), () => deleteClientAndRelatedData(1),
                    () => runInTransaction(['clients'], () => 1),
                ];
                const out = [];
                for (const call of calls) {
                    try { await call(); out.push('resolved'); } catch (e) { out.push(String(e)); }
                }
                return out;
            });
            for (const reason of reasons) assert.equal(reason, 'Banco de dados não inicializado.');
        } finally {
            await ctx.close();
        }
    });

    test('defaults of addClient, addInteraction and the service-order writes', async () => {
        const r = await inDb(async () => {
            const given = { name: 'Só nome' };
            const key = await addClient(given);
            const active = await addClient({ name: 'Ativo', status: 'ativo', createdAt: '2020-01-01T00:00:00.000Z' });
            const stamped = { clientId: key, type: 'Nota Manual', content: 'x', timestamp: '2021-05-05T10:00:00.000Z' };
            const returned = await addInteraction(stamped);
            const bare = await addInteraction({ clientId: key, type: 'Nota Manual', content: 'y' });
            const osKey = await addServiceOrder({ clientId: key, createdAt: '1999-01-01T00:00:00.000Z' });
            const os = await getServiceOrderById(osKey);
            const storedOs = Object.assign({}, os);
            const before = os.updatedAt;
            await new Promise((r) => setTimeout(r, 5));
            await updateServiceOrder(os);
            return {
                key, given, stored: await getClientById(key), active: await getClientById(active),
                sameObject: returned === stamped, stamped, bare, os: storedOs, before, after: (await getServiceOrderById(osKey)).updatedAt,
            };
        });
        const iso = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
        assert.equal(typeof r.key, 'number');
        assert.deepEqual(r.given, { name: 'Só nome' }, 'argument unchanged');
        assert.equal(r.stored.status, 'prospecto');
        assert.match(r.stored.createdAt, iso);
        assert.equal(r.active.status, 'ativo');
        assert.equal(r.active.createdAt, '2020-01-01T00:00:00.000Z');
        assert.equal(r.sameObject, true);
        assert.equal(r.stamped.timestamp, '2021-05-05T10:00:00.000Z');
        assert.equal(typeof r.stamped.id, 'number');
        assert.match(r.bare.timestamp, iso);
        assert.equal(r.os.status, 'open');
        assert.notEqual(r.os.createdAt, '1999-01-01T00:00:00.000Z');
        assert.equal(r.os.createdAt, r.os.updatedAt);
        assert.ok(r.after > r.before);
    });

    test('keys are taken as stored: a text finds nothing, an invalid key fails', async () => {
        const r = await inDb(async () => {
            const id = await addClient({ name: 'Cinco' });
            await addSale({ clientId: id, totalAmount: 1 });
            await addSale({ clientId: id + 1, totalAmount: 2 });
            const outcome = async (p) => { try { return { value: await p }; } catch (e) { return { error: String(e) }; } };
            return {
                byText: await outcome(getClientById(String(id))),
                byNumber: (await getClientById(id)).name,
                undef: await outcome(getClientById(undefined)),
                nan: await outcome(getProductById(NaN)),
                salesOfUndefined: await outcome(getSalesByClientId(undefined)),
                salesOfClient: (await getSalesByClientId(id)).map((s) => s.totalAmount),
                deleteMissing: await outcome(deleteProduct(999)),
            };
        });
        assert.deepEqual(r.byText, { value: undefined });
        assert.equal(r.byNumber, 'Cinco');
        assert.match(r.undef.error, /DataError/);
        assert.match(r.nan.error, /DataError/);
        assert.match(r.salesOfUndefined.error, /DataError/, 'an undefined client must not select every sale');
        assert.deepEqual(r.salesOfClient, [1]);
        assert.deepEqual(r.deleteMissing, { value: undefined });
    });

    test('settings and document templates always live under key 1', async () => {
        const r = await inDb(async () => {
            const empty = await getSettings();
            await saveSettings({ id: 7, appName: 'Minha Loja' });
            await saveDocumentTemplates({ id: 3, quote: { service: 'a', product: 'b' }, receipt: { physicalProduct: 'c', digitalProduct: 'd' } });
            const data = await exportAllData();
            return { empty, settings: data.settings, templates: data.document_templates, read: await getSettings() };
        });
        assert.equal(r.empty, undefined);
        assert.deepEqual(r.settings, [{ id: 1, appName: 'Minha Loja' }]);
        assert.deepEqual(r.read, { id: 1, appName: 'Minha Loja' });
        assert.deepEqual(r.templates, [{ id: 1, quote: { service: 'a', product: 'b' }, receipt: { physicalProduct: 'c', digitalProduct: 'd' } }]);
    });

    test('unique indexes and text keys refuse duplicates', async () => {
        const r = await inDb(async () => {
            const outcome = async (p) => { try { await p; return 'ok'; } catch (e) { return e && e.name; } };
            await addAccount({ id: 'acc-1', name: 'Caixa', initialBalance: 0, type: 'cash' });
            await addCoupon({ code: 'DEZ', type: 'percentage', value: 10, status: 'active', uses: 0 });
            await addClientPackage({ clientId: 1, saleId: 5, status: 'active' });
            return {
                accountName: await outcome(addAccount({ id: 'acc-2', name: 'Caixa' })),
                accountId: await outcome(addAccount({ id: 'acc-1', name: 'Outro' })),
                coupon: await outcome(addCoupon({ code: 'DEZ', status: 'active' })),
                pkg: await outcome(addClientPackage({ clientId: 2, saleId: 5, status: 'active' })),
                category: await outcome(addExpenseCategory({ name: 'Aluguel' })),
                movementWithoutId: await outcome(addMovement({ amount: 1 })),
                updateAddsNew: await outcome(updateAccount({ id: 'acc-3', name: 'Banco' })),
                accounts: (await getAllAccounts()).map((a) => a.id),
                couponByCode: (await getCouponByCode('DEZ')).code,
                couponOtherCase: await getCouponByCode('dez'),
            };
        });
        assert.equal(r.accountName, 'ConstraintError');
        assert.equal(r.accountId, 'ConstraintError');
        assert.equal(r.coupon, 'ConstraintError');
        assert.equal(r.pkg, 'ConstraintError');
        assert.equal(r.category, 'ConstraintError');
        assert.equal(r.movementWithoutId, 'DataError');
        assert.equal(r.updateAddsNew, 'ok');
        assert.deepEqual(r.accounts, ['acc-1', 'acc-3']);
        assert.equal(r.couponByCode, 'DEZ');
        assert.equal(r.couponOtherCase, undefined);
    });
});

describe('runInTransaction', () => {
    test('commits writes over several stores and resolves with the result', async () => {
        const r = await inDb(async () => {
            const productId = await addProduct({ name: 'Caneta', stock: 10 });
            const result = await runInTransaction(['products', 'sales', 'interactions'], async (tx) => {
                const product = await tx.get('products', productId);
                product.stock -= 3;
                await tx.put('products', product);
                const saleId = await addSaleInTransaction(tx, { clientId: 1, paymentMethod: 'Pix', totalAmount: 30, products: [] });
                await tx.add('interactions', { clientId: 1, type: 'Venda', content: 'Venda #' + saleId });
                const byClient = await tx.getAllByIndex('sales', 'clientId', 1);
                return { saleId, byClient: byClient.length };
            });
            return { result, stock: (await getProductById(productId)).stock, sales: await getAllSales(), interactions: await getAllInteractions() };
        });
        assert.deepEqual(r.result, { saleId: 1, byClient: 1 });
        assert.equal(r.stock, 7);
        assert.equal(r.sales.length, 1);
        assert.equal(r.interactions[0].content, 'Venda #1');
    });

    test('writes nothing when the work fails or a request fails', async () => {
        const r = await inDb(async () => {
            const productId = await addProduct({ name: 'Caneta', stock: 10 });
            await addAccount({ id: 'acc-1', name: 'Caixa' });
            const attempt = async (work) => {
                try { await runInTransaction(['products', 'sales', 'accounts'], work); return 'resolved'; } catch (e) { return String(e && e.message || e); }
            };
            const thrown = await attempt(async (tx) => {
                await tx.put('products', { id: productId, name: 'Caneta', stock: 0 });
                await addSaleInTransaction(tx, { clientId: 1, paymentMethod: 'Cartão de Crédito', installments: 3, totalAmount: 90, saleDate: '2025-01-10T12:00:00.000Z' });
                throw new Error('Estoque insuficiente');
            });
            // a failing request dooms the transaction even when the work catches it
            const caught = await attempt(async (tx) => {
                await tx.put('products', { id: productId, name: 'Caneta', stock: 1 });
                try { await tx.add('accounts', { id: 'acc-1', name: 'Outra' }); } catch (e) { /* ignored on purpose */ }
                return 'done';
            });
            const sync = await attempt((tx) => {
                tx.put('products', { id: productId, name: 'Caneta', stock: 2 });
                throw new Error('síncrono');
            });
            return { thrown, caught, sync, stock: (await getProductById(productId)).stock, sales: (await getAllSales()).length };
        });
        assert.equal(r.thrown, 'Estoque insuficiente');
        assert.match(r.caught, /Key already exists|constraint/i);
        assert.equal(r.sync, 'síncrono');
        assert.equal(r.stock, 10);
        assert.equal(r.sales, 0);
    });

    test('requests cut short by an abort leave no unhandled rejection in the page', async () => {
        const ctx = await blank();
        try {
            await ctx.page.evaluate(async () => {
                await initDB();
                await addAccount({ id: 'acc-1', name: 'Caixa' });
                // requests placed without awaiting, one of them refused
                await runInTransaction(['accounts', 'sales'], (tx) => {
                    tx.add('sales', {});
                    tx.add('accounts', { id: 'acc-1', name: 'Outra' });
                    tx.add('sales', {});
                    tx.delete('sales', 1);
                }).catch(() => {});
                await runInTransaction(['sales'], async (tx) => {
                    tx.add('sales', {});
                    throw new Error('desistiu');
                }).catch(() => {});
                await new Promise((resolve) => setTimeout(resolve, 100));
            });
            assert.deepEqual(ctx.errors, []);
        } finally {
            await ctx.close();
        }
    });
});

describe('deleteClientAndRelatedData', () => {
    test('removes the client, what refers to it and the refunds of its sales, and nothing else', async () => {
        const r = await inDb(async () => {
            const ana = await addClient({ name: 'Ana' });
            const bia = await addClient({ name: 'Bia' });
            const s1 = await addSale({ clientId: ana, totalAmount: 10, paymentStatus: 'Devolvido' });
            await addSale({ clientId: ana, totalAmount: 20 });
            const other = await addSale({ clientId: bia, totalAmount: 30, paymentStatus: 'Devolvido' });
            await addQuote({ clientId: ana, status: 'Rascunho' });
            for (const content of ['a', 'b', 'c']) await addInteraction({ clientId: ana, type: 'Nota Manual', content });
            await addInteraction({ clientId: bia, type: 'Nota Manual', content: 'fica' });
            await addClientPackage({ clientId: ana, saleId: s1, status: 'active' });
            await addServiceOrder({ clientId: ana });
            await addExpense({ description: 'Reembolso', amount: 10, category: 'Reembolso', refundedSaleId: s1 });
            await addExpense({ description: 'Reembolso', amount: 30, category: 'Reembolso', refundedSaleId: other });
            await addExpense({ description: 'Aluguel', amount: 500, category: 'Aluguel' });
            await deleteClientAndRelatedData(ana);
            const data = await exportAllData();
            await deleteClientAndRelatedData(bia);
            await deleteClientAndRelatedData(999);
            return { data, clientsAfter: (await getAllClients()).length };
        });
        const d = r.data;
        assert.deepEqual(d.clients.map((c) => c.name), ['Bia']);
        assert.deepEqual(d.sales.map((s) => s.totalAmount), [30]);
        assert.deepEqual(d.interactions.map((i) => i.content), ['fica']);
        assert.deepEqual([d.quotes, d.client_packages, d.service_orders], [[], [], []]);
        assert.deepEqual(d.expenses.map((e) => e.amount), [30, 500]);
        assert.equal(r.clientsAfter, 0);
    });

    test('deletes nothing when a delete fails or the id is no key', async () => {
        const r = await inDb(async () => {
            const ana = await addClient({ name: 'Ana' });
            await addSale({ clientId: ana, totalAmount: 10 });
            await addInteraction({ clientId: ana, type: 'Nota Manual', content: 'a' });
            const original = IDBObjectStore.prototype.delete;
            IDBObjectStore.prototype.delete = function (key) {
                if (this.name === 'clients') throw new DOMException('falha simulada', 'UnknownError');
                return original.call(this, key);
            };
            let failed = null;
            try { await deleteClientAndRelatedData(ana); } catch (e) { failed = String(e); }
            IDBObjectStore.prototype.delete = original;
            let invalid = null;
            try { await deleteClientAndRelatedData(undefined); } catch (e) { invalid = String(e); }
            const data = await exportAllData();
            return { failed, invalid, counts: [data.clients.length, data.sales.length, data.interactions.length] };
        });
        assert.match(r.failed, /^Erro na transação de exclusão: .*falha simulada/);
        assert.match(r.invalid, /DataError/);
        assert.deepEqual(r.counts, [1, 1, 1]);
    });
});

describe('named multi-store operations', () => {
    test('a failure at the last write leaves every store as it was; the retry writes', async () => {
        const ctx = await openBlank({ scripts: ['js/database.js', 'js/utils.js'] });
        try {
            const r = await ctx.page.evaluate(async () => {
                await initDB();
                const client = await addClient({ name: 'Ana', status: 'ativo' });
                const supplier = await addSupplier({ name: 'Forn', status: 'ativo' });
                const pen = await addProduct({ name: 'Caneta', type: 'physical', price: 5, stock: 10, supplierId: supplier });
                const yoga = { id: await addProduct({ name: 'Yoga', type: 'service', price: 100, isSessionPackage: true, totalSessions: 4, validityDays: 30 }), name: 'Yoga', totalSessions: 4, validityDays: 30, quantity: 1 };
                const coupon = await addCoupon({ code: 'DEZ', type: 'percentage', value: 10, status: 'active', uses: 0 });
                const quote = await addQuote({ clientId: client, status: 'Aprovado' });
                const pkg = await addClientPackage({ clientId: client, saleId: 99, productName: 'Pilates', totalSessions: 3, usedSessions: 1, status: 'active' });
                await addAccount({ id: 'acc-1', name: 'Caixa' });
                const sale = {
                    clientId: client, paymentMethod: 'Pix', paymentStatus: 'Pago', accountId: 'acc-1', totalAmount: 99, saleDate: '2025-05-10T12:00:00.000Z',
                    products: [{ productId: pen, name: 'Caneta', price: 5, quantity: 2, type: 'physical' }, { productId: yoga.id, name: 'Yoga', price: 100, quantity: 1, type: 'service' }],
                };
                const runs = [
                    ['recordSale', 'interactions', () => recordSale(sale, { packageLine: yoga, couponId: coupon, quoteId: quote })],
                    ['registerPackageSession', 'interactions', () => registerPackageSession(pkg, client)],
                    ['revertPackageSession', 'interactions', () => revertPackageSession(pkg, client)],
                    ['recordStockEntry', 'expenses', () => recordStockEntry({ productId: pen, supplierId: supplier, quantity: 5, unitCost: 2, date: '2025-05-10T00:00:00.000Z', accountId: 'acc-1' })],
                ];
                const out = {};
                for (const [name, failingStore, run] of runs) {
                    const before = JSON.stringify(await exportAllData());
                    const add = IDBObjectStore.prototype.add;
                    IDBObjectStore.prototype.add = function failingAdd(...args) {
                        if (this.name === failingStore) throw new DOMException('falha simulada', 'UnknownError');
                        return add.apply(this, args);
                    };
                    let error = null;
                    try { await run(); } catch (e) { error = String(e && e.message || e); }
                    IDBObjectStore.prototype.add = add;
                    const unchanged = JSON.stringify(await exportAllData()) === before;
                    await run();
                    out[name] = { error, unchanged, changed: JSON.stringify(await exportAllData()) !== before };
                }
                return out;
            });
            for (const [name, outcome] of Object.entries(r)) {
                assert.deepEqual(outcome, { error: 'falha simulada', unchanged: true, changed: true }, name);
            }
            assert.deepEqual(ctx.errors, []);
        } finally {
            await ctx.close();
        }
    });
});

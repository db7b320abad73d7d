// Data layer: the local IndexedDB database (schema, upgrades, seeds) and every
// read and write the page makes. Each operation resolves only after its
// transaction has committed, so a later read always sees what was written.

const DB_NAME = 'ZaroRadivaDB';
const DB_VERSION = 21;

// The one open connection, kept for the life of the page.
let db = null;

const DB_NOT_READY = 'Banco de dados não inicializado.';

// The stores of the database, in creation order. `key` is how records are keyed:
// 'generator' (whole numbers from the store's key generator), 'text' (a text id given by the
// caller) or 'one' (the single record 1). `indexes` are [name, keyPath, unique], all of them:
// a new store gets every index, and the upgrade steps below add those that older versions
// lacked. Store creation, the import checks and the backup's store list all read this table.
const DB_SCHEMA = [
    { name: 'clients', key: 'generator', indexes: [['name', 'name'], ['status', 'status'], ['cpf_cnpj', 'cpf_cnpj']] },
    { name: 'products', key: 'generator', indexes: [['name', 'name'], ['type', 'type'], ['supplierId', 'supplierId']] },
    { name: 'sales', key: 'generator', indexes: [['clientId', 'clientId'], ['documentType', 'documentType']] },
    { name: 'interactions', key: 'generator', indexes: [['clientId', 'clientId']] },
    { name: 'settings', key: 'one', indexes: [] },
    { name: 'quotes', key: 'generator', indexes: [['clientId', 'clientId'], ['status', 'status']] },
    { name: 'expenses', key: 'generator', indexes: [['date', 'date']] },
    { name: 'expense_categories', key: 'generator', indexes: [['name', 'name', true]], seed: () => SEED_EXPENSE_CATEGORIES.map((name) => ({ name })) },
    { name: 'terms_templates', key: 'generator', indexes: [['name', 'name']] },
    { name: 'accounts', key: 'text', indexes: [['name', 'name', true]] },
    { name: 'movements', key: 'text', indexes: [['date', 'date'], ['sourceAccountId', 'sourceAccountId'], ['destinationAccountId', 'destinationAccountId']] },
    { name: 'suppliers', key: 'generator', indexes: [['name', 'name']] },
    { name: 'stock_movements', key: 'generator', indexes: [['productId', 'productId'], ['date', 'date']] },
    { name: 'coupons', key: 'generator', indexes: [['code', 'code', true], ['status', 'status']] },
    { name: 'client_packages', key: 'generator', indexes: [['clientId', 'clientId'], ['saleId', 'saleId', true], ['status', 'status']] },
    { name: 'service_orders', key: 'generator', indexes: [['clientId', 'clientId'], ['status', 'status'], ['createdAt', 'createdAt']] },
    { name: 'document_templates', key: 'one', indexes: [], seed: () => [defaultDocumentTemplates()] },
];

function schemaOf(storeName) {
    return DB_SCHEMA.find((entry) => entry.name === storeName) || null;
}

// Store names in name order: those of the open database, else those of the schema.
function databaseStoreNames() {
    if (db && db.objectStoreNames) return Array.from(db.objectStoreNames);
    return DB_SCHEMA.map((entry) => entry.name).sort();
}

const SEED_EXPENSE_CATEGORIES = [
    'Fornecedores', 'Aluguel', 'Salários', 'Impostos', 'Marketing', 'Transporte',
    'Material de Escritório', 'Contas (Água, Luz, etc.)', 'Outros',
];

function defaultDocumentTemplates() {
    return {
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
    };
}

// ---- Schema and upgrades ----

function ensureIndex(store, name, keyPath, unique) {
    if (!store.indexNames.contains(name)) store.createIndex(name, keyPath, { unique: Boolean(unique) });
}

// Adds to an existing store the named indexes of its schema entry that it lacks.
function ensureSchemaIndexes(store, indexNames) {
    for (const [name, keyPath, unique] of schemaOf(store.name).indexes) {
        if (indexNames.includes(name)) ensureIndex(store, name, keyPath, unique);
    }
}

function createSchemaStore(database, entry) {
    const store = database.createObjectStore(entry.name, entry.key === 'generator' ? { keyPath: 'id', autoIncrement: true } : { keyPath: 'id' });
    for (const [indexName, keyPath, unique] of entry.indexes) ensureIndex(store, indexName, keyPath, unique);
    if (entry.seed) for (const record of entry.seed()) store.add(record);
}

// Fields that records of older versions lack, per store: each rule returns the fields to add
// to a record, or null when it has them. The upgrade fills stored records with them and every
// import fills the records it writes, so a restored older backup reads like an upgraded database.
const RECORD_UPGRADES = {
    clients(client) {
        if (client.status) return null;
        return { status: 'ativo' };
    },
    products(product) {
        if (product.type) return null;
        return { type: product.stock !== undefined && product.stock !== null ? 'physical' : 'service' };
    },
    sales(sale) {
        if (sale.documentType) return null;
        const lines = Array.isArray(sale.products) ? sale.products : [];
        return { documentType: lines.some((item) => item && item.type === 'physical') ? 'product' : 'service' };
    },
};

// The record as the upgrade leaves it: the same object when nothing is missing, else a copy.
function upgradedRecord(storeName, record) {
    const rule = Object.prototype.hasOwnProperty.call(RECORD_UPGRADES, storeName) ? RECORD_UPGRADES[storeName] : null;
    const missing = rule ? rule(record) : null;
    return missing ? Object.assign({}, record, missing) : record;
}

// Fills, through a cursor, the stored records of `store` that its upgrade rule completes,
// rewriting only those.
function upgradeStoredRecords(store) {
    const request = store.openCursor();
    request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return;
        const record = cursor.value;
        const missing = RECORD_UPGRADES[store.name](record);
        if (missing) cursor.update(Object.assign(record, missing));
        cursor.continue();
    };
}

// Runs inside the version-change transaction; anything thrown aborts the whole upgrade.
function upgradeDatabase(database, tx, oldVersion) {
    const created = new Set();
    for (const entry of DB_SCHEMA) {
        // The templates store has its own step below, after the record rewrites.
        if (entry.name === 'document_templates' || database.objectStoreNames.contains(entry.name)) continue;
        createSchemaStore(database, entry);
        created.add(entry.name);
    }

    if (oldVersion < 8) {
        console.log('Atualizando banco para a versão 8: status dos clientes.');
        const clients = tx.objectStore('clients');
        ensureSchemaIndexes(clients, ['status', 'cpf_cnpj']);
        upgradeStoredRecords(clients);
    }
    if (oldVersion < 9) {
        console.log('Atualizando banco para a versão 9: índice de nome dos produtos.');
        ensureSchemaIndexes(tx.objectStore('products'), ['name']);
    }
    if (oldVersion < 14) {
        console.log('Atualizando banco para a versão 14: tipos de produto.');
        const products = tx.objectStore('products');
        ensureSchemaIndexes(products, ['type', 'supplierId']);
        upgradeStoredRecords(products);
    }
    if (oldVersion < 16) {
        console.log('Atualizando banco para a versão 16: tipo de documento das vendas.');
        const sales = tx.objectStore('sales');
        ensureSchemaIndexes(sales, ['documentType']);
        upgradeStoredRecords(sales);
    }
    if (!database.objectStoreNames.contains('document_templates')) {
        console.log('Atualizando banco para a versão 17: modelos de documentos.');
        createSchemaStore(database, schemaOf('document_templates'));
    }
    if (created.has('coupons')) console.log('Atualizando banco para a versão 18: cupons de desconto.');
    if (created.has('client_packages')) console.log('Atualizando banco para a versão 19: pacotes de sessões.');
    if (created.has('service_orders')) console.log('Atualizando banco para a versão 20: ordens de serviço.');
    if (oldVersion < 21) console.log('Atualizando banco para a versão 21: itens das ordens de serviço.');
}

// Opens the database at DB_VERSION, upgrading it when its stored version is lower; resolves
// with the open connection, watched by watchConnection.
function openConnection() {
    return new Promise((resolve, reject) => {
        let settled = false;
        const fail = (reason) => {
            if (settled) return;
            settled = true;
            reject(reason);
        };
        let request;
        try {
            request = indexedDB.open(DB_NAME, DB_VERSION);
        } catch (error) {
            fail(error);
            return;
        }
        request.onupgradeneeded = (event) => {
            try {
                upgradeDatabase(request.result, request.transaction, event.oldVersion);
            } catch (error) {
                console.error('Falha na atualização do banco de dados:', error);
                try { request.transaction.abort(); } catch (ignored) { /* already finished */ }
            }
        };
        request.onsuccess = () => {
            const connection = request.result;
            if (settled) {
                // The caller already gave up (blocked); do not keep a stray connection.
                connection.close();
                return;
            }
            settled = true;
            watchConnection(connection);
            resolve(connection);
        };
        request.onerror = () => fail(request.error);
        request.onblocked = () => fail('o banco está aberto em outra janela do programa.');
    });
}

function initDB() {
    return openConnection().then((connection) => {
        db = connection;
        return connection;
    }, (reason) => {
        throw 'Erro no banco de dados: ' + reason;
    });
}

// ---- Lost connection ----

// Text of an operation that could not run because the connection was lost for good.
const DB_CONNECTION_LOST = 'A conexão com o banco de dados foi interrompida. Os dados já salvos estão preservados; recarregue a página para continuar.';
// Text of an operation whose transaction the database ended before it finished.
const DB_TRANSACTION_INTERRUPTED = 'A operação foi interrompida pelo banco de dados e pode não ter sido concluída. Recarregue a página e confira os dados.';
// Fired on window when the connection is lost and cannot be opened again; the start-up
// offers to reload the page.
const DB_LOST_EVENT = 'zaro-database-lost';

function watchConnection(connection) {
    // Another copy of the page wants a newer version: let it proceed.
    connection.onversionchange = () => {
        connection.close();
        if (db === connection) db = null;
    };
    // Closed under the page (the web view's storage process ended): open it again at once,
    // so that the next operation finds a working connection.
    connection.addEventListener('close', () => {
        if (db !== connection) return;
        console.warn('A conexão com o banco de dados foi fechada; abrindo de novo.');
        reopenDB(connection).catch(() => { /* reported through DB_LOST_EVENT */ });
    });
}

// Replaces the lost connection `lost` with a new one; one attempt at a time, shared by every
// caller that met the same lost connection. Rejects with DB_CONNECTION_LOST (and fires
// DB_LOST_EVENT) when the database cannot be opened again.
const reopenDB = (() => {
    let pending = null;
    return function reopenDB(lost) {
        if (db !== lost && db) return Promise.resolve(db);
        if (pending) return pending;
        pending = openConnection().then((connection) => {
            if (db === lost) db = connection;
            else connection.close();
            if (!db) throw DB_NOT_READY;
            return db;
        }, (error) => {
            console.error('Não foi possível abrir de novo o banco de dados:', error);
            window.dispatchEvent(new Event(DB_LOST_EVENT));
            throw DB_CONNECTION_LOST;
        }).finally(() => {
            pending = null;
        });
        return pending;
    };
})();

// ---- Transactions ----

// The one place where a transaction is opened. `start(tx, fail)` places the requests and
// returns the work's result or a promise of it; `fail(error)` keeps the first failure and
// aborts the transaction. Resolves with the work's result once the transaction has committed
// and the work has ended; rejects with DB_NOT_READY when the database is not open, and with
// the first failure (else the transaction's own error) when anything fails: then nothing
// of the transaction is stored. A connection found closing is opened again once (see
// reopenDB); a transaction the database ends by itself rejects with
// DB_TRANSACTION_INTERRUPTED and is never repeated.
function openTransaction(storeNames, mode, start) {
    return new Promise((resolve, reject) => {
        if (!db) {
            reject(DB_NOT_READY);
            return;
        }
        const connection = db;
        let tx;
        try {
            tx = connection.transaction(storeNames, mode);
        } catch (error) {
            if (!error || error.name !== 'InvalidStateError') {
                reject(error);
                return;
            }
            // The connection is closing: nothing of this transaction has begun, so it is
            // started once more on a new connection.
            reopenDB(connection).then((reopened) => {
                driveTransaction(reopened.transaction(storeNames, mode), start, resolve, reject);
            }).catch((failure) => {
                if (failure && failure.name === 'InvalidStateError') {
                    window.dispatchEvent(new Event(DB_LOST_EVENT));
                    failure = DB_CONNECTION_LOST;
                }
                reject(failure);
            });
            return;
        }
        driveTransaction(tx, start, resolve, reject);
    });
}

function driveTransaction(tx, start, resolve, reject) {
    let failure = null;
    let endedByDatabase = false;
    let workDone = false;
    let workResult;
    let finished = false;
    // `byDatabase`: the error came from the database (a request's or the transaction's own).
    const fail = (error, byDatabase = false) => {
        if (failure === null) {
            failure = error === undefined || error === null ? new Error('Transação abortada.') : error;
            endedByDatabase = byDatabase;
        }
        try { tx.abort(); } catch (ignored) { /* already finished */ }
    };
    const settle = () => {
        if (!finished || !workDone) return;
        if (failure === null) {
            resolve(workResult);
            return;
        }
        // Ended by the database itself: its connection was lost, or it failed inside.
        const name = failure instanceof DOMException ? failure.name : '';
        if (endedByDatabase && (name === 'UnknownError' || name === 'AbortError')) {
            console.error('Transação interrompida pelo banco de dados:', failure);
            reject(new Error(DB_TRANSACTION_INTERRUPTED));
            return;
        }
        reject(failure);
    };
    tx.oncomplete = () => {
        finished = true;
        settle();
    };
    tx.onabort = () => {
        if (failure === null) {
            failure = tx.error || new Error('Transação abortada.');
            endedByDatabase = Boolean(tx.error);
        }
        finished = true;
        workDone = true;
        settle();
    };
    let outcome;
    try {
        outcome = Promise.resolve(start(tx, fail));
    } catch (error) {
        outcome = Promise.reject(error);
    }
    outcome.then((value) => {
        workResult = value;
        workDone = true;
        settle();
    }, (error) => {
        fail(error);
        workDone = true;
        settle();
    });
}

// Places one request and reports its outcome; a failed request dooms the transaction
// through `fail`, even when the caller catches the rejection.
function placeRequest(fail, place) {
    const promise = new Promise((resolve, reject) => {
        let request;
        try {
            request = place();
        } catch (error) {
            fail(error);
            reject(error);
            return;
        }
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => {
            fail(request.error, true);
            reject(request.error);
        };
    });
    // Requests cut short by an abort must not surface as unhandled rejections.
    promise.catch(() => {});
    return promise;
}

// ---- One-request operations ----

function performDbOperation(storeName, mode, operation) {
    return openTransaction(storeName, mode, (tx, fail) => placeRequest(fail, () => operation(tx.objectStore(storeName))));
}

// Turns a value into a key range on exactly that key; throws for values that are no valid key
// (so that, for instance, an undefined client id can never select every record).
function exactKey(value) {
    return IDBKeyRange.only(value);
}

function getAllFrom(storeName) {
    return performDbOperation(storeName, 'readonly', (store) => store.getAll());
}

function getOneFrom(storeName, id) {
    return performDbOperation(storeName, 'readonly', (store) => store.get(id));
}

function addTo(storeName, record) {
    return performDbOperation(storeName, 'readwrite', (store) => store.add(record));
}

function putTo(storeName, record) {
    return performDbOperation(storeName, 'readwrite', (store) => store.put(record));
}

function deleteFrom(storeName, id) {
    return performDbOperation(storeName, 'readwrite', (store) => store.delete(exactKey(id)))
        .then(() => undefined);
}

function getByClientFrom(storeName, clientId) {
    return performDbOperation(storeName, 'readonly', (store) => store.index('clientId').getAll(exactKey(clientId)));
}

function nowIso() {
    return new Date().toISOString();
}

// clients
function addClient(client) {
    const record = Object.assign({}, client);
    if (!record.status) record.status = 'prospecto';
    if (record.createdAt === undefined || record.createdAt === null || record.createdAt === '') record.createdAt = nowIso();
    return addTo('clients', record);
}
function getAllClients() { return getAllFrom('clients'); }
function getClientById(id) { return getOneFrom('clients', id); }
function updateClient(client) { return putTo('clients', client); }

// products
function addProduct(product) { return addTo('products', product); }
function getAllProducts() { return getAllFrom('products'); }
function getProductById(id) { return getOneFrom('products', id); }
function updateProduct(product) { return putTo('products', product); }
function deleteProduct(id) { return deleteFrom('products', id); }

// sales (addSale is with the instalment split below)
function getAllSales() { return getAllFrom('sales'); }
function getSaleById(id) { return getOneFrom('sales', id); }
function updateSale(sale) { return putTo('sales', sale); }
function getSalesByClientId(clientId) { return getByClientFrom('sales', clientId); }

// expenses
function addExpense(expense) { return addTo('expenses', expense); }
function getAllExpenses() { return getAllFrom('expenses'); }
function getExpenseById(id) { return getOneFrom('expenses', id); }
function updateExpense(expense) { return putTo('expenses', expense); }
function deleteExpense(id) { return deleteFrom('expenses', id); }

// expense categories
function getAllExpenseCategories() { return getAllFrom('expense_categories'); }
function addExpenseCategory(category) { return addTo('expense_categories', category); }
function deleteExpenseCategory(id) { return deleteFrom('expense_categories', id); }

// accounts (the caller gives the text id)
function addAccount(account) { return addTo('accounts', account); }
function getAllAccounts() { return getAllFrom('accounts'); }
function updateAccount(account) { return putTo('accounts', account); }
function deleteAccount(id) { return deleteFrom('accounts', id); }

// movements (the caller gives the text id)
function addMovement(movement) { return addTo('movements', movement); }
function getAllMovements() { return getAllFrom('movements'); }
function deleteMovement(id) { return deleteFrom('movements', id); }

// suppliers
function addSupplier(supplier) { return addTo('suppliers', supplier); }
function getAllSuppliers() { return getAllFrom('suppliers'); }
function getSupplierById(id) { return getOneFrom('suppliers', id); }
function updateSupplier(supplier) { return putTo('suppliers', supplier); }
function deleteSupplier(id) { return deleteFrom('suppliers', id); }

// stock movements
function addStockMovement(movement) { return addTo('stock_movements', movement); }
function getAllStockMovements() { return getAllFrom('stock_movements'); }
function getStockMovementById(id) { return getOneFrom('stock_movements', id); }
function deleteStockMovement(id) { return deleteFrom('stock_movements', id); }

// coupons
function addCoupon(coupon) { return addTo('coupons', coupon); }
function getAllCoupons() { return getAllFrom('coupons'); }
function getCouponById(id) { return getOneFrom('coupons', id); }
function updateCoupon(coupon) { return putTo('coupons', coupon); }
function deleteCoupon(id) { return deleteFrom('coupons', id); }
function getCouponByCode(code) {
    return performDbOperation('coupons', 'readonly', (store) => store.index('code').get(exactKey(code)));
}

// client packages
function addClientPackage(pkg) { return addTo('client_packages', pkg); }
function getClientPackagesByClientId(clientId) { return getByClientFrom('client_packages', clientId); }
function updateClientPackage(pkg) { return putTo('client_packages', pkg); }

// document templates: always record 1
function getDocumentTemplates() { return getOneFrom('document_templates', 1); }
function saveDocumentTemplates(templates) {
    return putTo('document_templates', Object.assign({ id: 1 }, templates, { id: 1 }));
}

// quotes
function addQuote(quote) { return addTo('quotes', quote); }
function getAllQuotes() { return getAllFrom('quotes'); }
function getQuoteById(id) { return getOneFrom('quotes', id); }
function updateQuote(quote) { return putTo('quotes', quote); }
function deleteQuote(id) { return deleteFrom('quotes', id); }
function getQuotesByClientId(clientId) { return getByClientFrom('quotes', clientId); }

// interactions: the given object is completed with its timestamp and new id
function addInteraction(interaction) {
    if (interaction.timestamp === undefined || interaction.timestamp === null || interaction.timestamp === '') {
        interaction.timestamp = nowIso();
    }
    return addTo('interactions', interaction).then((key) => {
        interaction.id = key;
        return interaction;
    });
}
function getInteractionsByClientId(clientId) { return getByClientFrom('interactions', clientId); }
function deleteInteraction(id) { return deleteFrom('interactions', id); }
function getAllInteractions() { return getAllFrom('interactions'); }

// settings: always record 1
function saveSettings(settings) {
    return putTo('settings', Object.assign({ id: 1 }, settings, { id: 1 }));
}
function getSettings() { return getOneFrom('settings', 1); }

// service orders
function addServiceOrder(os) {
    const record = Object.assign({}, os);
    if (!record.status) record.status = 'open';
    const now = nowIso();
    record.createdAt = now;
    record.updatedAt = now;
    return addTo('service_orders', record);
}
function getAllServiceOrders() { return getAllFrom('service_orders'); }
function getServiceOrderById(id) { return getOneFrom('service_orders', id); }
function getServiceOrdersByClientId(clientId) { return getByClientFrom('service_orders', clientId); }
function updateServiceOrder(os) {
    os.updatedAt = nowIso();
    return putTo('service_orders', os);
}
function deleteServiceOrder(id) { return deleteFrom('service_orders', id); }

// ---- Multi-store transactions ----

// Runs `work(tx)` in one read-write transaction over `storeNames` and resolves with its
// result after the commit. If `work` fails or any request fails, everything is undone and
// the promise rejects with that error. Inside `work` await only the tx helpers: any other
// await lets the transaction commit early.
function runInTransaction(storeNames, work) {
    return openTransaction(storeNames, 'readwrite', (raw, fail) => work(transactionApi(raw, fail)));
}

// The promise-returning requests of the open transaction `raw`, as operations receive them.
function transactionApi(raw, fail) {
    const request = (place) => placeRequest(fail, place);
    const store = (name) => raw.objectStore(name);
    return {
        raw,
        get: (name, key) => request(() => store(name).get(key)),
        getAll: (name) => request(() => store(name).getAll()),
        getAllByIndex: (name, indexName, value) => request(() => store(name).index(indexName).getAll(exactKey(value))),
        getAllKeysByIndex: (name, indexName, value) => request(() => store(name).index(indexName).getAllKeys(exactKey(value))),
        add: (name, record) => request(() => store(name).add(record)),
        put: (name, record) => request(() => store(name).put(record)),
        delete: (name, key) => request(() => store(name).delete(exactKey(key))),
        clear: (name) => request(() => store(name).clear()),
    };
}

// Reads whole stores in one read-only transaction, in slices of about `batchSize` records,
// so that no single result holds the page's thread for long (a getAll of 50,000 sales is one
// long task) and the page takes in one slice while the next is read. A store with whole-number
// keys is cut into key ranges between its first and last key (three small requests); any other
// store, or one whose keys are too sparse for that, asks for its keys first; a store of one
// slice is read at once. Every slice is asked for at once, so the slices cost no extra round
// trips. Resolves with { storeName: records in key order }.
function readStores(storeNames, batchSize = 2500) {
    return openTransaction(storeNames, 'readonly', (tx, fail) => Promise.all(storeNames.map((name) => {
        const store = tx.objectStore(name);
        const request = (place) => placeRequest(fail, place);
        const sliceAll = (ranges) => Promise.all(ranges.map((range) => request(() => store.getAll(range))));
        const byKeys = () => request(() => store.getAllKeys()).then((keys) => {
            const ranges = [];
            for (let first = 0; first < keys.length; first += batchSize) {
                ranges.push(IDBKeyRange.bound(keys[first], keys[Math.min(first + batchSize, keys.length) - 1]));
            }
            return sliceAll(ranges);
        });
        const edge = (direction) => request(() => store.openKeyCursor(null, direction)).then((cursor) => (cursor ? cursor.key : null));
        return Promise.all([request(() => store.count()), edge('next'), edge('prev')]).then(([count, low, high]) => {
            if (count === 0) return [];
            if (count <= batchSize) return sliceAll([null]);
            // Key ranges only for whole-number keys that stay near the records' count.
            if (!Number.isSafeInteger(low) || !Number.isSafeInteger(high) || high - low > 4 * count + batchSize) return byKeys();
            const step = Math.max(1, Math.ceil(((high - low + 1) / count) * batchSize));
            const ranges = [];
            for (let first = low; first <= high; first += step) {
                ranges.push(first + step > high ? IDBKeyRange.bound(first, high) : IDBKeyRange.bound(first, first + step, false, true));
            }
            return sliceAll(ranges);
        }).then((slices) => [name, [].concat(...slices)]);
    })).then((entries) => Object.fromEntries(entries)));
}

// ---- Instalment split of credit-card sales ----

// The moment plus a whole number of calendar months, in UTC; a day that the target month
// lacks becomes that month's last day. Throws for a value that is no valid moment.
function addMonthsToDate(isoDate, months) {
    const date = new Date(isoDate);
    if (Number.isNaN(date.getTime())) throw new RangeError('Data inválida: ' + isoDate);
    const day = date.getUTCDate();
    date.setUTCMonth(date.getUTCMonth() + Number(months));
    if (date.getUTCDate() !== day) date.setUTCDate(0);
    return date.toISOString();
}

function randomUuid() {
    if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// Instalment count as an integer from 1 to 12 (missing or unreadable counts as 1).
function normalizeInstallments(value) {
    const n = Math.trunc(Number(value));
    if (!Number.isFinite(n) || n < 1) return 1;
    return Math.min(n, 12);
}

// The amounts a card sale is stored with, from its amount before the fee: the total with the
// fee, in whole cents (halves upward), and the instalments it is split into (the total in
// cents over the count, rounded down, the remaining cents on the first). The checkout's
// preview and posting, the service-order billing and the installment group all take their
// amounts from here, so what a form shows is what is stored.
// `refusal`: null, or the text that says why the total cannot be split into that many
// instalments (one would be below R$ 0,01); such a split is never stored.
function cardSaleAmounts(amount, feePercent = 0, installments = 1) {
    const count = normalizeInstallments(installments);
    const fee = Number(feePercent) > 0 ? Number(feePercent) : 0;
    const cents = Math.round(Number((Number(amount) * 100).toPrecision(15)));
    const totalCents = fee > 0 ? Math.round(Number((cents * (100 + fee) / 100).toPrecision(15))) : cents;
    const base = Math.floor(totalCents / count);
    const remainder = totalCents - base * count;
    const shares = [];
    for (let i = 0; i < count; i += 1) shares.push((i === 0 ? base + remainder : base) / 100);
    let refusal = null;
    if (count > 1 && base < 1) {
        const most = Math.max(1, Math.min(12, totalCents));
        refusal = `Não é possível dividir ${formatCurrency(totalCents / 100)}${fee > 0 ? ' (total com a taxa)' : ''} em ${count} parcelas: `
            + `cada parcela precisa ser de pelo menos ${formatCurrency(0.01)}. `
            + (most === 1 ? 'Escolha 1x.' : `Escolha até ${most}x.`);
    }
    return { total: totalCents / 100, installments: shares, refusal };
}

// The records to store for one sale: the sale itself, or its installment group.
// Throws, before anything is stored, for a bad total or sale date, and for a split that
// would give an instalment below R$ 0,01.
function buildSaleRecords(saleData) {
    const count = saleData.paymentMethod === 'Cartão de Crédito' ? normalizeInstallments(saleData.installments) : 1;
    if (count <= 1) return { groupId: null, records: [saleData] };

    const total = Number(saleData.totalAmount);
    if (typeof saleData.totalAmount !== 'number' || !Number.isFinite(total) || total < 0) {
        throw new RangeError('Valor total da venda inválido: ' + saleData.totalAmount);
    }
    const amounts = cardSaleAmounts(total, 0, count);
    if (amounts.refusal) throw new RangeError(amounts.refusal);
    console.log('[Motor Financeiro] Processando Venda ' + total + ' em ' + count + 'x');
    const shares = amounts.installments;
    const dueDates = [];
    for (let k = 1; k <= count; k += 1) dueDates.push(addMonthsToDate(saleData.saleDate, k));
    const groupId = randomUuid();
    const records = dueDates.map((dueDate, i) => Object.assign({}, saleData, {
        totalAmount: shares[i],
        installments: count,
        paymentStatus: 'A Receber',
        dueDate,
        saleGroupId: groupId,
        installmentNumber: i + 1,
        installmentsTotal: count,
        accountId: null,
    }));
    return { groupId, records };
}

// Stores a sale (split into its installment group when it is a credit-card sale in more
// than one installment) through `tx`; resolves with the key of the sale or of installment 1.
function addSaleInTransaction(tx, saleData) {
    let plan;
    try {
        plan = buildSaleRecords(saleData);
    } catch (error) {
        return Promise.reject(error);
    }
    const adds = plan.records.map((record) => tx.add('sales', record));
    return Promise.all(adds).then((keys) => keys[0]);
}

function addSale(saleData) {
    let plan;
    try {
        plan = buildSaleRecords(saleData);
    } catch (error) {
        return Promise.reject(error);
    }
    if (!plan.groupId) return addTo('sales', saleData);
    if (!db) return Promise.reject(DB_NOT_READY);
    let addError = null;
    return runInTransaction(['sales'], (tx) => Promise.all(plan.records.map((record) => tx.add('sales', record).catch((error) => {
        if (addError === null) addError = error;
        throw error;
    }))).then((keys) => keys[0])).then((key) => {
        console.log('[Motor Financeiro] Venda parcelada ' + plan.groupId + ' salva com sucesso.');
        return key;
    }, (error) => {
        if (addError !== null) throw 'Erro na transação de parcelamento: ' + addError;
        throw 'Transação de parcelamento abortada.';
    });
}

// ---- Finance operations ----

// The payment status a sale is read with, by the data layer and by every view: a sale stored
// without one (restored from an older backup) was paid. The record itself is not rewritten.
function salePaymentStatus(sale) {
    return (sale && sale.paymentStatus) || 'Pago';
}

// Deletes an expense in one transaction. An expense written by a stock entry takes its
// stock movement with it and lowers the product's stock by the movement's quantity (no floor;
// a product whose stock is not tracked is left alone, a deleted product is skipped).
// Resolves with { linked }: whether the expense came from a stock entry.
function deleteExpenseWithStockReversal(expenseId) {
    return runInTransaction(['expenses', 'stock_movements', 'products'], async (tx) => {
        const expense = await tx.get('expenses', expenseId);
        if (!expense) throw new Error('Despesa não encontrada: ' + expenseId);
        const linked = expense.sourceMovementId !== undefined && expense.sourceMovementId !== null;
        if (linked) {
            const movement = await tx.get('stock_movements', expense.sourceMovementId);
            if (movement) {
                const product = movement.productId === undefined || movement.productId === null
                    ? null : await tx.get('products', movement.productId);
                if (!product) {
                    console.warn('Produto (ID: ' + movement.productId + ') não encontrado. Não foi possível reverter o estoque.');
                } else if (product.stock !== null && product.stock !== undefined && product.stock !== ''
                    && Number.isFinite(Number(product.stock))) {
                    product.stock = Number(product.stock) - (Math.trunc(Number(movement.quantity)) || 0);
                    await tx.put('products', product);
                }
                await tx.delete('stock_movements', movement.id);
            }
        }
        await tx.delete('expenses', expense.id);
        return { linked };
    });
}

// Adds a movement whose id is "mov-" and a number of milliseconds; when that id is taken the
// number goes up until it is free. Resolves with the id stored.
function addMovementWithFreeId(movement) {
    const match = /^mov-(\d+)$/.exec(String(movement.id));
    if (!match) return Promise.reject(new Error('Identificador de movimentação inválido: ' + movement.id));
    return runInTransaction(['movements'], async (tx) => {
        let stamp = Number(match[1]);
        while (await tx.get('movements', 'mov-' + stamp)) stamp += 1;
        const record = Object.assign({}, movement, { id: 'mov-' + stamp });
        await tx.add('movements', record);
        return record.id;
    });
}

// Moves a receivable sale to "Pago" into an existing account. Refuses (error code 'status')
// a sale that is no longer "A Receber".
function confirmReceivableSale(saleId, accountId, paymentDate) {
    return runInTransaction(['sales', 'accounts'], async (tx) => {
        const sale = await tx.get('sales', saleId);
        if (!sale) throw new Error('Venda não encontrada: ' + saleId);
        if (salePaymentStatus(sale) !== 'A Receber') throw Object.assign(new Error('A venda não está mais "A Receber".'), { code: 'status' });
        if (!(await tx.get('accounts', accountId))) throw new Error('Conta não encontrada: ' + accountId);
        sale.paymentStatus = 'Pago';
        sale.accountId = accountId;
        sale.paymentDate = paymentDate;
        await tx.put('sales', sale);
    });
}

// Moves a receivable sale to "Cancelado"; refuses (error code 'status') any other status.
function cancelReceivableSale(saleId) {
    return runInTransaction(['sales'], async (tx) => {
        const sale = await tx.get('sales', saleId);
        if (!sale) throw new Error('Venda não encontrada: ' + saleId);
        if (salePaymentStatus(sale) !== 'A Receber') throw Object.assign(new Error('A venda não está mais "A Receber".'), { code: 'status' });
        sale.paymentStatus = 'Cancelado';
        await tx.put('sales', sale);
    });
}

// The records of the group `sale` belongs to, read through `tx`, in key order. Records of one
// group are stored together, so their keys follow each other: those are read first, and the
// whole store only when that does not find the group whole.
async function saleGroupMembers(tx, sale) {
    const groupId = sale.saleGroupId;
    if (groupId === undefined || groupId === null || groupId === '') return [sale];
    const number = Number(sale.installmentNumber);
    const total = Number(sale.installmentsTotal);
    let members = [];
    if (Number.isInteger(number) && Number.isInteger(total) && number >= 1 && total >= number && Number.isInteger(sale.id)) {
        for (let k = 1; k <= total; k += 1) {
            const other = k === number ? sale : await tx.get('sales', sale.id - number + k);
            if (other && other.saleGroupId === groupId) members.push(other);
        }
    }
    if (members.length !== total) {
        members = (await tx.getAll('sales')).filter((s) => s.saleGroupId === groupId);
    }
    return members.sort((a, b) => a.id - b.id);
}

// The records of the installment group of the sale record `saleId`, in key order: that
// record alone when it belongs to no group, none when there is no such record.
function getSaleGroup(saleId) {
    return openTransaction(['sales'], 'readonly', async (raw, fail) => {
        const tx = transactionApi(raw, fail);
        const sale = await tx.get('sales', saleId);
        return sale ? saleGroupMembers(tx, sale) : [];
    });
}

// What a refund gives back through `tx`: the session package bought with the sale record
// `packageSaleId` becomes "refunded" (and shows again), and with `restock` the physical lines
// and billed parts among `lines` go back to stock (tracked stock only; deleted products are
// skipped). Resolves with { packageRefunded, restockedLines }.
async function restoreRefundedGoods(tx, packageSaleId, lines, restock) {
    let packageRefunded = false;
    const [pkg] = await tx.getAllByIndex('client_packages', 'saleId', packageSaleId);
    if (pkg) {
        pkg.status = 'refunded';
        pkg.archived = false;
        await tx.put('client_packages', pkg);
        packageRefunded = true;
    }

    let restockedLines = 0;
    if (restock) {
        for (const line of Array.isArray(lines) ? lines : []) {
            if (!line || (line.type !== 'physical' && line.type !== 'product')) continue;
            if (line.productId === undefined || line.productId === null || line.productId === '') continue;
            const product = await tx.get('products', line.productId);
            if (!product) {
                console.warn('Produto (ID: ' + line.productId + ') não encontrado. O estoque não foi devolvido.');
                continue;
            }
            const stock = product.stock;
            if (stock === null || stock === undefined || stock === '' || !Number.isFinite(Number(stock))) continue;
            product.stock = Math.trunc(Number(stock)) + (Math.trunc(Number(line.quantity)) || 0);
            await tx.put('products', product);
            restockedLines += 1;
        }
    }
    return { packageRefunded, restockedLines };
}

function refundExpense(saleId, amount, { accountId, date, reason }) {
    return {
        description: 'Reembolso da Venda #' + saleId + (reason ? ' (' + reason + ')' : ''),
        amount: roundMoney(amount),
        date,
        category: 'Reembolso',
        accountId,
        refundedSaleId: saleId,
    };
}

const REFUND_STORES = ['sales', 'expenses', 'client_packages', 'products', 'accounts'];

// Refunds a paid sale in one transaction: the "Reembolso" expense from `accountId`, the sale
// "Devolvido", the session package bought with it "refunded", and with `restock` its physical
// lines and billed parts back to stock (tracked stock only; deleted products are skipped).
// For an installment group the package and the restock happen once, with the group's first
// refunded record. Refuses (error code 'status') a sale that is no longer "Pago".
// Resolves with { packageRefunded, restockedLines }.
function refundPaidSale(saleId, { accountId, date, reason = '', restock = false }) {
    return runInTransaction(REFUND_STORES, async (tx) => {
        const sale = await tx.get('sales', saleId);
        if (!sale || salePaymentStatus(sale) !== 'Pago') {
            throw Object.assign(new Error('A venda não está mais "Pago".'), { code: 'status' });
        }
        if (!(await tx.get('accounts', accountId))) throw new Error('Conta não encontrada: ' + accountId);
        await tx.add('expenses', refundExpense(sale.id, sale.totalAmount, { accountId, date, reason }));
        sale.paymentStatus = 'Devolvido';
        await tx.put('sales', sale);

        // The package belongs to the sale, or to the first record of its installment group.
        const members = await saleGroupMembers(tx, sale);
        if (members.some((s) => s.id !== sale.id && salePaymentStatus(s) === 'Devolvido')) {
            return { packageRefunded: false, restockedLines: 0 };
        }
        return restoreRefundedGoods(tx, members.length ? members[0].id : sale.id, sale.products, restock);
    });
}

// Refunds the installment group of the sale record `saleId` as one act, in one transaction:
// every "Pago" record becomes "Devolvido", with one "Reembolso" expense of their sum from
// `accountId`; every "A Receber" record becomes "Cancelado"; the package and, with `restock`,
// the stock come back once, unless a record of the group was refunded before (that refund
// already gave them back). The expense names the group's first record, which owns the
// package. Refuses (error code 'status') a group without a "Pago" record, and one that no
// longer holds exactly the records `expected` ({ refundIds, cancelIds }) when that is given.
// Resolves with { refundedIds, cancelledIds, amount, packageRefunded, restockedLines }.
function refundSaleGroup(saleId, { accountId, date, reason = '', restock = false, expected = null }) {
    return runInTransaction(REFUND_STORES, async (tx) => {
        const sale = await tx.get('sales', saleId);
        const members = sale ? await saleGroupMembers(tx, sale) : [];
        const paid = members.filter((s) => salePaymentStatus(s) === 'Pago');
        const pending = members.filter((s) => salePaymentStatus(s) === 'A Receber');
        const sameIds = (records, ids) => records.length === ids.length && records.every((s, i) => s.id === ids[i]);
        if (!paid.length || (expected && !(sameIds(paid, expected.refundIds) && sameIds(pending, expected.cancelIds)))) {
            throw Object.assign(new Error('As parcelas da venda mudaram de situação.'), { code: 'status' });
        }
        if (!(await tx.get('accounts', accountId))) throw new Error('Conta não encontrada: ' + accountId);
        const first = members[0];
        const amount = roundMoney(paid.reduce((sum, s) => sum + (Number(s.totalAmount) || 0), 0));
        await tx.add('expenses', refundExpense(first.id, amount, { accountId, date, reason }));
        const refundedBefore = members.some((s) => salePaymentStatus(s) === 'Devolvido');
        for (const record of paid) {
            record.paymentStatus = 'Devolvido';
            await tx.put('sales', record);
        }
        for (const record of pending) {
            record.paymentStatus = 'Cancelado';
            await tx.put('sales', record);
        }
        const restored = refundedBefore
            ? { packageRefunded: false, restockedLines: 0 }
            : await restoreRefundedGoods(tx, first.id, first.products, restock);
        return Object.assign({ refundedIds: paid.map((s) => s.id), cancelledIds: pending.map((s) => s.id), amount }, restored);
    });
}


// ---- Quote operations ----


// ---- Service-order operations ----

// Bills a pending service order in one transaction: lowers the stock of each catalogue part
// whose stock is tracked (a number; untracked stock stays empty), marks the order "delivered"
// and stores its sale (or the installment group). Nothing is written when any step fails.
// `payment`: { paymentMethod ("Pix", "Dinheiro", "Cartão de Débito", "Cartão de Crédito"),
// accountId (not for credit cards), installments, feePercent (credit cards) }.
// Resolves with the key of the sale, or of its first installment.
function billServiceOrder(orderId, payment, moment = new Date()) {
    const method = payment && payment.paymentMethod;
    const credit = method === 'Cartão de Crédito';
    if (!['Pix', 'Dinheiro', 'Cartão de Débito', 'Cartão de Crédito'].includes(method)) {
        return Promise.reject(new Error('forma de pagamento inválida: ' + method));
    }
    const fee = credit ? Number(payment.feePercent || 0) : 0;
    if (!Number.isFinite(fee) || fee < 0 || fee > 100) return Promise.reject(new Error('taxa de juros inválida: ' + payment.feePercent));
    if (!credit && !payment.accountId) return Promise.reject(new Error('escolha a conta de destino.'));
    const billedAt = moment.toISOString();

    // A stored quantity as a whole number of at least 1; text is read the Brazilian way.
    const quantityOf = (line) => {
        const value = typeof line.quantity === 'number' ? line.quantity : parseDecimalText(line.quantity);
        if (!Number.isFinite(value)) throw new Error(`quantidade inválida no item "${line.name}": ${line.quantity}`);
        return Math.max(1, Math.trunc(value));
    };
    const isKey = (value) => (typeof value === 'number' && Number.isFinite(value)) || (typeof value === 'string' && value !== '');
    const tracked = (stock) => stock !== null && stock !== undefined && stock !== '' && Number.isFinite(Number(stock));

    return runInTransaction(['service_orders', 'products', 'sales', 'accounts'], async (tx) => {
        const order = await tx.get('service_orders', orderId);
        if (!order) throw new Error('a O.S. não existe mais.');
        if (order.status === 'delivered' || order.status === 'cancelled') throw new Error('esta O.S. já foi finalizada.');
        if (!credit && !(await tx.get('accounts', payment.accountId))) throw new Error('a conta de destino não existe mais.');

        const subtotal = roundMoney(order.totalValue);
        const totalAmount = cardSaleAmounts(subtotal, fee).total;
        const lines = [];
        for (const item of Array.isArray(order.items) ? order.items : []) {
            if (!isPlainRecord(item)) continue;  // restored data may hold null or other values here
            const quantity = quantityOf(item);
            const part = item.type === 'product';
            const productId = part && isKey(item.productId) ? item.productId : null;
            let costPrice = 0;
            if (productId !== null) {
                const product = await tx.get('products', productId);
                if (product) {
                    costPrice = Number(product.costPrice) || 0;
                    if (tracked(product.stock)) {
                        product.stock = Math.trunc(Number(product.stock)) - quantity;
                        await tx.put('products', product);
                    }
                }
            }
            lines.push({
                productId, name: item.name, price: Number(item.unitPrice) || 0, quantity,
                type: part ? 'product' : 'service', costPrice,
            });
        }
        if (!lines.length) {
            lines.push({
                productId: null,
                name: `Serviço O.S. #${padRecordId(order.id, 4)} - ${order.device === undefined || order.device === null ? '' : order.device}`,
                price: totalAmount, quantity: 1, type: 'service', costPrice: 0,
            });
        }

        order.status = 'delivered';
        order.updatedAt = billedAt;
        await tx.put('service_orders', order);

        const sale = {
            clientId: order.clientId,
            accountId: credit ? null : payment.accountId,
            documentType: 'service',
            products: lines,
            subtotal,
            discountApplied: 0,
            totalAmount,
            installments: credit ? normalizeInstallments(payment.installments) : 1,
            paymentMethod: method,
            paymentStatus: credit ? 'A Receber' : 'Pago',
            saleDate: billedAt,
        };
        if (credit && sale.installments === 1) {
            const due = new Date(moment.getTime());
            due.setUTCDate(due.getUTCDate() + 30);
            sale.dueDate = due.toISOString();
        }
        return addSaleInTransaction(tx, sale);
    });
}


// ---- Whole-database operations ----

// Deletes a client with its sales, interactions, quotes, packages, service orders and the
// refund expenses of its sales, all in one transaction.
function deleteClientAndRelatedData(clientId) {
    try {
        exactKey(clientId);
    } catch (error) {
        return Promise.reject(error);
    }
    const stores = ['clients', 'sales', 'interactions', 'quotes', 'client_packages', 'service_orders', 'expenses'];
    const keysByClient = (tx, storeName) => tx.getAllKeysByIndex(storeName, 'clientId', clientId);
    return runInTransaction(stores, async (tx) => {
        const saleKeys = await keysByClient(tx, 'sales');
        const interactionKeys = await keysByClient(tx, 'interactions');
        const quoteKeys = await keysByClient(tx, 'quotes');
        const packageKeys = await keysByClient(tx, 'client_packages');
        const orderKeys = await keysByClient(tx, 'service_orders');
        const saleSet = new Set(saleKeys);
        const refundExpenseKeys = saleSet.size === 0 ? [] : (await tx.getAll('expenses'))
            .filter((expense) => expense && saleSet.has(expense.refundedSaleId))
            .map((expense) => expense.id);
        const deletes = [];
        for (const key of saleKeys) deletes.push(tx.delete('sales', key));
        for (const key of interactionKeys) deletes.push(tx.delete('interactions', key));
        for (const key of quoteKeys) deletes.push(tx.delete('quotes', key));
        for (const key of packageKeys) deletes.push(tx.delete('client_packages', key));
        for (const key of orderKeys) deletes.push(tx.delete('service_orders', key));
        for (const key of refundExpenseKeys) deletes.push(tx.delete('expenses', key));
        deletes.push(tx.delete('clients', clientId));
        await Promise.all(deletes);
    }).catch((error) => {
        if (error === DB_NOT_READY) throw error;
        throw 'Erro na transação de exclusão: ' + error;
    });
}

// ---- Sale posting, session packages and stock entry ----

// Posts a checkout sale in one transaction: lowers the stored stock of its physical lines
// (a stock that is not tracked is left alone), stores the sale (as its installment group when
// it is split), creates the session package of `packageLine` (a cart line: the package
// product with its quantity), writes the "Venda" timeline entry, counts one use of the coupon
// `couponId` and marks the quote `quoteId` "Convertido" (a coupon or quote that is gone is
// skipped). Resolves after the commit with { saleId, products }: the key of the sale (of
// installment 1) and the product records written.
function recordSale(sale, { packageLine = null, couponId = null, quoteId = null } = {}) {
    const lines = Array.isArray(sale.products) ? sale.products : [];
    return runInTransaction(['products', 'sales', 'client_packages', 'interactions', 'coupons', 'quotes'], async (tx) => {
        const products = [];
        for (const line of lines) {
            if (line.type !== 'physical') continue;
            // Read inside the transaction, so the stock written is the stored one.
            const stored = await tx.get('products', line.productId);
            if (!stored || stored.stock === null || stored.stock === undefined || stored.stock === '') continue;
            stored.stock = Number(stored.stock) - line.quantity;
            await tx.put('products', stored);
            products.push(stored);
        }

        const saleId = await addSaleInTransaction(tx, sale);

        if (packageLine) {
            let expiryDate = null;
            const validity = Number(packageLine.validityDays);
            if (validity > 0) {
                const d = new Date(sale.saleDate);
                d.setDate(d.getDate() + validity);
                expiryDate = d.toISOString();
            }
            await tx.add('client_packages', {
                clientId: sale.clientId,
                saleId,
                productId: packageLine.id,
                productName: packageLine.name,
                totalSessions: Number(packageLine.totalSessions) * packageLine.quantity,
                usedSessions: 0,
                purchaseDate: sale.saleDate,
                expiryDate,
                status: 'active',
            });
        }

        await tx.add('interactions', {
            clientId: sale.clientId,
            type: 'Venda',
            content: `Venda #${padRecordId(saleId)} registrada (${sale.paymentMethod} - ${salePaymentStatus(sale)}): ${formatCurrency(sale.totalAmount)}.`,
            timestamp: new Date(),
        });

        if (couponId !== null && couponId !== undefined) {
            const coupon = await tx.get('coupons', couponId);
            if (coupon) {
                coupon.uses = (Number(coupon.uses) || 0) + 1;
                await tx.put('coupons', coupon);
            }
        }

        if (Number.isFinite(quoteId)) {
            const quote = await tx.get('quotes', quoteId);
            if (quote) {
                quote.status = 'Convertido';
                await tx.put('quotes', quote);
            }
        }
        return { saleId, products };
    });
}

// Uses one session of an active package and writes the "Sessão" timeline entry of
// `clientId`, together. Rejects, writing nothing, when the package is gone, not active or
// has no session left. Resolves with the package as stored.
function registerPackageSession(packageId, clientId) {
    return runInTransaction(['client_packages', 'interactions'], async (tx) => {
        const pkg = await tx.get('client_packages', packageId);
        if (!pkg || pkg.status !== 'active') throw new Error('Pacote indisponível para registro.');
        const total = Number(pkg.totalSessions) || 0;
        const used = (Number(pkg.usedSessions) || 0) + 1;
        if (used > total) throw new Error('Pacote sem sessões restantes.');
        pkg.usedSessions = used;
        if (used >= total) pkg.status = 'completed';
        await tx.put('client_packages', pkg);
        await tx.add('interactions', {
            clientId,
            type: 'Sessão',
            content: `Sessão ${used}/${total} registrada para: ${pkg.productName}.`,
            timestamp: new Date().toISOString(),
        });
        return pkg;
    });
}

// Gives one used session back to a package (a completed one becomes active again) and
// writes the "Sistema" correction entry of `clientId`, together. Rejects, writing nothing,
// when the package is gone or has no session used. Resolves with the package as stored.
function revertPackageSession(packageId, clientId) {
    return runInTransaction(['client_packages', 'interactions'], async (tx) => {
        const pkg = await tx.get('client_packages', packageId);
        if (!pkg || !(Number(pkg.usedSessions) > 0)) throw new Error('Pacote sem sessões registradas.');
        pkg.usedSessions = Number(pkg.usedSessions) - 1;
        if (pkg.status === 'completed') pkg.status = 'active';
        await tx.put('client_packages', pkg);
        await tx.add('interactions', {
            clientId,
            type: 'Sistema',
            content: `Correção: 1 sessão devolvida ao pacote "${pkg.productName}".`,
            timestamp: new Date().toISOString(),
        });
        return pkg;
    });
}

// A stock purchase: the "purchase" movement, the product's stock raised by `quantity` (and
// its cost price set to `unitCost` when that is above 0) and the "Fornecedores" expense paid
// from `accountId` that points back to the movement, all in one transaction. `date` is ISO
// text. Resolves with { movementId, costUpdated }.
function recordStockEntry({ productId, supplierId, quantity, unitCost, date, accountId }) {
    return runInTransaction(['stock_movements', 'products', 'expenses'], async (tx) => {
        const product = await tx.get('products', productId);
        if (!product) throw new Error('Produto não encontrado: ' + productId);
        const movementId = await tx.add('stock_movements', {
            productId, supplierId, type: 'purchase', quantity, unitCost, date,
        });
        const stock = product.stock === null || product.stock === undefined || product.stock === '' ? NaN : Number(product.stock);
        product.stock = (Number.isFinite(stock) ? stock : 0) + quantity;
        const costUpdated = unitCost > 0;
        if (costUpdated) product.costPrice = unitCost;
        await tx.put('products', product);
        await tx.add('expenses', {
            description: 'Compra de estoque: ' + product.name + ' (' + quantity + ' un)',
            amount: unitCost * quantity,
            date,
            category: 'Fornecedores',
            accountId,
            sourceMovementId: movementId,
        });
        return { movementId, costUpdated };
    });
}

// ---- Export, clear and import ----

function exportAllData() {
    return openTransaction(databaseStoreNames(), 'readonly', (tx, fail) => {
        const data = {};
        const reads = Array.from(tx.objectStoreNames, (name) => {
            data[name] = [];
            return placeRequest(fail, () => tx.objectStore(name).getAll()).then((records) => { data[name] = records; });
        });
        return Promise.all(reads).then(() => data);
    });
}

function clearAllData() {
    return openTransaction(databaseStoreNames(), 'readwrite', (tx, fail) => {
        for (const name of Array.from(tx.objectStoreNames)) placeRequest(fail, () => tx.objectStore(name).clear());
    });
}

function isPlainRecord(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function importKeyProblem(kind, record) {
    const hasId = Object.prototype.hasOwnProperty.call(record, 'id') && record.id !== undefined;
    if (kind === 'generator') {
        if (!hasId) return null;
        return Number.isSafeInteger(record.id) && record.id > 0 ? null : 'deve ser um número inteiro positivo';
    }
    if (kind === 'text') return typeof record.id === 'string' && record.id !== '' ? null : 'deve ser um texto';
    return record.id === 1 ? null : 'deve ser 1';
}

// Looks over an object to import (an exported database, a backup file): its members that
// name a store of the database must be missing, null or a list of records, and, when `keys`
// is set, every record's id must suit its store. Returns { stores, unknown, problem }: the
// member names that are stores, those that are not (up to the first problem), and the text
// of the first problem found or null.
function inspectImportData(data, { keys = true } = {}) {
    const result = { stores: [], unknown: [], problem: null };
    if (!isPlainRecord(data)) {
        result.problem = 'Os dados para importar devem ser um objeto com as tabelas do sistema.';
        return result;
    }
    const known = databaseStoreNames();
    for (const name of Object.keys(data)) {
        if (!known.includes(name)) {
            result.unknown.push(name);
            continue;
        }
        result.stores.push(name);
        const records = data[name];
        if (records === undefined || records === null) continue;
        if (!Array.isArray(records)) {
            result.problem = 'Dados inválidos em "' + name + '": era esperada uma lista de registros.';
            return result;
        }
        const entry = schemaOf(name);
        const kind = entry ? entry.key : 'generator';
        for (let position = 0; position < records.length; position += 1) {
            const record = records[position];
            if (!isPlainRecord(record)) {
                result.problem = 'Dados inválidos em "' + name + '": o item ' + (position + 1) + ' não é um registro.';
                return result;
            }
            const problem = keys ? importKeyProblem(kind, record) : null;
            if (problem) {
                result.problem = 'Dados inválidos em "' + name + '": o id do item ' + (position + 1) + ' ' + problem + '.';
                return result;
            }
        }
    }
    return result;
}

// Checks the shape of an object to import and returns the store names it fills.
// Throws, before anything is written, when a store member is not a list of records or a
// record's id does not suit its store. Members that name no store are skipped with a warning.
function validateImportData(data) {
    const result = inspectImportData(data);
    for (const name of result.unknown) console.warn('Store "' + name + '" do backup não existe no DB atual. Pulando.');
    if (result.problem) throw new TypeError(result.problem);
    return result.stores;
}

// Adds the records of `data` in one read-write transaction over `storeNames`, after
// clearing every store in `clearStores`, each completed by its store's upgrade rule (the
// given objects are not changed). Records refused one by one (key taken, unique
// index) are skipped and counted; any other failure undoes everything. `onProgress(done,
// total)`, when given, is called as the records are written (requests complete in order).
function writeImport(data, storeNames, clearStores, onProgress = null) {
    // The adds are placed a slice at a time, the next slice from a success handler halfway
    // through the one before (the transaction stays the same), so the page keeps drawing
    // between slices and the database always has work queued.
    const IMPORT_SLICE = 1000;
    const txStores = Array.from(new Set(clearStores.concat(storeNames)));
    const lists = storeNames.filter((name) => Array.isArray(data[name]) && data[name].length > 0);
    let total = 0;
    for (const name of lists) total += data[name].length;
    // About two hundred progress calls, whatever the size.
    const step = Math.max(1, Math.ceil(total / 200));
    const report = (done) => {
        // A throwing handler would abort the transaction: progress must not.
        try {
            onProgress(done, total);
        } catch (error) {
            console.error('Erro ao mostrar o progresso:', error);
        }
    };
    return openTransaction(txStores, 'readwrite', (tx, fail) => {
        const summary = { added: 0, skipped: {} };
        for (const name of storeNames) summary.skipped[name] = 0;
        for (const name of clearStores) placeRequest(fail, () => tx.objectStore(name).clear());
        let failed = false;
        let list = 0;
        let position = 0;
        let placed = 0;
        const placeSlice = () => {
            if (failed) return;
            const end = Math.min(total, placed + IMPORT_SLICE);
            const middle = placed + Math.ceil((end - placed) / 2);
            while (placed < end) {
                const name = lists[list];
                let request;
                try {
                    request = tx.objectStore(name).add(upgradedRecord(name, data[name][position]));
                } catch (error) {
                    // A value that cannot be stored: later slices run in event handlers, where
                    // a throw would go unreported.
                    failed = true;
                    fail(error);
                    return;
                }
                placed += 1;
                position += 1;
                if (position === data[name].length) {
                    list += 1;
                    position = 0;
                }
                summary.added += 1;
                const done = placed;
                const progress = onProgress && (done % step === 0 || done === total);
                // Halfway through this slice the next one is placed.
                const next = done === middle && end < total;
                request.onsuccess = progress || next ? () => {
                    if (next) placeSlice();
                    if (progress) report(done);
                } : null;
                request.onerror = (event) => {
                    // A refused add (key taken, unique index) is skipped; the transaction goes on.
                    if (request.error && request.error.name === 'ConstraintError') {
                        console.warn('Não foi possível adicionar item à store ' + name + ':', request.error);
                        event.preventDefault();
                        summary.added -= 1;
                        summary.skipped[name] += 1;
                        if (next) placeSlice();
                        return;
                    }
                    failed = true;
                    fail(request.error);
                };
            }
        };
        if (total > 0) placeSlice();
        return summary;
    }).catch((error) => {
        console.error('Erro na transação de importação:', error);
        throw new Error('Falha na importação.');
    });
}

// Adds the records of an exported object to the stores, keeping their keys; nothing is
// cleared. Resolves with { added, skipped: { store: n } }.
function importAllData(data) {
    if (!db) return Promise.reject(DB_NOT_READY);
    let stores;
    try {
        stores = validateImportData(data);
    } catch (error) {
        return Promise.reject(error);
    }
    if (stores.length === 0) return Promise.resolve({ added: 0, skipped: {} });
    return writeImport(data, stores, []);
}

// Replaces the whole database with the records of an exported object in one transaction:
// on any failure the previous contents stay untouched. Resolves like importAllData.
// `onProgress(done, total)` reports the records written so far.
function restoreAllData(data, { onProgress = null } = {}) {
    if (!db) return Promise.reject(DB_NOT_READY);
    let stores;
    try {
        stores = validateImportData(data);
    } catch (error) {
        return Promise.reject(error);
    }
    if (stores.length === 0) {
        return Promise.reject(new Error('O arquivo não contém dados de nenhuma tabela do sistema.'));
    }
    return writeImport(data, stores, databaseStoreNames(), onProgress);
}

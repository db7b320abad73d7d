// Data layer: the local IndexedDB database (schema, upgrades, seeds) and every
// read and write the page makes. Each operation resolves only after its
// transaction has committed, so a later read always sees what was written.

const DB_NAME = 'ZaroRadivaDB';
const DB_VERSION = 21;

// The one open connection, kept for the life of the page.
let db = null;

const DB_NOT_READY = 'Banco de dados não inicializado.';

// Stores in creation order: [name, has key generator, indexes created with the store].
// Indexes are [name, keyPath, unique]. Indexes that older versions lacked are added by
// the upgrade steps below (clients.status/cpf_cnpj, products.*, sales.documentType).
const DB_STORE_LAYOUT = [
    ['clients', true, [['name', 'name']]],
    ['products', true, []],
    ['sales', true, [['clientId', 'clientId']]],
    ['interactions', true, [['clientId', 'clientId']]],
    ['settings', false, []],
    ['quotes', true, [['clientId', 'clientId'], ['status', 'status']]],
    ['expenses', true, [['date', 'date']]],
    ['expense_categories', true, [['name', 'name', true]]],
    ['terms_templates', true, [['name', 'name']]],
    ['accounts', false, [['name', 'name', true]]],
    ['movements', false, [['date', 'date'], ['sourceAccountId', 'sourceAccountId'], ['destinationAccountId', 'destinationAccountId']]],
    ['suppliers', true, [['name', 'name']]],
    ['stock_movements', true, [['productId', 'productId'], ['date', 'date']]],
    ['coupons', true, [['code', 'code', true], ['status', 'status']]],
    ['client_packages', true, [['clientId', 'clientId'], ['saleId', 'saleId', true], ['status', 'status']]],
    ['service_orders', true, [['clientId', 'clientId'], ['status', 'status'], ['createdAt', 'createdAt']]],
];

// Key kind of every store, used to check imported records.
const DB_KEY_KINDS = {
    clients: 'generator', products: 'generator', sales: 'generator', interactions: 'generator',
    settings: 'one', quotes: 'generator', expenses: 'generator', expense_categories: 'generator',
    terms_templates: 'generator', accounts: 'text', movements: 'text', suppliers: 'generator',
    stock_movements: 'generator', coupons: 'generator', client_packages: 'generator',
    service_orders: 'generator', document_templates: 'one',
};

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

// Rewrites, through a cursor, only the records that `change` modifies (it returns true).
function rewriteRecords(store, change) {
    const request = store.openCursor();
    request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return;
        const record = cursor.value;
        if (change(record)) cursor.update(record);
        cursor.continue();
    };
}

// Runs inside the version-change transaction; anything thrown aborts the whole upgrade.
function upgradeDatabase(database, tx, oldVersion) {
    const created = new Set();
    for (const [name, generator, indexes] of DB_STORE_LAYOUT) {
        if (database.objectStoreNames.contains(name)) continue;
        const store = database.createObjectStore(name, generator ? { keyPath: 'id', autoIncrement: true } : { keyPath: 'id' });
        for (const [indexName, keyPath, unique] of indexes) ensureIndex(store, indexName, keyPath, unique);
        created.add(name);
        if (name === 'expense_categories') {
            for (const categoryName of SEED_EXPENSE_CATEGORIES) store.add({ name: categoryName });
        }
    }

    if (oldVersion < 8) {
        console.log('Atualizando banco para a versão 8: status dos clientes.');
        const clients = tx.objectStore('clients');
        ensureIndex(clients, 'status', 'status');
        ensureIndex(clients, 'cpf_cnpj', 'cpf_cnpj');
        rewriteRecords(clients, (client) => {
            if (client.status) return false;
            client.status = 'ativo';
            return true;
        });
    }
    if (oldVersion < 9) {
        console.log('Atualizando banco para a versão 9: índice de nome dos produtos.');
        ensureIndex(tx.objectStore('products'), 'name', 'name');
    }
    if (oldVersion < 14) {
        console.log('Atualizando banco para a versão 14: tipos de produto.');
        const products = tx.objectStore('products');
        ensureIndex(products, 'type', 'type');
        ensureIndex(products, 'supplierId', 'supplierId');
        rewriteRecords(products, (product) => {
            if (product.type) return false;
            product.type = product.stock !== undefined && product.stock !== null ? 'physical' : 'service';
            return true;
        });
    }
    if (oldVersion < 16) {
        console.log('Atualizando banco para a versão 16: tipo de documento das vendas.');
        const sales = tx.objectStore('sales');
        ensureIndex(sales, 'documentType', 'documentType');
        rewriteRecords(sales, (sale) => {
            if (sale.documentType) return false;
            const lines = Array.isArray(sale.products) ? sale.products : [];
            sale.documentType = lines.some((item) => item && item.type === 'physical') ? 'product' : 'service';
            return true;
        });
    }
    if (!database.objectStoreNames.contains('document_templates')) {
        console.log('Atualizando banco para a versão 17: modelos de documentos.');
        const templates = database.createObjectStore('document_templates', { keyPath: 'id' });
        templates.add(defaultDocumentTemplates());
    }
    if (created.has('coupons')) console.log('Atualizando banco para a versão 18: cupons de desconto.');
    if (created.has('client_packages')) console.log('Atualizando banco para a versão 19: pacotes de sessões.');
    if (created.has('service_orders')) console.log('Atualizando banco para a versão 20: ordens de serviço.');
    if (oldVersion < 21) console.log('Atualizando banco para a versão 21: itens das ordens de serviço.');
}

function initDB() {
    return new Promise((resolve, reject) => {
        let settled = false;
        const fail = (reason) => {
            if (settled) return;
            settled = true;
            reject('Erro no banco de dados: ' + reason);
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
                // Start-up already gave up (blocked); do not keep a stray connection.
                connection.close();
                return;
            }
            settled = true;
            // Another copy of the page wants a newer version: let it proceed.
            connection.onversionchange = () => {
                connection.close();
                if (db === connection) db = null;
            };
            db = connection;
            resolve(connection);
        };
        request.onerror = () => fail(request.error);
        request.onblocked = () => fail('o banco está aberto em outra janela do programa.');
    });
}

// ---- One-request operations ----

function performDbOperation(storeName, mode, operation) {
    return new Promise((resolve, reject) => {
        if (!db) {
            reject(DB_NOT_READY);
            return;
        }
        let tx;
        let result;
        let requestError = null;
        try {
            tx = db.transaction(storeName, mode);
            const request = operation(tx.objectStore(storeName));
            request.onsuccess = () => { result = request.result; };
            request.onerror = () => { requestError = request.error; };
        } catch (error) {
            if (tx) {
                try { tx.abort(); } catch (ignored) { /* already finished */ }
            }
            reject(error);
            return;
        }
        tx.oncomplete = () => resolve(result);
        tx.onabort = () => reject(requestError || tx.error || new Error('Transação abortada.'));
    });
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
    return new Promise((resolve, reject) => {
        if (!db) {
            reject(DB_NOT_READY);
            return;
        }
        let raw;
        try {
            raw = db.transaction(storeNames, 'readwrite');
        } catch (error) {
            reject(error);
            return;
        }
        let failure = null;
        let workDone = false;
        let workResult;
        let finished = false;

        const abortWith = (error) => {
            if (failure === null) failure = error === undefined || error === null ? new Error('Transação abortada.') : error;
            try { raw.abort(); } catch (ignored) { /* already finished */ }
        };
        const settle = () => {
            if (!finished || !workDone) return;
            if (failure !== null) reject(failure);
            else resolve(workResult);
        };

        const request = (place) => {
            const promise = new Promise((res, rej) => {
                let req;
                try {
                    req = place();
                } catch (error) {
                    abortWith(error);
                    rej(error);
                    return;
                }
                req.onsuccess = () => res(req.result);
                req.onerror = () => {
                    // The failed request dooms the whole transaction, even if `work` catches it.
                    abortWith(req.error);
                    rej(req.error);
                };
            });
            // Requests cut short by an abort must not surface as unhandled rejections.
            promise.catch(() => {});
            return promise;
        };
        const store = (name) => raw.objectStore(name);
        const tx = {
            raw,
            get: (name, key) => request(() => store(name).get(key)),
            getAll: (name) => request(() => store(name).getAll()),
            getAllByIndex: (name, indexName, value) => request(() => store(name).index(indexName).getAll(exactKey(value))),
            add: (name, record) => request(() => store(name).add(record)),
            put: (name, record) => request(() => store(name).put(record)),
            delete: (name, key) => request(() => store(name).delete(exactKey(key))),
            clear: (name) => request(() => store(name).clear()),
        };

        raw.oncomplete = () => {
            finished = true;
            settle();
        };
        raw.onabort = () => {
            if (failure === null) failure = raw.error || new Error('Transação abortada.');
            finished = true;
            workDone = true;
            settle();
        };

        let outcome;
        try {
            outcome = Promise.resolve(work(tx));
        } catch (error) {
            outcome = Promise.reject(error);
        }
        outcome.then((value) => {
            workResult = value;
            workDone = true;
            settle();
        }, (error) => {
            abortWith(error);
            workDone = true;
            settle();
        });
    });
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

// The records to store for one sale: the sale itself, or its installment group.
// Throws, before anything is stored, for a bad total or sale date.
function buildSaleRecords(saleData) {
    const count = saleData.paymentMethod === 'Cartão de Crédito' ? normalizeInstallments(saleData.installments) : 1;
    if (count <= 1) return { groupId: null, records: [saleData] };

    const total = Number(saleData.totalAmount);
    if (typeof saleData.totalAmount !== 'number' || !Number.isFinite(total) || total < 0) {
        throw new RangeError('Valor total da venda inválido: ' + saleData.totalAmount);
    }
    console.log('[Motor Financeiro] Processando Venda ' + total + ' em ' + count + 'x');
    const cents = Math.round(Number((total * 100).toPrecision(15)));
    const base = Math.floor(cents / count);
    const remainder = cents - base * count;
    const dueDates = [];
    for (let k = 1; k <= count; k += 1) dueDates.push(addMonthsToDate(saleData.saleDate, k));
    const groupId = randomUuid();
    const records = dueDates.map((dueDate, i) => Object.assign({}, saleData, {
        totalAmount: (i === 0 ? base + remainder : base) / 100,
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

// Reads whole stores in one read-only transaction, in slices of at most `batchSize` records,
// so that no single result holds the page's thread for long (a getAll of 50,000 sales is one
// long task). The keys come first; then every slice is asked for at once, so the slices cost
// no extra round trips. Resolves with { storeName: records in key order }.
function readFinanceStores(storeNames, batchSize = 2500) {
    return new Promise((resolve, reject) => {
        if (!db) {
            reject(DB_NOT_READY);
            return;
        }
        let tx;
        const slices = {};
        try {
            tx = db.transaction(storeNames, 'readonly');
            for (const name of storeNames) {
                const store = tx.objectStore(name);
                const keysRequest = store.getAllKeys();
                slices[name] = [];
                keysRequest.onsuccess = () => {
                    const keys = keysRequest.result;
                    for (let start = 0; start < keys.length; start += batchSize) {
                        const slice = slices[name].length;
                        const last = keys[Math.min(start + batchSize, keys.length) - 1];
                        const request = store.getAll(IDBKeyRange.bound(keys[start], last));
                        slices[name].push([]);
                        request.onsuccess = () => { slices[name][slice] = request.result; };
                    }
                };
            }
        } catch (error) {
            if (tx) {
                try { tx.abort(); } catch (ignored) { /* already finished */ }
            }
            reject(error);
            return;
        }
        tx.oncomplete = () => {
            const records = {};
            for (const name of storeNames) records[name] = [].concat(...slices[name]);
            resolve(records);
        };
        tx.onabort = () => reject(tx.error || new Error('Transação abortada.'));
    });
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
        if (sale.paymentStatus !== 'A Receber') throw Object.assign(new Error('A venda não está mais "A Receber".'), { code: 'status' });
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
        if (sale.paymentStatus !== 'A Receber') throw Object.assign(new Error('A venda não está mais "A Receber".'), { code: 'status' });
        sale.paymentStatus = 'Cancelado';
        await tx.put('sales', sale);
    });
}

// Refunds a paid sale in one transaction: the "Reembolso" expense from `accountId`, the sale
// "Devolvido", the session package bought with it "refunded", and with `restock` its physical
// lines and billed parts back to stock (tracked stock only; deleted products are skipped).
// For an installment group the package and the restock happen once, with the group's first
// refunded record. Refuses (error code 'status') a sale that is no longer "Pago".
// Resolves with { packageRefunded, restockedLines }.
function refundPaidSale(saleId, { accountId, date, reason = '', restock = false }) {
    const stores = ['sales', 'expenses', 'client_packages', 'products', 'accounts'];
    return runInTransaction(stores, async (tx) => {
        const sale = await tx.get('sales', saleId);
        if (!sale || sale.paymentStatus !== 'Pago') {
            throw Object.assign(new Error('A venda não está mais "Pago".'), { code: 'status' });
        }
        if (!(await tx.get('accounts', accountId))) throw new Error('Conta não encontrada: ' + accountId);
        await tx.add('expenses', {
            description: 'Reembolso da Venda #' + sale.id + (reason ? ' (' + reason + ')' : ''),
            amount: roundMoney(sale.totalAmount),
            date,
            category: 'Reembolso',
            accountId,
            refundedSaleId: sale.id,
        });
        sale.paymentStatus = 'Devolvido';
        await tx.put('sales', sale);

        // The package belongs to the sale, or to the first record of its installment group.
        let packageSaleId = sale.id;
        let firstOfGroup = true;
        const groupId = sale.saleGroupId;
        if (groupId !== undefined && groupId !== null && groupId !== '') {
            // Records of one group are stored together, so their keys follow each other.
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
            firstOfGroup = !members.some((s) => s.id !== sale.id && s.paymentStatus === 'Devolvido');
            const first = members.reduce((low, s) => (low === null || s.id < low.id ? s : low), null);
            if (first) packageSaleId = first.id;
        }
        if (!firstOfGroup) return { packageRefunded: false, restockedLines: 0 };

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
            for (const line of Array.isArray(sale.products) ? sale.products : []) {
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
    });
}


// ---- Quote operations ----


// ---- Service-order operations ----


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
    const keysByClient = (tx, storeName) => new Promise((resolve, reject) => {
        const request = tx.raw.objectStore(storeName).index('clientId').getAllKeys(exactKey(clientId));
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
    });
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

function exportAllData() {
    return new Promise((resolve, reject) => {
        if (!db) {
            reject(DB_NOT_READY);
            return;
        }
        const names = Array.from(db.objectStoreNames);
        const data = {};
        let firstError = null;
        let tx;
        try {
            tx = db.transaction(names, 'readonly');
            for (const name of names) {
                data[name] = [];
                const request = tx.objectStore(name).getAll();
                request.onsuccess = () => { data[name] = request.result; };
                request.onerror = () => { if (firstError === null) firstError = request.error; };
            }
        } catch (error) {
            reject(error);
            return;
        }
        tx.oncomplete = () => resolve(data);
        tx.onabort = () => reject(firstError || tx.error || new Error('Transação abortada.'));
    });
}

function clearAllData() {
    return new Promise((resolve, reject) => {
        if (!db) {
            reject(DB_NOT_READY);
            return;
        }
        let firstError = null;
        let tx;
        try {
            const names = Array.from(db.objectStoreNames);
            tx = db.transaction(names, 'readwrite');
            for (const name of names) {
                const request = tx.objectStore(name).clear();
                request.onerror = () => { if (firstError === null) firstError = request.error; };
            }
        } catch (error) {
            reject(error);
            return;
        }
        tx.oncomplete = () => resolve();
        tx.onabort = () => reject(firstError || tx.error || new Error('Transação abortada.'));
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

// Checks the shape of an object to import and returns the store names it fills.
// Throws, before anything is written, when a store member is not a list of records or a
// record's id does not suit its store. Members that name no store are skipped with a warning.
function validateImportData(data) {
    if (!isPlainRecord(data)) throw new TypeError('Os dados para importar devem ser um objeto com as tabelas do sistema.');
    const known = Array.from(db.objectStoreNames);
    const stores = [];
    for (const name of Object.keys(data)) {
        if (!known.includes(name)) {
            console.warn('Store "' + name + '" do backup não existe no DB atual. Pulando.');
            continue;
        }
        stores.push(name);
        const records = data[name];
        if (records === undefined || records === null) continue;
        if (!Array.isArray(records)) throw new TypeError('Dados inválidos em "' + name + '": era esperada uma lista de registros.');
        const kind = DB_KEY_KINDS[name] || 'generator';
        records.forEach((record, position) => {
            if (!isPlainRecord(record)) {
                throw new TypeError('Dados inválidos em "' + name + '": o item ' + (position + 1) + ' não é um registro.');
            }
            const problem = importKeyProblem(kind, record);
            if (problem) {
                throw new TypeError('Dados inválidos em "' + name + '": o id do item ' + (position + 1) + ' ' + problem + '.');
            }
        });
    }
    return stores;
}

// Adds the records of `data` in one read-write transaction over `storeNames`, after
// clearing every store in `clearStores`. Records refused one by one (key taken, unique
// index) are skipped and counted; any other failure undoes everything.
function writeImport(data, storeNames, clearStores) {
    return new Promise((resolve, reject) => {
        const summary = { added: 0, skipped: {} };
        const txStores = Array.from(new Set(clearStores.concat(storeNames)));
        let tx;
        try {
            tx = db.transaction(txStores, 'readwrite');
            for (const name of clearStores) tx.objectStore(name).clear();
            for (const name of storeNames) {
                summary.skipped[name] = 0;
                const records = data[name];
                if (!Array.isArray(records)) continue;
                const store = tx.objectStore(name);
                for (const record of records) store.add(record);
                summary.added += records.length;
            }
            // A refused add (key taken, unique index) is skipped: its error reaches the
            // transaction, which is kept alive.
            tx.onerror = (event) => {
                const request = event.target;
                if (!(request instanceof IDBRequest) || !request.error || request.error.name !== 'ConstraintError') return;
                const name = request.source.name;
                console.warn('Não foi possível adicionar item à store ' + name + ':', request.error);
                event.preventDefault();
                summary.added -= 1;
                summary.skipped[name] += 1;
            };
        } catch (error) {
            if (tx) {
                try { tx.abort(); } catch (ignored) { /* already finished */ }
            }
            console.error('Erro na transação de importação:', error);
            reject(new Error('Falha na importação.'));
            return;
        }
        tx.oncomplete = () => resolve(summary);
        tx.onabort = () => {
            console.error('Erro na transação de importação:', tx.error);
            reject(new Error('Falha na importação.'));
        };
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
function restoreAllData(data) {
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
    return writeImport(data, stores, Array.from(db.objectStoreNames));
}

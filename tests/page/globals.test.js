'use strict';
// The page scripts share one global scope, where a later top-level definition silently
// replaces an earlier one. Each script is loaded alone into a blank page and its top-level
// names (functions, var, let, const, class) are collected: no name may come from two
// scripts, and the names found must be exactly the public names of the page below.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setup, teardown, openBlank } = require('./harness');
const { PAGE_DIR } = require('./server');

// Public names of the page.
const PUBLIC_NAMES = new Set([
    // charting library
    'Chart',
    // data layer: database, operations by store, whole-database and multi-store operations
    'initDB', 'DB_NAME', 'DB_VERSION', 'db', 'DB_NOT_READY', 'DB_SCHEMA', 'SEED_EXPENSE_CATEGORIES',
    'openConnection', 'watchConnection', 'reopenDB', 'DB_CONNECTION_LOST', 'DB_TRANSACTION_INTERRUPTED',
    'DB_LOST_EVENT', 'driveTransaction',
    'schemaOf', 'databaseStoreNames', 'defaultDocumentTemplates', 'ensureIndex', 'ensureSchemaIndexes',
    'createSchemaStore', 'RECORD_UPGRADES', 'upgradedRecord', 'upgradeStoredRecords', 'upgradeDatabase', 'openTransaction', 'placeRequest',
    'performDbOperation', 'exactKey', 'getAllFrom', 'getOneFrom', 'addTo', 'putTo', 'deleteFrom',
    'getByClientFrom', 'nowIso',
    'addClient', 'getAllClients', 'getClientById', 'updateClient',
    'addProduct', 'getAllProducts', 'getProductById', 'updateProduct', 'deleteProduct',
    'addSale', 'getAllSales', 'getSaleById', 'updateSale', 'getSalesByClientId',
    'addExpense', 'getAllExpenses', 'getExpenseById', 'updateExpense', 'deleteExpense',
    'getAllExpenseCategories', 'addExpenseCategory', 'deleteExpenseCategory',
    'addAccount', 'getAllAccounts', 'updateAccount', 'deleteAccount',
    'addMovement', 'getAllMovements', 'deleteMovement',
    'addSupplier', 'getAllSuppliers', 'getSupplierById', 'updateSupplier', 'deleteSupplier',
    'addStockMovement', 'getAllStockMovements', 'getStockMovementById', 'deleteStockMovement',
    'addCoupon', 'getAllCoupons', 'getCouponById', 'updateCoupon', 'deleteCoupon', 'getCouponByCode',
    'addClientPackage', 'getClientPackagesByClientId', 'updateClientPackage',
    'getDocumentTemplates', 'saveDocumentTemplates',
    'addQuote', 'getAllQuotes', 'getQuoteById', 'updateQuote', 'deleteQuote', 'getQuotesByClientId',
    'addInteraction', 'getInteractionsByClientId', 'deleteInteraction', 'getAllInteractions',
    'saveSettings', 'getSettings',
    'addServiceOrder', 'getAllServiceOrders', 'getServiceOrderById', 'getServiceOrdersByClientId',
    'updateServiceOrder', 'deleteServiceOrder',
    'runInTransaction', 'transactionApi', 'addMonthsToDate', 'randomUuid', 'normalizeInstallments', 'cardSaleAmounts', 'buildSaleRecords',
    'addSaleInTransaction', 'recordSale', 'billServiceOrder', 'registerPackageSession', 'revertPackageSession', 'recordStockEntry',
    'readStores', 'deleteExpenseWithStockReversal', 'addMovementWithFreeId', 'confirmReceivableSale',
    'salePaymentStatus', 'cancelReceivableSale', 'refundPaidSale', 'refundSaleGroup', 'saleGroupMembers', 'getSaleGroup', 'restoreRefundedGoods',
    'refundExpense', 'REFUND_STORES',
    'deleteClientAndRelatedData', 'exportAllData', 'clearAllData', 'isPlainRecord', 'importKeyProblem',
    'inspectImportData', 'validateImportData', 'writeImport', 'importAllData', 'restoreAllData',
    // shell: helpers, view toolkit, icons, branding, router
    'escapeHtml', 'isSafeImageDataUrl', 'readPictureFile', 'formatCurrency', 'parseCurrency',
    'formatPhoneNumber', 'formatDocument', 'maskCurrencyOnInput', 'unmaskCurrency', 'maskPercentageOnInput',
    'unmaskPercentage', 'maskPhoneOnInput', 'maskCpfCnpjOnInput', 'maskIntegerWithThousandSeparator',
    'getLocalDateForInput', 'debounce', 'isValidEmail', 'generateInitialsAvatar', 'roundMoney',
    'parseDecimalText', 'parseCardFee', 'padRecordId', 'formatUtcDay', 'formatLocalDay', 'ViewKit', 'UTILS_BRL_FORMAT',
    'utilsOnlyDigits', 'utilsShapeCpfCnpj', 'utilsGroupThousands', 'utilsCentsToText', 'utilsDayText',
    'AppIcons', 'UiIcons', 'contentArea', 'updateAppBranding', 'renderView', 'loadNavIcons', 'applyAppMode',
    'registerInitialCommands', 'Commander',
    // settings, clients and CRM
    'settingsModule', 'clientsModule', 'crmModule',
    // catalogue, stock entry and suppliers
    'renderProductsView', 'loadAndRenderProducts', 'handleProductActions', 'renderProductForm',
    'handleSaveProduct', 'toggleItemTypeFields',
    'truncateText', 'renderStockInForm', 'handleSaveStockIn',
    'renderSuppliersView', 'displaySuppliers', 'populateSuppliersTable', 'renderSuppliersPagination',
    'renderSupplierForm', 'handleSaveSupplier', 'handleEditSupplier', 'handleSmartDelete',
    'handleReactivateSupplier', 'getSupplierStatusBadge',
    // sales and finances
    'salesModule', 'financesModule',
    // documents and messaging
    'documentBuilder', 'createDocumentHeader', 'createClientInfoBlock', 'contractsModule', 'receiptsModule',
    'renderWhatsappForm', 'handleSendMessage', 'buildWhatsappMessage',
    'whatsappPhoneDigits', 'buildWhatsappShortLink', 'buildWhatsappWebSendLink',
    // quotes and service orders
    'quotesModule', 'serviceOrdersModule',
    // insights and campaigns
    'dashboardModule', 'renderProductsReportView', 'predictionModule', 'historyModule',
    'diffInDays', 'calculateRfmScores', 'campaignsModule',
    // backup and help
    'backupModule', 'createBackup', 'restoreBackup', 'getBackupFileName', 'manualModule',
]);

let blank;
before(async () => {
    await setup();
    blank = await openBlank({ scripts: [] });
});
after(async () => {
    if (blank) await blank.close();
    await teardown();
});

// Window properties and global lexical names (let, const, class) of a page as it is now.
async function globalNames(page, cdp) {
    const own = await page.evaluate(() => Object.getOwnPropertyNames(window));
    const { names } = await cdp.send('Runtime.globalLexicalScopeNames', {});
    return new Set([...own, ...names]);
}

// Top-level names of each script, each loaded alone into a blank page (a few pages at once).
async function namesByScript(scripts) {
    const extra = await Promise.all(Array.from({ length: 3 }, () => blank.context.newPage()));
    const pages = await Promise.all([blank.page, ...extra].map(async (page) => {
        const cdp = await blank.context.newCDPSession(page);
        await page.goto('/__test/blank.html');
        return { page, cdp, baseline: await globalNames(page, cdp) };
    }));
    const queue = scripts.slice();
    const out = new Map();
    await Promise.all(pages.map(async ({ page, cdp, baseline }) => {
        while (queue.length) {
            const script = queue.shift();
            await page.goto('/__test/blank.html');
            // Scripts loaded alone may fail while running; their declarations exist all the same.
            await page.addScriptTag({ url: '/' + script });
            out.set(script, [...await globalNames(page, cdp)].filter((name) => !baseline.has(name)));
        }
    }));
    return out;
}

test('the top-level names of the page scripts are exactly its public names, each from one script', async () => {
    const html = fs.readFileSync(path.join(PAGE_DIR, 'index.html'), 'utf8');
    const scripts = Array.from(html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g), (m) => m[1]);
    assert.ok(scripts.length > 20, 'page scripts found');
    // the dashboard adds the chart library to the same scope when it first draws
    scripts.unshift('js/libs/chart.umd.js');

    const definedBy = new Map();
    const found = await namesByScript(scripts);
    for (const script of scripts) {
        for (const name of found.get(script)) {
            if (!definedBy.has(name)) definedBy.set(name, []);
            definedBy.get(name).push(script);
        }
    }

    // the collection sees declarations of every kind
    for (const name of ['initDB', 'db', 'ViewKit', 'salesModule']) assert.ok(definedBy.has(name), name);

    const twice = [...definedBy].filter(([, files]) => files.length > 1).map(([name, files]) => `${name}: ${files.join(', ')}`);
    assert.deepEqual(twice, [], 'names defined by more than one script');
    const unknown = [...definedBy].filter(([name]) => !PUBLIC_NAMES.has(name)).map(([name, files]) => `${name} (${files[0]})`);
    assert.deepEqual(unknown, [], 'top-level names that are no public name of the page');
    const missing = [...PUBLIC_NAMES].filter((name) => !definedBy.has(name));
    assert.deepEqual(missing, [], 'public names that no page script defines');
});

'use strict';
// The database connection closed under the page (the web view's storage process ended):
// opened again when it can be, a reload offered when it cannot, and no write repeated.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, waitForStartup } = require('./harness');

before(setup);
after(teardown);

const seed = async () => {
    await initDB();
    await addClient({ name: 'Gravado antes', status: 'ativo' });
};

const RELOAD_QUESTION = {
    service: 'showConfirmDialog',
    text: 'A conexão com o banco de dados foi interrompida. Os dados já salvos estão preservados, '
        + 'mas a página precisa ser recarregada para continuar.\n\n'
        + 'Recarregar agora? O que foi digitado e ainda não foi salvo será perdido.',
    options: { title: 'Atenção', kind: 'warning', okLabel: 'Recarregar', cancelLabel: 'Agora não' },
};

test('a closed connection is opened again: with or without its close event, nothing is asked and nothing is lost', async () => {
    const app = await openApp({ seed });
    try {
        for (const withEvent of [true, false]) {
            const outcome = await app.page.evaluate(async (fire) => {
                const before = db;
                // as the web view leaves it: closing, transactions refused
                before.close();
                if (fire) before.dispatchEvent(new Event('close'));
                const key = await addClient({ name: fire ? 'Depois do aviso' : 'Depois sem aviso', status: 'ativo' });
                const names = (await getAllClients()).map((c) => c.name);
                return { replaced: db !== before, key, names };
            }, withEvent);
            assert.equal(outcome.replaced, true);
            assert.equal(typeof outcome.key, 'number');
            assert.ok(outcome.names.includes('Gravado antes'), outcome.names.join());
        }
        assert.deepEqual(await app.page.evaluate(async () => (await getAllClients()).map((c) => c.name)),
            ['Gravado antes', 'Depois do aviso', 'Depois sem aviso']);
        assert.deepEqual(app.bridge.boxes(), []);
        assert.deepEqual(app.errors.filter((e) => !/abrir de novo/.test(e)), []);
    } finally {
        await app.close();
    }
});

test('a connection that cannot be opened again: a Portuguese failure and one reload offer at a time; consent reloads', async () => {
    const app = await openApp({ seed });
    try {
        let release;
        app.bridge.answer('showConfirmDialog', () => new Promise((resolve) => { release = resolve; }));
        const lost = await app.page.evaluate(() => DB_CONNECTION_LOST);
        const asked = app.bridge.waitFor('showConfirmDialog');
        const first = await app.page.evaluate(async () => {
            const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
            IDBFactory.prototype.open = function refuse() {
                throw new DOMException('Connection to Indexed Database server lost. Refresh the page to try again', 'UnknownError');
            };
            db.close();
            // two views reading at once meet one failed reopening
            return Promise.all([settle(getAllClients()), settle(runInTransaction(['clients'], (tx) => tx.getAll('clients')))]);
        });
        assert.deepEqual(first, [{ ok: false, error: lost }, { ok: false, error: lost }]);
        await asked;
        // a further failure while the box is open asks nothing more
        await app.page.evaluate(() => getAllProducts().catch(() => null));
        assert.deepEqual(app.bridge.boxes(), [RELOAD_QUESTION]);
        assert.equal(await app.page.evaluate(() => document.readyState), 'complete');

        // "Agora não": the page stays; the next failing action asks again, and consent reloads
        release(false);
        app.bridge.answer('showConfirmDialog', true);
        const reloaded = app.page.waitForEvent('load');
        for (let i = 0; i < 30 && app.bridge.boxes().length < 2; i += 1) {
            await app.page.evaluate(() => getAllClients().catch(() => null));
            await new Promise((r) => setTimeout(r, 100));
        }
        await reloaded;
        await waitForStartup(app.page);
        assert.equal(app.bridge.boxes().length, 2);
        assert.deepEqual(await app.page.evaluate(async () => (await getAllClients()).map((c) => c.name)), ['Gravado antes']);
    } finally {
        await app.close();
    }
});

test('a transaction the database ends midway is reported in Portuguese and never repeated', async () => {
    const app = await openApp({ seed });
    try {
        // the forced close may also refuse the first reopening (the data is still being deleted)
        app.bridge.answer('showConfirmDialog', false);
        const cdp = await app.context.newCDPSession(app.page);
        const origin = new URL(app.page.url()).origin;
        await app.page.evaluate(() => {
            window.__puts = 0;
            window.__write = settle(runInTransaction(['clients'], async (tx) => {
                // a long write that is still running when the connection is forced closed
                for (;;) {
                    await tx.put('clients', { id: 1, name: 'Gravado antes', status: 'ativo', n: window.__puts });
                    window.__puts += 1;
                }
            }));
            function settle(p) { return p.then(() => ({ ok: true }), (e) => ({ ok: false, error: String(e && e.message || e) })); }
        });
        await app.page.waitForFunction(() => window.__puts > 50);
        await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' });
        const outcome = await app.page.evaluate(() => window.__write);
        assert.deepEqual(outcome, { ok: false, error: await app.page.evaluate(() => DB_TRANSACTION_INTERRUPTED) });
        const puts = await app.page.evaluate(() => window.__puts);
        await new Promise((r) => setTimeout(r, 300));
        assert.equal(await app.page.evaluate(() => window.__puts), puts, 'the work is not started again');
        // the next operation opens a new connection
        assert.equal(await app.page.evaluate(async () => typeof (await addClient({ name: 'Depois' }))), 'number');
    } finally {
        await app.close();
    }
});

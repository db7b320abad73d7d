'use strict';
// Service-order register: list pills and search, the form and its estimate lines, the legacy
// single line, saving, deleting, the contract and the WhatsApp choice.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown } = require('./harness');
const { order, product, openOrders, openForm, shownIds, readStore } = require('./service-orders-fixtures');

before(setup);
after(teardown);

const NBSP = '\u00a0';
const money = (text) => text.replace(/ /g, NBSP);

// Clicks and waits for the message box that the click leads to.
async function clickForBox(app, selector) {
    const boxed = app.bridge.waitFor('showMessageDialog');
    await app.page.click(selector);
    const call = await boxed;
    return { text: call.args[0], options: call.args[1] };
}

test('list: pills, number and text search, row contents, and the kept pill and search on re-entry', async () => {
    const app = await openOrders({
        orders: [
            order({ id: 12, device: 'Galaxy S10', createdAt: '2025-03-05T12:00:00.000Z', totalValue: 80 }),
            order({ id: 112, clientId: 2, status: 'analysis', device: 'Notebook Dell', createdAt: '2025-03-04T12:00:00.000Z' }),
            order({ id: 1200, status: 'done', device: 'Honda Civic', createdAt: '2025-03-03T12:00:00.000Z' }),
            order({ id: 7, status: 'weird', device: 'Moto G', createdAt: '2025-03-06T12:00:00.000Z' }),
            order({ id: 5, status: 'delivered', createdAt: '2025-03-02T12:00:00.000Z' }),
            order({ id: 6, status: 'cancelled', createdAt: '2025-03-01T12:00:00.000Z' }),
            order({ id: 12345, clientId: 99, createdAt: '2025-03-07T12:00:00.000Z' }),
        ],
    });
    const { page } = app;
    const cases = [
        ['open', '', [12345, 7, 12, 112, 1200]],
        ['open', '12', [12345, 12, 112, 1200]],
        ['open', '0012', []],
        ['open', '   ', [12345, 7, 12, 112, 1200]],
        ['open', ' bruno ', [112]],
        ['open', 'CIVIC', [1200]],
        ['finished', '', [5, 6]],
        ['finished', '12', []],
        ['all', '', [12345, 7, 12, 112, 1200, 5, 6]],
        ['all', 'desconhecido', [12345]],
    ];
    for (const [pill, search, expected] of cases) {
        await page.click(`#filter-os-${pill}`);
        await page.fill('#os-search', search);
        assert.deepEqual(await shownIds(page), expected, `${pill} / "${search}"`);
        if (!expected.length) {
            assert.equal((await page.innerText('#os-list-container .empty-state')).replace(/\n+/g, '\n'),
                '📋\nNenhuma O.S. encontrada\nUtilize os filtros ou inicie um novo atendimento.', `${pill} / "${search}"`);
        }
    }

    await page.click('#filter-os-all');
    await page.fill('#os-search', '');
    const rows = await page.$$eval('#os-table-body tr', (trs) => trs.map((tr) => ({
        id: Number(tr.dataset.id),
        cells: Array.from(tr.cells).slice(0, 4).map((td) => td.innerText.replace(/[ \t\n]+/g, ' ').trim()),
        badge: tr.querySelector('.status-badge').className,
        buttons: Array.from(tr.querySelectorAll('button')).map((b) => b.title),
    })));
    const byId = new Map(rows.map((r) => [r.id, r]));
    assert.deepEqual(byId.get(7).cells, ['#0007 06/03/2025', 'Ana Souza Moto G', 'Aberto / Triagem', money('R$ 0,00')]);
    assert.equal(byId.get(7).badge, 'status-badge badge-gray');
    assert.deepEqual(byId.get(12).cells.slice(0, 1).concat(byId.get(12).cells.slice(3)), ['#0012 05/03/2025', money('R$ 80,00')]);
    assert.deepEqual(byId.get(12345).cells.slice(0, 2), ['#12345 07/03/2025', 'Cliente Desconhecido iPhone 11']);
    assert.deepEqual(byId.get(1200).cells[2], 'Pronto (Aguardando Retirada)');
    assert.deepEqual(byId.get(1200).buttons, ['Imprimir', 'Ver/Editar', 'Finalizar e Faturar']);
    assert.deepEqual(byId.get(5).buttons, ['Imprimir', 'Ver/Editar']);
    assert.deepEqual(byId.get(6).buttons, ['Imprimir', 'Ver/Editar']);

    // leave and come back: the pill and the search text are kept
    await page.click('#filter-os-finished');
    await page.fill('#os-search', '6');
    await page.evaluate(() => renderView('clients'));
    await page.waitForFunction(() => !document.getElementById('os-list-container'));
    await page.click('#nav-item-os .nav-link');
    await page.waitForSelector('#os-table-body tr');
    assert.equal(await page.getAttribute('#filter-os-finished', 'class'), 'filter-pill active');
    assert.equal(await page.inputValue('#os-search'), '6');
    assert.deepEqual(await shownIds(page), [6]);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('a legacy order opens with its single line and stores it on save; one of total 0 opens empty', async () => {
    const { items: _a, ...legacy } = order({ id: 1, totalValue: 150 });
    const { items: _b, ...legacyZero } = order({ id: 2, totalValue: 0 });
    const app = await openOrders({ orders: [legacy, legacyZero] });
    const { page } = app;

    await openForm(app, 2);
    assert.equal(await page.$$eval('#os-items-list-body tr', (r) => r.length), 0);

    await openForm(app, 1);
    assert.equal(await page.textContent('.os-form-header h2'), 'Editando O.S. #0001');
    const cells = await page.$$eval('#os-items-list-body tr td', (tds) => tds.slice(0, 4).map((td) => td.textContent.trim()));
    assert.deepEqual(cells, ['🔧 Serviço/Orçamento (Legado)', '1', money('R$ 150,00'), money('R$ 150,00')]);
    assert.equal(await page.textContent('#os-total-display'), money('R$ 150,00'));

    const box = await clickForBox(app, '#save-os-btn');
    assert.deepEqual(box, { text: 'Salvo com sucesso!', options: { title: 'Sucesso', kind: 'info' } });
    await page.waitForSelector('#os-list-container');
    const stored = (await readStore(page, 'service_orders')).find((o) => o.id === 1);
    assert.deepEqual(stored.items, [{ type: 'service', name: 'Serviço/Orçamento (Legado)', quantity: 1, unitPrice: 150, total: 150 }]);
    assert.equal(stored.totalValue, 150);
    assert.equal(stored.createdAt, '2025-03-01T12:00:00.000Z');
    assert.notEqual(stored.updatedAt, '2025-03-01T12:00:00.000Z');
    await app.close();
});

test('new order: pickers, refused and accepted lines, quantity rules, removal and the stored record', async () => {
    const app = await openOrders({
        products: [
            product({ name: 'Tela iPhone', price: 50, costPrice: 20, stock: 5 }),
            product({ name: 'Película', price: 10, stock: null }),
            product({ name: 'Peça antiga', price: 5, stock: 1, status: 'inativo' }),
        ],
    });
    const { page } = app;
    await page.click('#new-os-btn');
    await page.waitForSelector('#os-form');
    assert.equal(await page.textContent('.os-form-header h2'), 'Nova Ordem de Serviço');
    assert.deepEqual(await page.$$eval('#os-client option', (o) => o.map((x) => x.textContent)), ['-- Selecione --', 'Ana Souza', 'Bruno Lima']);
    assert.deepEqual(await page.$$eval('#add-item-select option', (o) => o.map((x) => x.textContent)), [
        '-- Escolha ou Digite Abaixo --', 'Tela iPhone (Estoque: 5)', 'Película (Estoque: 0)', '+ Mão de Obra / Serviço Avulso (Digitar)']);
    assert.equal(await page.inputValue('#os-status'), 'open');
    assert.equal(await page.$('#delete-os-btn'), null);
    assert.equal(await page.$('#os-whatsapp-btn'), null);

    const refused = [
        ['nothing picked', async () => {}, 'Selecione um item ou serviço.'],
        ['labour without a name', async () => {
            await page.selectOption('#add-item-select', 'custom_service');
            await page.fill('#custom-service-name', '   ');
            await page.fill('#add-item-price', '1000');
        }, 'Por favor, descreva o serviço no campo destacado.', 'custom-service-name'],
        ['catalogue pick with the price emptied', async () => {
            await page.selectOption('#add-item-select', { label: 'Tela iPhone (Estoque: 5)' });
            await page.fill('#add-item-price', '');
        }, 'O valor deve ser maior que zero.'],
        ['labour at R$ 0,00', async () => {
            await page.selectOption('#add-item-select', 'custom_service');
            await page.fill('#custom-service-name', 'Formatação');
            await page.fill('#add-item-price', '0');
        }, 'O valor deve ser maior que zero.'],
        ['a quantity that is no number', async () => {
            await page.selectOption('#add-item-select', { label: 'Tela iPhone (Estoque: 5)' });
            await page.fill('#add-item-qty', 'dois');
        }, 'Informe uma quantidade válida.', 'add-item-qty'],
    ];
    for (const [name, arrange, message, focused] of refused) {
        await page.selectOption('#add-item-select', '');
        await arrange();
        assert.deepEqual(await clickForBox(app, '#btn-add-item'), { text: message, options: { title: 'Atenção', kind: 'warning' } }, name);
        assert.equal(await page.$$eval('#os-items-list-body tr', (r) => r.length), 0, name);
        if (focused) assert.equal(await page.evaluate(() => document.activeElement.id), focused, name);
    }

    // [pick, typed name, quantity typed, price typed or null to keep the catalogue price]
    const adds = [
        [{ label: 'Tela iPhone (Estoque: 5)' }, null, '2,7', null],
        ['custom_service', '  Formatação  ', '', '8000'],
        [{ label: 'Película (Estoque: 0)' }, null, '-3', null],
        ['custom_service', 'Limpeza', '0', '1500'],
    ];
    for (const [pick, name, qty, price] of adds) {
        await page.selectOption('#add-item-select', pick);
        if (name !== null) await page.fill('#custom-service-name', name);
        await page.fill('#add-item-qty', qty);
        if (price !== null) await page.fill('#add-item-price', price);
        await page.click('#btn-add-item');
    }
    assert.equal(await page.inputValue('#add-item-qty'), '1');
    assert.equal(await page.inputValue('#add-item-select'), '');
    assert.equal(await page.isVisible('#custom-service-name'), false);
    const lineTexts = () => page.$$eval('#os-items-list-body tr', (trs) => trs.map((tr) =>
        Array.from(tr.cells).slice(0, 4).map((td) => td.textContent.trim()).join(' | ')));
    assert.deepEqual(await lineTexts(), [
        `📦 Tela iPhone | 2 | ${money('R$ 50,00')} | ${money('R$ 100,00')}`,
        `🔧 Formatação | 1 | ${money('R$ 80,00')} | ${money('R$ 80,00')}`,
        `📦 Película | 1 | ${money('R$ 10,00')} | ${money('R$ 10,00')}`,
        `🔧 Limpeza | 1 | ${money('R$ 15,00')} | ${money('R$ 15,00')}`,
    ]);
    await page.click('#os-items-list-body tr:nth-child(2) button');
    assert.equal((await lineTexts()).length, 3);
    assert.equal(await page.textContent('#os-total-display'), money('R$ 125,00'));

    await page.selectOption('#os-client', { label: 'Ana Souza' });
    await page.selectOption('#os-status', 'analysis');
    await page.fill('#os-device', '  Galaxy S20  ');
    await page.fill('#os-model', ' SN-123 ');
    await page.fill('#os-password', ' 4321 ');
    await page.fill('#os-accessories', 'Capa');
    await page.fill('#os-defect', 'Não liga');
    await page.fill('#os-report', '');
    await page.fill('#os-deadline', '2025-04-10');
    const box = await clickForBox(app, '#save-os-header-btn');
    assert.equal(box.text, 'Salvo com sucesso!');
    await page.waitForSelector('#os-list-container');

    const [stored] = await readStore(page, 'service_orders');
    const { createdAt, updatedAt, ...rest } = stored;
    assert.match(createdAt, /^\d{4}-\d{2}-\d{2}T/);
    assert.deepEqual(rest, {
        id: 1, clientId: 1, status: 'analysis', device: 'Galaxy S20', modelSerial: 'SN-123', devicePassword: '4321',
        accessories: 'Capa', defect: 'Não liga', technicalReport: '', deadline: '2025-04-10',
        items: [
            { type: 'product', productId: 1, name: 'Tela iPhone', quantity: 2, unitPrice: 50, total: 100 },
            { type: 'product', productId: 2, name: 'Película', quantity: 1, unitPrice: 10, total: 10 },
            { type: 'service', productId: null, name: 'Limpeza', quantity: 1, unitPrice: 15, total: 15 },
        ],
        totalValue: 125,
    });
    assert.deepEqual(await shownIds(page), [1]);
    assert.deepEqual(app.errors, []);
    await app.close();
});

test('delete: a delivered order is refused, a cancelled one goes after the confirm, failures are reported', async () => {
    const app = await openOrders({
        orders: [order({ id: 1, status: 'delivered' }), order({ id: 2, status: 'cancelled' }), order({ id: 3 })],
    });
    const { page, bridge } = app;
    const ids = async () => (await readStore(page, 'service_orders')).map((o) => o.id);

    await openForm(app, 1);
    assert.deepEqual(await clickForBox(app, '#delete-os-btn'), {
        text: '🚫 AÇÃO BLOQUEADA\n\nEsta O.S. já foi finalizada...', options: { title: 'Segurança', kind: 'error' },
    });
    assert.deepEqual(await ids(), [1, 2, 3]);

    await openForm(app, 2);
    bridge.answer('showConfirmDialog', false);
    const asked = bridge.waitFor('showConfirmDialog');
    await page.click('#delete-os-btn');
    assert.equal((await asked).args[0], 'Deseja excluir esta O.S. permanentemente?');
    await page.waitForFunction(() => !document.getElementById('delete-os-btn').disabled);
    assert.deepEqual(await ids(), [1, 2, 3]);
    await page.click('#delete-os-btn');
    await page.waitForSelector('#os-list-container');
    assert.deepEqual(await ids(), [1, 3]);

    // a failing delete and failing reads end in an error box, and the view stays
    await openForm(app, 3);
    await page.evaluate(() => { window.deleteServiceOrder = () => Promise.reject(new Error('disco cheio')); });
    const failed = await clickForBox(app, '#delete-os-btn');
    assert.deepEqual(failed, { text: 'Erro ao excluir O.S.: disco cheio', options: { title: 'Erro', kind: 'error' } });
    await page.waitForFunction(() => !document.getElementById('delete-os-btn').disabled);
    assert.deepEqual(await ids(), [1, 3]);

    await page.evaluate(() => { window.getAllServiceOrders = () => Promise.reject(new Error('leitura falhou')); });
    const readFailed = bridge.waitFor('showMessageDialog');
    await page.click('#cancel-os-btn');
    assert.equal((await readFailed).args[0], 'Erro ao carregar as ordens de serviço: leitura falhou');
    assert.ok(await page.$('#os-form'));
    await app.close();
});

test('the password hides behind a toggle; contract and WhatsApp use the stored order, never the password', async () => {
    const app = await openOrders({
        orders: [
            order({ id: 1, devicePassword: '1234', totalValue: 200, items: [{ type: 'service', productId: null, name: 'Troca de tela', quantity: 1, unitPrice: 200, total: 200 }] }),
            order({ id: 2, clientId: 2 }),
        ],
    });
    const { page, bridge } = app;
    await page.evaluate(() => {
        window.__contracts = [];
        contractsModule.openContractModal = (source, type) => { window.__contracts.push({ source, type }); };
    });

    await page.click('#new-os-btn');
    await page.waitForSelector('#os-form');
    assert.equal((await clickForBox(app, '#os-contract-btn')).text, 'Salve a O.S. antes de gerar o contrato.');

    await openForm(app, 1);
    assert.equal(await page.getAttribute('#os-password', 'type'), 'password');
    assert.equal(await page.inputValue('#os-password'), '1234');
    await page.click('#os-password-toggle');
    assert.equal(await page.getAttribute('#os-password', 'type'), 'text');
    await page.click('#os-password-toggle');
    assert.equal(await page.getAttribute('#os-password', 'type'), 'password');

    // unsaved changes are not used
    await page.fill('#os-device', 'Outro aparelho');
    await page.selectOption('#add-item-select', 'custom_service');
    await page.fill('#custom-service-name', 'Extra');
    await page.fill('#add-item-price', '500');
    await page.click('#btn-add-item');
    await page.click('#os-contract-btn');
    const [contract] = await page.evaluate(() => window.__contracts);
    assert.equal(contract.type, 'os');
    assert.equal(contract.source.id, 1);
    assert.equal(contract.source.device, 'iPhone 11');
    assert.equal('devicePassword' in contract.source, false);
    assert.deepEqual(contract.source.items.map((l) => l.name), ['Troca de tela']);

    await page.click('#os-whatsapp-btn');
    await page.waitForSelector('#wa-options-modal');
    assert.equal(await page.innerText('.wa-options-intro'), 'Escolha uma mensagem para Ana Souza:');
    assert.deepEqual(await page.$$eval('.wa-option-card .wa-title', (t) => t.map((x) => x.textContent)),
        ['Enviar Orçamento', 'Avisar que está Pronto', 'Aguardando Peça']);
    await page.click('.wa-option-card[data-idx="1"]');
    await page.waitForSelector('#whatsapp-message');
    assert.equal(await page.$('#wa-options-modal'), null);
    assert.equal(await page.inputValue('#whatsapp-message'),
        `Olá Ana! Seu iPhone 11 já está pronto e testado. O valor total ficou em ${money('R$ 200,00')}. Pode vir buscar quando quiser!`);
    await page.click('#close-modal-btn');

    await openForm(app, 2);
    assert.deepEqual(await clickForBox(app, '#os-whatsapp-btn'),
        { text: 'Cliente não possui telefone cadastrado.', options: { title: 'Erro', kind: 'error' } });
    assert.equal(await page.$('#wa-options-modal'), null);
    assert.equal(bridge.calls('openExternalLink').length, 0);
    await app.close();
});

test('a long list draws in chunks as it is scrolled, and the search covers the rows not yet drawn', async () => {
    const orders = Array.from({ length: 260 }, (_, i) => order({
        id: i + 1, device: `Aparelho ${i + 1}`, createdAt: new Date(Date.UTC(2025, 0, 1) + i * 60000).toISOString(),
    }));
    const app = await openOrders({ orders });
    const { page } = app;
    const drawn = () => page.$$eval('#os-table-body tr', (r) => r.length);
    const first = await drawn();
    assert.ok(first < 260, `drew ${first} rows at once`);
    assert.deepEqual((await shownIds(page)).slice(0, 2), [260, 259]);

    await page.fill('#os-search', 'aparelho 3');
    assert.deepEqual(await shownIds(page), [39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 3]);

    await page.fill('#os-search', '');
    for (let i = 0; i < 20 && (await drawn()) < 260; i += 1) {
        const before = await drawn();
        await page.$eval('.os-table-scroll', (el) => { el.scrollTop = el.scrollHeight; });
        await page.waitForFunction((n) => document.querySelectorAll('#os-table-body tr').length > n, before);
    }
    assert.equal(await drawn(), 260);
    assert.equal((await shownIds(page)).at(-1), 1);
    await app.close();
});

'use strict';
// Client register in the running application: list state, form rules, conversion, delete.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, actThenWait } = require('./harness');

before(setup);
after(teardown);

async function openClients(app) {
  await app.page.click('#nav-item-clients a');
  await app.page.waitForSelector('#client-list-wrapper');
  await app.page.waitForFunction(() => !/Carregando/.test(document.getElementById('client-list-wrapper').innerText));
}

async function listNames(app) {
  return app.page.$$eval('#clients-table-body .client-detail-link', (as) => as.map((a) => a.textContent));
}

async function waitForList(app, expectedFirst) {
  await app.page.waitForFunction((first) => {
    if (document.querySelector('#clients-table-body tr[data-stale]')) return false;
    const a = document.querySelector('#clients-table-body .client-detail-link');
    const empty = document.querySelector('#clients-table-body td[colspan]');
    return first === null ? Boolean(empty) : Boolean(a && a.textContent === first);
  }, expectedFirst);
}

// Runs an action that redraws the list and waits for the new rows, not the old ones
// (several filters start with the same name).
async function relist(app, action, expectedFirst) {
  await app.page.evaluate(() => document.querySelectorAll('#clients-table-body tr').forEach((tr) => { tr.dataset.stale = '1'; }));
  await action();
  await waitForList(app, expectedFirst);
}

describe('client list', () => {
  // 12 active, two prospects, one inactive, one without status.
  const seed = async () => {
    await initDB();
    for (let i = 1; i <= 10; i++) await addClient({ name: `Cliente ${String(i).padStart(2, '0')}`, status: 'ativo' });
    await addClient({ name: 'José Álvares', status: 'ativo', email: 'jose@ex.com' });
    await addClient({ name: 'jose lima', status: 'ativo' });
    await addClient({ name: 'Paula', status: 'prospecto', phone: '(21) 99999-8888' });
    await addClient({ name: 'Pedro', status: 'prospecto' });
    await addClient({ name: 'Ivo', status: 'inativo' });
    const raw = await new Promise((resolve, reject) => {
      const tx = db.transaction('clients', 'readwrite');
      tx.objectStore('clients').add({ name: 'Sem Status' });
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    return raw;
  };

  test('tabs, search and paging over one fixture', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      const steps = [
        // [action, expected names, pagination text]
        [null, ['Cliente 01', 'Cliente 02', 'Cliente 03', 'Cliente 04', 'Cliente 05', 'Cliente 06', 'Cliente 07', 'Cliente 08', 'Cliente 09', 'Cliente 10'], 'Página 1 de 2'],
        [{ click: '#next-page-btn' }, ['José Álvares', 'jose lima'], 'Página 2 de 2'],
        [{ search: 'JOSE' }, ['jose lima'], ''],
        [{ search: 'cliente 1' }, ['Cliente 10'], ''],
        [{ tab: 'prospecto' }, ['Paula', 'Pedro'], ''],
        [{ tab: 'inativo' }, ['Ivo'], ''],
        [{ tab: 'todos' }, ['Cliente 01', 'Cliente 02', 'Cliente 03', 'Cliente 04', 'Cliente 05', 'Cliente 06', 'Cliente 07', 'Cliente 08', 'Cliente 09', 'Cliente 10'], 'Página 1 de 2'],
        [{ click: '#next-page-btn' }, ['Ivo', 'José Álvares', 'jose lima', 'Paula', 'Pedro', 'Sem Status'], 'Página 2 de 2'],
        [{ search: 'zzz' }, [], ''],
      ];
      for (const [action, names, pages] of steps) {
        const label = JSON.stringify(action);
        const first = names.length ? names[0] : null;
        if (!action) await waitForList(app, first);
        else {
          await relist(app, async () => {
            if (action.click) await app.page.click(action.click);
            if (action.tab) await app.page.click(`.filter-tab-btn[data-status-filter="${action.tab}"]`);
            if (action.search !== undefined) await app.page.fill('#client-search', action.search);
          }, first);
        }
        assert.deepEqual(await listNames(app), names, label);
        assert.equal((await app.page.innerText('#pagination-controls')).trim(), pages, label);
      }
      assert.match(await app.page.innerText('#clients-table-body'), /Nenhum cliente encontrado para os filtros aplicados\./);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('deleting the last rows of the last page falls back to the new last page', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await relist(app, () => app.page.click('#next-page-btn'), 'José Álvares');
      for (const name of ['José Álvares', 'jose lima']) {
        const done = app.bridge.waitFor('showMessageDialog', 1, 15000);
        await app.page.click(`tr:has(.client-detail-link:text-is("${name}")) .btn-delete`);
        await done;
        await app.page.waitForFunction((n) => ![...document.querySelectorAll('.client-detail-link')].some((a) => a.textContent === n), name);
      }
      await waitForList(app, 'Cliente 01');
      assert.equal((await listNames(app)).length, 10);
      assert.equal((await app.page.innerText('#pagination-controls')).trim(), '');
    } finally {
      await app.close();
    }
  });

  test('rows: badges, phone fallback, prospect-only Converter, record without status under Todos only', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="todos"]'), 'Cliente 01');
      await relist(app, () => app.page.click('#next-page-btn'), 'Ivo');
      const rows = await app.page.$$eval('#clients-table-body tr[data-id]', (trs) => trs.slice(3).map((tr) => ({
        name: tr.querySelector('.client-detail-link').textContent,
        phone: tr.children[1].textContent.trim(),
        badge: tr.querySelector('.status-badge').className,
        text: tr.querySelector('.status-badge').textContent,
        convert: Boolean(tr.querySelector('.btn-convert')),
      })));
      assert.deepEqual(rows, [
        { name: 'Paula', phone: '(21) 99999-8888', badge: 'status-badge status-prospecto', text: 'prospecto', convert: true },
        { name: 'Pedro', phone: 'Não informado', badge: 'status-badge status-prospecto', text: 'prospecto', convert: true },
        { name: 'Sem Status', phone: 'Não informado', badge: 'status-badge status-ativo', text: 'Ativo', convert: false },
      ]);
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="ativo"]'), 'Cliente 01');
      assert.equal(await app.page.inputValue('#client-search'), '');
      assert.equal(await app.page.locator('.btn-convert').count(), 0);
    } finally {
      await app.close();
    }
  });

  test('the view state survives leaving and coming back', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await app.page.click('.filter-tab-btn[data-status-filter="inativo"]');
      await relist(app, () => app.page.fill('#client-search', 'iv'), 'Ivo');
      await app.page.waitForTimeout(600); // past the search debounce
      await app.page.click('#nav-item-dashboard a');
      await openClients(app);
      await waitForList(app, 'Ivo');
      assert.equal(await app.page.inputValue('#client-search'), 'iv');
      assert.deepEqual(await app.page.$$eval('.filter-tab-btn.active', (b) => b.map((x) => x.dataset.statusFilter)), ['inativo']);
      assert.deepEqual(await listNames(app), ['Ivo']);
    } finally {
      await app.close();
    }
  });

  test('stored values are shown as text; only PNG/JPEG pictures and known badge classes', async () => {
    const app = await openApp({
      seed: async () => {
        await initDB();
        await addClient({ name: '<img src=x id=evil>', status: 'ativo', email: '<b id=evil2>e</b>', avatarBase64: 'data:image/svg+xml;base64,PHN2Zz4=' });
        await addClient({ name: 'Foto', status: 'ativo', avatarBase64: 'data:image/png;base64,iVBORw0KGgo=' });
        await addClient({ name: 'Zeta', status: 'x" onclick="y' });
      },
    });
    try {
      await openClients(app);
      await app.page.click('.filter-tab-btn[data-status-filter="todos"]');
      await app.page.waitForFunction(() => document.querySelectorAll('#clients-table-body .table-avatar').length === 3);
      assert.equal(await app.page.locator('#evil, #evil2').count(), 0);
      const avatars = await app.page.$$eval('.table-avatar', (imgs) => imgs.map((i) => i.getAttribute('src').slice(0, 22)));
      assert.deepEqual(avatars, ['data:image/svg+xml;bas', 'data:image/png;base64,', 'data:image/svg+xml;bas']);
      // the first is the initials avatar, not the stored SVG
      const first = await app.page.$eval('.table-avatar', (i) => i.getAttribute('src'));
      assert.notEqual(first, 'data:image/svg+xml;base64,PHN2Zz4=');
      const badge = await app.page.$eval('#clients-table-body tr:last-child .status-badge', (b) => ({ cls: Array.from(b.classList), onclick: b.getAttribute('onclick'), text: b.textContent }));
      assert.deepEqual(badge, { cls: ['status-badge'], onclick: null, text: 'x" onclick="y' });
    } finally {
      await app.close();
    }
  });

  test('empty store shows the empty state; its button opens the form and the first save brings the table back', async () => {
    const app = await openApp({ seed: async () => { await initDB(); } });
    try {
      await openClients(app);
      assert.match(await app.page.innerText('#client-list-wrapper'), /Nenhum cliente cadastrado ainda/);
      assert.equal(await app.page.innerText('#pagination-controls'), '');
      await app.page.click('#add-client-empty-state-btn');
      await app.page.waitForSelector('#client-form');
      await app.page.fill('#name', 'Primeira');
      await app.page.click('#save-client-button');
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="prospecto"]'), 'Primeira');
    } finally {
      await app.close();
    }
  });
});

describe('a long client list', () => {
  // 35 clients: four pages; "Zélia" sorts last.
  const seed = async () => {
    await initDB();
    for (let i = 1; i <= 34; i++) await addClient({ name: `Cliente ${String(i).padStart(2, '0')}`, status: 'ativo' });
    await addClient({ name: 'Zélia', status: 'ativo' });
  };

  test('search and tabs filter the list read on entering; a client saved in the view is found next', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await waitForList(app, 'Cliente 01');
      assert.equal((await app.page.innerText('#pagination-controls')).trim(), 'Página 1 de 4');
      await app.page.evaluate(() => {
        window.__reads = 0;
        const real = window.getAllClients;
        window.getAllClients = () => { window.__reads += 1; return real(); };
      });
      await relist(app, () => app.page.fill('#client-search', 'zé'), 'Zélia');
      assert.deepEqual(await listNames(app), ['Zélia']);
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="prospecto"]'), null);
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="todos"]'), 'Cliente 01');
      await relist(app, () => app.page.fill('#client-search', 'cliente 3'), 'Cliente 30');
      assert.deepEqual(await listNames(app), ['Cliente 30', 'Cliente 31', 'Cliente 32', 'Cliente 33', 'Cliente 34']);
      assert.equal(await app.page.evaluate(() => window.__reads), 0);

      await app.page.click('#add-client-button');
      await app.page.fill('#name', 'Cliente 35 Novo');
      await app.page.click('#save-client-button');
      await app.page.waitForSelector('#client-list-wrapper');
      await waitForList(app, 'Cliente 30');
      assert.deepEqual(await listNames(app), ['Cliente 30', 'Cliente 31', 'Cliente 32', 'Cliente 33', 'Cliente 34', 'Cliente 35 Novo']);
      await relist(app, () => app.page.fill('#client-search', 'novo'), 'Cliente 35 Novo');
    } finally {
      await app.close();
    }
  });
});

describe('client form', () => {
  const required = () => ['document', 'address_street', 'address_number', 'address_district', 'address_city', 'address_state']
    .map((id) => [document.getElementById(id).required, document.querySelector(`label[for="${id}"]`).classList.contains('label-required')]);

  test('status segments switch the required fields; a new client is a prospect by default', async () => {
    const app = await openApp({ seed: async () => { await initDB(); await addClient({ name: 'Outro', status: 'ativo', address: { city: 'Niterói' } }); await addClient({ name: 'Mais', status: 'ativo', address: { city: 'Ávila' } }); await addClient({ name: 'Um', status: 'ativo', address: { city: 'Niterói' } }); } });
    try {
      await openClients(app);
      await app.page.click('#add-client-button');
      await app.page.waitForSelector('#client-form');
      assert.equal(await app.page.innerText('.view-header h2'), 'Novo Cliente');
      assert.deepEqual(await app.page.$$eval('#cidades-list option', (os) => os.map((o) => o.value)), ['Niterói', 'Ávila']);
      assert.equal(await app.page.$eval('.btn-segment.active', (b) => b.dataset.value), 'prospecto');
      assert.deepEqual(await app.page.evaluate(required), Array(6).fill([false, false]));

      await app.page.click('.btn-segment[data-value="ativo"]');
      assert.deepEqual(await app.page.evaluate(required), Array(6).fill([true, true]));
      assert.equal(await app.page.inputValue('#status'), 'ativo');
      // an active client with empty fiscal fields is refused by the form
      await app.page.fill('#name', 'Novo Ativo');
      await app.page.click('#save-client-button');
      assert.equal(await app.page.locator('#client-form').count(), 1);
      await app.page.click('.btn-segment[data-value="inativo"]');
      assert.deepEqual(await app.page.evaluate(required), Array(6).fill([false, false]));
      await app.page.click('.btn-segment[data-value="prospecto"]');

      // CEP keeps digits and puts the hyphen after the fifth (choosing "Ativo" opened the section)
      assert.equal(await app.page.$eval('#address-details-section', (d) => d.open), true);
      await app.page.fill('#cep', '24a1234567');
      assert.equal(await app.page.inputValue('#cep'), '24123-456');

      await app.page.fill('#phone', '21999998888');
      await app.page.click('#save-client-button');
      await app.page.waitForSelector('#client-list-wrapper');
      const stored = await app.page.evaluate(async () => (await getAllClients()).find((c) => c.name === 'Novo Ativo'));
      assert.equal(stored.status, 'prospecto');
      assert.equal(stored.phone, '(21) 99999-8888');
      assert.deepEqual(stored.address, { cep: '24123-456', street: '', number: '', complement: '', district: '', city: '', state: '' });
      assert.equal('avatarBase64' in stored, false);
      assert.equal(typeof stored.createdAt, 'string');
    } finally {
      await app.close();
    }
  });

  test('invalid e-mail and failing save keep the form; the save button is off while writing', async () => {
    const app = await openApp({ seed: async () => { await initDB(); await addClient({ name: 'Existente', status: 'ativo' }); } });
    try {
      await openClients(app);
      await app.page.click('#add-client-button');
      await app.page.waitForSelector('#client-form');
      await app.page.fill('#name', 'Beto');
      // passes the field's own check, fails the shared rule
      await app.page.fill('#email', 'beto@exemplo');
      const warn = await actThenWait(app, 'showMessageDialog', () => app.page.click('#save-client-button'));
      assert.deepEqual(warn.args, ['O endereço de e-mail informado não parece ser válido.\n\nPor favor, corrija-o ou deixe o campo em branco.', { title: 'E-mail Inválido', kind: 'warning' }]);
      assert.equal(await app.page.evaluate(() => document.activeElement.id), 'email');

      await app.page.fill('#email', 'beto@exemplo.com');
      await app.page.evaluate(() => {
        window.__adds = 0;
        // the write fails only when the test says so, so the button is seen while it runs
        window.addClient = () => { window.__adds += 1; return new Promise((_, reject) => { window.__failAdd = () => reject(new Error('cota excedida')); }); };
      });
      const err = await actThenWait(app, 'showMessageDialog', async () => {
        await app.page.evaluate(() => {
          const b = document.getElementById('save-client-button');
          b.click();
          b.click();
        });
        await app.page.waitForFunction(() => typeof window.__failAdd === 'function');
        assert.equal(await app.page.isDisabled('#save-client-button'), true);
        await app.page.evaluate(() => window.__failAdd());
      });
      assert.deepEqual(err.args, ['Erro ao salvar cliente.', { title: 'Erro', kind: 'error' }]);
      assert.equal(await app.page.evaluate(() => window.__adds), 1);
      assert.equal(await app.page.inputValue('#name'), 'Beto');
      assert.equal(await app.page.inputValue('#email'), 'beto@exemplo.com');
      assert.equal(await app.page.isEnabled('#save-client-button'), true);
    } finally {
      await app.close();
    }
  });

  test('an active client saved with the address section closed: the section opens, the first missing field gets the cursor, the box names what is missing', async () => {
    const app = await openApp({ seed: async () => { await initDB(); await addClient({ name: 'Lia', status: 'prospecto' }); } });
    try {
      await openClients(app);
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="prospecto"]'), 'Lia');
      await app.page.click('tr[data-id="1"] .btn-edit');
      await app.page.waitForSelector('#client-form');
      const open = () => app.page.$eval('#address-details-section', (d) => d.open);
      assert.equal(await open(), false);
      await app.page.click('.btn-segment[data-value="ativo"]');
      assert.equal(await open(), true);
      await app.page.fill('#document', '12345678901');
      await app.page.click('#address-details-section summary');
      assert.equal(await open(), false);

      const box = await actThenWait(app, 'showMessageDialog', () => app.page.click('#save-client-button'));
      assert.deepEqual(box.args, ['Um cliente ativo precisa de CPF/CNPJ, logradouro, número, bairro, cidade e UF.\n\nPreencha: Logradouro, Número, Bairro, Cidade, UF.',
        { title: 'Dados Obrigatórios', kind: 'warning' }]);
      assert.equal(await open(), true);
      await app.page.waitForFunction(() => document.activeElement.id === 'address_street');
      assert.equal((await app.page.evaluate(() => getClientById(1))).status, 'prospecto');

      for (const [id, value] of [['address_street', 'Rua B'], ['address_number', '10'], ['address_district', 'Centro'], ['address_city', 'Rio']]) {
        await app.page.fill(`#${id}`, value);
      }
      await app.page.selectOption('#address_state', 'RJ');
      await app.page.click('#save-client-button');
      await app.page.waitForSelector('#client-list-wrapper');
      assert.equal((await app.page.evaluate(() => getClientById(1))).status, 'ativo');
    } finally {
      await app.close();
    }
  });

  test('edit keeps createdAt and the stored picture; Remover stores null', async () => {
    const pic = 'data:image/jpeg;base64,/9j/4AAQSkZJRg==';
    const app = await openApp({
      seed: async (p) => {
        await initDB();
        await addClient({ name: 'Carla', status: 'ativo', document: '123.456.789-01', avatarBase64: p, createdAt: '2024-01-02T03:04:05.000Z',
          address: { cep: '', street: 'Rua A', number: '1', complement: '', district: 'Centro', city: 'Rio', state: 'RJ' } });
      },
      seedArg: pic,
    });
    try {
      await openClients(app);
      await app.page.click('tr[data-id="1"] .btn-edit');
      await app.page.waitForSelector('#client-form');
      assert.equal(await app.page.innerText('.view-header h2'), 'Editar Cliente');
      assert.equal(await app.page.$eval('#address-details-section', (d) => d.open), true);
      assert.equal(await app.page.inputValue('#address_state'), 'RJ');
      await app.page.fill('#name', 'Carla Dias');
      await app.page.click('#save-client-button');
      await app.page.waitForSelector('#client-list-wrapper');
      let stored = await app.page.evaluate(() => getClientById(1));
      assert.equal(stored.name, 'Carla Dias');
      assert.equal(stored.avatarBase64, pic);
      assert.equal(stored.createdAt, '2024-01-02T03:04:05.000Z');

      await app.page.click('tr[data-id="1"] .btn-edit');
      await app.page.waitForSelector('#client-form');
      await app.page.click('#btnRemoveAvatar');
      assert.equal(await app.page.isVisible('#btnRemoveAvatar'), false);
      await app.page.click('#save-client-button');
      await app.page.waitForSelector('#client-list-wrapper');
      stored = await app.page.evaluate(() => getClientById(1));
      assert.equal(stored.avatarBase64, null);
    } finally {
      await app.close();
    }
  });
});

describe('picture and row links', () => {
  const seed = async () => {
    await initDB();
    await addClient({ name: 'Dora', status: 'ativo', document: '123.456.789-01',
      address: { cep: '', street: 'Rua C', number: '5', complement: '', district: 'Centro', city: 'Rio', state: 'RJ' } });
  };

  test('a PNG is kept as its data URL; other pictures are refused', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await app.page.click('tr[data-id="1"] .btn-edit');
      await app.page.waitForSelector('#client-form');
      assert.equal(await app.page.isVisible('#btnRemoveAvatar'), false);

      const warn = await actThenWait(app, 'showMessageDialog', () => app.page.setInputFiles('#avatarUpload',
        { name: 'a.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') }));
      assert.deepEqual(warn.args, ['Escolha uma imagem PNG ou JPEG.', { title: 'Imagem Inválida', kind: 'warning' }]);
      assert.equal(await app.page.locator('#avatarPreview img').count(), 0);

      const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
      await app.page.setInputFiles('#avatarUpload', { name: 'a.png', mimeType: 'image/png', buffer: png });
      await app.page.waitForSelector('#avatarPreview img');
      assert.equal(await app.page.isVisible('#btnRemoveAvatar'), true);
      await app.page.click('#save-client-button');
      await app.page.waitForSelector('#client-list-wrapper');
      const stored = await app.page.evaluate(() => getClientById(1));
      assert.equal(stored.avatarBase64, 'data:image/png;base64,' + png.toString('base64'));
      assert.equal(await app.page.$eval('tr[data-id="1"] .table-avatar', (i) => i.getAttribute('src')), stored.avatarBase64);
    } finally {
      await app.close();
    }
  });

  test('the name opens the client page; Venda opens the checkout for that client', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await app.page.evaluate(() => {
        window.__sales = [];
        salesModule.renderNewSaleForm = (id) => window.__sales.push(id);
      });
      await app.page.click('tr[data-id="1"] .btn-new-sale');
      assert.deepEqual(await app.page.evaluate(() => window.__sales), [1]);
      await app.page.click('tr[data-id="1"] .client-detail-link');
      await app.page.waitForSelector('.client-detail-header');
      assert.equal(await app.page.innerText('.client-detail-header h2'), 'Dora');
      assert.equal(new URL(app.page.url()).hash, '');
    } finally {
      await app.close();
    }
  });
});

describe('conversion and delete', () => {
  const seed = async () => {
    await initDB();
    for (let i = 1; i <= 3; i++) await addClient({ name: `Ativo ${i}`, status: 'ativo' });
    const id = await addClient({ name: 'Lia Lead', status: 'prospecto', phone: '(11) 3333-4444' });
    await addSale({ clientId: id, totalAmount: 50, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: '2025-01-01T12:00:00.000Z', products: [] });
    await addInteraction({ clientId: id, type: 'Nota Manual', content: 'oi' });
    await addClientPackage({ clientId: id, saleId: 1, productId: 1, productName: 'P', totalSessions: 2, usedSessions: 0, status: 'active' });
  };

  test('Converter asks first, then the form requires the fiscal data and saves an active client, highlighted', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="prospecto"]'), 'Lia Lead');

      app.bridge.answer('showConfirmDialog', false);
      const no = await actThenWait(app, 'showConfirmDialog', () => app.page.click('.btn-convert'));
      assert.deepEqual(no.args, ["Para ativar 'Lia Lead' como cliente, precisamos de alguns dados adicionais como endereço e informações fiscais.",
        { title: 'Completar Cadastro do Cliente', kind: 'info', okLabel: 'Sim, completar', cancelLabel: 'Cancelar' }]);
      await app.page.waitForTimeout(100);
      assert.equal(await app.page.locator('#client-form').count(), 0);

      await app.page.click('.btn-convert');
      await app.page.waitForSelector('#client-form[data-mode="convert"]');
      assert.equal(await app.page.innerText('.view-header h2'), 'Ativar Cliente: Lia Lead');
      assert.equal(await app.page.innerText('#save-client-button'), 'Concluir e Ativar Cliente');
      assert.deepEqual(await app.page.$$eval('.btn-segment', (bs) => bs.map((b) => b.disabled)), [true, true, true]);
      assert.deepEqual(await app.page.$eval('#address-details-section', (d) => [d.open, d.classList.contains('section-highlight')]), [true, true]);
      assert.equal(await app.page.$eval('#document', (i) => i.required), true);

      await app.page.fill('#document', '12345678901');
      assert.equal(await app.page.inputValue('#document'), '123.456.789-01');
      await app.page.fill('#address_street', 'Rua B');
      await app.page.fill('#address_number', '10');
      await app.page.fill('#address_district', 'Centro');
      await app.page.fill('#address_city', 'Niterói');
      await app.page.selectOption('#address_state', 'RJ');
      await app.page.click('#save-client-button');
      await app.page.waitForSelector('tr.row-highlight');
      assert.equal(await app.page.$eval('tr.row-highlight', (tr) => tr.dataset.id), '4');
      assert.deepEqual(await app.page.$$eval('.filter-tab-btn.active', (b) => b.map((x) => x.dataset.statusFilter)), ['ativo']);
      const stored = await app.page.evaluate(() => getClientById(4));
      assert.equal(stored.status, 'ativo');
      assert.equal(stored.address.state, 'RJ');
    } finally {
      await app.close();
    }
  });

  test('Excluir asks, removes the client with its records, reports and redraws; cancelling keeps everything', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="todos"]'), 'Ativo 1');

      app.bridge.answer('showConfirmDialog', false);
      const ask = await actThenWait(app, 'showConfirmDialog', () => app.page.click('tr[data-id="4"] .btn-delete'));
      assert.deepEqual(ask.args, ['Excluir este cliente também removerá TODAS as suas vendas e histórico. Esta ação não pode ser desfeita.',
        { title: 'ATENÇÃO', kind: 'warning', okLabel: 'Excluir', cancelLabel: 'Cancelar' }]);
      await app.page.waitForTimeout(100);
      assert.equal(await app.page.evaluate(async () => Boolean(await getClientById(4))), true);

      const done = await actThenWait(app, 'showMessageDialog', () => app.page.click('tr[data-id="4"] .btn-delete'));
      assert.deepEqual(done.args, ['Cliente e dados excluídos.', { title: 'Exclusão Concluída', kind: 'info' }]);
      await app.page.waitForFunction(() => !document.querySelector('tr[data-id="4"]'));
      const left = await app.page.evaluate(async () => [
        await getClientById(4), (await getSalesByClientId(4)).length, (await getInteractionsByClientId(4)).length,
        (await getClientPackagesByClientId(4)).length, (await getAllClients()).length,
      ]);
      assert.deepEqual(left, [undefined, 0, 0, 0, 3]);
    } finally {
      await app.close();
    }
  });

  test('a failing delete reports the error and keeps the row', async () => {
    const app = await openApp({ seed });
    try {
      await openClients(app);
      await app.page.evaluate(() => { window.deleteClientAndRelatedData = () => Promise.reject(new Error('bloqueado')); });
      await relist(app, () => app.page.click('.filter-tab-btn[data-status-filter="prospecto"]'), 'Lia Lead');
      const err = await actThenWait(app, 'showMessageDialog', () => app.page.click('tr[data-id="4"] .btn-delete'));
      assert.deepEqual(err.args, ['Ocorreu um erro ao excluir.', { title: 'Erro', kind: 'error' }]);
      assert.equal(await app.page.locator('tr[data-id="4"]').count(), 1);
      assert.equal(await app.page.isEnabled('tr[data-id="4"] .btn-delete'), true);
    } finally {
      await app.close();
    }
  });
});

'use strict';
// Client detail page: timeline, notes, sales history with instalment groups, page listener.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, actThenWait, showClient } = require('./harness');

before(setup);
after(teardown);

const timelineItems = (app) => app.page.$$eval('#crm-timeline .timeline-item', (items) => items.map((li) => ({
  label: li.querySelector('strong').textContent,
  content: li.querySelector('p').textContent,
  cls: Array.from(li.classList).filter((c) => c !== 'timeline-item'),
})));

describe('sale id in a "Venda" text', () => {
  test('digits after the first "#" that has any', async () => {
    const app = await openApp({ seed: async () => { await initDB(); } });
    try {
      const cases = [
        ['Venda #00012 registrada (Pix - Pago): R$ 10,00.', 12],
        ['Venda #123456 registrada (Pix - Pago): R$ 10,00.', 123456],
        ['Venda registrada sem número', null],
        ['Venda # 5 e depois #0034x', 34],
        ['', null],
        [null, null],
      ];
      const got = await app.page.evaluate((rows) => rows.map(([c]) => crmModule.parseSaleIdFromContent(c)), cases);
      cases.forEach(([content, expected], i) => assert.equal(got[i], expected, JSON.stringify(content)));
    } finally {
      await app.close();
    }
  });
});

describe('client detail', () => {
  const seed = async () => {
    await initDB();
    await addClient({ name: 'Ana <b>Souza</b>', status: 'ativo', email: 'ana@ex.com', phone: '(21) 99999-8888' });
    await addClient({ name: 'Vazio', status: 'ativo' });
    const pago = await addSale({ clientId: 1, totalAmount: 10, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: '2025-03-01T12:00:00.000Z', products: [] });
    const cancel = await addSale({ clientId: 1, totalAmount: 20, paymentMethod: 'Pix', paymentStatus: 'Cancelado', saleDate: '2025-03-02T12:00:00.000Z', products: [] });
    const dev = await addSale({ clientId: 1, totalAmount: 30, paymentMethod: 'Pix', paymentStatus: 'Devolvido', saleDate: '2025-03-03T12:00:00.000Z', products: [] });
    const group = await addSale({ clientId: 1, totalAmount: 100, installments: 3, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', saleDate: '2025-03-10T12:00:00.000Z', products: [] });
    // only instalment 2 of the group is cancelled
    const inst2 = await getSaleById(group + 1);
    inst2.paymentStatus = 'Cancelado';
    await updateSale(inst2);
    // groups whose first instalment does not speak for the group: one refunded by an older
    // build while the rest is paid or due, and one refunded whole whose first was never paid
    const setStatuses = async (first, statuses) => {
      for (const [i, status] of statuses.entries()) await updateSale({ ...(await getSaleById(first + i)), paymentStatus: status });
    };
    const partly = await addSale({ clientId: 1, totalAmount: 100, installments: 3, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', saleDate: '2025-03-11T12:00:00.000Z', products: [] });
    await setStatuses(partly, ['Devolvido', 'Pago', 'A Receber']);
    const closed = await addSale({ clientId: 1, totalAmount: 100, installments: 3, paymentMethod: 'Cartão de Crédito', paymentStatus: 'A Receber', saleDate: '2025-03-12T12:00:00.000Z', products: [] });
    await setStatuses(closed, ['Cancelado', 'Devolvido', 'Cancelado']);
    const pad = (n) => String(n).padStart(5, '0');
    await addInteraction({ clientId: 1, type: 'Venda', content: `Venda #${pad(partly)} registrada (Cartão de Crédito - A Receber): R$ 100,00.`, timestamp: '2025-03-11T12:00:00.000Z' });
    await addInteraction({ clientId: 1, type: 'Venda', content: `Venda #${pad(closed)} registrada (Cartão de Crédito - A Receber): R$ 100,00.`, timestamp: '2025-03-12T12:00:00.000Z' });
    await addInteraction({ clientId: 1, type: 'Venda', content: `Venda #${pad(pago)} registrada (Pix - Pago): R$ 10,00.`, timestamp: new Date('2025-03-01T12:00:00Z') });
    await addInteraction({ clientId: 1, type: 'Venda', content: `Venda #${pad(cancel)} registrada (Pix - Pago): R$ 20,00.`, timestamp: '2025-03-02T12:00:00.000Z' });
    await addInteraction({ clientId: 1, type: 'Venda', content: `Venda #${pad(dev)} registrada (Pix - Pago): R$ 30,00.`, timestamp: new Date('2025-03-03T12:00:00Z') });
    await addInteraction({ clientId: 1, type: 'Venda', content: 'Venda #99999 registrada (Pix - Pago): R$ 1,00.', timestamp: '2025-03-04T12:00:00.000Z' });
    await addInteraction({ clientId: 1, type: 'Nota Manual', content: '<img src=x id=evil>', timestamp: '2025-02-01T00:00:00.000Z' });
  };

  test('timeline mixes date values and ISO text, newest first, with sale states', async () => {
    const app = await openApp({ seed });
    try {
      await showClient(app, 1);
      assert.equal(await app.page.innerText('.client-detail-header h2'), 'Ana <b>Souza</b>');
      assert.equal(await app.page.innerText('#client-detail-contact'), 'ana@ex.com - (21) 99999-8888');
      assert.deepEqual(await timelineItems(app), [
        // a group refunded and cancelled is closed, not refunded whole; one partly refunded is partial
        { label: 'Venda (Encerrada)', content: 'Venda #00010 registrada (Cartão de Crédito - A Receber): R$ 100,00.', cls: ['interaction-refunded'] },
        { label: 'Venda (Parcial)', content: 'Venda #00007 registrada (Cartão de Crédito - A Receber): R$ 100,00.', cls: [] },
        { label: 'Venda', content: 'Venda #99999 registrada (Pix - Pago): R$ 1,00.', cls: [] },
        { label: 'Venda (Devolvida)', content: 'Venda #00003 registrada (Pix - Pago): R$ 30,00.', cls: ['interaction-refunded'] },
        { label: 'Venda (Cancelada)', content: 'Venda #00002 registrada (Pix - Pago): R$ 20,00.', cls: ['interaction-cancelled'] },
        { label: 'Venda', content: 'Venda #00001 registrada (Pix - Pago): R$ 10,00.', cls: [] },
        { label: 'Nota Manual', content: '<img src=x id=evil>', cls: [] },
      ]);
      assert.equal(await app.page.locator('#evil').count(), 0);
      // no package: section hidden
      assert.equal(await app.page.isVisible('#client-packages-section'), false);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('sales history: one row per instalment group, struck rows for cancelled and refunded', async () => {
    const app = await openApp({ seed });
    try {
      await showClient(app, 1);
      const rows = await app.page.$$eval('#client-sales-body tr', (trs) => trs.map((tr) => ({
        date: tr.children[0].textContent.trim(),
        amount: tr.children[1].innerText.replace(/\s+/g, ' ').trim(),
        cls: tr.className,
        id: tr.querySelector('.btn-receipt').dataset.id,
        disabled: tr.querySelector('.btn-receipt').disabled,
        title: tr.querySelector('.btn-receipt').title,
      })));
      assert.deepEqual(rows, [
        // a closed mix is struck whole; a mix still open shows each status's share, struck
        // only where refunded or cancelled
        { date: '12/03/2025', amount: 'R$ 100,00 1 de 3 devolvidas · R$ 33,33 2 de 3 canceladas · R$ 66,67 (Parcelado em 3x)', cls: 'sale-refunded', id: '10', disabled: true, title: 'Ação indisponível' },
        { date: '11/03/2025', amount: 'R$ 100,00 1 de 3 pagas · R$ 33,33 1 de 3 a receber · R$ 33,33 1 de 3 devolvidas · R$ 33,34 (Parcelado em 3x)', cls: '', id: '7', disabled: false, title: 'Gerar Recibo Unificado' },
        { date: '10/03/2025', amount: 'R$ 100,00 2 de 3 a receber · R$ 66,67 1 de 3 canceladas · R$ 33,33 (Parcelado em 3x)', cls: '', id: '4', disabled: false, title: 'Gerar Recibo Unificado' },
        { date: '03/03/2025', amount: 'R$ 30,00', cls: 'sale-refunded', id: '3', disabled: true, title: 'Ação indisponível' },
        { date: '02/03/2025', amount: 'R$ 20,00', cls: 'sale-cancelled', id: '2', disabled: true, title: 'Ação indisponível' },
        { date: '01/03/2025', amount: 'R$ 10,00', cls: '', id: '1', disabled: false, title: 'Gerar Recibo Unificado' },
      ]);
      assert.equal(await app.page.$eval('tr.sale-cancelled strong', (s) => s.style.textDecoration), 'line-through');
      const struck = (id) => app.page.$eval(`#client-sales-body tr[data-id="${id}"]`, (tr) =>
        Array.from(tr.querySelectorAll('strong, small'), (el) => el.style.textDecoration === 'line-through'));
      assert.deepEqual(await struck(7), [false, false, false, true, false]);

      // "Recibo" on this page opens the receipt of the row's record once
      await app.page.evaluate(() => {
        window.__receipts = [];
        receiptsModule.renderReceiptView = (...args) => { window.__receipts.push(args); };
      });
      await app.page.click('#client-sales-body tr[data-id="4"] .btn-receipt');
      assert.deepEqual(await app.page.evaluate(() => window.__receipts), [[4, 'client-detail']]);

      // the same class in another view is left to that view
      await app.page.evaluate(() => {
        contentArea.innerHTML = '<button class="btn-receipt" data-id="1">Recibo</button>';
      });
      await app.page.click('.btn-receipt');
      assert.deepEqual(await app.page.evaluate(() => window.__receipts.length), 1);
    } finally {
      await app.close();
    }
  });

  test('notes: saved at the top without redraw; empty note ignored; entries deleted after confirm', async () => {
    const app = await openApp({ seed });
    try {
      await showClient(app, 2);
      assert.equal(await app.page.innerText('#crm-timeline'), 'Nenhuma interação.');
      assert.equal(await app.page.innerText('#client-sales-body'), 'Nenhuma venda.');

      await app.page.fill('#interaction-note', '   ');
      await app.page.click('#save-interaction-note');
      await app.page.fill('#interaction-note', '  Ligar <amanhã>  ');
      await app.page.click('#save-interaction-note');
      await app.page.waitForSelector('#crm-timeline .timeline-item');
      assert.deepEqual(await timelineItems(app), [{ label: 'Nota Manual', content: 'Ligar <amanhã>', cls: [] }]);
      assert.equal(await app.page.inputValue('#interaction-note'), '');
      const stored = await app.page.evaluate(async () => (await getInteractionsByClientId(2)).map((i) => [i.type, i.content, typeof i.timestamp]));
      assert.deepEqual(stored, [['Nota Manual', 'Ligar <amanhã>', 'string']]);

      app.bridge.answer('showConfirmDialog', false);
      await app.page.hover('.timeline-item');
      const ask = await actThenWait(app, 'showConfirmDialog', () => app.page.click('.btn-delete-interaction'));
      assert.deepEqual(ask.args, ['Excluir esta entrada do histórico?', { title: 'ZARO Riroza', kind: 'info' }]);
      assert.equal(await app.page.locator('.timeline-item').count(), 1);
      await app.page.click('.btn-delete-interaction');
      await app.page.waitForFunction(() => !document.querySelector('.timeline-item'));
      // the last entry leaves an empty list, without the paragraph
      assert.equal(await app.page.innerText('#crm-timeline'), '');
      assert.equal(await app.page.evaluate(async () => (await getInteractionsByClientId(2)).length), 0);
    } finally {
      await app.close();
    }
  });

  test('a failing note save keeps the text and the list', async () => {
    const app = await openApp({ seed });
    try {
      await showClient(app, 2);
      await app.page.evaluate(() => { window.addInteraction = () => Promise.reject(new Error('falhou')); });
      await app.page.fill('#interaction-note', 'importante');
      await actThenWait(app, 'showMessageDialog', () => app.page.click('#save-interaction-note'));
      assert.equal(await app.page.inputValue('#interaction-note'), 'importante');
      assert.equal(await app.page.innerText('#crm-timeline'), 'Nenhuma interação.');
      assert.equal(await app.page.isEnabled('#save-interaction-note'), true);
    } finally {
      await app.close();
    }
  });

  test('header actions and a missing client', async () => {
    const app = await openApp({ seed });
    try {
      await app.page.evaluate(() => {
        window.__calls = [];
        salesModule.renderNewSaleForm = (id) => window.__calls.push(['sale', id]);
        quotesModule.renderQuoteForm = (id) => window.__calls.push(['quote', id]);
      });
      await showClient(app, 1);
      await app.page.click('#new-sale-for-client');
      await app.page.click('#new-quote-for-client');
      assert.deepEqual(await app.page.evaluate(() => window.__calls), [['sale', 1], ['quote', 1]]);
      await app.page.click('#back-to-clients');
      await app.page.waitForSelector('#client-list-wrapper');

      const alertCall = await actThenWait(app, 'alert', () => app.page.evaluate(() => crmModule.renderClientDetailView(42)));
      assert.equal(alertCall.args[0], 'Cliente não encontrado.');
      await app.page.waitForSelector('#client-list-wrapper');
    } finally {
      await app.close();
    }
  });
});

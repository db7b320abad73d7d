'use strict';
// WhatsApp: template filling as a table, and the composer driven from the client page.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, openBlank } = require('./harness');

before(setup);
after(teardown);

describe('buildWhatsappMessage', () => {
  test('fills placeholders in one pass', async () => {
    const blank = await openBlank({ scripts: ['js/database.js', 'js/utils.js', 'js/modules/whatsapp.js'] });
    try {
      const cases = [
        // [template, client, doc, settings, expected]
        ['', { name: 'Ana' }, { id: 1, totalAmount: 1 }, {}, ''],
        ['{client_name}, oi {client_name}!', { name: 'Ana' }, {}, {}, 'Ana, oi Ana!'],
        ['Olá {cliente} {CLIENT_NAME} {client_name', { name: 'Ana' }, {}, {}, 'Olá {cliente} {CLIENT_NAME} {client_name'],
        ['nº {doc_number}', {}, { id: 7 }, {}, 'nº 00007'],
        ['nº {doc_number}', {}, { id: 123456 }, {}, 'nº 123456'],
        ['{doc_value}', {}, { totalAmount: 1234.5 }, {}, 'R$\u00a01.234,50'],
        ['{doc_value}', {}, { totalAmount: 'abc' }, {}, 'R$\u00a00,00'],
        ['{doc_value}', {}, { totalAmount: '__NaN__' }, {}, 'R$\u00a00,00'],
        ['{doc_value}', {}, {}, {}, 'R$\u00a00,00'],
        ['{company_name}', {}, {}, {}, 'sua empresa'],
        ['{company_name}', {}, {}, { name: 'Loja X' }, 'Loja X'],
        // values are never read as replacement patterns nor expanded again
        ['Oi {client_name}', { name: 'A $& B $1 $$' }, {}, {}, 'Oi A $& B $1 $$'],
        ['{client_name} / {company_name}', { name: '{company_name}' }, {}, { name: 'Loja' }, '{company_name} / Loja'],
        ['{doc_number}{doc_number}', { name: 'x' }, { id: 12 }, {}, '0001200012'],
      ];
      const got = await blank.page.evaluate((rows) => rows.map(([t, c, d, s]) => {
        if (d.totalAmount === '__NaN__') d.totalAmount = NaN;
        return buildWhatsappMessage(t, c, d, s);
      }), cases.map((r) => r.slice(0, 4)));
      cases.forEach((row, i) => {
        assert.equal(got[i], row[4], `template ${JSON.stringify(row[0])} with ${JSON.stringify(row.slice(1, 4))}`);
      });
    } finally {
      await blank.close();
    }
  });
});

describe('composer', () => {
  const seed = async () => {
    await initDB();
    await addClient({ name: 'Ana Souza', status: 'ativo', phone: '(21) 99999-8888' });
    await addClient({ name: 'Sem Fone', status: 'ativo', phone: '' });
  };

  // Starts waiting for the host call before the click, so a fast answer is not missed.
  async function clickThenWait(app, selector, service) {
    const call = app.bridge.waitFor(service, 1, 15000);
    await app.page.click(selector);
    return call;
  }

  async function openComposer(app, clientId) {
    await app.page.evaluate((id) => crmModule.renderClientDetailView(id), clientId);
    await app.page.click('#whatsapp-client-btn');
    await app.page.waitForSelector('#whatsapp-message');
  }

  test('sends the edited text: records it, closes, waits for the box, then opens the encoded link', async () => {
    const app = await openApp({ seed });
    try {
      await openComposer(app, 1);
      const box = app.page.locator('.modal-content');
      assert.match(await box.innerText(), /Enviar WhatsApp para Ana Souza/);
      assert.match(await box.innerText(), /Número: \(21\) 99999-8888/);
      assert.equal(await app.page.inputValue('#whatsapp-message'),
        'Olá Ana Souza, tudo bem? Entramos em contato referente aos nossos serviços.');

      await app.page.fill('#whatsapp-message', 'Oi & até já\nabraço (fim)!');
      const opened = await clickThenWait(app, '#send-whatsapp-btn', 'openExternalLink');
      assert.equal(opened.args[0],
        'https://wa.me/5521999998888?text=Oi%20%26%20at%C3%A9%20j%C3%A1%0Aabra%C3%A7o%20(fim)!');

      const services = app.bridge.calls().map((c) => c.service);
      assert.deepEqual(services, ['showMessageDialog', 'openExternalLink']);
      const [msg] = app.bridge.calls('showMessageDialog');
      assert.equal(msg.args[0], 'Preparando para abrir o WhatsApp. A conversa aparecerá em seu navegador ou no aplicativo WhatsApp Desktop.');
      assert.deepEqual(msg.args[1], { title: 'Aguarde', kind: 'info' });
      assert.equal(await app.page.locator('.modal-overlay').count(), 0);

      const entries = await app.page.evaluate(async () => (await getInteractionsByClientId(1)).map((i) => ({
        type: i.type, content: i.content, isDate: i.timestamp instanceof Date,
      })));
      assert.deepEqual(entries, [{ type: 'WhatsApp', content: 'Tentativa de envio: "Oi & até já\nabraço (fim)!"', isDate: true }]);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('a failing timeline write still opens the link', async () => {
    const app = await openApp({ seed });
    try {
      await openComposer(app, 1);
      await app.page.evaluate(() => { window.addInteraction = () => Promise.reject(new Error('disco cheio')); });
      await clickThenWait(app, '#send-whatsapp-btn', 'openExternalLink');
      assert.equal(await app.page.locator('.modal-overlay').count(), 0);
    } finally {
      await app.close();
    }
  });

  test('no phone digits: alert, composer stays, nothing recorded or opened; Fechar records nothing', async () => {
    const app = await openApp({ seed });
    try {
      await openComposer(app, 2);
      const alertCall = await clickThenWait(app, '#send-whatsapp-btn', 'alert');
      assert.equal(alertCall.args[0], 'O cliente selecionado não possui um número de telefone válido para envio via WhatsApp.');
      assert.equal(await app.page.locator('#whatsapp-message').count(), 1);
      assert.equal(await app.page.isEnabled('#send-whatsapp-btn'), true);

      await app.page.click('#close-modal-btn');
      assert.equal(await app.page.locator('.modal-overlay').count(), 0);
      // a click outside the box closes too
      await app.page.click('#whatsapp-client-btn');
      await app.page.mouse.click(5, 5);
      assert.equal(await app.page.locator('.modal-overlay').count(), 0);

      assert.equal(app.bridge.calls('openExternalLink').length, 0);
      const count = await app.page.evaluate(async () => (await getInteractionsByClientId(2)).length);
      assert.equal(count, 0);
    } finally {
      await app.close();
    }
  });

  test('a double click on Enviar sends once', async () => {
    const app = await openApp({ seed });
    try {
      await openComposer(app, 1);
      const opened = app.bridge.waitFor('openExternalLink');
      await app.page.evaluate(() => {
        const b = document.getElementById('send-whatsapp-btn');
        b.click();
        b.click();
      });
      await opened;
      await app.page.waitForTimeout(200);
      assert.equal(app.bridge.calls('openExternalLink').length, 1);
      const count = await app.page.evaluate(async () => (await getInteractionsByClientId(1)).length);
      assert.equal(count, 1);
    } finally {
      await app.close();
    }
  });

  test('the web send link form', async () => {
    const blank = await openBlank({ scripts: ['js/utils.js', 'js/modules/whatsapp.js'] });
    try {
      const link = await blank.page.evaluate(() => buildWhatsappWebSendLink(whatsappPhoneDigits('(11) 3333-4444'), 'a b&c'));
      assert.equal(link, 'https://web.whatsapp.com/send?phone=551133334444&text=a%20b%26c');
    } finally {
      await blank.close();
    }
  });
});

'use strict';
// Settings page: the save that merges the shown tab into the stored record, the e-mail
// check, pictures, the branding failure after a stored save, and the data tab.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, waitForStartup } = require('./harness');

before(setup);
after(teardown);

// 1x1 pictures, real PNG and JPEG bytes.
const PNG_B64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const PNG = 'data:image/png;base64,' + PNG_B64;
const JPEG_B64 = '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=';
const JPEG = 'data:image/jpeg;base64,' + JPEG_B64;
const OLD_LOGO = PNG;

async function openSettings(stored, tab) {
  const app = await openApp({
    seed: async (record) => {
      await initDB();
      if (record) await saveSettings(record);
    },
    seedArg: stored || null,
  });
  await app.page.evaluate((t) => settingsModule.renderSettingsView(t), tab);
  await app.page.waitForSelector('#settings-content .styled-form, #settings-content .category-manager');
  return app;
}

// Clicks save, waits for the reload the save ends with, and reads the stored record.
async function saveAndReload(app) {
  const { page } = app;
  await Promise.all([page.waitForEvent('load'), page.click('#save-settings-btn')]);
  await waitForStartup(page);
  return page.evaluate(async () => (await getSettings()) || null);
}

const STORED = {
  name: 'Loja Antiga',
  documentNumber: '123.456.789-01',
  email: 'loja@exemplo.com',
  appName: 'Minha Loja',
  appLogoBase64: OLD_LOGO,
  receiptLogoBase64: OLD_LOGO,
  signatureBase64: OLD_LOGO,
  appMode: 'service',
  document: 'legado-doc',
  businessLogoBase64: 'legado-logo',
};

describe('save merges the shown tab into the stored record', () => {
  const cases = [
    {
      name: 'general tab, pictures untouched: other tabs, legacy keys and pictures kept',
      stored: STORED,
      tab: 'general',
      act: async (page) => {
        await page.fill('#businessName', ' Loja Nova ');
        await page.selectOption('#appMode', 'tech');
      },
      expect: {
        ...STORED, id: 1, name: ' Loja Nova ', appMode: 'tech', address: '', phone: '',
        whatsappQuoteTemplate: '', whatsappReceiptTemplate: '', signatureType: 'text',
        signatureText: 'Loja Antiga', signatureRole: '',
      },
    },
    {
      name: 'branding tab, logo removed: company data kept, logo null',
      stored: STORED,
      tab: 'branding',
      act: async (page) => {
        await page.click('.btn-remove-image[data-target="appLogo"]');
        await page.fill('#appName', 'Outra Marca');
      },
      expect: { ...STORED, id: 1, appName: 'Outra Marca', appLogoBase64: null },
    },
    {
      name: 'no stored record, branding saved untouched: only the default name',
      stored: null,
      tab: 'branding',
      act: async () => {},
      expect: { id: 1, appName: 'ZARO Riroza' },
    },
    {
      name: 'general tab, receipt logo removed then a JPEG picked: the new picture wins',
      stored: STORED,
      tab: 'general',
      act: async (page) => {
        await page.click('.btn-remove-image[data-target="receiptLogo"]');
        await page.setInputFiles('#receiptLogoUpload', {
          name: 'logo.jpg', mimeType: 'image/jpeg', buffer: Buffer.from(JPEG_B64, 'base64'),
        });
        await page.waitForSelector('#receiptLogoPreview img');
      },
      expect: {
        ...STORED, id: 1, receiptLogoBase64: JPEG, address: '', phone: '',
        whatsappQuoteTemplate: '', whatsappReceiptTemplate: '', signatureType: 'text',
        signatureText: 'Loja Antiga', signatureRole: '',
      },
    },
    {
      name: 'general tab, signature image picked after choosing "Imagem"',
      stored: { name: 'Ana' },
      tab: 'general',
      act: async (page) => {
        await page.click('.settings-sub-nav-link[data-subtab="signature"]');
        assert.equal(await page.isVisible('#signature-image-group'), false);
        await page.check('input[name="signatureType"][value="image"]');
        assert.equal(await page.isVisible('#signature-image-group'), true);
        await page.setInputFiles('#signatureUpload', {
          name: 'assinatura.png', mimeType: 'image/png', buffer: Buffer.from(PNG_B64, 'base64'),
        });
        await page.waitForSelector('#signaturePreview img');
        await page.fill('#signatureRole', 'Gerente');
      },
      expect: {
        id: 1, name: 'Ana', documentNumber: '', address: '', phone: '', email: '', appMode: 'service',
        whatsappQuoteTemplate: '', whatsappReceiptTemplate: '', signatureType: 'image',
        signatureText: 'Ana', signatureRole: 'Gerente', signatureBase64: PNG,
      },
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const app = await openSettings(c.stored, c.tab);
      await c.act(app.page);
      const written = await saveAndReload(app);
      assert.deepEqual(written, c.expect);
      const success = app.bridge.boxes().find((b) => b.text === 'Configurações salvas! O sistema será recarregado.');
      assert.ok(success, 'success box shown');
      assert.equal(success.options.title, 'Sucesso');
      assert.deepEqual(app.errors, []);
      await app.close();
    });
  }
});

test('e-mail check: an address without "@" stops the save; a valid one is stored', async () => {
  const app = await openSettings({ name: 'Loja', email: 'ok@exemplo.com' }, 'general');
  const { page } = app;
  await page.fill('#businessEmail', 'semarroba.com');
  await page.click('.settings-sub-nav-link[data-subtab="whatsapp"]');
  const shown = app.bridge.waitFor('showMessageDialog');
  await page.click('#save-settings-btn');
  await shown;
  const [box] = app.bridge.boxes();
  assert.equal(box.text, 'Email inválido.');
  assert.deepEqual(box.options, { title: 'Atenção', kind: 'warning' });
  await page.waitForFunction(() => document.activeElement.id === 'businessEmail');
  assert.equal(await page.isVisible('#businessEmail'), true);
  assert.equal(await page.evaluate(async () => (await getSettings()).email), 'ok@exemplo.com');

  await page.fill('#businessEmail', 'nova@exemplo.com.br');
  const written = await saveAndReload(app);
  assert.equal(written.email, 'nova@exemplo.com.br');
  await app.close();
});

test('a failing brand redraw after a stored save still confirms and reloads', async () => {
  const app = await openSettings({ name: 'Loja' }, 'branding');
  await app.page.evaluate(() => {
    window.updateAppBranding = () => Promise.reject(new Error('falha de desenho'));
  });
  await app.page.fill('#appName', 'Marca Nova');
  const written = await saveAndReload(app);
  assert.equal(written.appName, 'Marca Nova');
  assert.ok(app.bridge.boxes().some((b) => b.text.startsWith('Configurações salvas!')));
  assert.ok(!app.bridge.boxes().some((b) => b.text === 'Erro ao salvar.'));
  assert.equal(await app.page.locator('#app-branding-container').innerText(), 'Marca Nova');
  await app.close();
});

test('pictures: only real PNG or JPEG files are taken; others leave the stored logo', async () => {
  const refused = [
    { name: 'logo.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a\x01\x00\x01\x00', 'latin1') },
    { name: 'falso.png', mimeType: 'image/png', buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>') },
  ];
  const app = await openSettings({ appLogoBase64: OLD_LOGO }, 'branding');
  const { page } = app;
  for (const file of refused) {
    const shown = app.bridge.waitFor('showMessageDialog');
    await page.setInputFiles('#appLogoUpload', file);
    const box = await shown;
    assert.equal(box.args[0], 'Escolha uma imagem PNG ou JPEG.', file.name);
    assert.equal(await page.inputValue('#appLogoUpload'), '', file.name);
  }
  const written = await saveAndReload(app);
  assert.equal(written.appLogoBase64, OLD_LOGO);
  await app.close();
});

test('stored values with markup are shown as field values, not markup', async () => {
  const evil = '"><img src=x id=injected>';
  const app = await openSettings({ name: evil, whatsappQuoteTemplate: '</textarea><b id=injected2>' }, 'general');
  const { page } = app;
  assert.equal(await page.inputValue('#businessName'), evil);
  assert.equal(await page.inputValue('#signatureText'), evil);
  assert.equal(await page.inputValue('#whatsappQuoteTemplate'), '</textarea><b id=injected2>');
  assert.equal(await page.locator('#injected, #injected2').count(), 0);
  // a stored picture that is not a PNG/JPEG data URL is never drawn
  await page.evaluate(async () => {
    await saveSettings({ appLogoBase64: 'javascript:alert(1)' });
    await settingsModule.renderSettingsView('branding');
  });
  assert.equal(await page.locator('#appLogoPreview img').count(), 0);
  assert.equal(await page.locator('#appLogoPreview').innerText(), 'Sem logo');
  await app.close();
});

test('tab links, unknown tab name and the default values before any save', async () => {
  const app = await openSettings(null, 'nada');
  const { page } = app;
  assert.equal(await page.locator('.settings-nav-link.active').count(), 0);
  assert.equal(await page.inputValue('#businessName'), '');
  assert.equal(await page.inputValue('#signatureText'), '');
  assert.equal(await page.inputValue('#appMode'), 'service');
  await page.click('.settings-nav-link[data-tab="accounts"]');
  await page.waitForSelector('#accounts-list');
  assert.deepEqual(
    await page.locator('.settings-nav-link.active').evaluateAll((ls) => ls.map((l) => l.dataset.tab)),
    ['accounts'],
  );
  await app.close();
});

describe('data tab', () => {
  test('version label follows the host, falling back to v4.0.0', async () => {
    const app = await openSettings(null, 'data');
    await app.page.waitForFunction(() => document.getElementById('app-current-version').textContent === 'v5.0.0');
    app.bridge.answer('getAppVersion', new Error('sem versão'));
    await app.page.evaluate(() => settingsModule.renderSettingsView('data'));
    await app.page.waitForFunction(() => document.getElementById('app-current-version').textContent === 'v4.0.0');
    await app.close();
  });

  test('"Acessar Central" opens the download page, else shows its address', async () => {
    const app = await openSettings(null, 'data');
    const opened = app.bridge.waitFor('openExternalLink');
    await app.page.click('#btn-check-updates');
    const call = await opened;
    const url = call.args[0];
    assert.match(url, /^https:\/\/\w\w+.*\/apps\/zaro-radiva\.html$/);
    assert.equal(app.bridge.calls('showMessageDialog').length, 0);

    app.bridge.answer('openExternalLink', new Error('failed regex validation'));
    const shown = app.bridge.waitFor('showMessageDialog');
    await app.page.click('#btn-check-updates');
    const box = await shown;
    assert.equal(box.args[0], 'Não foi possível abrir o link. Acesse: ' + url);
    assert.equal(box.args[1], undefined);
    await app.close();
  });
});

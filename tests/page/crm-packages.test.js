'use strict';
// Session packages on the client page: display states, visits, undo, archive.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, actThenWait, showClient } = require('./harness');

before(setup);
after(teardown);

// Waits for the page to be drawn again after a package action.
async function redrawn(app, action) {
  await app.page.evaluate(() => { document.querySelector('.client-detail-body').dataset.old = '1'; });
  await action();
  await app.page.waitForFunction(() => {
    const body = document.querySelector('.client-detail-body');
    return body && !body.dataset.old;
  });
}

describe('display state', () => {
  test('status x sessions x expiry against today', async () => {
    const app = await openApp({ seed: async () => { await initDB(); } });
    try {
      // today is 15/06/2025 local; expiry moments are local days
      const rows = [
        // [status, used, total, expiry (local y-m-d or null), expected]
        ['active', 0, 5, null, 'active'],
        ['active', 2, 5, '2025-06-15', 'active'],
        ['active', 2, 5, '2025-06-14', 'expired'],
        ['active', 5, 5, '2025-06-14', 'completed'],
        ['active', 5, 5, null, 'completed'],
        ['completed', 4, 5, null, 'completed'],
        ['completed', 5, 5, '2025-01-01', 'completed'],
        ['refunded', 0, 5, '2025-01-01', 'refunded'],
        ['refunded', 5, 5, null, 'refunded'],
        ['active', 0, 0, null, 'completed'],
      ];
      const got = await app.page.evaluate((cases) => {
        const today = new Date(2025, 5, 15, 9, 0, 0);
        return cases.map(([status, used, total, expiry]) => {
          let expiryDate = null;
          if (expiry) {
            const [y, m, d] = expiry.split('-').map(Number);
            expiryDate = new Date(y, m - 1, d, 23, 30).toISOString();
          }
          return crmModule.packageDisplayState({ status, usedSessions: used, totalSessions: total, expiryDate }, today);
        });
      }, rows);
      rows.forEach((row, i) => assert.equal(got[i], row[4], JSON.stringify(row.slice(0, 4))));
    } finally {
      await app.close();
    }
  });

  test('cards: order, pills, actions, expiry text and bar width', async () => {
    const app = await openApp({ seed: async () => { await initDB(); } });
    try {
      const cards = await app.page.evaluate(() => {
        // sold on 10 March at noon UTC, valid for 30 days (local calendar days)
        const sale = new Date('2026-03-10T12:00:00.000Z');
        const expiry = new Date(sale);
        expiry.setDate(expiry.getDate() + 30);
        const html = crmModule.buildPackagesHtml([
          { id: 1, productName: 'Antigo', status: 'completed', usedSessions: 4, totalSessions: 4, expiryDate: null },
          { id: 2, productName: 'Restaurado', status: 'active', usedSessions: 0, totalSessions: 0, expiryDate: null },
          { id: 3, productName: 'Estornado', status: 'refunded', usedSessions: 1, totalSessions: 4, expiryDate: null },
          { id: 4, productName: 'Pilates <b>x</b>', status: 'active', usedSessions: 1, totalSessions: 4, expiryDate: expiry.toISOString() },
          { id: 5, productName: 'Arquivado', status: 'active', usedSessions: 0, totalSessions: 4, archived: true },
          { id: 6, productName: 'Vencido', status: 'active', usedSessions: 1, totalSessions: 4, expiryDate: '2020-01-01T12:00:00.000Z' },
        ], new Date('2026-03-20T12:00:00.000Z'));
        const box = document.createElement('div');
        box.innerHTML = html;
        return Array.from(box.querySelectorAll('.package-card')).map((card) => ({
          cls: Array.from(card.classList).filter((c) => c !== 'package-card'),
          name: card.querySelector('.package-name').textContent,
          progress: card.querySelector('.package-progress-text').textContent,
          width: card.querySelector('.progress').style.width,
          expiry: card.querySelector('.package-expiry').textContent,
          actions: Array.from(card.querySelector('.package-actions').children).map((el) => el.textContent.trim() || el.className),
        }));
      });
      assert.deepEqual(cards, [
        { cls: ['status-completed'], name: 'Restaurado', progress: 'Sessões: 0 / 0', width: '0%', expiry: 'Sem validade', actions: ['Concluído', 'btn-archive-package'] },
        { cls: [], name: 'Pilates <b>x</b>', progress: 'Sessões: 1 / 4', width: '25%', expiry: 'Expira em: 09/04/2026', actions: ['+ Visita', 'Desfazer'] },
        { cls: ['status-expired'], name: 'Vencido', progress: 'Sessões: 1 / 4', width: '25%', expiry: 'Expira em: 01/01/2020 (Expirado)', actions: ['Expirado', 'btn-archive-package'] },
        { cls: ['status-completed'], name: 'Antigo', progress: 'Sessões: 4 / 4', width: '100%', expiry: 'Sem validade', actions: ['Concluído', 'btn-archive-package'] },
        { cls: ['status-refunded'], name: 'Estornado', progress: 'Sessões: 1 / 4', width: '25%', expiry: 'Sem validade', actions: ['Estornado', 'btn-archive-package'] },
      ]);
      assert.equal(await app.page.evaluate(() => crmModule.buildPackagesHtml([{ id: 1, archived: true, status: 'active' }])), '');
    } finally {
      await app.close();
    }
  });
});

describe('visits', () => {
  const seed = async () => {
    await initDB();
    await addClient({ name: 'Bia', status: 'ativo' });
    await addClientPackage({ clientId: 1, saleId: 10, productId: 1, productName: 'Pilates', totalSessions: 2, usedSessions: 0,
      purchaseDate: '2025-01-01T12:00:00.000Z', expiryDate: null, status: 'active' });
  };
  const stored = (app) => app.page.evaluate(async () => {
    const [p] = await getClientPackagesByClientId(1);
    const entries = (await getInteractionsByClientId(1)).map((i) => [i.type, i.content]);
    return { used: p.usedSessions, status: p.status, archived: Boolean(p.archived), entries };
  });

  test('register to completion, undo, and the timeline entries', async () => {
    const app = await openApp({ seed });
    try {
      await showClient(app, 1);
      assert.equal(await app.page.isVisible('#client-packages-section'), true);
      assert.equal(await app.page.locator('.btn-revert-session').count(), 0);

      app.bridge.answer('showConfirmDialog', false);
      const ask = await actThenWait(app, 'showConfirmDialog', () => app.page.click('.btn-register-session'));
      assert.deepEqual(ask.args, ['Confirmar o uso de 1 sessão para "Pilates"?\n\nRestarão 1 sessões.',
        { title: 'Registrar Visita', kind: 'info', okLabel: 'Confirmar' }]);
      await app.page.waitForTimeout(100);
      assert.deepEqual(await stored(app), { used: 0, status: 'active', archived: false, entries: [] });

      await redrawn(app, () => app.page.click('.btn-register-session'));
      assert.deepEqual(await stored(app), { used: 1, status: 'active', archived: false, entries: [['Sessão', 'Sessão 1/2 registrada para: Pilates.']] });
      assert.equal(await app.page.locator('.btn-revert-session').count(), 1);

      await redrawn(app, () => app.page.click('.btn-register-session'));
      assert.equal((await stored(app)).status, 'completed');
      assert.match(await app.page.innerText('.package-card.status-completed .package-actions'), /Concluído/);
      assert.equal(await app.page.locator('.btn-register-session, .btn-revert-session').count(), 0);
      assert.equal(await app.page.locator('.btn-archive-package').count(), 1);

      // undo from the page's own call (the completed card no longer offers it)
      const undoAsk = await actThenWait(app, 'showConfirmDialog', () => app.page.evaluate(() => crmModule.handleRevertSession(1, 1)));
      assert.deepEqual(undoAsk.args, ['Deseja corrigir o saldo de sessões e devolver 1 visita para "Pilates"?',
        { title: 'Corrigir Registro', kind: 'info', okLabel: 'Sim, Corrigir' }]);
      await app.page.waitForSelector('.btn-revert-session');
      const after = await stored(app);
      assert.equal(after.used, 1);
      assert.equal(after.status, 'active');
      assert.deepEqual(after.entries.map((e) => e[0]), ['Sessão', 'Sessão', 'Sistema']);
      assert.equal(after.entries[2][1], 'Correção: 1 sessão devolvida ao pacote "Pilates".');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('a double click registers one visit', async () => {
    const app = await openApp({ seed });
    try {
      await showClient(app, 1);
      await redrawn(app, () => app.page.evaluate(() => {
        const b = document.querySelector('.btn-register-session');
        b.click();
        b.click();
      }));
      await app.page.waitForTimeout(300);
      assert.equal(app.bridge.calls('showConfirmDialog').length, 1);
      assert.equal((await stored(app)).used, 1);
    } finally {
      await app.close();
    }
  });

  test('a failing timeline write leaves the package unchanged and reports the error', async () => {
    const app = await openApp({ seed });
    try {
      await showClient(app, 1);
      // an interaction whose key is taken makes the add fail inside the shared write
      await app.page.evaluate(async () => { await addInteraction({ id: 1, clientId: 99, type: 'Nota Manual', content: 'x' }); });
      await app.page.evaluate(() => {
        const original = runInTransaction;
        window.runInTransaction = (stores, work) => original(stores, (tx) => work({
          ...tx, add: (store, record) => tx.add(store, { ...record, id: 1 }),
        }));
      });
      const err = await actThenWait(app, 'showMessageDialog', () => app.page.click('.btn-register-session'));
      assert.deepEqual(err.args, ['Ocorreu um erro ao tentar registrar a sessão.', { title: 'Erro', kind: 'error' }]);
      assert.equal((await stored(app)).used, 0);
    } finally {
      await app.close();
    }
  });

  test('archive hides the card and the section; a refunded package is final', async () => {
    const app = await openApp({
      seed: async () => {
        await initDB();
        await addClient({ name: 'Bia', status: 'ativo' });
        await addClientPackage({ clientId: 1, saleId: 10, productId: 1, productName: 'Pilates', totalSessions: 2, usedSessions: 2, status: 'completed' });
        await addClientPackage({ clientId: 1, saleId: 11, productId: 1, productName: 'Yoga', totalSessions: 2, usedSessions: 1, status: 'refunded' });
      },
    });
    try {
      await showClient(app, 1);
      // register on a package that is not active: error box, no change
      const err = await actThenWait(app, 'showMessageDialog', () => app.page.evaluate(() => crmModule.handleRegisterSession(2, 1)));
      assert.equal(err.args[0], 'Ocorreu um erro ao tentar registrar a sessão.');

      app.bridge.answer('showConfirmDialog', false);
      const ask = await actThenWait(app, 'showConfirmDialog', () => app.page.click('.package-card[data-package-id="1"] .btn-archive-package'));
      assert.deepEqual(ask.args, ['Deseja encerrar a visualização deste pacote?\n\nEle sairá desta lista, mas o histórico financeiro será mantido.',
        { title: 'Arquivar Pacote', kind: 'info', okLabel: 'Sim, Encerrar' }]);
      assert.equal(await app.page.locator('.package-card').count(), 2);

      await redrawn(app, () => app.page.click('.package-card[data-package-id="1"] .btn-archive-package'));
      assert.equal(await app.page.locator('.package-card').count(), 1);
      await redrawn(app, () => app.page.click('.package-card[data-package-id="2"] .btn-archive-package'));
      assert.equal(await app.page.isVisible('#client-packages-section'), false);
      const pkgs = await app.page.evaluate(async () => (await getClientPackagesByClientId(1)).map((p) => [p.status, p.archived]));
      assert.deepEqual(pkgs, [['completed', true], ['refunded', true]]);
      assert.equal(await app.page.evaluate(async () => (await getInteractionsByClientId(1)).length), 0);
    } finally {
      await app.close();
    }
  });
});

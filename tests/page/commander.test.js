'use strict';
// Command palette: Ctrl+K, ordering, filtering, keys, clicks and registration.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');

before(setup);
after(teardown);

const SORTED_TITLES = [
  'Abrir Configurações', 'Abrir Manual de Ajuda', 'Ir para o Dashboard', 'Ver Campanhas', 'Ver Clientes',
  'Ver Financeiro', 'Ver Fornecedores', 'Ver Histórico Geral', 'Ver Orçamentos', 'Ver Produtos & Serviços',
];

async function withApp(fn) {
  const app = await openApp();
  try { return await fn(app); } finally { await app.close(); }
}

function palette(page) {
  return page.evaluate(() => {
    const box = document.querySelector('.commander-palette');
    const items = [...document.querySelectorAll('.commander-result-item')];
    return {
      open: !!box && box.classList.contains('open'),
      visible: !!box && getComputedStyle(box).display !== 'none',
      titles: items.map((i) => i.querySelector('.title').textContent),
      categories: items.map((i) => i.querySelector('.category').textContent),
      ids: items.map((i) => i.dataset.commandId),
      active: items.map((i, n) => (i.classList.contains('active') ? n : -1)).filter((n) => n >= 0),
      inputFocused: document.activeElement === document.querySelector('.commander-input'),
      inputValue: document.querySelector('.commander-input') ? document.querySelector('.commander-input').value : null,
      placeholder: document.querySelector('.commander-input') ? document.querySelector('.commander-input').placeholder : null,
    };
  });
}

function activeView(page) {
  return page.evaluate(() => [...document.querySelectorAll('#main-nav .nav-link.active')].map((a) => a.dataset.view));
}

describe('opening and closing', () => {
  test('Ctrl+K toggles the palette, which lists the ten navigation commands sorted', async () => {
    await withApp(async ({ page }) => {
      let p = await palette(page);
      assert.equal(p.open, false);
      assert.equal(p.visible, false);

      await page.keyboard.press('Control+k');
      p = await palette(page);
      assert.equal(p.open, true);
      assert.equal(p.visible, true);
      assert.deepEqual(p.titles, SORTED_TITLES);
      assert.ok(p.categories.every((c) => c === 'Navegação'));
      assert.deepEqual(p.active, [0]);
      assert.equal(p.inputFocused, true);
      assert.equal(p.placeholder, 'Digite um comando ou busque...');

      await page.keyboard.press('Control+k');
      p = await palette(page);
      assert.equal(p.open, false);
      assert.equal(p.visible, false);

      await page.keyboard.press('Control+Shift+K');
      assert.equal((await palette(page)).open, false, 'upper-case K does nothing');
    });
  });

  test('Ctrl+K works from a form field of a view, and reopening empties the search', async () => {
    await withApp(async ({ page }) => {
      await page.evaluate(() => {
        const input = document.createElement('input');
        input.id = 'view-field';
        contentArea.appendChild(input);
      });
      await page.locator('#view-field').focus();
      await page.keyboard.press('Control+k');
      await page.keyboard.type('clientes');
      assert.deepEqual((await palette(page)).titles, ['Ver Clientes']);
      await page.keyboard.press('Escape');
      let p = await palette(page);
      assert.equal(p.open, false);
      assert.equal(p.inputValue, 'clientes', 'text kept while closed');

      await page.keyboard.press('Control+k');
      p = await palette(page);
      assert.equal(p.inputValue, '');
      assert.equal(p.titles.length, 10);
    });
  });

  test('a click outside closes without running anything; clicks inside keep it open', async () => {
    await withApp(async ({ page }) => {
      await page.keyboard.press('Control+k');
      await page.locator('.commander-input').click();
      assert.equal((await palette(page)).open, true);
      await page.locator('.commander-results').click({ position: { x: 2, y: 2 } });
      assert.equal((await palette(page)).open, true);

      await page.mouse.click(1200, 650);
      assert.equal((await palette(page)).open, false);
      assert.deepEqual(await activeView(page), ['dashboard']);
    });
  });

  test('the style rules are added once and the palette is built once', async () => {
    await withApp(async ({ page }) => {
      const r = await page.evaluate(() => {
        Commander.init();
        Commander.init();
        const sheets = [...document.querySelectorAll('style')].filter((s) => s.textContent.includes('.commander-palette'));
        return { sheets: sheets.length, palettes: document.querySelectorAll('.commander-palette').length };
      });
      assert.deepEqual(r, { sheets: 1, palettes: 1 });
      await page.keyboard.press('Control+k');
      const anim = await page.evaluate(() => getComputedStyle(document.querySelector('.commander-palette')).animationName);
      assert.notEqual(anim, 'none');
      assert.ok(!/^zr-/.test(anim), 'own animation, not one of the design sheet');

      // At the smallest window the whole box, search field included, stays on screen.
      await page.setViewportSize({ width: 940, height: 650 });
      await page.waitForTimeout(300);
      const box = await page.evaluate(() => {
        const r = document.querySelector('.commander-palette').getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      });
      assert.ok(box.top >= 0 && box.bottom <= 650, JSON.stringify(box));
    });
  });
});

describe('filtering', () => {
  const cases = [
    ['ver', SORTED_TITLES.filter((t) => t.startsWith('Ver'))],
    ['NAVEG', SORTED_TITLES],
    ['  configurações  ', ['Abrir Configurações']],
    ['histórico', ['Ver Histórico Geral']],
    ['zzz', []],
  ];
  test('the query matches title or category, ignoring case and outer blanks', async () => {
    await withApp(async ({ page }) => {
      await page.keyboard.press('Control+k');
      for (const [query, expected] of cases) {
        await page.locator('.commander-input').fill(query);
        const p = await palette(page);
        assert.deepEqual(p.titles, expected, query);
        assert.deepEqual(p.active, expected.length ? [0] : [], query);
      }
      await page.locator('.commander-input').fill('zzz');
      await page.keyboard.press('Enter');
      assert.equal((await palette(page)).open, true, 'Enter on an empty list does nothing');
      assert.deepEqual(await activeView(page), ['dashboard']);
    });
  });
});

describe('keys and running', () => {
  test('arrows wrap around; Enter runs the highlighted command and closes', async () => {
    await withApp(async ({ page }) => {
      await page.keyboard.press('Control+k');
      await page.keyboard.press('ArrowUp');
      assert.deepEqual((await palette(page)).active, [9]);
      await page.keyboard.press('ArrowDown');
      assert.deepEqual((await palette(page)).active, [0]);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      assert.deepEqual((await palette(page)).active, [2]);
      const scrollY = await page.evaluate(() => document.scrollingElement.scrollTop);
      assert.equal(scrollY, 0);

      await page.keyboard.type('clien');
      assert.deepEqual((await palette(page)).active, [0], 'a redraw highlights the first item');
      await page.keyboard.press('Enter');
      assert.equal((await palette(page)).open, false);
      assert.deepEqual(await activeView(page), ['clients']);
    });
  });

  test('a click on an item runs its command', async () => {
    await withApp(async ({ page }) => {
      await page.keyboard.press('Control+k');
      await page.locator('.commander-result-item', { hasText: 'Ver Financeiro' }).click();
      assert.equal((await palette(page)).open, false);
      assert.deepEqual(await activeView(page), ['finances']);
    });
  });

  test('two commands with the same id: each item runs its own command', async () => {
    await withApp(async ({ page }) => {
      await page.evaluate(() => {
        window.__ran = [];
        Commander.registerCommand({ id: 'dup', title: 'Primeiro', category: 'Teste', action: () => window.__ran.push('primeiro') });
        Commander.registerCommand({ id: 'dup', title: 'Segundo', category: 'Teste', action: () => window.__ran.push('segundo') });
      });
      await page.keyboard.press('Control+k');
      await page.keyboard.type('teste');
      const p = await palette(page);
      assert.deepEqual(p.titles, ['Primeiro', 'Segundo']);
      assert.deepEqual(p.ids, ['dup', 'dup']);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Control+k');
      await page.keyboard.type('teste');
      await page.locator('.commander-result-item', { hasText: 'Primeiro' }).click();
      assert.deepEqual(await page.evaluate(() => window.__ran), ['segundo', 'primeiro']);
    });
  });
});

describe('registration', () => {
  test('incomplete commands are refused with the console message; later ones join the sorted list', async () => {
    await withApp(async ({ page, errors }) => {
      const refused = await page.evaluate(() => {
        const bad = [
          { id: 'x1', title: 'Sem categoria', action() {} },
          { id: 'x2', title: 'Categoria vazia', category: '', action() {} },
          { id: '', title: 'Sem id', category: 'Teste', action() {} },
          { id: 'x4', category: 'Teste', action() {} },
          { id: 'x5', title: 'Sem ação', category: 'Teste' },
        ];
        bad.forEach((c) => Commander.registerCommand(c));
        Commander.registerCommand({ id: 'a', title: 'Zeta', category: 'Ações', action() {} });
        Commander.registerCommand({ id: 'b', title: 'Álbum', category: 'Ações', action() {} });
        Commander.registerCommand({ id: 'c', title: 'beta', category: 'Ações', action() {} });
        return bad.length;
      });
      const messages = errors.filter((e) => e.includes('Comando inválido. Formato esperado: {id, title, category, action}'));
      assert.equal(messages.length, refused);

      await page.keyboard.press('Control+k');
      const p = await palette(page);
      // Categories compare code unit by code unit ("Ações" before "Navegação"); titles in locale order.
      assert.deepEqual(p.titles, ['Álbum', 'beta', 'Zeta', ...SORTED_TITLES]);
    });
  });
});

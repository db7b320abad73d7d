'use strict';
// Help centre: home page, side list, search over the visible text, articles and re-entry.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');

before(setup);
after(teardown);

const NEW_IDS = ['modo-hibrido', 'ordens-servico', 'smart-whatsapp', 'lucro-real'];
const GENERAL_IDS = ['templates-inteligentes', 'sales', 'receipts', 'clients', 'dashboard', 'products',
  'finances', 'suppliers', 'quotes', 'settings'];

async function withManual(fn) {
  const app = await openApp();
  try {
    await openManual(app.page);
    await fn(app);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
}

async function openManual(page) {
  await page.click('#main-nav a[data-view="manual"]');
  await page.waitForSelector('#wiki-main-area .wiki-card');
}

function snapshot(page) {
  return page.evaluate(() => {
    const main = document.getElementById('wiki-main-area');
    const article = main.querySelector('.wiki-article');
    return {
      sideHeadings: [...document.querySelectorAll('#wiki-nav-list .wiki-nav-heading')].map((h) => h.textContent),
      sideIds: [...document.querySelectorAll('#wiki-nav-list .wiki-nav-item')].map((a) => a.dataset.id),
      sideDots: [...document.querySelectorAll('#wiki-nav-list .wiki-nav-item')]
        .filter((a) => a.querySelector('.new-badge')).map((a) => a.dataset.id),
      active: [...document.querySelectorAll('#wiki-nav-list .wiki-nav-item.active')].map((a) => a.dataset.id),
      sections: [...main.querySelectorAll('.wiki-section-title')].map((h) => ({
        heading: h.textContent,
        ids: [...h.nextElementSibling.querySelectorAll('.wiki-card')].map((c) => c.dataset.id),
      })),
      newCards: [...main.querySelectorAll('.wiki-card.new-topic')].map((c) => c.dataset.id),
      tags: [...main.querySelectorAll('.new-topic-tag')].map((t) => t.textContent),
      noResults: main.querySelector('.wiki-no-results') ? main.querySelector('.wiki-no-results').textContent.trim() : null,
      articleTitle: article ? article.querySelector('.wiki-article-header h1').textContent : null,
      back: article ? article.querySelector('#btn-back-home.btn-wiki-back').textContent : null,
      search: document.getElementById('wiki-search').value,
      scrollTop: main.scrollTop,
      styles: document.querySelectorAll('#manual-styles-injected').length,
    };
  });
}

const HOME_SECTIONS = [
  { heading: '🚀 Destaques da Nova Versão 5.0', ids: NEW_IDS },
  { heading: '📚 Tópicos Gerais', ids: GENERAL_IDS },
];

describe('home page and side list', () => {
  test('new topics first under their own headings, the rest in table order', async () => {
    await withManual(async ({ page }) => {
      const header = await page.$eval('#content-area .view-header h2', (h) => h.textContent.replace(/\s+/g, ' ').trim());
      assert.equal(header, 'Manual do Usuário V5.0');
      assert.equal(await page.getAttribute('#wiki-search', 'placeholder'), '🔍 Buscar no manual...');

      const s = await snapshot(page);
      assert.deepEqual(s.sideHeadings, ['Novidades V5.0', 'Manuais Gerais']);
      assert.deepEqual(s.sideIds, [...NEW_IDS, ...GENERAL_IDS]);
      assert.deepEqual(s.sideDots, NEW_IDS);
      assert.deepEqual(s.active, []);
      assert.deepEqual(s.sections, HOME_SECTIONS);
      assert.deepEqual(s.newCards, NEW_IDS);
      assert.deepEqual(s.tags, Array(4).fill('Novo V5.0'));
      assert.equal(await page.$eval('.wiki-card[data-id="quotes"] h3', (h) => h.textContent), 'Orçamentos (Riroza & Serviços)');
    });
  });
});

describe('search', () => {
  // term typed -> ids found, in table order ([] shows the no-result text)
  const CASES = [
    ['whatsapp', ['smart-whatsapp', 'quotes', 'settings']],
    ['WhatsApp', ['smart-whatsapp', 'quotes', 'settings']],
    ['estoque', ['ordens-servico', 'lucro-real', 'products', 'suppliers']],
    // words that exist only in the articles' markup
    ['strong', []],
    ['class', []],
    ['h4', []],
    ['callout', []],
    ['&amp;', []],
    // a phrase that runs across bold text on screen
    ['clique em + nova o.s.', ['ordens-servico']],
    ['últimos 30d', ['dashboard']],
    ['últimos 30 dias', []],
  ];

  test('matches titles, descriptions and the text the reader sees, in table order', async () => {
    await withManual(async ({ page }) => {
      for (const [term, ids] of CASES) {
        await page.fill('#wiki-search', term);
        const shown = term.toLowerCase();
        if (ids.length) {
          await page.waitForFunction((t) => {
            const h = document.querySelector('#wiki-main-area .wiki-section-title');
            return h && h.textContent === `Resultados para ${t}:`;
          }, shown);
          const s = await snapshot(page);
          assert.deepEqual(s.sections, [{ heading: `Resultados para ${shown}:`, ids }], term);
          assert.equal(await page.$eval('#wiki-main-area .wiki-section-title strong', (b) => b.textContent), shown);
        } else {
          await page.waitForFunction((t) => {
            const box = document.querySelector('#wiki-main-area .wiki-no-results');
            return box && box.textContent.trim() === `Nenhum tópico encontrado para ${t}.`;
          }, shown);
        }
      }
      await page.fill('#wiki-search', '');
      await page.waitForFunction(() => document.querySelectorAll('#wiki-main-area .wiki-section-title').length === 2);
      assert.deepEqual((await snapshot(page)).sections, HOME_SECTIONS);
    });
  });

  test('a term with markup is shown as text, and searching leaves the side list as it was', async () => {
    await withManual(async ({ page }) => {
      await page.click('#wiki-nav-list .wiki-nav-item[data-id="finances"]');
      await page.waitForSelector('#wiki-main-area .wiki-article');

      await page.fill('#wiki-search', '<img src=x onerror="window.__hit=1">');
      await page.waitForSelector('#wiki-main-area .wiki-no-results');
      const s = await snapshot(page);
      assert.equal(s.noResults, 'Nenhum tópico encontrado para <img src=x onerror="window.__hit=1">.');
      assert.equal(await page.$$eval('#wiki-main-area img', (imgs) => imgs.length), 0);
      assert.equal(await page.evaluate(() => window.__hit), undefined);
      assert.deepEqual(s.active, ['finances']);
    });
  });
});

describe('articles', () => {
  test('cards and side items open articles at the top; the back link returns home', async () => {
    await withManual(async ({ page }) => {
      // a long page scrolled down, so that opening an article has to scroll back up
      await page.fill('#wiki-search', 'o');
      await page.waitForSelector('#wiki-main-area .wiki-section-title strong');
      await page.$eval('#wiki-main-area', (m) => { m.style.scrollBehavior = 'auto'; m.scrollTop = m.scrollHeight; });
      assert.ok((await snapshot(page)).scrollTop > 0);

      await page.click('#wiki-main-area .wiki-card[data-id="lucro-real"]');
      await page.waitForSelector('#wiki-main-area .wiki-article');
      let s = await snapshot(page);
      assert.equal(s.articleTitle, '📈Dashboard de Lucro Real V5.0');
      assert.equal(s.back, '← Voltar para a Central de Ajuda');
      assert.deepEqual(s.active, ['lucro-real']);
      assert.equal(s.scrollTop, 0);
      assert.equal(await page.$eval('.wiki-article-description', (p) => p.textContent),
        'Entenda a nova Dashboard financeira e o cálculo do Lucro Líquido.');
      assert.ok(await page.$('.manual-content-body .callout-dica'));

      await page.click('#wiki-nav-list .wiki-nav-item[data-id="suppliers"]');
      await page.waitForFunction(() => /Fornecedores$/.test(document.querySelector('.wiki-article-header h1').textContent));
      s = await snapshot(page);
      assert.equal(s.articleTitle, '🚚Fornecedores');
      assert.deepEqual(s.active, ['suppliers']);

      await page.click('#btn-back-home');
      await page.waitForFunction(() => !document.querySelector('#wiki-main-area .wiki-article'));
      s = await snapshot(page);
      assert.deepEqual(s.sections, HOME_SECTIONS);
      assert.deepEqual(s.active, []);
      assert.equal(s.search, '');
    });
  });

  test('the entry point opens a named topic, and an unknown one shows the home page', async () => {
    await withManual(async ({ page }) => {
      for (const [id, title, active] of [
        ['ordens-servico', '🛠️Gerenciando Ordens de Serviço (O.S.) V5.0', ['ordens-servico']],
        ['no-such-topic', null, []],
        ['constructor', null, []],
      ]) {
        await page.evaluate((topicId) => manualModule.renderManualView(topicId), id);
        const s = await snapshot(page);
        assert.equal(s.articleTitle, title, id);
        assert.deepEqual(s.active, active, id);
        if (!title) assert.deepEqual(s.sections, HOME_SECTIONS, id);
      }
    });
  });

  test('leaving and coming back shows the home page with an empty search; the styles are added once', async () => {
    await withManual(async ({ page }) => {
      for (let visit = 0; visit < 3; visit += 1) {
        await page.fill('#wiki-search', 'pix');
        await page.click('#wiki-main-area .wiki-card[data-id="sales"]');
        await page.waitForSelector('#wiki-main-area .wiki-article');
        await page.click('#main-nav a[data-view="clients"]');
        await page.waitForFunction(() => !document.getElementById('wiki-main-area'));
        await openManual(page);
        const s = await snapshot(page);
        assert.equal(s.search, '');
        assert.deepEqual(s.active, []);
        assert.deepEqual(s.sections, HOME_SECTIONS);
        assert.equal(s.styles, 1);
      }
      // the article keeps its own entrance, next to the shared overlay's
      const animation = await page.evaluate(() => {
        manualModule.renderManualView('sales');
        return getComputedStyle(document.querySelector('.wiki-article')).animationName;
      });
      assert.equal(animation, 'wiki-article-enter');
    });
  });
});

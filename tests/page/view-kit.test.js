'use strict';
// Shared view toolkit and the money, decimal and day helpers, in the real browser.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openBlank } = require('./harness');

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

let blank;
before(async () => {
  await setup();
  blank = await openBlank({ scripts: ['js/utils.js', 'js/icons.js'] });
});
after(async () => {
  if (blank) await blank.close();
  await teardown();
});

const mapInPage = (fnName, inputs) => blank.page.evaluate(({ fnName, inputs }) => inputs.map((v) => {
  const out = window[fnName](v);
  return Number.isNaN(out) ? 'NaN' : out;
}), { fnName, inputs });

describe('value helpers', () => {
  test('roundMoney, parseDecimalText, padRecordId and the day formats', async () => {
    const tables = {
      roundMoney: [[1.005, 1.01], [2.675, 2.68], [0.1 + 0.2, 0.3], ['12.345', 12.35], [NaN, 0], [null, 0], [-1.005, -1]],
      parseDecimalText: [['2,5', 2.5], ['2.5', 2.5], ['', 0], ['  ', 0], ['abc', 'NaN'], ['1,2,3', 'NaN'], ['10', 10], [',5', 0.5], ['5,', 5], ['1.234,5', 'NaN']],
      padRecordId: [[7, '00007'], [123456, '123456'], ['12', '00012']],
      formatUtcDay: [['2025-03-01T00:00:00.000Z', '01/03/2025'], ['2025-12-31T23:59:59.000Z', '31/12/2025'], ['', ''], ['x', ''], [null, '']],
      // São Paulo is three hours behind UTC
      formatLocalDay: [['2025-03-01T02:00:00.000Z', '28/02/2025'], ['2025-03-01T12:00:00.000Z', '01/03/2025'], [undefined, '']],
    };
    for (const [fn, rows] of Object.entries(tables)) {
      const got = await mapInPage(fn, rows.map((r) => r[0]));
      rows.forEach(([input, expected], i) => assert.deepEqual(got[i], expected, `${fn}(${JSON.stringify(input)})`));
    }
  });
});

describe('ViewKit', () => {
  test('paging bar: empty with one page, limits at both ends, labels and ids', async () => {
    const got = await blank.page.evaluate(() => {
      const box = document.createElement('div');
      document.body.appendChild(box);
      const seen = [];
      const draw = (page, pages, extra) => ViewKit.pagingBar(box, Object.assign({ page, pages, onPage: (p) => seen.push(p) }, extra));
      draw(1, 1);
      const single = box.childElementCount;
      draw(1, 3);
      const first = { prev: box.querySelector('#prev-page-btn').disabled, next: box.querySelector('#next-page-btn').disabled, text: box.querySelector('span').textContent, title: box.querySelector('#prev-page-btn').title };
      box.querySelector('#next-page-btn').click();
      draw(3, 3, { labels: ['Anterior', 'Próximo'], ids: ['prev-quote-page', 'next-quote-page'] });
      const last = { prev: box.querySelector('#prev-quote-page').textContent, next: box.querySelector('#next-quote-page').disabled };
      box.querySelector('#prev-quote-page').click();
      box.querySelector('#next-quote-page').click();
      return { single, first, last, seen };
    });
    assert.equal(got.single, 0);
    assert.deepEqual(got.first, { prev: true, next: false, text: 'Página 1 de 3', title: 'Página Anterior' });
    assert.deepEqual(got.last, { prev: 'Anterior', next: true });
    assert.deepEqual(got.seen, [2, 2]);
  });

  test('pageOf keeps the page within the list', async () => {
    const got = await blank.page.evaluate(() => {
      const list = Array.from({ length: 23 }, (_, i) => i);
      return [ViewKit.pageOf(list, 3, 10), ViewKit.pageOf(list, 9, 10), ViewKit.pageOf([], 2, 10)].map((r) => [r.page, r.pages, r.items.length]);
    });
    assert.deepEqual(got, [[3, 3, 3], [3, 3, 3], [1, 0, 0]]);
  });

  test('picture field: unchanged, picked, refused, removed', async () => {
    blank.bridge.log.length = 0;
    const input = await blank.page.evaluateHandle((png) => {
      document.body.insertAdjacentHTML('beforeend', '<input type="file" id="pic"><button id="pic-remove"></button><div id="pic-preview"></div>');
      const shown = [];
      window.__pic = ViewKit.pictureField({
        input: document.getElementById('pic'),
        removeButton: document.getElementById('pic-remove'),
        initial: png,
        show: (url) => { shown.push(url ? 'img' : 'none'); },
      });
      window.__picShown = shown;
      return document.getElementById('pic');
    }, PNG);
    assert.equal(await blank.page.evaluate(() => window.__pic.value()), undefined);
    await input.setInputFiles({ name: 'not.png', mimeType: 'image/png', buffer: Buffer.from('GIF89a not a png') });
    await blank.bridge.waitFor('showMessageDialog');
    assert.equal(blank.bridge.calls('showMessageDialog')[0].args[0], 'Escolha uma imagem PNG ou JPEG.');
    assert.equal(await blank.page.evaluate(() => window.__pic.value()), undefined);
    await input.setInputFiles({ name: 'x.png', mimeType: 'image/png', buffer: Buffer.from(PNG.split(',')[1], 'base64') });
    await blank.page.waitForFunction(() => window.__pic.value() !== undefined);
    assert.equal(await blank.page.evaluate(() => window.__pic.value()), PNG);
    await blank.page.click('#pic-remove');
    assert.deepEqual(await blank.page.evaluate(() => [window.__pic.value(), document.getElementById('pic-remove').style.display, window.__picShown]),
      [null, 'none', ['img', 'img', 'none']]);
  });

  test('confirmThenWrite: no, failure, success; the button is disabled only while it runs', async () => {
    blank.bridge.log.length = 0;
    blank.bridge.answer('showConfirmDialog', false, true, true);
    const got = await blank.page.evaluate(async () => {
      const button = document.createElement('button');
      document.body.appendChild(button);
      const writes = [];
      let reloads = 0;
      const run = (write) => ViewKit.confirmThenWrite({
        button, question: 'Excluir?', write, success: 'Feito.', failure: 'Falhou.', reload: () => { reloads += 1; },
      });
      const declined = await run(() => writes.push('declined'));
      const failed = await run(() => { writes.push(button.disabled); throw new Error('boom'); });
      const pending = run(() => { writes.push(button.disabled); });
      const twice = await ViewKit.confirmThenWrite({ button, write: () => writes.push('second') });
      const ok = await pending;
      return { declined, failed, ok, twice, writes, reloads, enabled: !button.disabled };
    });
    assert.deepEqual(got, { declined: false, failed: false, ok: true, twice: false, writes: [true, true], reloads: 1, enabled: true });
    assert.deepEqual(blank.bridge.boxes().map((b) => b.text), ['Excluir?', 'Excluir?', 'Falhou.', 'Excluir?', 'Feito.']);
  });

  test('confirmThenWrite: prepare decides what to ask; failures before the write are reported, a failing reload after it only logged', async () => {
    blank.bridge.log.length = 0;
    blank.bridge.answer('showConfirmDialog', new Error('sem caixa'), true, true);
    const got = await blank.page.evaluate(async () => {
      const writes = [];
      const run = (extra) => ViewKit.confirmThenWrite(Object.assign({ question: 'Excluir?', write: () => writes.push('padrão'), failure: 'Falhou.' }, extra));
      return {
        brokenBox: await run({}),
        written: await run({ reload: () => Promise.reject(new Error('releitura')) }),
        stopped: await run({ prepare: async () => null }),
        failedPrepare: await run({ prepare: async () => { throw new Error('leitura'); } }),
        prepared: await run({ prepare: async () => ({ question: 'Inativar?', confirm: { title: 'Vínculos', kind: 'info' }, write: () => writes.push('preparado') }) }),
        writes,
      };
    });
    assert.deepEqual(got, { brokenBox: false, written: true, stopped: false, failedPrepare: false, prepared: true, writes: ['padrão', 'preparado'] });
    assert.deepEqual(blank.bridge.boxes().map((b) => [b.text, b.options.title]),
      [['Excluir?', 'Confirmar'], ['Falhou.', 'Erro'], ['Excluir?', 'Confirmar'], ['Falhou.', 'Erro'], ['Inativar?', 'Vínculos']]);
  });

  test('picture field: the remove button may stay shown without a picture', async () => {
    const display = await blank.page.evaluate(() => {
      document.body.insertAdjacentHTML('beforeend', '<input type="file" id="pic2"><button id="pic2-remove"></button>');
      ViewKit.pictureField({ input: document.getElementById('pic2'), removeButton: document.getElementById('pic2-remove'), show: () => {}, toggleRemove: false });
      document.getElementById('pic2-remove').click();
      return document.getElementById('pic2-remove').style.display;
    });
    assert.equal(display, '');
  });

  // What assistive technology reads: Chromium's accessibility tree says whether each field is invalid.
  test('markField: a refused field is marked and announced invalid, a cleared one neither', async () => {
    const { page } = blank;
    await page.evaluate(() => document.body.insertAdjacentHTML('beforeend',
      '<label for="mark-fee">Taxa</label><input id="mark-fee"><label for="mark-count">Parcelas</label><select id="mark-count"><option>3x</option></select>'));
    const cdp = await page.context().newCDPSession(page);
    const read = async () => {
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      const announced = (label) => {
        const node = nodes.find((n) => n.name && n.name.value === label && !n.ignored);
        const invalid = node && (node.properties || []).find((p) => p.name === 'invalid');
        return invalid ? invalid.value.value : null;
      };
      const looks = await page.evaluate(() => ['mark-fee', 'mark-count'].map((id) => {
        const field = document.getElementById(id);
        return [field.classList.contains('field-invalid'), field.getAttribute('aria-invalid')];
      }));
      return { fee: [...looks[0], announced('Taxa')], count: [...looks[1], announced('Parcelas')] };
    };
    const mark = (fee, count) => page.evaluate(([a, b]) => {
      ViewKit.markField(document.getElementById('mark-fee'), a);
      ViewKit.markField(document.getElementById('mark-count'), b);
      ViewKit.markField(null, true);
    }, [fee, count]);
    // [marks given (callers pass true/false, or a refusal text or null), what each field then shows]
    const steps = [
      [[true, 'Não é possível dividir R$ 0,05 em 7 parcelas.'], { fee: [true, 'true', 'true'], count: [true, 'true', 'true'] }],
      [[false, null], { fee: [false, null, 'false'], count: [false, null, 'false'] }],
      [[true, false], { fee: [true, 'true', 'true'], count: [false, null, 'false'] }],
    ];
    for (const [[fee, count], expected] of steps) {
      await mark(fee, count);
      assert.deepEqual(await read(), expected, JSON.stringify([fee, count]));
    }
    await cdp.detach();
  });

  test('loadSequence: only the latest load may draw', async () => {
    const got = await blank.page.evaluate(() => {
      const seq = ViewKit.loadSequence();
      const a = seq.begin();
      const b = seq.begin();
      return [a(), b()];
    });
    assert.deepEqual(got, [false, true]);
  });

  test('overlay: Escape closes only the top one, backdrop click closes, onClose once', async () => {
    const got = await blank.page.evaluate(() => {
      let closes = 0;
      const first = ViewKit.openOverlay('<p>um</p>', { onClose: () => { closes += 1; } });
      const second = ViewKit.openOverlay('<p>dois</p>');
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      const afterEscape = [first.overlay.isConnected, second.overlay.isConnected];
      first.overlay.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      first.close();
      return { afterEscape, firstOpen: first.overlay.isConnected, closes, box: first.box.className };
    });
    assert.deepEqual(got, { afterEscape: [true, false], firstOpen: false, closes: 1, box: 'modal-content' });
  });
});

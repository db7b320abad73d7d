'use strict';
// pt-BR helpers in the real browser: formatters as tables, masks driven through real fields.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openBlank } = require('./harness');

const NBSP = '\u00a0';
let blank;

before(async () => {
  await setup();
  blank = await openBlank({ scripts: ['js/utils.js'] });
});
after(async () => {
  if (blank) await blank.close();
  await teardown();
});

// Runs fnName over every input in the page; inputs travel as { v } so undefined survives.
async function mapInPage(fnName, inputs) {
  return blank.page.evaluate(({ fnName, inputs }) => inputs.map((i) => {
    const out = window[fnName](...('v' in i ? [i.v] : []));
    return Number.isNaN(out) ? 'NaN' : out;
  }), { fnName, inputs: inputs.map((v) => (v === undefined ? {} : { v })) });
}

async function checkTable(fnName, rows) {
  const got = await mapInPage(fnName, rows.map((r) => r[0]));
  rows.forEach(([input, expected], i) => {
    assert.deepEqual(got[i], expected, `${fnName}(${JSON.stringify(input)})`);
  });
}

describe('formatters', () => {
  test('formatCurrency', async () => {
    await checkTable('formatCurrency', [
      [1234.5, `R$${NBSP}1.234,50`],
      [0, `R$${NBSP}0,00`],
      [-5, `-R$${NBSP}5,00`],
      [0.125, `R$${NBSP}0,13`],
      [1234567.891, `R$${NBSP}1.234.567,89`],
      ['12.5', `R$${NBSP}12,50`],
      [undefined, `R$${NBSP}0,00`],
      ['abc', `R$${NBSP}0,00`],
      ['1,5', `R$${NBSP}0,00`],
      [null, `R$${NBSP}0,00`],
      ['', `R$${NBSP}0,00`],
      [false, `R$${NBSP}0,00`],
    ]);
    assert.equal(await blank.page.evaluate(() => formatCurrency(NaN)), `R$${NBSP}0,00`);
  });

  test('parseCurrency reads formatted money back and leaves non-text alone', async () => {
    await checkTable('parseCurrency', [
      ['R$ 1.234,56', 1234.56],
      [`R$${NBSP}1.234,56`, 1234.56],
      ['12,5', 12.5],
      ['  7 ', 7],
      ['abc', 'NaN'],
      [42, 42],
      [null, null],
    ]);
  });

  test('formatPhoneNumber', async () => {
    await checkTable('formatPhoneNumber', [
      ['11987654321', '(11) 98765-4321'],
      ['1133334444', '(11) 3333-4444'],
      ['(11) 98765-4321', '(11) 98765-4321'],
      ['98765', '98765'],
      ['987654321', '987654321'],
      ['', ''],
      [undefined, ''],
    ]);
  });

  test('formatDocument shapes CPF up to eleven digits and CNPJ from twelve, cutting nothing', async () => {
    await checkTable('formatDocument', [
      ['1234', '123.4'],
      ['1234567', '123.456.7'],
      ['123456789', '123.456.789'],
      ['1234567890', '123.456.789-0'],
      ['12345678901', '123.456.789-01'],
      ['123456789012', '12.345.678/9012'],
      ['1234567890123', '12.345.678/9012-3'],
      ['12345678000195', '12.345.678/0001-95'],
      ['123456789012345', '12.345.678/9012-345'],
      ['123.456.789-01', '123.456.789-01'],
      ['', ''],
      [null, ''],
    ]);
  });

  test('unmaskCurrency and unmaskPercentage read digits as hundredths', async () => {
    const rows = [
      ['R$ 1.234,56', 1234.56],
      ['R$ 0,05', 0.05],
      ['-R$ 5,00', 5],
      ['10,00%', 10],
      ['0,05%', 0.05],
      ['', 0],
      [undefined, 0],
      ['R$ ', 'NaN'],
    ];
    await checkTable('unmaskCurrency', rows);
    await checkTable('unmaskPercentage', rows);
  });

  test('isValidEmail', async () => {
    await checkTable('isValidEmail', [
      ['a@b.c', true],
      ['ana.souza@mail.example.com.br', true],
      ['a@b.c.d', true],
      ['a@bc', false],
      ['a b@c.d', false],
      ['a@b.c ', false],
      ['a@@b.c', false],
      ['a@b@c.d', false],
      ['', false],
      [undefined, false],
    ]);
  });

  test('escapeHtml escapes markup and quotes, and gives empty text for nothing', async () => {
    await checkTable('escapeHtml', [
      [`<img src="x" onerror='y'>&`, '&lt;img src=&quot;x&quot; onerror=&#39;y&#39;&gt;&amp;'],
      ['Ana & Cia', 'Ana &amp; Cia'],
      [0, '0'],
      [null, ''],
      [undefined, ''],
    ]);
  });

  test('getLocalDateForInput gives the local day, not the UTC day', async () => {
    const r = await blank.page.evaluate(() => {
      const lateNight = new Date(2024, 0, 31, 23, 30); // already February 1st in UTC here
      const now = new Date();
      return {
        lateNight: getLocalDateForInput(lateNight),
        utcOfLateNight: lateNight.toISOString().slice(0, 10),
        early: getLocalDateForInput(new Date(2024, 8, 5, 0, 5)),
        byDefault: getLocalDateForInput(),
        today: [now.getFullYear(), now.getMonth() + 1, now.getDate()],
      };
    });
    assert.equal(r.lateNight, '2024-01-31');
    assert.equal(r.utcOfLateNight, '2024-02-01', 'the test zone must be west of UTC');
    assert.equal(r.early, '2024-09-05');
    const [y, m, d] = r.today;
    assert.equal(r.byDefault, `${y}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`);
  });

  test('debounce runs once, after the last call of a burst, with its arguments', async () => {
    const r = await blank.page.evaluate(() => new Promise((resolve) => {
      const calls = [];
      let lastCallAt = 0;
      const wrapped = debounce((...args) => calls.push({ args, delay: performance.now() - lastCallAt }), 300);
      const call = (...args) => { lastCallAt = performance.now(); return wrapped(...args); };
      const returned = call(1);
      setTimeout(() => call(2), 100);
      setTimeout(() => call(3, 'x'), 200);
      let before = null;
      setTimeout(() => { before = calls.length; }, 450);
      setTimeout(() => resolve({ returned, before, calls }), 800);
    }));
    assert.equal(r.returned, undefined);
    assert.equal(r.before, 0, 'nothing runs before 300 ms after the last call');
    assert.equal(r.calls.length, 1);
    assert.deepEqual(r.calls[0].args, [3, 'x']);
    assert.ok(r.calls[0].delay >= 299, `ran ${r.calls[0].delay} ms after the last call`);
  });
});

describe('generateInitialsAvatar', () => {
  // Decodes the data URL in the page, parses it as XML and checks that it loads as an image.
  async function avatar(name) {
    return blank.page.evaluate(async (n) => {
      const url = generateInitialsAvatar(n);
      if (!url) return { url };
      const b64 = url.replace('data:image/svg+xml;base64,', '');
      const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const svg = new TextDecoder().decode(bytes);
      const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
      const parseError = doc.getElementsByTagName('parsererror').length > 0;
      const text = doc.querySelector('text');
      const circle = doc.querySelector('circle');
      const img = new Image();
      img.src = url;
      let loads = true;
      try { await img.decode(); } catch { loads = false; }
      return {
        url,
        prefixOk: url.startsWith('data:image/svg+xml;base64,'),
        parseError,
        loads,
        initials: text ? text.textContent : null,
        fill: circle ? circle.getAttribute('fill') : null,
        textFill: text ? text.getAttribute('fill') : null,
      };
    }, name);
  }

  test('hue follows the name hash, including negative and beyond-32-bit hashes', async () => {
    for (const [name, hue] of [['abc', 234], ['abcdef', -229], ['abcdefg', 140]]) {
      const a = await avatar(name);
      assert.equal(a.fill, `hsl(${hue}, 50%, 85%)`, name);
      assert.equal(a.textFill, `hsl(${hue}, 50%, 30%)`, name);
      assert.equal(a.initials, 'A');
    }
  });

  test('initials and validity of the picture', async () => {
    const cases = [
      ['ana maria souza', 'AM'],
      ['Ana', 'A'],
      ['Ana  Maria', 'A'],
      ['<b> & co', '<&'],
      ['&amp; x', '&X'],
      ['élio ávila', 'ÉÁ'],
      ['李 小龍', '李小'],
    ];
    for (const [name, initials] of cases) {
      const a = await avatar(name);
      assert.equal(a.prefixOk, true, name);
      assert.equal(a.parseError, false, `${name}: SVG must be well-formed`);
      assert.equal(a.loads, true, `${name}: picture must load`);
      assert.equal(a.initials, initials, name);
    }
  });

  test('empty or absent name gives empty text', async () => {
    assert.equal((await avatar('')).url, '');
    assert.equal(await blank.page.evaluate(() => generateInitialsAvatar()), '');
  });
});

describe('input masks', () => {
  // A fresh field with the named mask installed once.
  async function field(mask) {
    await blank.page.evaluate((m) => {
      document.body.replaceChildren();
      const input = document.createElement('input');
      input.type = 'text';
      input.id = 'f';
      document.body.appendChild(input);
      window[m](input);
    }, mask);
    const loc = blank.page.locator('#f');
    await loc.focus();
    return loc;
  }

  // Types the keys one by one and returns the field's value after each.
  async function typeEach(loc, keys) {
    const seen = [];
    for (const k of keys) {
      await loc.press(k);
      seen.push(await loc.inputValue());
    }
    return seen;
  }

  async function paste(loc, text) {
    await blank.page.keyboard.insertText(text);
    return loc.inputValue();
  }

  async function clearAll(loc) {
    await loc.press('Control+A');
    await loc.press('Backspace');
    return loc.inputValue();
  }

  test('money: typing, deleting, pasting and clearing', async () => {
    const f = await field('maskCurrencyOnInput');
    assert.deepEqual(await typeEach(f, ['1', '2', '3', '4', '5', '6']),
      ['R$ 0,01', 'R$ 0,12', 'R$ 1,23', 'R$ 12,34', 'R$ 123,45', 'R$ 1.234,56']);
    assert.equal(await clearAll(f), '');
    assert.equal(await blank.page.evaluate(() => unmaskCurrency(document.getElementById('f').value)), 0);

    await typeEach(f, ['1', '2', '3']);
    assert.deepEqual(await typeEach(f, ['Backspace']), ['R$ 0,12']);

    await clearAll(f);
    assert.equal(await paste(f, '1.234,5'), 'R$ 123,45');
    await clearAll(f);
    assert.equal(await paste(f, '00012345678901'), 'R$ 123.456.789,01');
    await clearAll(f);
    assert.deepEqual(await typeEach(f, ['a', '-']), ['', '']);
    assert.equal(await blank.page.evaluate(() => unmaskCurrency('R$ 1.234,56')), 1234.56);
  });

  test('percentage: typing and Backspace at the end drops a digit', async () => {
    const f = await field('maskPercentageOnInput');
    assert.deepEqual(await typeEach(f, ['1']), ['0,01%']);
    await clearAll(f);
    assert.deepEqual(await typeEach(f, ['1', '0', '0', '0']), ['0,01%', '0,10%', '1,00%', '10,00%']);
    assert.deepEqual(await typeEach(f, ['End', 'Backspace']), ['10,00%', '1,00%']);
    assert.deepEqual(await typeEach(f, ['Backspace', 'Backspace', 'Backspace']), ['0,10%', '0,01%', '0,00%']);
    assert.equal(await paste(f, '12,5'), '1,25%');
  });

  test('phone: digits as typed, at most eleven', async () => {
    const f = await field('maskPhoneOnInput');
    const seen = await typeEach(f, '11987654321'.split(''));
    const expected = {
      2: '11', 3: '(11) 9', 6: '(11) 9876', 7: '(11) 9-8765', 11: '(11) 98765-4321',
    };
    for (const [n, v] of Object.entries(expected)) assert.equal(seen[n - 1], v, `${n} digits`);
    assert.deepEqual(await typeEach(f, ['9']), ['(11) 98765-4321'], 'a twelfth digit is dropped');
    await clearAll(f);
    assert.equal(await paste(f, '1133334444'), '(11) 3333-4444');
    await clearAll(f);
    assert.equal(await paste(f, '119876543219'), '(11) 98765-4321');
    assert.deepEqual(await typeEach(f, ['Backspace']), ['(11) 9876-5432']);
  });

  test('CPF/CNPJ: CPF form while typing, CNPJ from the twelfth digit, at most fourteen', async () => {
    const f = await field('maskCpfCnpjOnInput');
    const seen = await typeEach(f, '12345678000195'.split(''));
    assert.equal(seen[3], '123.4');
    assert.equal(seen[6], '123.456.7');
    assert.equal(seen[9], '123.456.780-0');
    assert.equal(seen[10], '123.456.780-00');
    assert.equal(seen[11], '12.345.678/0001');
    assert.equal(seen[13], '12.345.678/0001-95');
    assert.deepEqual(await typeEach(f, ['Backspace', 'Backspace', 'Backspace']),
      ['12.345.678/0001-9', '12.345.678/0001', '123.456.780-00']);
    await clearAll(f);
    assert.equal(await paste(f, '123456789012345'), '12.345.678/9012-34');
  });

  test('whole number: thousands grouping, leading zeros vanish', async () => {
    const f = await field('maskIntegerWithThousandSeparator');
    assert.deepEqual(await typeEach(f, ['1', '2', '3', '4']), ['1', '12', '123', '1.234']);
    await clearAll(f);
    assert.deepEqual(await typeEach(f, ['0', '0', '1', '2']), ['0', '0', '1', '12']);
    await clearAll(f);
    assert.equal(await paste(f, '1234567'), '1.234.567');
    await clearAll(f);
    assert.deepEqual(await typeEach(f, ['x']), ['']);
  });
});

'use strict';
// Probes of drawn texts, run in the page: by page.evaluate in Chromium (tests/page) and as the
// source of a driver script in the real host (tests/e2e), so both engines are measured alike.
// Each returns readable lines, one per fault; none when all is well.

// Fields, buttons and labels of the box `rootSelector` that cut their texts: a placeholder or
// value wider than its field's text box, any option of a select wider than the select's text
// box (the box less its padding, where a drawn arrow sits), a date field narrower than its
// whole date, a button or label whose text runs past its own box or past a box around it that
// clips.
function fieldTextFaults(rootSelector) {
  const root = document.querySelector(rootSelector);
  const probe = document.createElement('span');
  probe.style.cssText = 'position:absolute;left:0;top:0;visibility:hidden;white-space:pre';
  document.body.appendChild(probe);
  const textWidth = (el, text) => {
    const cs = getComputedStyle(el);
    for (const p of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontStretch', 'fontVariant', 'letterSpacing', 'wordSpacing', 'textTransform']) {
      probe.style[p] = cs[p];
    }
    probe.textContent = text;
    return probe.getBoundingClientRect().width;
  };
  const textBox = (el) => {
    const cs = getComputedStyle(el);
    return el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
  };
  // the width a date field takes when nothing constrains it, which holds its whole date
  const wholeDate = (el) => {
    const style = el.getAttribute('style');
    el.style.cssText += ';position:absolute;width:auto;min-width:0;max-width:none;flex:none';
    const width = el.getBoundingClientRect().width;
    if (style === null) el.removeAttribute('style'); else el.setAttribute('style', style);
    return width;
  };
  const name = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${!el.id && typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : ''}`;
  const shown = (el) => el.getClientRects().length && getComputedStyle(el).visibility !== 'hidden';
  const faults = [];
  for (const el of root.querySelectorAll('input, select')) {
    if (!shown(el) || ['hidden', 'checkbox', 'radio', 'file', 'color'].includes(el.type)) continue;
    if (el.type === 'date') {
      const [has, needs] = [el.getBoundingClientRect().width, wholeDate(el)];
      if (needs > has + 0.5) faults.push(`${name(el)} is ${Math.round(has)}px wide, its date needs ${Math.round(needs)}px`);
      continue;
    }
    const texts = el.tagName === 'SELECT' ? [...el.options].map((o) => o.text) : [el.placeholder, el.value];
    const has = textBox(el);
    for (const text of texts.filter(Boolean)) {
      const needs = textWidth(el, text);
      if (needs > has + 0.5) faults.push(`${name(el)} shows ${Math.round(has)}px of "${text}", which needs ${Math.round(needs)}px`);
    }
  }
  for (const el of root.querySelectorAll('button, label')) {
    if (!shown(el) || getComputedStyle(el).display === 'inline') continue;
    const text = el.textContent.trim().replace(/\s+/g, ' ');
    if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) {
      faults.push(`${name(el)} "${text}" runs past its own box`);
      continue;
    }
    const r = el.getBoundingClientRect();
    for (let box = el.parentElement; box && box !== root.parentElement; box = box.parentElement) {
      if (getComputedStyle(box).overflowX === 'visible') continue;
      const left = box.getBoundingClientRect().left + box.clientLeft;
      if (r.left < left - 0.5 || r.right > left + box.clientWidth + 0.5) {
        faults.push(`${name(el)} "${text}" runs past ${name(box)}`);
        break;
      }
    }
  }
  probe.remove();
  return faults;
}

// Catalogue cards of the list `listSelector` that show fewer characters of their product's name
// than `least` (or than the whole name, when shorter). A character counts as shown when it lies
// inside the name's box with the box's cut turned off (no "…", no line clamp), so both engines
// are counted alike.
function catalogNameFaults(listSelector, least) {
  const faults = [];
  for (const name of document.querySelectorAll(`${listSelector} .product-card .product-name`)) {
    const box = name.getBoundingClientRect();
    const style = name.getAttribute('style');
    name.style.cssText += `;text-overflow:clip;-webkit-line-clamp:none;line-clamp:none;height:${box.height}px`;
    const b = name.getBoundingClientRect();
    // the name is one text node
    const text = name.textContent;
    const range = document.createRange();
    let shown = 0;
    for (let i = 0; i < text.length; i++) {
      range.setStart(name.firstChild, i);
      range.setEnd(name.firstChild, i + 1);
      const r = range.getBoundingClientRect();
      if (r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.bottom <= b.bottom + 0.5) shown += 1;
    }
    if (style === null) name.removeAttribute('style'); else name.setAttribute('style', style);
    if (shown < Math.min(text.length, least)) faults.push(`"${text}" shows ${shown} of its ${text.length} characters, fewer than ${least}`);
  }
  return faults;
}

// Catalogue cards of the list `listSelector` that lay their stock line (or SKU) or their price on
// more than one line, or any of it outside the card (which clips).
function catalogLineFaults(listSelector) {
  const faults = [];
  for (const card of document.querySelectorAll(`${listSelector} .product-card`)) {
    const left = card.getBoundingClientRect().left + card.clientLeft;
    for (const line of card.querySelectorAll('.product-stock-sale, .product-price')) {
      const range = document.createRange();
      range.selectNodeContents(line);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      const lines = new Set(rects.map((r) => Math.round(r.top))).size;
      const text = `${card.querySelector('.product-name').textContent}: "${line.textContent}"`;
      if (lines > 1) faults.push(`${text} takes ${lines} lines`);
      if (rects.some((r) => r.left < left - 0.5 || r.right > left + card.clientWidth + 0.5)) faults.push(`${text} runs out of the card`);
    }
  }
  return faults;
}

// Catalogue cards of the list `listSelector` that, where the catalogue stands beside the order
// column at its least width, do not lay the name across the card over the stock line and the
// price: the name starts as far right of the picture (or of the card's edge, when there is none)
// as the price ends left of the card's edge, the stock line starts under it, and the name reaches
// over the price.
function catalogRowFaults(listSelector) {
  const faults = [];
  for (const card of document.querySelectorAll(`${listSelector} .product-card`)) {
    const [name, stock, price] = ['.product-name', '.product-stock-sale', '.product-price']
      .map((s) => card.querySelector(s).getBoundingClientRect());
    const thumb = card.querySelector('.sale-product-thumbnail');
    const c = card.getBoundingClientRect();
    const start = thumb ? thumb.getBoundingClientRect().right : c.left + card.clientLeft;
    const end = c.left + card.clientLeft + card.clientWidth;
    const at = `"${card.querySelector('.product-name').textContent}"`;
    const off = (a, b) => Math.abs(a - b) > 0.5;
    if (off(name.left - start, end - price.right)) {
      faults.push(`${at}: the name starts ${Math.round(name.left - start)}px from ${thumb ? 'the picture' : 'the card\'s edge'}, the price ends ${Math.round(end - price.right)}px from the card's edge`);
    }
    if (off(stock.left, name.left)) faults.push(`${at}: the stock line starts ${Math.round(stock.left - name.left)}px off the name`);
    if (off(name.right, price.right)) faults.push(`${at}: the name ends ${Math.round(price.right - name.right)}px short of the price's end`);
    if (stock.top < name.bottom - 0.5 || price.top < name.bottom - 0.5) faults.push(`${at}: the stock line or the price beside the name`);
  }
  return faults;
}

// A product name as long as a catalogue's longest, and the least of it that a card of each
// catalogue shows from each window width up: what one line showed beside an order column of a
// third of the width, at the narrowest window of each band, in either engine.
const LONG_PRODUCT_NAME = 'Câmara de ar aro 21 com válvula Presta 48 mm para bicicleta';
const NAME_SHOWN = {
  '#product-list': [[940, 50], [1024, 29], [1100, 36], [1280, 51], [1366, 59]],
  '#product-list-quote': [[940, 59], [1024, 38], [1100, 43], [1280, 59]],
};
const leastNameShown = (list, width) => NAME_SHOWN[list].filter(([from]) => from <= width).at(-1)[1];

// Catalogue items with the widest price and stock lines a card must hold whole: eight digits of
// reais beside a six-digit stock and beside "Ilimitado".
const WIDE_PRODUCTS = [
  { name: 'Corrente 12 velocidades', price: 99999999.99, costPrice: 1, type: 'physical', stock: 999999, minStock: 1, status: 'ativo' },
  { name: 'Revisão completa', price: 99999999.99, costPrice: 1, type: 'service', stock: null, minStock: 0, status: 'ativo' },
];

// A picker's list of clients (`listSelector`, inside an overlay box) that hides part of a name
// or a document, or makes the list, the box or a section of it scroll sideways.
function pickerFaults(listSelector) {
  const list = document.querySelector(listSelector);
  const name = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${!el.id && typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : ''}`;
  const faults = [];
  const box = list.closest('.modal-content');
  for (const el of [box, ...box.querySelectorAll('*')]) {
    if (getComputedStyle(el).overflowX === 'visible' || !el.clientWidth) continue;
    if (el.scrollWidth > el.clientWidth) faults.push(`${name(el)} scrolls sideways by ${el.scrollWidth - el.clientWidth}px`);
  }
  const left = list.getBoundingClientRect().left + list.clientLeft;
  const right = left + list.clientWidth;
  for (const text of list.querySelectorAll('.recipient-list-item strong, .recipient-list-item small')) {
    const range = document.createRange();
    range.selectNodeContents(text);
    const out = [...range.getClientRects()].filter((r) => r.width && (r.left < left - 0.5 || r.right > right + 0.5));
    if (out.length) faults.push(`"${text.textContent}" runs ${Math.round(Math.max(...out.map((r) => r.right)) - right)}px past the list`);
  }
  return faults;
}

// ---- the forms of the sweeps, beside the checkout ----
// Records of ordinary length for the forms below (names of about 30 letters, a state of three
// words, a paid sale to refund, a quote to list). Runs in the page once its database is open.
async function seedForms() {
  const address = { cep: '59000-000', street: 'Rua das Flores', number: '120', complement: '', district: 'Centro', city: 'Natal', state: 'RN' };
  await addClient({ name: 'Fernanda Albuquerque Nascimento', status: 'ativo', phone: '(84) 98888-7777',
    email: 'fernanda@exemplo.com.br', document: '123.456.789-01', address });
  await addSupplier({ name: 'Distribuidora Nordeste Ltda ME', status: 'ativo', phone: '(82) 3222-1111' });
  for (let i = 1; i <= 3; i++) {
    await addProduct({ name: `Película de Vidro 3D iPhone 1${i}`, price: 10 * i, costPrice: 4 * i, type: 'physical', stock: 20,
      minStock: 2, status: 'ativo', sku: `SKU-${i}`, supplierId: 1, description: '', priceDetail: null, isSessionPackage: false });
  }
  await addProduct({ name: 'Pacote de Pilates 10 Sessões', price: 300, costPrice: 0, type: 'service', stock: null, minStock: 0,
    status: 'ativo', isSessionPackage: true, totalSessions: 10, validityDays: 90 });
  await addAccount({ id: 'acc-1', name: 'Conta Corrente Banco do Brasil', initialBalance: 1500, type: 'checking' });
  await addAccount({ id: 'acc-2', name: 'Caixa', initialBalance: 0, type: 'cash' });
  const products = [{ productId: 1, name: 'Película de Vidro 3D iPhone 11', price: 10, quantity: 1, type: 'physical', costPrice: 4 }];
  const sale = { clientId: 1, accountId: 'acc-1', documentType: 'product', products, subtotal: 10, discountApplied: 0, totalAmount: 10,
    installments: 1, saleDate: '2026-01-10T12:00:00.000Z' };
  await addSale({ ...sale, paymentMethod: 'Pix', paymentStatus: 'Pago' });
  await addQuote({ clientId: 1, title: 'Orçamento', status: 'Rascunho', totalAmount: 10, notes: '', termsContent: '', products,
    createdAt: '2026-01-10T12:00:00.000Z', validUntil: null });
}

// Page-side helpers of the openers below, defined before one runs: until(what, fn) waits for
// fn() to give a value; click(selector) clicks an element once it is drawn; choose(selector,
// value) picks an option as the user does; closeForms() removes the overlays a form left.
const FORM_HELPERS = `
  const until = async (what, fn) => {
    for (let i = 0; i < 200; i++) {
      const v = fn();
      if (v) return v;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('no ' + what);
  };
  const click = async (selector) => (await until(selector, () => document.querySelector(selector))).click();
  const choose = async (selector, value) => {
    const select = await until(selector, () => document.querySelector(selector));
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const closeForms = () => document.querySelectorAll('.modal-overlay').forEach((o) => o.remove());`;

// [form, the box it draws into, how it opens (in the page, on the records of seedForms), its argument]
const FORMS = [
  ['catalogue', '#content-area', () => renderProductsView()],
  ['quote list', '#content-area', () => quotesModule.setupQuotesView()],
  ['service-order list', '#content-area', () => serviceOrdersModule.renderServiceOrdersView()],
  ...['general', 'coupons', 'accounts'].map((tab) =>
    [`settings, ${tab}`, '#content-area', (t) => settingsModule.renderSettingsView(t), tab]),
  ['client form', '#content-area', async () => {
    await clientsModule.renderClientForm(await getClientById(1));
    document.getElementById('address-details-section').open = true;
  }],
  ['product form, service', '#content-area', async () => renderProductForm(await getProductById(4))],
  ['service-order form, labour line', '#content-area', async () => {
    await serviceOrdersModule.renderOSForm();
    await choose('#add-item-select', 'custom_service');
  }],
  ...[['expense', '#add-expense-button'], ['transfer', '#add-movement-button'], ['balance adjustment', '.account-card-actions']]
    .map(([form, button]) => [form, '.modal-content', async (b) => {
      await financesModule.renderFinancesView();
      await click(b);
    }, button]),
  ['refund', '.modal-content', async () => {
    await financesModule.renderFinancesView(1, 'history');
    await click('.btn-refund-sale');
  }],
];

// Buttons of the box `rootSelector` that lay a word of their label on more than one line (a
// label cut as "Recib/o"); a hyphen may end a line.
function brokenWordFaults(rootSelector) {
  const faults = [];
  for (const el of document.querySelector(rootSelector).querySelectorAll('button')) {
    if (!el.getClientRects().length) continue;
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const m of node.data.matchAll(/[^\s-]+/g)) {
        const range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const lines = new Set(Array.from(range.getClientRects()).filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        if (lines.size > 1) faults.push(`${el.tagName.toLowerCase()}${el.className ? '.' + el.className.trim().split(/\s+/).join('.') : ''} "${el.textContent.trim()}" breaks the word "${m[0]}" across lines`);
      }
    }
  }
  return [...new Set(faults)];
}

module.exports = {
  brokenWordFaults, fieldTextFaults, catalogNameFaults, catalogLineFaults, catalogRowFaults, LONG_PRODUCT_NAME, leastNameShown,
  WIDE_PRODUCTS, pickerFaults, seedForms, FORM_HELPERS, FORMS,
};

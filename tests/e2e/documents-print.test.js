'use strict';
// The sale receipt (printed by the main window) and the service contract (its own print
// window), printed to PDF by the real test host and read back as text.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const h = require('./harness');

const execFileP = promisify(execFile);

// The opening of a page script: in the main window, once the application has started.
const IN_MAIN_WINDOW_ONCE_STARTED = `if (!window.opener) window.addEventListener('load', async () => {
      await new Promise((resolve) => {
        const timer = setInterval(() => {
          const area = document.getElementById('content-area');
          if (typeof db !== 'undefined' && db && area && area.childElementCount > 0) { clearInterval(timer); resolve(); }
        }, 100);
      });`;

// Runs in the main window once the application has started: stores a client, a paid service
// sale and the settings, prints the receipt view, then the contract of a service order.
function pageScript() {
    return `${IN_MAIN_WINDOW_ONCE_STARTED}
      await saveSettings({ id: 1, name: 'Oficina Boa Vista', signatureType: 'text', signatureText: 'Maria Assinante', signatureRole: 'Gerente' });
      const clientId = await addClient({
        name: '<b>Zé & Cia</b>', status: 'ativo', document: '123.456.789-01', phone: '(21) 99999-8888', email: '',
        address: { cep: '20000-000', street: 'Rua das Flores', number: '12', complement: '', district: 'Centro', city: 'Rio de Janeiro', state: 'RJ' },
      });
      const saleId = await addSale({
        clientId, documentType: 'service', paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1,
        saleDate: '2026-02-10T12:00:00.000Z', subtotal: 180, discountApplied: 0, totalAmount: 180, accountId: null,
        products: [{ productId: 1, name: 'Troca de tela <i>', price: 180, quantity: 1, type: 'service', costPrice: 0 }],
      });
      await receiptsModule.renderReceiptView(saleId, 'finances');
      document.getElementById('print-pdf-btn').click();
      await contractsModule.openContractModal({
        id: 7, clientId, status: 'open', totalValue: 300, deadline: '2026-03-10', devicePassword: 'SENHA-SECRETA-99',
        items: [{ quantity: 1, name: 'Conector de carga', unitPrice: 300 }],
      }, 'os');
    });`;
}

async function pdfText(file) {
    const { stdout } = await execFileP('pdftotext', ['-raw', file, '-']);
    // ligatures and no-break spaces as plain text
    return stdout.replace(/\ufb01/g, 'fi').replace(/\ufb02/g, 'fl').replace(/\u00a0/g, ' ');
}

test('the receipt and the contract print to PDF with the recipient as typed and only the document', async () => {
    const printing = h.launchPrinting(pageScript());
    try {
        // the two prints may finish in either order
        const files = await printing.pdfs(2, { timeout: 90000 });
        const texts = await Promise.all(files.map(pdfText));
        const r = texts.findIndex((t) => t.includes('RECIBO DE SERVIÇOS'));
        assert.ok(r >= 0, texts.join('\n----\n'));
        const [receiptPdf, receipt] = [files[r], texts[r]];
        const contract = texts[1 - r];
        // (Inter's alternates for "-" and parentheses between digits carry no text, so numbers
        // such as the CPF do not come back whole from the PDF)
        for (const part of ['Oficina Boa Vista', 'RECIBO DE SERVIÇOS', 'Nº: 00001', 'Emissão: 10/02/2026', '<b>Zé & Cia</b>',
            'Troca de tela <i>', 'R$ 180,00', 'PAGO', 'Gerente']) {
            assert.ok(receipt.includes(part), `${part} in the receipt:\n${receipt}`);
        }
        for (const part of ['Editar / Completar', 'Imprimir / Salvar PDF', 'Enviar via WhatsApp', 'Visualizar', 'Dashboard', 'Configurações']) {
            assert.ok(!receipt.includes(part), `${part} is not printed`);
        }
        const info = (await execFileP('pdfinfo', [receiptPdf])).stdout;
        assert.match(info, /Pages:\s+1\n/);
        assert.match(info, /Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\)/);
        // the typed signature is drawn, in a face of its own (the variable handwriting face is
        // embedded as a nameless Type 3 font); printed before the face loaded, it was missing
        const fonts = (await execFileP('pdffonts', [receiptPdf])).stdout.split('\n').slice(2).filter(Boolean);
        assert.ok(fonts.some((f) => !/Inter-/.test(f)), fonts.join('\n'));

        for (const part of ['CONTRATO DE SERVIÇO', 'Nº: 00007', 'CONTRATO DE PRESTAÇÃO DE SERVIÇOS', 'CONTRATADA: Oficina Boa Vista',
            'CONTRATANTE: <b>Zé & Cia</b>, Doc./CPF 123.456.789-01', 'Rua das Flores, 12, Centro, Rio de Janeiro, RJ',
            '1x Conector de carga - R$ 300,00', 'R$ 300,00', '(10/03/2026)']) {
            assert.ok(contract.replace(/\s+/g, ' ').includes(part), `${part} in the contract:\n${contract}`);
        }
        assert.ok(!contract.includes('SENHA-SECRETA-99'), 'the device password is never printed');
        assert.ok(!receipt.includes('SENHA-SECRETA-99'));
    } finally {
        await printing.stop();
    }
});

// ---- Page breaks of every print ----
// One host prints every document for runs of lengths (items, typed lines) around its page
// breaks, for runs of header lengths (the business name and address of 1 to 200 characters,
// which move everything below them) and of a long text above an items table (which moves its
// title to a page's end), and each print with item rows once for items named with one long
// word; each PDF is read back page by page. A box never has its text on two
// pages (unless it is taller than a page), a heading keeps the first two lines of its text on
// its page, a box that holds a table runs on from where it starts, a box moved to the next page
// keeps its height, item rows are never cut and leave no blank band under them, a table's
// title stands on the page of its first row, a long word breaks inside its column, and no page,
// the last included, is blank.

// The business name and address of the headers: `h` characters of these (1 to 200), or the
// short ones for 0.
const NAME_TEXT = 'Oficina Boa Vista Assistência Técnica em Celulares, Computadores, Tablets e Videogames de Todas as Marcas, '
    + 'Peças Originais, Acessórios e Consertos Rápidos com Garantia para Toda a Região Metropolitana';
const ADDRESS_TEXT = 'Av. Central, 500, Sala 1203, Bloco B, Edifício Centro Empresarial Boa Vista, Bairro Centro, Próximo à Praça '
    + 'da Matriz e ao Terminal Rodoviário, Niterói, RJ, CEP 24000-000, Entrada pela Rua Lateral ao Estacionamento';
// Item names of one long word each (a code, a link, a name typed without spaces) of 60, 90 and
// 120 letters, made of letters that no other printed text is made of alone.
const LONG_WORDS = [60, 90, 120].map((length, w) => Array.from({ length }, (_, i) => 'KWZkwz'[((i * 37 + w * 11) ^ (i >> 1)) % 6]).join(''));
const LONG_PIECE = /^[KWZkwz]+$/;

function header(h) {
    return h ? { name: NAME_TEXT.slice(0, h), address: ADDRESS_TEXT.slice(0, h) } : { name: 'Oficina Boa Vista', address: 'Av. Central, 500' };
}

// Runs in the main window (serialised into the page script): prints one PDF per case
// ([print, n, header length, header, lines of the receipts' terms, lead]), in order, through the
// views' own buttons and the modules' print functions. `lead` words (or typed lines) of a text
// above the items table move its title down the page: the client's address complement in an A4
// receipt or a quote, the client's name in the narrow receipt, the report of an exit receipt. A
// print asked for while its window still loads (a font, a picture) happens once it has loaded,
// so each case waits for its 'afterprint'; a print window is closed once it has printed.
// `words`: the item names of one long word each (LONG_WORDS).
async function printSweep(cases, words) {
    const log = (text) => console.log('zaro-sweep ' + text);
    const lines = (count, word) => Array.from({ length: count }, (_, i) => word + ' ' + String(i + 1).padStart(3, '0'));
    const until = (what, test) => new Promise((resolve, reject) => {
        const started = Date.now();
        const timer = setInterval(() => {
            if (test()) { clearInterval(timer); resolve(); } else if (Date.now() - started > 10000) { clearInterval(timer); reject(new Error(what)); }
        }, 20);
    });
    const open = window.open.bind(window);
    let windowPrinted = null;
    window.open = (...args) => {
        const win = open(...args);
        if (win) {
            const print = win.print.bind(win);
            win.print = () => {
                win.addEventListener('afterprint', () => { setTimeout(() => win.close(), 0); if (windowPrinted) windowPrinted(); });
                print();
            };
        }
        return win;
    };
    const mainPrint = (button) => new Promise((resolve) => {
        window.addEventListener('afterprint', resolve, { once: true });
        button.click();
    });
    // resolves once the print window that `start` opens has printed
    const inPrintWindow = (start) => new Promise((resolve, reject) => {
        windowPrinted = resolve;
        Promise.resolve().then(start).catch(reject);
    });

    // the settings and the receipts' terms, written when a case asks for others
    const settings = { id: 1, appMode: 'tech', phone: '(21) 3333-4444',
        signatureType: 'text', signatureText: 'Maria Assinante', signatureRole: 'Gerente Geral' };
    let shown = {};
    const templates = defaultDocumentTemplates();
    const use = async (hd, terms) => {
        if (JSON.stringify(hd) !== shown.header) await saveSettings(Object.assign({}, settings, hd));
        if (terms !== shown.terms) {
            templates.receipt.physicalProduct = terms;
            await saveDocumentTemplates(templates);
        }
        shown = { header: JSON.stringify(hd), terms };
    };
    const TERMS = 'Garantia de noventa dias.\nTroca somente com este recibo.\nFim dos termos.';
    const address = { cep: '20000-000', street: 'Rua das Flores', number: '12', complement: '', district: 'Centro', city: 'Rio de Janeiro', state: 'RJ' };
    const client = { name: 'Fernanda Lima', status: 'ativo', phone: '(21) 99999-8888', document: '123.456.789-01', address };
    const clientId = await addClient(client);
    // the client of a case: `lead` words in the address's complement, or after the name
    const leadClients = new Map();
    const clientFor = async (lead, inName) => {
        if (!lead) return clientId;
        const key = lead + (inName ? ' name' : '');
        if (!leadClients.has(key)) {
            const words = lines(lead, 'Bloco').join(' ');
            leadClients.set(key, await addClient(Object.assign({}, client, inName ? { name: client.name + ' ' + words }
                : { address: Object.assign({}, address, { complement: words }) })));
        }
        return leadClients.get(key);
    };
    // items of a sale or a quote; described ones carry two lines of description under the name,
    // mixed ones one to three lines and a last one, "Fim" and the item's number
    const itemsOf = (count, type, described) => lines(count, 'Item').map((name, i) => {
        const k = String(i + 1).padStart(3, '0');
        let description = '';
        if (described === 'mixed') description = lines(i % 3 + 1, 'Detalhe ' + k).concat('Fim ' + k).join('\n');
        else if (described) description = lines(2, 'Detalhe ' + k).join('\n');
        return { productId: 1, name, price: 10, quantity: 1, type, costPrice: 0, description };
    });
    const saleOf = (count, documentType, described, client) => ({
        clientId: client, documentType, paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1, accountId: null,
        saleDate: '2026-02-10T12:00:00.000Z', subtotal: count * 10 + 20, discountApplied: 20, totalAmount: count * 10,
        products: itemsOf(count, documentType === 'product' ? 'physical' : 'service', described),
    });
    const quoteId = await addQuote({ clientId, title: '', products: [], totalAmount: 0, status: 'Rascunho', createdAt: new Date().toISOString() });
    const orderId = await addServiceOrder({ clientId, device: 'iPhone 11', items: [], totalValue: 0 });
    const order = (fields) => Object.assign({ id: orderId, clientId, status: 'open', device: 'iPhone 11', modelSerial: 'SN-XYZ-42',
        accessories: 'Capa', devicePassword: '', defect: 'Tela quebrada', technicalReport: 'Tela trocada', deadline: '',
        items: [], totalValue: 0, createdAt: new Date().toISOString() }, fields);
    const printOrder = async (fields, type) => {
        await updateServiceOrder(order(fields));
        await serviceOrdersModule.renderServiceOrdersView();
        await inPrintWindow(() => {
            document.querySelector('.btn-print-os[data-id="' + orderId + '"]').click();
            document.getElementById('print-' + type + '-btn').click();
        });
    };
    const printSale = async (sale) => {
        await receiptsModule.renderReceiptView(await addSale(sale), 'finances');
        await mainPrint(document.getElementById('print-pdf-btn'));
    };
    const receipt = async (count, documentType, described, lead) => printSale(saleOf(count, documentType, described, await clientFor(lead)));
    // lines named with one long word each, at large amounts: 1 × 99.999.999,99, 3 × 999.999,99, ...
    const wordLines = () => words.map((name, i) => ({ name, price: i % 2 ? 999999.99 : 99999999.99, quantity: i % 2 ? 3 : 1 }));
    const wordTotal = wordLines().reduce((sum, line) => sum + line.price * line.quantity, 0);
    const wordSale = (documentType) => Object.assign(saleOf(0, documentType, false, clientId), {
        subtotal: wordTotal, discountApplied: 0, totalAmount: wordTotal,
        products: wordLines().map((line) => Object.assign({ productId: 1, costPrice: 0, description: '',
            type: documentType === 'product' ? 'physical' : 'service' }, line)),
    });
    const wordOrder = () => ({ totalValue: wordTotal, items: wordLines().map((line) => ({ type: 'service', productId: null,
        name: line.name, quantity: line.quantity, unitPrice: line.price, total: line.price * line.quantity })) });
    const quote = async (fields, rows, lead) => {
        await updateQuote(Object.assign({ id: quoteId, clientId: await clientFor(lead), title: '', status: 'Rascunho', createdAt: new Date().toISOString(),
            notes: 'Primeira observação.\nSegunda observação.\nFim das observações.',
            termsContent: 'Validade de 15 dias.\nPagamento na aprovação.\nEntrega combinada.\nGarantia legal.\nFim dos termos e condições.' }, fields));
        await quotesModule.setupQuotesView();
        document.querySelector('button[data-action="view"][data-id="' + quoteId + '"]').click();
        await until('the quote document', () => document.querySelectorAll('.quote-document-container tbody tr').length === rows);
        await mainPrint(document.getElementById('print-quote-btn'));
    };
    const quoteItems = (n, described) => ({ products: itemsOf(n, 'service', described), totalAmount: n * 10 });
    // lines of a service order; long ones take two lines of their column, mixed ones one to
    // three, each ending in "fim" and its number
    const orderItems = (count, long) => lines(count, 'Item').map((name, i) => {
        const k = String(i + 1).padStart(3, '0');
        const filler = ' troca do conector de carga com limpeza da placa, substituição da bateria original e teste final';
        const repeat = long === 'mixed' ? i % 3 : 1;
        return { type: 'service', productId: null, quantity: 1, unitPrice: 10, total: 10, name: long ? `${name}${filler.repeat(repeat)} fim ${k}` : name };
    });
    // an exit receipt of these lines, its report `lead` typed lines (or the text `report`)
    const exit = (items, lead, report) => printOrder(Object.assign({ items, totalValue: items.length * 10 },
        lead ? { technicalReport: lines(lead, 'Laudo').join('\n') } : {}, report ? { technicalReport: report } : {}), 'exit');
    const narrowOf = async (sale) => {
        const saleId = await addSale(sale);
        await inPrintWindow(() => salesModule.printReceipt(saleId));
    };
    // `long`: names of one to three lines, each ending in "fim" and its number
    const narrow = async (n, lead, long) => {
        const sale = saleOf(n, 'product', false, await clientFor(lead, true));
        sale.products.forEach((line, i) => {
            line.price = 100 + i + 1;
            if (long) line.name += ' com nome comprido'.repeat(i % 3 * 2 + 1) + ' fim ' + String(i + 1).padStart(3, '0');
        });
        await narrowOf(sale);
    };
    const prints = {
        'receipt-product': (n) => receipt(n, 'product'),
        'receipt-service': (n) => receipt(n, 'service'),
        'receipt-rows': (n) => receipt(n, 'product', true),
        'receipt-mixed': (n) => receipt(n, 'service', 'mixed'),
        'receipt-moved-terms': (n) => receipt(n, 'product'),
        'receipt-long-terms': (n) => receipt(n, 'product'),
        'receipt-title': (n, lead) => receipt(n, 'product', false, lead),
        'receipt-service-title': (n, lead) => receipt(n, 'service', false, lead),
        quote: (n) => quote(quoteItems(n), n),
        'quote-rows': (n) => quote(quoteItems(n, true), n),
        'quote-mixed': (n) => quote(quoteItems(n, 'mixed'), n),
        'quote-title': (n, lead) => quote(quoteItems(n, 'mixed'), n, lead),
        // three items, the second with `n` lines of description (taller than a page)
        'quote-tall-row': (n) => {
            const items = quoteItems(3);
            items.products[1].description = lines(n, 'Linha').join('\n');
            return quote(items, 3);
        },
        'quote-long-notes': (n) => quote(Object.assign(quoteItems(1), { notes: lines(n, 'Observação').join('\n') + '\nFim das observações.',
            termsContent: lines(60, 'Termo').join('\n') + '\nFim dos termos e condições.' }), 1),
        'quote-long-text': (n) => quote(Object.assign(quoteItems(n), { notes: lines(60, 'Observação').join('\n') + '\nFim das observações.',
            termsContent: lines(60, 'Termo').join('\n') + '\nFim dos termos e condições.' }), n),
        narrow: (n) => narrow(n),
        'narrow-title': narrow,
        'narrow-rows': (n) => narrow(n, 0, true),
        'os-entry': (n) => printOrder({ defect: lines(n, 'Defeito').join('\n') + '\nFim do defeito.' }, 'entry'),
        'os-exit': (n) => exit(orderItems(n)),
        'os-exit-rows': (n) => exit(orderItems(n, true)),
        'os-exit-mixed': (n) => exit(orderItems(n, 'mixed')),
        'os-exit-title': (n, lead) => exit(orderItems(n), lead),
        'os-tag': () => printOrder({}, 'tag'),
        contract: (n) => inPrintWindow(() => contractsModule.openContractModal(order({ items: orderItems(n), totalValue: n * 10 }), 'os')),
        'receipt-word': () => printSale(wordSale('product')),
        'receipt-service-word': () => printSale(wordSale('service')),
        'quote-word': () => quote({ products: wordSale('service').products, totalAmount: wordTotal }, words.length),
        'narrow-word': () => narrowOf(wordSale('product')),
        'os-exit-word': () => printOrder(wordOrder(), 'exit'),
        // the long words in typed texts: the entry receipt's accessories and defect, the exit
        // receipt's report, the narrow receipt's client
        'os-entry-text-word': () => printOrder({ accessories: words[0], defect: words.slice(1).join('\n') }, 'entry'),
        'os-exit-text-word': () => exit(orderItems(1), 0, words.join('\n')),
        'narrow-client-word': async () => narrowOf(saleOf(1, 'product', false, await addClient(Object.assign({}, client, { name: words.join(' ') })))),
        'contract-word': () => inPrintWindow(() => contractsModule.openContractModal(order(wordOrder()), 'os')),
    };
    for (const [index, [print, n, , hd, terms, lead]] of cases.entries()) {
        try {
            await use(hd, terms ? lines(terms, 'Termo').join('\n') + '\nFim dos termos.' : TERMS);
            await prints[print](n, lead);
        } catch (error) {
            log('failed at ' + print + ' ' + n + ': ' + error);
            return;
        }
        if (index % 20 === 0) log(`${index} of ${cases.length}: ${print} ${n}`);
    }
    log('done');
}

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
// header lengths: 1, 10, 20, ..., 200 characters
const HEADERS = range(0, 20).map((i) => i * 10 || 1);
const byItems = (from, to) => range(from, to).map((n) => [n, 0]);
const byHeader = (n, lengths = HEADERS) => lengths.map((h) => [n, h]);
const byLead = (n, leads) => leads.map((lead) => [n, 0, lead]);

// A text without blanks and ligatures, as the checks compare it.
function flatText(text) {
    return text.replace(/\ufb01/g, 'fi').replace(/\ufb02/g, 'fl').replace(/\s+/g, '');
}

// Per print: `runs` of cases ([n, header length, lead]), each a run over which a page break passes
// through the document: some box (or, over header lengths, some numbered row) starts on a later
// page at the run's end than at its start (checked, so that a change of layout that moves the
// breaks away from the runs cannot go unnoticed).
// `boxes(n, hd)`: the first and the last text of each box: the last found once (or as many
// times as a third entry says, the box ending at the last of them), the first the nearest
// before it. `rows`: the pattern of a numbered row or line, each whole on one page, all of
// them (n, or `count`) found once and in order. `terms`: the lines of a receipt's terms. From
// `tallFrom` on, the boxes `tall` are taller than a page and run on where they fall. `heads`:
// a heading and the second line of its text, on one page however long the text. `follows`:
// the end of a box and the title of the table's box after it, on one page: that box runs on
// from where it starts instead of moving whole to the next page. `title`: a table's title and
// its first row, on one page (its column titles lie between them). `band`: the blank space
// under each item row is measured (below). `words`: the items are named with LONG_WORDS, whose
// pieces are checked (longWordFaults). The texts are compared without blanks (pdftotext may
// split a word where the font kerns).
const A4_CLIENT = ['DADOSDOCLIENTE', 'RiodeJaneiro'];
const QUOTE_CLIENT = ['DADOSDOCLIENTE/CONTRATANTE', 'RiodeJaneiro'];
const QUOTE_TEXTS = [['OBSERVAÇÕES', 'Fimdasobservações.'], ['TERMOSECONDIÇÕES', 'Fimdostermosecondições.']];
const A4_TITLE = ['PRODUTOS/SERVIÇOS', 'Item001'];
const QUOTE_TITLE = ['ITENS/SERVIÇOS', 'Item001'];
const EXIT_BOXES = [['DadosdoCliente', '123.456.789-01'], ['Equipamento', 'Aparelho:'], ['TERMOS:', 'quedas.'],
    ['AssinaturadaEmpresa', 'AssinaturadoCliente']];
const headerStart = (hd) => flatText(hd.name).slice(0, 12);
const narrowBoxes = (n, hd) => [[headerStart(hd), 'RECIBODEVENDA'], ['Cliente:', 'Doc:'], ['Subtotal:', 'Pagamento:'],
    ['Obrigadopelapreferência!', 'Voltesempre.']];
// Item rows of a receipt or a quote with one to three lines of description and a last one
const MIXED_ROWS = /Item(?<k>\d{3})1R\$10,00R\$10,00(?:Detalhe\k<k>\d{3})+Fim\k<k>/g;
// The room (pt) that a row's padding and rule and its lines' spacing leave between its last
// text and the next row's first (`rows`) or the first text after the table (`end`, `after`);
// more is a blank band. 1.5 pt above what each print shows where nothing moved.
const BANDS = {
    // 12px of padding, a 1px rule, lines of 0.9em at 1.6
    receipt: { rows: 16.5, end: 22.5, after: 'DADOSDOPAGAMENTO' },
    quote: { rows: 16.5, end: 17, after: 'VALORTOTAL' },
    // 10px of padding and a 1px rule, 12px lines
    narrow: { rows: 11, end: 19, after: 'Subtotal:' },
    // 8px of padding, a 1px rule, 13px lines
    exit: { rows: 14, end: 30, after: 'TOTALPAGO:' },
};
const SWEEP = {
    // item names of one long word each at large amounts (below): broken inside their column
    'receipt-word': { runs: [[[3, 0]]], rows: null, words: true, boxes: () => [A4_CLIENT] },
    'receipt-service-word': { runs: [[[3, 0]]], rows: null, words: true, boxes: () => [A4_CLIENT] },
    'quote-word': { runs: [[[3, 0]]], rows: null, words: true, boxes: () => [QUOTE_CLIENT, ...QUOTE_TEXTS] },
    'narrow-word': { runs: [[[3, 0]]], rows: null, words: true, boxes: () => [['Cliente:', 'Doc:'], ['TOTAL:', 'Pagamento:']] },
    'os-exit-word': { runs: [[[3, 0]]], rows: null, words: true, boxes: () => EXIT_BOXES },
    // the words in typed texts, with no amount of their own: 'text'
    'os-entry-text-word': { runs: [[[0, 0]]], rows: null, words: 'text', boxes: () => [['DadosdoCliente', '123.456.789-01'], ['Equipamento', 'Aparelho:']] },
    'os-exit-text-word': { runs: [[[0, 0]]], rows: null, words: 'text', boxes: () => EXIT_BOXES },
    'narrow-client-word': { runs: [[[0, 0]]], rows: null, words: 'text', boxes: () => [['TOTAL:', 'Pagamento:']] },
    'contract-word': { runs: [[[3, 0]]], rows: null, words: true, boxes: () => [['2.OBJETO:', 'conformelistadoabaixo:']] },
    'receipt-product': {
        runs: [byItems(27, 35), byItems(54, 62), byHeader(22, [1, 100, 200])], rows: /Item(\d{3})1R\$10,00R\$10,00/g,
        follows: [['RiodeJaneiro', 'PRODUTOS/SERVIÇOS']], band: BANDS.receipt,
        boxes: (n) => [A4_CLIENT, A4_TITLE, ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['TERMOSDEVENDA/GARANTIA', 'Fimdostermos.']],
    },
    'receipt-service': {
        runs: [byItems(28, 36), byItems(55, 63), byHeader(31, [1, 100, 200])], rows: /Item(\d{3})1R\$10,00R\$10,00/g,
        band: BANDS.receipt,
        boxes: (n) => [A4_CLIENT, A4_TITLE, ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['ASSINATURADOPRESTADOR', 'GerenteGeral']],
    },
    // item rows of three lines, cut where a page ends without the rule that keeps them whole
    // (and, at some header lengths, kept a blank band under a row moved to the next page)
    'receipt-rows': {
        runs: [byHeader(14), byHeader(20, [64, 67, 70, 73, 100, 103])], rows: /Item(?<k>\d{3})1R\$10,00R\$10,00Detalhe\k<k>001Detalhe\k<k>002/g,
        follows: [['RiodeJaneiro', 'PRODUTOS/SERVIÇOS']], band: BANDS.receipt, title: A4_TITLE,
        boxes: (n) => [A4_CLIENT, ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['TERMOSDEVENDA/GARANTIA', 'Fimdostermos.']],
    },
    // a service receipt of rows of three to five lines (a name, one to three lines of
    // description and a last one), which kept a blank band under a row moved to the next page
    'receipt-mixed': {
        runs: [byHeader(30, [1, 40, 80, 120, 160, 200])], rows: MIXED_ROWS, band: BANDS.receipt, title: A4_TITLE,
        boxes: (n) => [A4_CLIENT, ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['ASSINATURADOPRESTADOR', 'GerenteGeral']],
    },
    // the items' title near the first page's end under a long address: it stays with the
    // first row (the product and the service receipt)
    'receipt-title': {
        runs: [byLead(3, [100, 104, 108, 112, 116, 120])], rows: /Item(\d{3})1R\$10,00R\$10,00/g, band: BANDS.receipt, title: A4_TITLE,
        boxes: (n) => [A4_CLIENT, ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['TERMOSDEVENDA/GARANTIA', 'Fimdostermos.']],
    },
    'receipt-service-title': {
        runs: [byLead(3, [104, 108, 112, 116, 120, 124])], rows: /Item(\d{3})1R\$10,00R\$10,00/g, band: BANDS.receipt, title: A4_TITLE,
        boxes: (n) => [A4_CLIENT, ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['ASSINATURADOPRESTADOR', 'GerenteGeral']],
    },
    // terms of twelve lines: the footer moves whole to the next page and keeps its height
    'receipt-moved-terms': {
        runs: [byItems(3, 9)], rows: /Termo(\d{3})/g, count: 12, terms: 12, band: BANDS.receipt,
        boxes: (n) => [A4_CLIENT, A4_TITLE, ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['TERMOSDEVENDA/GARANTIA', 'Fimdostermos.']],
    },
    // terms taller than a page, their title near a page's end at some header lengths
    'receipt-long-terms': {
        runs: [byHeader(8)], rows: /Termo(\d{3})/g, count: 60, terms: 60, tall: ['TERMOSDEVENDA/GARANTIA'], tallFrom: 0,
        heads: [['TERMOSDEVENDA/GARANTIA', 'Termo002']], band: BANDS.receipt,
        boxes: () => [A4_CLIENT, A4_TITLE, ['TERMOSDEVENDA/GARANTIA', 'Fimdostermos.']],
    },
    quote: {
        runs: [byItems(4, 14), byItems(31, 41), byHeader(10, [1, 100, 200])], rows: /Item(\d{3})1R\$10,00R\$10,00/g,
        follows: [['RiodeJaneiro', 'ITENS/SERVIÇOS']], band: BANDS.quote,
        boxes: () => [QUOTE_CLIENT, QUOTE_TITLE, ...QUOTE_TEXTS],
    },
    'quote-rows': {
        runs: [byHeader(14)], rows: /Item(?<k>\d{3})1R\$10,00R\$10,00Detalhe\k<k>001Detalhe\k<k>002/g,
        follows: [['RiodeJaneiro', 'ITENS/SERVIÇOS']], band: BANDS.quote, title: QUOTE_TITLE,
        boxes: () => [QUOTE_CLIENT, ...QUOTE_TEXTS],
    },
    'quote-mixed': {
        runs: [byHeader(30, [1, 100, 200])], rows: MIXED_ROWS, band: BANDS.quote, title: QUOTE_TITLE,
        boxes: () => [QUOTE_CLIENT, ...QUOTE_TEXTS],
    },
    // the items' title near the first page's end under a long address, the first row of two
    // lines of description
    'quote-title': {
        runs: [byLead(3, [140, 145, 150, 155, 160, 165, 170, 175])], rows: MIXED_ROWS, band: BANDS.quote, title: QUOTE_TITLE,
        boxes: () => [QUOTE_CLIENT, ...QUOTE_TEXTS],
    },
    // a row taller than a page runs on to the next: its lines all printed, once and in order
    'quote-tall-row': {
        runs: [[[90, 0]]], rows: /Linha(\d{3})/g, tall: ['ITENS/SERVIÇOS'], tallFrom: 0, band: BANDS.quote,
        boxes: () => [QUOTE_CLIENT, ['ITENS/SERVIÇOS', 'Item003'], ...QUOTE_TEXTS],
    },
    // notes and terms taller than a page: typed lines of the notes, the terms' title near a
    // page's end for some of them
    'quote-long-notes': {
        runs: [byItems(50, 60)], rows: /Observação(\d{3})/g, tall: ['OBSERVAÇÕES', 'TERMOSECONDIÇÕES'], tallFrom: 0,
        heads: [['OBSERVAÇÕES', 'Observação002'], ['TERMOSECONDIÇÕES', 'Termo002']], band: BANDS.quote,
        boxes: () => [QUOTE_TITLE, ...QUOTE_TEXTS],
    },
    // the notes' title near the first page's end at some header lengths
    'quote-long-text': {
        runs: [byHeader(11)], rows: /Termo(\d{3})/g, count: 60, tall: ['OBSERVAÇÕES', 'TERMOSECONDIÇÕES'], tallFrom: 0,
        heads: [['OBSERVAÇÕES', 'Observação002'], ['TERMOSECONDIÇÕES', 'Termo002']], band: BANDS.quote,
        boxes: () => [QUOTE_CLIENT, QUOTE_TITLE, ...QUOTE_TEXTS],
    },
    narrow: {
        runs: [byItems(13, 19), byItems(38, 44), byHeader(16), byHeader(40, [121, 136, 145, 157, 181, 205])],
        rows: /Item(\d{3})R\$(\d{3}),001xR\$\2,00/g, band: BANDS.narrow, title: ['ItemTotal', 'Item001'],
        boxes: narrowBoxes,
    },
    // rows of one to three lines, each ending in "fim" and its number, where a page ends
    'narrow-rows': {
        runs: [byHeader(9)], rows: /Item(?<k>\d{3})(?:(?!Item\d{3}).)*?R\$(?<p>1\d\d),00(?:(?!Item\d{3}).)*?fim\k<k>1xR\$\k<p>,00/g,
        band: BANDS.narrow, title: ['ItemTotal', 'Item001'],
        boxes: narrowBoxes,
    },
    // the column titles near the first page's end under a long client name
    'narrow-title': {
        runs: [byLead(3, [212, 215, 218, 221, 224, 227, 230])], rows: /Item(\d{3})R\$(\d{3}),001xR\$\2,00/g,
        band: BANDS.narrow, title: ['ItemTotal', 'Item001'],
        boxes: narrowBoxes,
    },
    'os-entry': {
        // typed lines of the reported defect; from 55 on, their box is taller than a page
        runs: [byItems(24, 34), [[40, 0]], [[50, 0]], [[54, 0]], [[55, 0]], byItems(85, 94), byHeader(60, [1, 100, 200])], rows: /Defeito(\d{3})/g,
        tall: ['EstadonoRecebimento'], tallFrom: 55, heads: [['EstadonoRecebimento', 'Senha/Padrão:']],
        boxes: () => [['DadosdoCliente', '123.456.789-01'], ['Equipamento', 'Aparelho:'], ['EstadonoRecebimento', 'Fimdodefeito.'],
            ['TERMOS:', 'perdadedados.'], ['AssinaturadaEmpresa', 'AssinaturadoCliente']],
    },
    'os-exit': {
        runs: [byItems(14, 21), byItems(53, 60), byHeader(20, [1, 100, 200])], rows: /Item(\d{3})1R\$10,00/g,
        follows: [['Aparelho:', 'ServiçoRealizado']], band: BANDS.exit,
        boxes: () => [...EXIT_BOXES, ['ServiçoRealizado', 'Item001']],
    },
    // lines of two lines each: the name's second line holds "fim" and its number
    'os-exit-rows': {
        runs: [byHeader(14)], rows: /Item(?<k>\d{3})(?:(?!Item\d{3}).)*?1R\$10,00(?:(?!Item\d{3}).)*?fim\k<k>/g,
        band: BANDS.exit, title: ['DescriçãoQtdTotal', 'Item001'], boxes: () => EXIT_BOXES,
    },
    // lines of one to three lines, each ending in "fim" and its number
    'os-exit-mixed': {
        runs: [byHeader(30, [61, 73, 85, 97, 109, 169])],
        rows: /Item(?<k>\d{3})(?:(?!Item\d{3}).)*?(?:1R\$10,00(?:(?!Item\d{3}).)*?fim\k<k>|fim\k<k>1R\$10,00)/g,
        band: BANDS.exit, title: ['DescriçãoQtdTotal', 'Item001'], boxes: () => EXIT_BOXES,
    },
    // the column titles near the first page's end under a long report
    'os-exit-title': {
        runs: [byLead(3, [32, 34, 36, 38, 40])], rows: /Item(\d{3})1R\$10,00/g, band: BANDS.exit, title: ['DescriçãoQtdTotal', 'Item001'],
        boxes: () => EXIT_BOXES,
    },
    'os-tag': {
        runs: [byHeader(0, [0, 1, 100, 200])], rows: null, pages: 1,
        boxes: (n, hd) => [[flatText(hd.name).slice(0, 25).toLocaleUpperCase('pt-BR').slice(0, 12), 'Entrada:']],
    },
    contract: {
        runs: [byItems(20, 36), byItems(69, 80), byHeader(28, [1, 100, 200])], rows: /1xItem(\d{3})-R\$10,00/g,
        heads: [['2.OBJETO:', '1xItem002']],
        boxes: () => [['CONTRATODESERVIÇO', 'Emissão:'], ['1.IDENTIFICAÇÃO:', 'RiodeJaneiro,RJ.'],
            ['2.OBJETO:', 'conformelistadoabaixo:'], ['3.VALORESEPAGAMENTO:', 'cobrançajudicial.'],
            ['4.GARANTIALEGAL:', 'alheiosàCONTRATADA.'], ['5.ABANDONODEBENS', 'armazenamentoeserviços.'],
            ['6.FORO:', 'destecontrato.'], ['FernandaLima', 'CONTRATANTE', 2]],
    },
};

const TITLE_AWAY = 'the table title';

// The faults found in one PDF's pages (texts without blanks).
function pageBreakFaults(print, n, hd, pages) {
    const plan = SWEEP[print];
    const faults = [];
    // [page, index] of each occurrence of a text, in document order
    const at = (text) => pages.flatMap((page, i) => {
        const found = [];
        for (let k = page.indexOf(text); k >= 0; k = page.indexOf(text, k + 1)) found.push([i, k]);
        return found;
    });
    // the page of the nearest `first` before the last `last` (found `times` times), and of
    // that `last`
    const span = (first, last, times = 1) => {
        const all = at(last);
        if (all.length !== times) return `"${last}" found ${all.length} times`;
        const b = all[times - 1];
        const a = at(first).filter(([i, k]) => i < b[0] || (i === b[0] && k < b[1])).pop();
        return a ? [a[0], b[0]] : `"${first}" not found before "${last}"`;
    };
    pages.forEach((page, i) => { if (!page) faults.push(`page ${i + 1} of ${pages.length} is blank`); });
    if (plan.rows) {
        const count = plan.count || n;
        const rows = pages.flatMap((page) => [...page.matchAll(plan.rows)].map((m) => Number(m[1])));
        if (rows.length !== count || rows.some((k, i) => k !== i + 1)) faults.push(`${rows.length} whole numbered rows, not 1 to ${count} in order`);
    }
    const tall = (first) => (plan.tall || []).includes(first) && n >= plan.tallFrom;
    for (const [first, last, times] of plan.boxes(n, hd)) {
        const s = span(first, last, times);
        if (typeof s === 'string') faults.push(s);
        else if (s[0] !== s[1] && !tall(first)) faults.push(`"${first}" … "${last}" on pages ${s[0] + 1} and ${s[1] + 1}`);
    }
    for (const [first, last] of (plan.heads || []).concat(plan.follows || [])) {
        const s = span(first, last);
        if (typeof s === 'string') faults.push(s);
        else if (s[0] !== s[1]) faults.push(`"${first}" on page ${s[0] + 1}, "${last}" on page ${s[1] + 1}`);
    }
    if (plan.title) {
        const s = span(...plan.title);
        if (typeof s === 'string') faults.push(s);
        else if (s[0] !== s[1]) faults.push(`${TITLE_AWAY} "${plan.title[0]}" on page ${s[0] + 1}, its first row on page ${s[1] + 1}`);
    }
    if (plan.pages && pages.length !== plan.pages) faults.push(`${pages.length} pages`);
    return faults;
}

// The blank space (pt) under each item row that has another row, or the end of its table,
// below it on its page: from the row's last text down to the next row's first text or to the
// first text after the table (`after`, its words without blanks). Rows are found by their
// names ("Item" and a number) and taken in the order of their place on the page.
async function rowSpaces(file, after) {
    const { stdout } = await execFileP('pdftotext', ['-bbox', file, '-']);
    return stdout.split('<page ').slice(1).flatMap((page) => {
        const words = [...page.matchAll(/yMin="([\d.]+)"[^>]*yMax="([\d.]+)">([^<]*)<\/word>/g)]
            .map((m) => ({ top: Number(m[1]), bottom: Number(m[2]), text: flatText(m[3]) }));
        const rows = words.flatMap((w, i) => (w.text === 'Item' && /^\d{3}$/.test(words[i + 1]?.text || '')
            ? [{ row: Number(words[i + 1].text), top: w.top }] : [])).sort((a, b) => a.top - b.top);
        if (!rows.length) return [];
        const last = rows[rows.length - 1].top;
        const end = words.find((w, i) => w.top > last && after.startsWith(w.text)
            && words.slice(i, i + 8).map((x) => x.text).join('').startsWith(after));
        return rows.flatMap(({ row, top }, i) => {
            const next = i + 1 < rows.length ? rows[i + 1].top : end?.top;
            if (next === undefined) return [];
            const bottom = Math.max(...words.filter((w) => w.top > top - 0.5 && w.top < next - 0.5).map((w) => w.bottom));
            return [{ row, space: next - bottom, end: i + 1 === rows.length }];
        });
    });
}

// The faults of the long one-word item names (LONG_WORDS) in one PDF (pdftotext -bbox, in
// points): a piece of a name over another text or farther right than every other text (the
// right edge of the content), a text past the page's right edge, the names not read whole and
// in order when the pieces of their lines are joined, the largest amount missing.
async function longWordFaults(file, amount) {
    const { stdout } = await execFileP('pdftotext', ['-bbox', file, '-']);
    const faults = [];
    let joined = '';
    let flat = '';
    stdout.split('<page ').slice(1).forEach((page, p) => {
        const width = Number(page.match(/width="([\d.]+)"/)[1]);
        const words = [...page.matchAll(/xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
            .map((m) => ({ left: Number(m[1]), top: Number(m[2]), right: Number(m[3]), bottom: Number(m[4]), text: m[5] }));
        const pieces = words.filter((w) => LONG_PIECE.test(w.text));
        const others = words.filter((w) => !LONG_PIECE.test(w.text));
        const edge = Math.max(...others.map((w) => w.right));
        for (const w of words) {
            flat += flatText(w.text);
            if (w.right > width + 0.5) faults.push(`"${w.text}" past the right edge of page ${p + 1} (${w.right.toFixed(1)} of ${width} pt)`);
        }
        for (const piece of pieces) {
            if (piece.right > edge + 0.5) faults.push(`"${piece.text.slice(0, 10)}…" ends ${(piece.right - edge).toFixed(1)} pt right of the other texts on page ${p + 1}`);
            for (const other of others) {
                const x = Math.min(piece.right, other.right) - Math.max(piece.left, other.left);
                const y = Math.min(piece.bottom, other.bottom) - Math.max(piece.top, other.top);
                if (x > 0.5 && y > 0.3 * Math.min(piece.bottom - piece.top, other.bottom - other.top)) {
                    faults.push(`"${piece.text.slice(0, 10)}…" over "${other.text}" on page ${p + 1}`);
                }
            }
        }
        // in the order of their lines, and of their place on a line
        pieces.sort((a, b) => (Math.abs(a.top - b.top) < 1 ? a.left - b.left : a.top - b.top));
        joined += pieces.map((w) => w.text).join('');
    });
    if (joined !== LONG_WORDS.join('')) faults.push(`the names joined read ${joined}`);
    if (amount && !flat.includes('R$99.999.999,99')) faults.push('no R$ 99.999.999,99');
    return faults;
}

// The words of each page as one text without blanks, and how far the last `last` lies below
// the nearest `first` before it on the page (pdftotext -bbox, in points; null when the page
// does not hold both).
async function pageWords(file) {
    const { stdout } = await execFileP('pdftotext', ['-bbox', file, '-']);
    const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
    return stdout.split('<page ').slice(1).map((page) => {
        let flat = '';
        const starts = [];
        for (const m of page.matchAll(/yMin="([\d.]+)"[^>]*>([^<]*)<\/word>/g)) {
            starts.push([flat.length, Number(m[1])]);
            flat += flatText(m[2].replace(/&(\w+);/g, (_, name) => entities[name]));
        }
        const top = (index) => starts.filter(([start]) => start <= index).pop()[1];
        return { distance: (first, last) => {
            const end = flat.lastIndexOf(last);
            const start = end < 0 ? -1 : flat.lastIndexOf(first, end - 1);
            return start < 0 ? null : top(end) - top(start);
        } };
    });
}

// About two minutes on an idle machine; it may take several on a busy one.
test('every print keeps each box and row on one page, each row as tall as its text, each heading with its text '
    + 'and each table title with its first row, breaks a long item name inside its column, and ends on its last content', { timeout: 1800000 }, async () => {
    const prints = Object.entries(SWEEP);
    const cases = prints.flatMap(([print, plan]) => plan.runs.flat()
        .map(([n, h, lead = 0]) => [print, n, h, header(h), plan.terms || 0, lead]));
    const started = Date.now();
    const printing = h.launchPrinting(`${IN_MAIN_WINDOW_ONCE_STARTED}
      await (${printSweep.toString()})(${JSON.stringify(cases)}, ${JSON.stringify(LONG_WORDS)});
    });`);
    try {
        const files = await printing.pdfs(cases.length, { idle: 60000 }).catch((error) => {
            throw new Error(`${error.message}\n${printing.run.stderr().split('\n').filter((l) => l.includes('zaro-sweep')).join('\n')}`);
        });
        const faults = [];
        const boxPages = {};
        const heights = {};
        // per print: PDFs, those with a blank band under a row and the most blank space found
        // under one, those with a table title away from its first row
        const tally = {};
        for (const [i, [print, n, hl, hd, , lead]] of cases.entries()) {
            const { stdout } = await execFileP('pdftotext', ['-layout', files[i], '-']);
            const pages = stdout.split('\f').slice(0, -1).map(flatText);
            const plan = SWEEP[print];
            const boxes = plan.boxes(n, hd);
            // how far each whole box's last text lies below its first, per header
            const words = await pageWords(files[i]);
            for (const [first, last] of boxes) {
                const distance = words.map((w) => w.distance(first, last)).find((d) => d !== null);
                if (distance !== undefined && !(plan.tall || []).includes(first) && hl === 0 && !lead) {
                    (heights[`${print}: "${first}" … "${last}"`] ||= []).push([n, distance]);
                }
            }
            // where the boxes start, and the numbered rows: their pages added up
            boxPages[`${print} ${n} ${hl} ${lead}`] = [boxes.reduce((sum, [first]) => sum + pages.findIndex((page) => page.includes(first)), 0),
                plan.rows ? pages.reduce((sum, page, p) => sum + p * [...page.matchAll(plan.rows)].length, 0) : 0];
            const at = `${print} ${n}${hl ? `, header ${hl}` : ''}${lead ? `, lead ${lead}` : ''}`;
            const found = pageBreakFaults(print, n, hd, pages);
            // the blank space under each row, in the middle of a page
            let band = 0;
            for (const { row, space, end } of plan.band ? await rowSpaces(files[i], plan.band.after) : []) {
                const bound = end ? plan.band.end : plan.band.rows;
                if (space > bound) {
                    found.push(`${space.toFixed(1)} pt blank under row ${row}${end ? ', the last of its table' : ''} (at most ${bound})`);
                    band = Math.max(band, space);
                }
            }
            if (plan.words) found.push(...await longWordFaults(files[i], plan.words !== 'text'));
            const t = (tally[print] ||= { pdfs: 0, banded: 0, largest: 0, titles: 0 });
            t.pdfs += 1;
            t.banded += band ? 1 : 0;
            t.largest = Math.max(t.largest, band);
            t.titles += found.some((fault) => fault.startsWith(TITLE_AWAY)) ? 1 : 0;
            for (const fault of found) faults.push(`${at}: ${fault}`);
        }
        for (const [print, plan] of prints.filter(([, p]) => !p.pages)) {
            for (const run of plan.runs.filter((r) => r.length > 1)) {
                // over header lengths, a numbered row that moves counts too
                const rows = run.every(([n]) => n === run[0][0]);
                const [first, last] = [run[0], run[run.length - 1]].map(([n, hl, lead = 0]) => boxPages[`${print} ${n} ${hl} ${lead}`])
                    .map(([boxSum, rowSum]) => boxSum + (rows ? rowSum : 0));
                if (first >= last) faults.push(`${print} ${run[0].join('/')} to ${run[run.length - 1].join('/')}: no box${rows ? ' or row' : ''} moves to a later page`);
            }
        }
        // a box moved whole to the next page is drawn as it is where it fits (WebKit may keep
        // the room it left for the page break inside a grid it moved)
        for (const [box, list] of Object.entries(heights)) {
            const least = Math.min(...list.map(([, height]) => height));
            for (const [n, height] of list) {
                if (height > least + 1) faults.push(`${box} at ${n}: ${height.toFixed(1)} pt apart, not ${least.toFixed(1)}`);
            }
        }
        console.log(`${cases.length} prints in ${Math.round((Date.now() - started) / 1000)} s`);
        for (const [print, t] of Object.entries(tally).filter(([print]) => SWEEP[print].band || SWEEP[print].title)) {
            console.log(`${print}: a blank band under a row in ${t.banded} of ${t.pdfs} PDFs${t.banded ? ` (up to ${t.largest.toFixed(1)} pt blank)` : ''}, `
                + `the table title away from its first row in ${t.titles}`);
        }
        assert.deepEqual(faults, []);
    } finally {
        await printing.stop();
    }
});

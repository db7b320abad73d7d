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
// One host prints every document for a sweep of lengths (items, lines) around its page breaks;
// each PDF is read back page by page. A box never has its text on two pages (unless it is
// taller than a page), a box moved to the next page keeps its height, item rows are never cut,
// and no page, the last included, is blank.

// Runs in the main window (serialised into the page script): prints one PDF per case, in order,
// through the views' own buttons and the modules' print functions. A print asked for while its
// window still loads (a font, a picture) happens once it has loaded, so each case waits for its
// 'afterprint'; a print window is closed once it has printed.
async function printSweep(cases) {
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

    await saveSettings({ id: 1, appMode: 'tech', name: 'Oficina Boa Vista', address: 'Av. Central, 500', phone: '(21) 3333-4444',
        signatureType: 'text', signatureText: 'Maria Assinante', signatureRole: 'Gerente Geral' });
    const templates = defaultDocumentTemplates();
    templates.receipt.physicalProduct = 'Garantia de noventa dias.\nTroca somente com este recibo.\nFim dos termos.';
    await saveDocumentTemplates(templates);
    const address = { cep: '20000-000', street: 'Rua das Flores', number: '12', complement: '', district: 'Centro', city: 'Rio de Janeiro', state: 'RJ' };
    const clientId = await addClient({ name: 'Fernanda Lima', status: 'ativo', phone: '(21) 99999-8888', document: '123.456.789-01', address });
    const saleOf = (count, documentType) => ({
        clientId, documentType, paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1, accountId: null,
        saleDate: '2026-02-10T12:00:00.000Z', subtotal: count * 10 + 20, discountApplied: 20, totalAmount: count * 10,
        products: lines(count, 'Item').map((name) => ({
            productId: 1, name, price: 10, quantity: 1, type: documentType === 'product' ? 'physical' : 'service', costPrice: 0 })),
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
    const receipt = async (count, documentType) => {
        await receiptsModule.renderReceiptView(await addSale(saleOf(count, documentType)), 'finances');
        await mainPrint(document.getElementById('print-pdf-btn'));
    };
    const quote = async (fields, rows) => {
        await updateQuote(Object.assign({ id: quoteId, clientId, title: '', status: 'Rascunho', createdAt: new Date().toISOString(),
            notes: 'Primeira observação.\nSegunda observação.\nFim das observações.',
            termsContent: 'Validade de 15 dias.\nPagamento na aprovação.\nEntrega combinada.\nGarantia legal.\nFim dos termos e condições.' }, fields));
        await quotesModule.setupQuotesView();
        document.querySelector('button[data-action="view"][data-id="' + quoteId + '"]').click();
        await until('the quote document', () => document.querySelectorAll('.quote-document-container tbody tr').length === rows);
        await mainPrint(document.getElementById('print-quote-btn'));
    };
    const items = (count) => lines(count, 'Item').map((name) => ({ type: 'service', productId: null, name, quantity: 1, unitPrice: 10, total: 10 }));
    const prints = {
        'receipt-product': (n) => receipt(n, 'product'),
        'receipt-service': (n) => receipt(n, 'service'),
        quote: (n) => quote({ products: lines(n, 'Item').map((name) => ({ productId: 1, name, price: 10, quantity: 1 })), totalAmount: n * 10 }, n),
        'quote-long-notes': (n) => quote({ products: [{ productId: 1, name: 'Item 001', price: 10, quantity: 1 }], totalAmount: 10,
            notes: lines(n, 'Observação').join('\n') + '\nFim das observações.' }, 1),
        narrow: async (n) => {
            const sale = saleOf(n, 'product');
            sale.products.forEach((line, i) => { line.price = 100 + i + 1; });
            const saleId = await addSale(sale);
            await inPrintWindow(() => salesModule.printReceipt(saleId));
        },
        'os-entry': (n) => printOrder({ defect: lines(n, 'Defeito').join('\n') + '\nFim do defeito.' }, 'entry'),
        'os-exit': (n) => printOrder({ items: items(n), totalValue: n * 10 }, 'exit'),
        'os-tag': () => printOrder({}, 'tag'),
        contract: (n) => inPrintWindow(() => contractsModule.openContractModal(order({ items: items(n), totalValue: n * 10 }), 'os')),
    };
    for (const [index, [print, n]] of cases.entries()) {
        try {
            await prints[print](n);
        } catch (error) {
            log('failed at ' + print + ' ' + n + ': ' + error);
            return;
        }
        if (index % 20 === 0) log(`${index} of ${cases.length}: ${print} ${n}`);
    }
    log('done');
}

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

// Per print: `windows` of lengths, each a run over which a page break (the first or the second)
// passes through the document's last boxes: some box starts on a later page at the run's end
// than at its start (checked, so that a change of layout that moves the breaks away from the
// runs cannot go unnoticed).
// `boxes(n)`: the first and the last text of each box, each found once; `rows`: the pattern of
// a numbered line (items or typed lines), all of which are found once and in order; from
// `tallFrom` on, the box `tall` is taller than a page and runs on where it falls. The texts are
// compared without blanks (pdftotext may split a word where the font kerns).
const SWEEP = {
    'receipt-product': {
        windows: [range(27, 35), range(54, 62)], rows: /Item(\d{3})1R\$10,00R\$10,00/g,
        boxes: (n) => [['DADOSDOCLIENTE', 'RiodeJaneiro'], ['PRODUTOS/SERVIÇOS', 'Item001'],
            ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['TERMOSDEVENDA/GARANTIA', 'Fimdostermos.']],
    },
    'receipt-service': {
        windows: [range(28, 36), range(55, 63)], rows: /Item(\d{3})1R\$10,00R\$10,00/g,
        boxes: (n) => [['DADOSDOCLIENTE', 'RiodeJaneiro'], ['PRODUTOS/SERVIÇOS', 'Item001'],
            ['DADOSDOPAGAMENTO', `R$${n * 10},00`], ['ASSINATURADOPRESTADOR', 'GerenteGeral']],
    },
    quote: {
        windows: [range(4, 14), range(31, 41)], rows: /Item(\d{3})1R\$10,00R\$10,00/g,
        boxes: () => [['DADOSDOCLIENTE/CONTRATANTE', 'RiodeJaneiro'], ['ITENS/SERVIÇOS', 'Item001'],
            ['OBSERVAÇÕES', 'Fimdasobservações.'], ['TERMOSECONDIÇÕES', 'Fimdostermosecondições.']],
    },
    'quote-long-notes': {
        windows: [[70]], rows: /Observação(\d{3})/g, tall: 'OBSERVAÇÕES', tallFrom: 0,
        boxes: () => [['ITENS/SERVIÇOS', 'Item001'], ['OBSERVAÇÕES', 'Fimdasobservações.'], ['TERMOSECONDIÇÕES', 'Fimdostermosecondições.']],
    },
    narrow: {
        windows: [range(13, 19), range(38, 44)], rows: /Item(\d{3})R\$(\d{3}),001xR\$\2,00/g,
        boxes: () => [['OficinaBoaVista', 'RECIBODEVENDA'], ['Cliente:', 'Doc:'], ['Subtotal:', 'Pagamento:'],
            ['Obrigadopelapreferência!', 'Voltesempre.']],
    },
    'os-entry': {
        // typed lines of the reported defect; from 55 on, their box is taller than a page
        windows: [range(24, 34), [40], [50], [54], [55], range(85, 94)], rows: /Defeito(\d{3})/g,
        tall: 'EstadonoRecebimento', tallFrom: 55,
        boxes: () => [['DadosdoCliente', '123.456.789-01'], ['Equipamento', 'Aparelho:'], ['EstadonoRecebimento', 'Fimdodefeito.'],
            ['TERMOS:', 'perdadedados.'], ['AssinaturadaEmpresa', 'AssinaturadoCliente']],
    },
    'os-exit': {
        windows: [range(14, 21), range(53, 60)], rows: /Item(\d{3})1R\$10,00/g,
        boxes: () => [['DadosdoCliente', '123.456.789-01'], ['Equipamento', 'Aparelho:'], ['ServiçoRealizado', 'Item001'],
            ['TERMOS:', 'quedas.'], ['AssinaturadaEmpresa', 'AssinaturadoCliente']],
    },
    'os-tag': { windows: [[0]], rows: null, pages: 1, boxes: () => [['OFICINABOAVISTA', 'Entrada:']] },
    contract: {
        windows: [range(20, 36), range(69, 80)], rows: /1xItem(\d{3})-R\$10,00/g,
        boxes: () => [['CONTRATODESERVIÇO', 'Emissão:'], ['1.IDENTIFICAÇÃO:', 'RiodeJaneiro,RJ.'],
            ['2.OBJETO:', 'conformelistadoabaixo:'], ['3.VALORESEPAGAMENTO:', 'cobrançajudicial.'],
            ['4.GARANTIALEGAL:', 'alheiosàCONTRATADA.'], ['5.ABANDONODEBENS', 'armazenamentoeserviços.'],
            ['6.FORO:', 'destecontrato.'], ['OficinaBoaVistaFernandaLima', 'CONTRATADACONTRATANTE']],
    },
};

// A text without blanks and ligatures, as the checks compare it.
function flatText(text) {
    return text.replace(/\ufb01/g, 'fi').replace(/\ufb02/g, 'fl').replace(/\s+/g, '');
}

// The faults found in one PDF's pages (texts without blanks).
function pageBreakFaults(print, n, pages) {
    const plan = SWEEP[print];
    const faults = [];
    const at = (text) => pages.flatMap((page, i) => Array(page.split(text).length - 1).fill(i));
    pages.forEach((page, i) => { if (!page) faults.push(`page ${i + 1} of ${pages.length} is blank`); });
    if (plan.rows) {
        const rows = pages.flatMap((page) => [...page.matchAll(plan.rows)].map((m) => Number(m[1])));
        if (rows.length !== n || rows.some((k, i) => k !== i + 1)) faults.push(`${rows.length} numbered lines, not 1 to ${n} in order`);
    }
    for (const [first, last] of plan.boxes(n)) {
        const [a, b] = [at(first), at(last)];
        if (a.length !== 1 || b.length !== 1) faults.push(`"${first}" found ${a.length} times, "${last}" ${b.length} times`);
        else if (a[0] !== b[0] && !(plan.tall === first && n >= plan.tallFrom)) faults.push(`"${first}" … "${last}" on pages ${a[0] + 1} and ${b[0] + 1}`);
    }
    if (plan.pages && pages.length !== plan.pages) faults.push(`${pages.length} pages`);
    return faults;
}

// The words of each page as one text without blanks, and where each word starts in it with
// its top on the page (pdftotext -bbox, in points).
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
        return { flat, top: (text) => {
            const index = flat.indexOf(text);
            return index < 0 ? null : starts.filter(([start]) => start <= index).pop()[1];
        } };
    });
}

// About a minute on an idle machine; it may take several on a busy one.
test('every print keeps each box on one page and ends on its last content', { timeout: 1800000 }, async () => {
    const prints = Object.entries(SWEEP);
    const cases = prints.flatMap(([print, plan]) => plan.windows.flat().map((n) => [print, n]));
    const started = Date.now();
    const printing = h.launchPrinting(`${IN_MAIN_WINDOW_ONCE_STARTED}
      await (${printSweep.toString()})(${JSON.stringify(cases)});
    });`);
    try {
        const files = await printing.pdfs(cases.length, { idle: 60000 }).catch((error) => {
            throw new Error(`${error.message}\n${printing.run.stderr().split('\n').filter((l) => l.includes('zaro-sweep')).join('\n')}`);
        });
        const faults = [];
        const boxPages = {};
        const heights = {};
        for (const [i, [print, n]] of cases.entries()) {
            const { stdout } = await execFileP('pdftotext', ['-layout', files[i], '-']);
            const pages = stdout.split('\f').slice(0, -1).map(flatText);
            // how far each whole box's last text lies below its first
            const words = await pageWords(files[i]);
            for (const [first, last] of SWEEP[print].boxes(n)) {
                const page = words.find((w) => w.flat.includes(first) && w.flat.includes(last));
                if (page && first !== SWEEP[print].tall) {
                    (heights[`${print}: "${first}" … "${last}"`] ||= []).push([n, page.top(last) - page.top(first)]);
                }
            }
            // where the boxes start: their pages added up
            boxPages[`${print} ${n}`] = SWEEP[print].boxes(n).reduce((sum, [first]) => sum + pages.findIndex((page) => page.includes(first)), 0);
            for (const fault of pageBreakFaults(print, n, pages)) faults.push(`${print} ${n}: ${fault}`);
        }
        for (const [print, plan] of prints) {
            for (const window of plan.windows.filter((w) => w.length > 1)) {
                const [first, last] = [window[0], window[window.length - 1]];
                if (boxPages[`${print} ${first}`] >= boxPages[`${print} ${last}`]) faults.push(`${print} ${first} to ${last}: no box moves to a later page`);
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
        assert.deepEqual(faults, []);
    } finally {
        await printing.stop();
    }
});

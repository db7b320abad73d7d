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

// A long receipt whose footer meets a page break. WebKitGTK prints inside GTK's default
// margins (18pt) and lays each page out 1.25 times as large as that area in points, so a page
// is PAGE_WIDTH x PAGE_HEIGHT CSS pixels. The page lays the receipt out at that width and adds
// item lines until a page break falls in the middle of the footer.
const PAGE_WIDTH = (595.28 - 36) * 1.25;
const PAGE_HEIGHT = (841.89 - 36) * 1.25;

function longReceiptScript(documentType) {
    return `${IN_MAIN_WINDOW_ONCE_STARTED}
      await saveSettings({ id: 1, name: 'Oficina Boa Vista', signatureType: 'text', signatureText: 'Maria Assinante', signatureRole: 'Gerente Geral' });
      const templates = defaultDocumentTemplates();
      templates.receipt.physicalProduct = 'Garantia de noventa dias.\\nTroca somente com este recibo.\\nFim dos termos.';
      await saveDocumentTemplates(templates);
      const clientId = await addClient({ name: 'Fernanda Lima', status: 'ativo', phone: '(21) 99999-8888' });
      const saleOf = (count) => {
        const products = Array.from({ length: count }, (_, i) => ({
          productId: 1, name: 'Item ' + (i + 1), price: 10, quantity: 1, type: '${documentType === 'product' ? 'physical' : 'service'}', costPrice: 0 }));
        return { clientId, documentType: '${documentType}', paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1, accountId: null,
          saleDate: '2026-02-10T12:00:00.000Z', subtotal: count * 10, discountApplied: 20, totalAmount: count * 10 - 20, products };
      };
      await receiptsModule.renderReceiptView(await addSale(saleOf(40)), 'finances');
      const receipt = document.querySelector('.receipt-container');
      Object.assign(receipt.style, { width: '${PAGE_WIDTH}px', maxWidth: 'none', padding: '40px', border: 'none', margin: '0' });
      const top = receipt.getBoundingClientRect().top;
      const footer = document.querySelector('.danfe-footer-grid').getBoundingClientRect();
      const row = document.querySelector('.danfe-table-container tbody tr').getBoundingClientRect().height;
      const middle = footer.top - top + footer.height / 2;
      const more = Math.round((Math.ceil(middle / ${PAGE_HEIGHT}) * ${PAGE_HEIGHT} - middle) / row);
      await receiptsModule.renderReceiptView(await addSale(saleOf(40 + more)), 'finances');
      document.getElementById('print-pdf-btn').click();
    });`;
}

test('a long receipt keeps each footer box on one page', async () => {
    const boxes = {
        product: { 'DADOS DO PAGAMENTO': 'VALOR TOTAL', 'TERMOS DE VENDA / GARANTIA': 'Fim dos termos.' },
        service: { 'DADOS DO PAGAMENTO': 'VALOR TOTAL', 'ASSINATURA DO PRESTADOR': 'Gerente Geral' },
    };
    for (const [documentType, marks] of Object.entries(boxes)) {
        const printing = h.launchPrinting(longReceiptScript(documentType));
        try {
            const [file] = await printing.pdfs(1, { timeout: 90000 });
            const { stdout } = await execFileP('pdftotext', ['-layout', file, '-']);
            const pages = stdout.split('\f');
            const pageOf = (text) => pages.findIndex((p) => p.includes(text));
            const lastItem = Math.max(...pages.map((p, i) => (/Item \d+/.test(p) ? i : -1)));
            for (const [first, last] of Object.entries(marks)) {
                assert.ok(pageOf(first) >= 0 && pageOf(last) >= 0, `${documentType}: ${first} … ${last}\n${stdout}`);
                assert.equal(pageOf(last), pageOf(first), `${documentType}: the box "${first}" spans two pages\n${stdout}`);
                // the break fell inside the footer, which moved whole to the next page
                assert.equal(pageOf(first), lastItem + 1, `${documentType}: "${first}" follows the last item's page\n${stdout}`);
            }
        } finally {
            await printing.stop();
        }
    }
});

'use strict';
// The three service-order prints (entry receipt, device tag, exit receipt) through the real
// host's print windows, printed to PDF and read back as text.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const h = require('./harness');

const execFileP = promisify(execFile);

const PASSWORD = 'SenhaSecreta987';
// a 40x20 gradient
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAAUEAIAAAAgtDSvAAAAi0lEQVRYw+WYQQ3AIBAE5xK+VAAKaqA+sNMKaOXgAwNVgAEQ0Lq4e+womGSyF4J9H1Kk9UA+ozX8sJGhzGgNP9K8YbuiNfywXuAY0Rp+pPnAprThtkN9ozX8kCuc1g1Z6GgJFhZ7eAgWFtuw1RfaHq3hh9yG7RjQS7SGH3qFy4SRozX80CsMoPTN8wOkZCgpFrSzQAAAAABJRU5ErkJggg==';

// Runs in the main view once the application has started (WebDriver sessions cannot print):
// stores an order and asks for its three documents from the list's print choice.
function pageScript() {
    return `if (!window.opener) window.addEventListener('load', () => {
  const start = async () => {
    await saveSettings({ appMode: 'tech', name: 'Oficina Conserta Tudo & Filhos Ltda', address: 'Rua das Flores, 10',
      phone: '(11) 4000-1234', receiptLogoBase64: ${JSON.stringify(PNG)} });
    const clientId = await addClient({ name: 'Maria <b>Silva</b>', status: 'ativo', phone: '(11) 98888-7777', document: '123.456.789-01' });
    const id = await addServiceOrder({ clientId, device: 'iPhone 11', modelSerial: 'SN-XYZ-42', devicePassword: ${JSON.stringify(PASSWORD)},
      accessories: 'Capa e carregador', defect: 'Tela quebrada', technicalReport: 'Tela trocada e testada', deadline: '',
      items: [{ type: 'product', productId: null, name: 'Tela OLED', quantity: 1, unitPrice: 200, total: 200 },
              { type: 'service', productId: null, name: 'Mão de obra', quantity: 2, unitPrice: 25, total: 50 }],
      totalValue: 250 });
    await serviceOrdersModule.renderServiceOrdersView();
    for (const type of ['entry', 'tag', 'exit']) {
      document.querySelector('.btn-print-os[data-id="' + id + '"]').click();
      document.getElementById('print-' + type + '-btn').click();
    }
  };
  const poll = setInterval(() => {
    const area = document.getElementById('content-area');
    if (typeof db === 'undefined' || !db || !area || area.childElementCount === 0) return;
    clearInterval(poll);
    start().catch((error) => console.error('service-order print script failed: ' + error));
  }, 100);
});`;
}

test('entry receipt, device tag and exit receipt print with their data and never the device password', { timeout: 180000 }, async () => {
    const printing = h.launchPrinting(pageScript());
    try {
        const files = await printing.pdfs(3);
        assert.doesNotMatch(printing.run.stderr(), /print script failed/);

        // pdftotext may split a word where the font kerns; compare without any blanks
        const flat = (text) => text.replace(/\s+/g, '');
        const docs = {};
        for (const file of files) {
            const text = flat((await execFileP('pdftotext', [file, '-'])).stdout);
            const images = (await execFileP('pdfimages', ['-list', file])).stdout.trim().split('\n').length - 2;
            const kind = text.includes('COMPROVANTEDEENTRADA') ? 'entry' : text.includes('RECIBODESERVIÇOEGARANTIA') ? 'exit' : 'tag';
            docs[kind] = { text, images };
        }
        assert.deepEqual(Object.keys(docs).sort(), ['entry', 'exit', 'tag']);
        const expect = {
            entry: ['Nº0001', 'RuadasFlores,10|(11)4000-1234', 'Acessórios:Capaecarregador', 'Senha/Padrão:Informada',
                'DefeitoRelatado:Telaquebrada', 'TERMOS:DECLAROquedeixeioequipamento', 'AssinaturadaEmpresaAssinaturadoCliente'],
            tag: ['OFICINACONSERTATUDO&FORDEMDESERVIÇO', '#0001', 'Entrada:'],
            exit: ['Nº0001', 'Diagnóstico/Solução:Telatrocadaetestada', 'TelaOLED1R$200,00', 'Mãodeobra2R$50,00',
                'TOTALPAGO:R$250,00', 'GARANTIADE90DIAS'],
        };
        for (const [kind, doc] of Object.entries(docs)) {
            assert.ok(!doc.text.includes(PASSWORD), `${kind} shows the password`);
            for (const text of ['Maria<b>Silva</b>', 'iPhone11', 'SN-XYZ-42'].concat(expect[kind])) {
                assert.ok(doc.text.includes(flat(text)), `${kind}: ${text}\n${doc.text}`);
            }
        }
        // the company name is cut to 25 characters on the tag; the receipts show the logo instead
        assert.ok(!docs.tag.text.includes('FILHOS'));
        assert.deepEqual([docs.entry.images, docs.tag.images, docs.exit.images], [1, 0, 1]);
    } finally {
        await printing.stop();
    }
});

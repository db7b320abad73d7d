'use strict';
// Document builder (header, client block, contract body) and the service contract window.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp, openBlank } = require('./harness');

before(setup);
after(teardown);

const BUILDER_SCRIPTS = ['js/database.js', 'js/utils.js', 'js/modules/document-builder.js'];
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// Text of an HTML fragment as the page shows it (one space between words).
function textOfHtml(page, html) {
    return page.evaluate((markup) => {
        const div = document.createElement('div');
        div.innerHTML = markup;
        document.body.appendChild(div);
        const text = div.innerText.replace(/\s+/g, ' ').trim();
        div.remove();
        return text;
    }, html);
}

describe('document builder', () => {
    let blank;
    before(async () => {
        blank = await openBlank({ scripts: BUILDER_SCRIPTS });
        await blank.page.addStyleTag({ url: '/css/styles.css' });
    });
    after(async () => { await blank.close(); });

    test('contract placeholders: empty and filled values, repeats, "$&" and placeholders inside values', async () => {
        const template = '[{{NOME_CLIENTE}}|{{DOC_CLIENTE}}|{{ENDERECO_CLIENTE}}|{{NOME_EMPRESA}}|{{DOC_EMPRESA}}|'
            + '{{VALOR_TOTAL}}|{{LISTA_ITENS}}|{{DATA_ENTREGA}}|{{PRAZO_GARANTIA}}|{{OUTRO}}]';
        const cases = [
            ['nothing on file', { client: { name: 'Ana' } },
                '[Ana|__________________||Sua Empresa||R$ 0,00|Serviços gerais.|A combinar|90 (noventa) dias|{{OUTRO}}]'],
            ['everything on file', {
                client: {
                    name: 'Ana Souza', document: '123.456.789-01',
                    address: { street: 'Rua A', number: '10', complement: 'Apto 2', district: 'Centro', city: 'Rio', state: 'RJ', cep: '20000-000' },
                },
                business: { name: 'Loja X', documentNumber: '12.345.678/0001-90' },
                totalValue: 1234.5,
                items: [{ quantity: 2, name: 'Tela', price: 300 }, { quantity: 1, name: 'Mão de obra', unitPrice: 80 }],
                deadline: '2026-03-10',
            }, '[Ana Souza|123.456.789-01|Rua A, 10, Centro, Rio, RJ|Loja X|12.345.678/0001-90|R$ 1.234,50|'
                + ' 2x Tela - R$ 300,00 1x Mão de obra - R$ 80,00 |10/03/2026|90 (noventa) dias|{{OUTRO}}]'],
            ['legacy company document, address as one text', {
                client: { name: 'B', address: '  Av. Brasil 500  ' }, business: { document: '999' },
            }, '[B|__________________|Av. Brasil 500|Sua Empresa|999|R$ 0,00|Serviços gerais.|A combinar|90 (noventa) dias|{{OUTRO}}]'],
            ['values are text, never patterns or placeholders', {
                client: { name: '$& {{NOME_EMPRESA}} $1', document: '<b>1</b>' }, business: { name: 'Loja $$' },
                items: [{ quantity: 1, name: '<i>x</i> {{VALOR_TOTAL}}', price: 1 }],
            }, '[$& {{NOME_EMPRESA}} $1|<b>1</b>||Loja $$||R$ 0,00| 1x <i>x</i> {{VALOR_TOTAL}} - R$ 1,00 |A combinar|90 (noventa) dias|{{OUTRO}}]'],
        ];
        for (const [name, data, expected] of cases) {
            const html = await blank.page.evaluate(([t, d]) => documentBuilder.createContractBody(t, d), [template, data]);
            const text = await textOfHtml(blank.page, html);
            assert.equal(text.replace(/\u00a0/g, ' '), expected + ` ${data.business && data.business.name ? data.business.name : 'Sua Empresa'} CONTRATADA ${data.client.name} CONTRATANTE`, name);
        }
        const repeated = await blank.page.evaluate(() => documentBuilder.createContractBody(
            '{{NOME_CLIENTE}} e {{NOME_CLIENTE}}; {{DATA_ATUAL}} {{DATA_ATUAL}}', { client: { name: 'Ana' } }));
        const today = await blank.page.evaluate(() => formatLocalDay(new Date().toISOString()));
        assert.match(await textOfHtml(blank.page, repeated), new RegExp(`^Ana e Ana; ${today} ${today} `));
        assert.equal(await blank.page.evaluate(() => documentBuilder.createContractBody('', { client: {} })), '');
    });

    test('header: number, dates, company lines, logo or placeholder, legacy fields', async () => {
        const cases = [
            // [doc, business, type, expected text parts, logo src or null]
            [{}, {}, 'RECIBO', ['Sua Empresa', 'RECIBO', 'Nº: 00000'], null, 'Su'],
            [{ id: 123456, title: 'CONTRATO DE SERVIÇO', saleDate: '2026-02-01T12:00:00.000Z', validUntil: '2026-03-10T00:00:00.000Z' },
                { name: 'Loja <X>', phone: '21999998888', email: 'a@b.com', address: 'Rua 1', documentNumber: '11.111.111/0001-11', receiptLogoBase64: PNG },
                'CONTRATO', ['Loja <X>', 'Rua 1', '(21) 99999-8888', 'a@b.com', '11.111.111/0001-11', 'CONTRATO DE SERVIÇO',
                    'Nº: 123456', 'Emissão: 01/02/2026', 'Validade: 10/03/2026'], PNG, null],
            [{ id: 7 }, { name: 'Zé', phone: '999998888', document: '222', businessLogoBase64: PNG }, 'ORÇAMENTO',
                ['Zé', '999998888', '222', 'Nº: 00007'], PNG, null],
            [{ id: 7 }, { name: 'Ótica', phone: '2133334444', receiptLogoBase64: 'data:image/svg+xml;base64,PHN2Zz4=' }, 'X',
                ['(21) 3333-4444'], null, 'Ót'],
        ];
        for (const [doc, business, type, parts, logo, placeholder] of cases) {
            const html = await blank.page.evaluate(([d, b, t]) => createDocumentHeader(d, b, t), [doc, business, type]);
            const text = await textOfHtml(blank.page, html);
            for (const part of parts) assert.ok(text.includes(part), `${JSON.stringify(part)} in ${text}`);
            const shape = await blank.page.evaluate((markup) => {
                const div = document.createElement('div');
                div.innerHTML = markup;
                const img = div.querySelector('img.danfe-logo');
                const ph = div.querySelector('.danfe-logo-placeholder');
                return { src: img ? img.getAttribute('src') : null, alt: img ? img.alt : null, placeholder: ph ? ph.textContent : null };
            }, html);
            assert.equal(shape.src, logo);
            if (logo) assert.equal(shape.alt, 'Logo');
            assert.equal(shape.placeholder, placeholder);
        }
        assert.doesNotMatch(await blank.page.evaluate(() => createDocumentHeader({ id: 1 }, {}, 'X')), /Validade/);
    });

    test('client block: CPF/CNPJ layouts, phone rule, address text and the optional button', async () => {
        const cases = [
            [{ name: 'Ana', document: '12345678901', phone: '21999998888', address: { city: 'Rio' } },
                'NOME COMPLETO Ana CPF/CNPJ 123.456.789-01 TELEFONE (21) 99999-8888 ENDEREÇO COMPLETO Endereço não informado - Rio'],
            [{ name: 'Loja', document: '12345678000190', phone: '999998888' },
                'NOME COMPLETO Loja CPF/CNPJ 12.345.678/0001-90 TELEFONE 999998888 ENDEREÇO COMPLETO Endereço não informado'],
            [{ name: 'B', document: '123456789012', address: { street: 'Rua A', number: '5', complement: 'fundos', district: 'Centro', city: 'Rio', state: 'RJ', cep: '20000-000' } },
                'NOME COMPLETO B CPF/CNPJ 123456789012 TELEFONE Não informado ENDEREÇO COMPLETO Rua A, 5, fundos, Centro - Rio - RJ - CEP: 20000-000'],
            [{ name: '<b>Zé & Cia</b>' },
                'NOME COMPLETO <b>Zé & Cia</b> CPF/CNPJ Não informado TELEFONE Não informado ENDEREÇO COMPLETO Endereço não informado'],
        ];
        for (const [client, expected] of cases) {
            const html = await blank.page.evaluate((c) => createClientInfoBlock(c), client);
            assert.equal(await textOfHtml(blank.page, html), 'DADOS DO CLIENTE / CONTRATANTE ' + expected);
            assert.doesNotMatch(html, /change-recipient-btn/);
        }
        const withButton = await blank.page.evaluate(() => createClientInfoBlock({ name: 'A' }, { showChangeButton: true }));
        assert.match(withButton, /<button type="button" id="change-recipient-btn" class="btn-link no-print">Alterar<\/button>/);
        assert.equal(await blank.page.evaluate(() => createClientInfoBlock(null, { showChangeButton: true })), '');
    });
});

describe('service contract window', () => {
    const seed = async () => {
        await initDB();
        await addClient({ name: 'Só Nome', status: 'ativo' });
        await addClient({
            name: '<b>Zé & Cia</b>', status: 'ativo', document: '123.456.789-01', phone: '(21) 99999-8888',
            address: { street: 'Rua A', number: '10', complement: '', district: 'Centro', city: 'Rio', state: 'RJ', cep: '' },
        });
    };

    // Opens the contract of `order` and resolves with the print window's title, text and markup.
    async function contractOf(app, order) {
        const popup = app.context.waitForEvent('page', { timeout: 15000 });
        await app.page.evaluate((o) => { contractsModule.openContractModal(o, 'os'); }, order);
        const win = await popup;
        await win.waitForSelector('.contract-signatures');
        const shown = await win.evaluate(() => ({
            title: document.title,
            text: document.body.innerText.replace(/\s+/g, ' '),
            html: document.documentElement.outerHTML,
            sheet: Array.from(document.styleSheets).some((s) => s.href && s.href.endsWith('/css/styles.css') && s.cssRules.length > 0),
        }));
        await win.close();
        return shown;
    }

    test('an order of a client with only a name: underscores, empty address, company defaults, no password', async () => {
        const app = await openApp({ seed });
        try {
            const shown = await contractOf(app, {
                id: 12, clientId: 1, totalValue: 250, deadline: '2026-03-10', devicePassword: 'SENHA-4321',
                items: [{ quantity: 1, name: 'Troca de tela', unitPrice: 250 }], status: 'open',
            });
            assert.equal(shown.title, 'Contrato #12');
            assert.ok(shown.sheet, 'the application sheet is linked and loaded');
            const text = shown.text.replace(/\u00a0/g, ' ');
            assert.match(text, /CONTRATO DE SERVIÇO Nº: 00012/);
            assert.match(text, /CONTRATADA: Sua Empresa, inscrita no Doc\.\/CNPJ \./);
            assert.match(text, /CONTRATANTE: Só Nome, Doc\.\/CPF __________________, endereço: \./);
            assert.match(text, /1x Troca de tela - R\$ 250,00/);
            assert.match(text, /O valor total acordado é de R\$ 250,00\./);
            assert.match(text, /a contar da data de entrega \(10\/03\/2026\)/);
            assert.match(text, /Sua Empresa CONTRATADA Só Nome CONTRATANTE/);
            assert.doesNotMatch(shown.html, /SENHA-4321/);
            assert.doesNotMatch(shown.html, /<script/i);
            assert.deepEqual(app.bridge.boxes(), []);
        } finally {
            await app.close();
        }
    });

    test('record values stay text; the logo only from a picture data URL', async () => {
        const app = await openApp({
            seed: async (png) => {
                await initDB();
                await addClient({ name: 'x', status: 'ativo' });
                await addClient({ name: '<b>Zé & Cia</b>', status: 'ativo' });
                await saveSettings({ id: 1, name: 'Loja "A" & <B>', receiptLogoBase64: png });
            },
            seedArg: PNG,
        });
        try {
            const shown = await contractOf(app, { id: 3, clientId: 2, items: [{ quantity: 1, name: '<img src=x onerror=alert(1)>', price: 5 }] });
            assert.match(shown.text, /CONTRATANTE: <b>Zé & Cia<\/b>, Doc\.\/CPF/);
            assert.match(shown.text, /1x <img src=x onerror=alert\(1\)> - R\$/);
            assert.match(shown.text, /CONTRATADA: Loja "A" & <B>,/);
            assert.match(shown.html, /<img class="danfe-logo" src="data:image\/png;base64,/);
            assert.doesNotMatch(shown.html, /<img src=x/);
        } finally {
            await app.close();
        }
    });

    test('an unsaved order, a missing client and a blocked window each say why no contract came', async () => {
        const app = await openApp({ seed });
        try {
            const cases = [
                [{ clientId: 1, items: [] }, 'Salve a ordem de serviço antes de gerar o contrato.', 'warning'],
                [{ id: 4, clientId: null }, 'O contrato não pode ser gerado: o cliente desta ordem de serviço não foi encontrado.', 'warning'],
                [{ id: 4, clientId: 99 }, 'O contrato não pode ser gerado: o cliente desta ordem de serviço não foi encontrado.', 'warning'],
            ];
            for (const [order, text, kind] of cases) {
                const before = app.bridge.boxes().length;
                await app.page.evaluate((o) => contractsModule.openContractModal(o), order);
                const boxes = app.bridge.boxes().slice(before);
                assert.deepEqual(boxes.map((b) => [b.text, b.options.kind]), [[text, kind]], JSON.stringify(order));
            }
            const opened = await app.page.evaluate(async () => {
                let count = 0;
                window.open = () => { count += 1; return null; };
                await contractsModule.openContractModal({ id: 4, clientId: 1 });
                return count;
            });
            assert.equal(opened, 1);
            const last = app.bridge.boxes().at(-1);
            assert.equal(last.options.kind, 'error');
            assert.match(last.text, /Não foi possível abrir a janela de impressão/);
            assert.equal(app.context.pages().length, 1);
        } finally {
            await app.close();
        }
    });
});

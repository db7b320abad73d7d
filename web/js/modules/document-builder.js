// Shared fragments of the printable documents: the header with the company and the title
// box, the client block, and the service contract body. Reads nothing itself; every value
// that comes from a record is escaped.
const documentBuilder = (() => {
    const ICON_START = '<svg class="danfe-info-icon" xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="#6B7280" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">';
    const ICONS = {
        address: ICON_START + '<path d="M21 10c0 7-9 13-9 13s-9-6-9-13a9 9 0 0 1 18 0z"/><circle cx="12" cy="10" r="3"/></svg>',
        phone: ICON_START + '<path d="M22 16.92v3a2 2 0 0 1-2.18 2 19.79 19.79 0 0 1-8.63-3.07 19.5 19.5 0 0 1-6-6 19.79 19.79 0 0 1-3.07-8.67A2 2 0 0 1 4.11 2h3a2 2 0 0 1 2 1.72c.13.96.36 1.9.7 2.81a2 2 0 0 1-.45 2.11L8.09 9.91a16 16 0 0 0 6 6l1.27-1.27a2 2 0 0 1 2.11-.45c.91.34 1.85.57 2.81.7A2 2 0 0 1 22 16.92z"/></svg>',
        email: ICON_START + '<rect x="2" y="4" width="20" height="16" rx="2"/><polyline points="22,6 12,13 2,6"/></svg>',
        document: ICON_START + '<path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z"/><polyline points="14 2 14 8 20 8"/><line x1="8" y1="13" x2="16" y2="13"/><line x1="8" y1="17" x2="13" y2="17"/></svg>',
    };

    function textOf(value) {
        return value === null || value === undefined ? '' : String(value);
    }

    function digitsOf(value) {
        return textOf(value).replace(/\D/g, '');
    }

    // 11 or 10 digits get the phone layout; anything else is shown as stored.
    function formatPhone(value) {
        const d = digitsOf(value);
        if (d.length === 11) return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
        if (d.length === 10) return `(${d.slice(0, 2)}) ${d.slice(2, 6)}-${d.slice(6)}`;
        return textOf(value);
    }

    // Exactly 11 digits: CPF layout; exactly 14: CNPJ layout; anything else as stored.
    function formatDoc(value) {
        const d = digitsOf(value);
        if (d.length === 11) return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;
        if (d.length === 14) return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}`;
        return textOf(value);
    }

    function companyName(business) {
        return textOf(business && business.name) || 'Sua Empresa';
    }

    // The company document and logo, with the fields older settings records used.
    function companyDocument(business) {
        return textOf(business && (business.documentNumber || business.document));
    }

    function companyLogo(business) {
        const logo = business && (business.receiptLogoBase64 || business.businessLogoBase64);
        return isSafeImageDataUrl(logo) ? logo : null;
    }

    function infoLine(icon, text, extraClass = '') {
        return `<p class="danfe-info-line${extraClass}">${icon}<span>${escapeHtml(text)}</span></p>`;
    }

    function createDocumentHeader(documentData, businessData, documentType) {
        const doc = documentData || {};
        const business = businessData || {};
        const number = padRecordId(doc.id === null || doc.id === undefined ? 0 : doc.id, 5);
        const emitted = formatLocalDay(doc.createdAt || doc.saleDate || new Date().toISOString());
        const name = companyName(business);
        const logo = companyLogo(business);
        const title = textOf(doc.title) || textOf(documentType);

        const lines = [];
        if (textOf(business.address)) lines.push(infoLine(ICONS.address, business.address));
        const contacts = [];
        if (textOf(business.phone)) contacts.push(`<span class="danfe-info-item">${ICONS.phone}<span>${escapeHtml(formatPhone(business.phone))}</span></span>`);
        if (textOf(business.email)) contacts.push(`<span class="danfe-info-item">${ICONS.email}<span>${escapeHtml(business.email)}</span></span>`);
        if (contacts.length) lines.push(`<p class="danfe-info-line danfe-contact-line">${contacts.join('')}</p>`);
        const companyDoc = companyDocument(business);
        if (companyDoc) lines.push(infoLine(ICONS.document, companyDoc));

        const logoHtml = logo
            ? `<img class="danfe-logo" src="${escapeHtml(logo)}" alt="Logo">`
            : `<div class="danfe-logo-placeholder">${escapeHtml(Array.from(name).slice(0, 2).join(''))}</div>`;
        const validity = doc.validUntil ? `<p>Validade: <strong>${escapeHtml(formatUtcDay(doc.validUntil))}</strong></p>` : '';

        return `
            <div class="danfe-header">
                <div class="danfe-header-left">
                    ${logoHtml}
                    <div class="danfe-business-info">
                        <strong>${escapeHtml(name)}</strong>
                        ${lines.join('')}
                    </div>
                </div>
                <div class="danfe-header-right">
                    <div class="danfe-title-box">
                        <h2>${escapeHtml(title)}</h2>
                        <p>Nº: <strong>${escapeHtml(number)}</strong></p>
                        <p>Emissão: <strong>${escapeHtml(emitted)}</strong></p>
                        ${validity}
                    </div>
                </div>
            </div>`;
    }

    function clientAddressText(address) {
        if (typeof address === 'string') return address.trim() || 'Endereço não informado';
        const a = address || {};
        const nonEmpty = (keys, joiner) => keys.map((k) => textOf(a[k]).trim()).filter(Boolean).join(joiner);
        const parts = [
            nonEmpty(['street', 'number', 'complement', 'district'], ', ') || 'Endereço não informado',
            nonEmpty(['city', 'state'], ' - '),
            textOf(a.cep).trim() ? 'CEP: ' + textOf(a.cep).trim() : '',
        ];
        return parts.filter(Boolean).join(' - ');
    }

    function field(label, value, extraClass = '') {
        return `<div class="danfe-field${extraClass}"><label>${label}</label><span>${escapeHtml(value)}</span></div>`;
    }

    function createClientInfoBlock(client, options = {}) {
        if (!client) return '';
        const showChangeButton = Boolean(options && options.showChangeButton);
        const button = showChangeButton
            ? '<button type="button" id="change-recipient-btn" class="btn-link no-print">Alterar</button>'
            : '';
        return `
            <div class="danfe-box">
                <div class="danfe-box-title"><span>DADOS DO CLIENTE / CONTRATANTE</span>${button}</div>
                <div class="danfe-box-content">
                    ${field('NOME COMPLETO', textOf(client.name), ' grid-span-2')}
                    ${field('CPF/CNPJ', textOf(client.document) ? formatDoc(client.document) : 'Não informado')}
                    ${field('TELEFONE', textOf(client.phone) ? formatPhone(client.phone) : 'Não informado')}
                    ${field('ENDEREÇO COMPLETO', clientAddressText(client.address), ' grid-span-all')}
                </div>
            </div>`;
    }

    function contractAddress(address) {
        if (typeof address === 'string') return address.trim();
        const a = address || {};
        return ['street', 'number', 'district', 'city', 'state']
            .map((k) => textOf(a[k]).trim()).filter(Boolean).join(', ');
    }

    function contractItemList(items) {
        if (!Array.isArray(items) || items.length === 0) return 'Serviços gerais.';
        const rows = items.map((item) => {
            const line = item || {};
            const quantity = line.quantity === null || line.quantity === undefined ? 1 : line.quantity;
            const price = line.price !== undefined && line.price !== null ? line.price : line.unitPrice;
            return `<li>${escapeHtml(quantity)}x ${escapeHtml(line.name)} - ${escapeHtml(formatCurrency(price || 0))}</li>`;
        });
        return `<ul style="margin: 10px 0; padding-left: 20px;">${rows.join('')}</ul>`;
    }

    // The template's placeholders, filled in one pass: a value that holds "$&" or another
    // placeholder is written as it is, never expanded again.
    function createContractBody(template, contractData) {
        if (!template) return '';
        const data = contractData || {};
        const client = data.client || {};
        const business = data.business || {};
        const deadlineDay = data.deadline ? formatUtcDay(data.deadline) : '';
        const values = {
            NOME_CLIENTE: escapeHtml(textOf(client.name)),
            DOC_CLIENTE: escapeHtml(textOf(client.document) || '_'.repeat(18)),
            ENDERECO_CLIENTE: escapeHtml(contractAddress(client.address)),
            NOME_EMPRESA: escapeHtml(companyName(business)),
            DOC_EMPRESA: escapeHtml(companyDocument(business)),
            VALOR_TOTAL: escapeHtml(formatCurrency(data.totalValue || 0)),
            DATA_ATUAL: escapeHtml(formatLocalDay(new Date().toISOString())),
            LISTA_ITENS: contractItemList(data.items),
            DATA_ENTREGA: escapeHtml(deadlineDay || 'A combinar'),
            PRAZO_GARANTIA: '90 (noventa) dias',
        };
        const body = String(template).replace(/\{\{([A-Z_]+)\}\}/g,
            (match, key) => (Object.prototype.hasOwnProperty.call(values, key) ? values[key] : match));
        const signature = (name, role) => `
                <div class="contract-signature">
                    <div class="contract-signature-rule"></div>
                    <strong>${escapeHtml(name)}</strong>
                    <small>${role}</small>
                </div>`;
        return `
            <div class="contract-body">${body}</div>
            <div class="contract-signatures">
                ${signature(companyName(business), 'CONTRATADA')}
                ${signature(textOf(client.name), 'CONTRATANTE')}
            </div>`;
    }

    return { createDocumentHeader, createClientInfoBlock, createContractBody };
})();

function createDocumentHeader(...args) { return documentBuilder.createDocumentHeader(...args); }
function createClientInfoBlock(...args) { return documentBuilder.createClientInfoBlock(...args); }

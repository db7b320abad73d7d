// Sale receipt view: one sale (or the whole installment group of a credit-card sale) as a
// printable document, sent by WhatsApp, with a recipient that can be changed for the print.
const receiptsModule = (() => {
    const DEFAULT_WHATSAPP_TEMPLATE = 'Olá, {client_name}! Segue o recibo nº {doc_number} no valor de {doc_value}. Agradecemos a preferência!';
    const loads = ViewKit.loadSequence();

    function textOf(value) {
        return value === null || value === undefined ? '' : String(value);
    }

    // Escaped text with its line breaks kept.
    function multiline(value) {
        return escapeHtml(value).replace(/\r?\n/g, '<br>');
    }

    function toKey(id) {
        return typeof id === 'string' && /^\d+$/.test(id.trim()) ? Number(id) : id;
    }

    // ---- The sale shown ----

    // The sale shown and its state. The group of `opened`, whose `records` are all of it, is
    // shown as one sale with the group's total, numbered by its instalment 1 whichever record
    // was opened.
    function shownSale(opened, records) {
        if (records.length <= 1) return { sale: opened, state: ViewKit.saleGroupState([opened]) };
        records.sort((a, b) => (Number(a.installmentNumber) || 0) - (Number(b.installmentNumber) || 0) || a.id - b.id);
        const state = ViewKit.saleGroupState(records);
        return { sale: Object.assign({}, opened, { id: records[0].id, totalAmount: state.total }), state };
    }

    function stampOf(sale, state) {
        const status = state.receiptLabel;
        if (status === 'Devolvido') return { text: 'DEVOLVIDO', cls: 'is-cancelled' };
        if (status === 'Cancelado') return { text: 'CANCELADO', cls: 'is-cancelled' };
        if (status === 'Encerrado') return { text: 'ENCERRADO', cls: 'is-cancelled' };
        if (status === 'Parcial') return { text: 'PARCIAL', cls: 'is-receivable' };
        if (status === 'Pago') return { text: 'PAGO', cls: 'is-paid' };
        if (sale.paymentMethod === 'Cartão de Crédito' || status === 'Parcelado') return { text: 'APROVADO', cls: 'is-paid' };
        return { text: 'A RECEBER', cls: 'is-receivable' };
    }

    function hasFiscalData(recipient) {
        if (!textOf(recipient.document).trim()) return false;
        const address = recipient.address;
        if (typeof address === 'string') return address.trim().length > 5;
        return Boolean(address && textOf(address.street).trim());
    }

    function documentTitle(sale, fiscal) {
        if (sale.documentType === 'product') return fiscal ? 'COMPROVANTE DE VENDA' : 'PEDIDO DE VENDA';
        return fiscal ? 'RECIBO DE SERVIÇOS' : 'ORDEM DE SERVIÇO / PEDIDO';
    }

    function productTerms(sale, templates) {
        const receipt = (templates && templates.receipt) || {};
        const lines = Array.isArray(sale.products) ? sale.products : [];
        if (lines.some((l) => l && l.type === 'physical')) return textOf(receipt.physicalProduct);
        if (lines.some((l) => l && l.type === 'digital')) return textOf(receipt.digitalProduct);
        return '';
    }

    // ---- Markup ----

    function recipientAddressText(address) {
        if (typeof address === 'string') return address;
        const a = address || {};
        let text = `${textOf(a.street)}, ${textOf(a.number) || 'S/N'}`;
        if (textOf(a.complement)) text += ` - ${a.complement}`;
        if (textOf(a.district)) text += ` - ${a.district}`;
        if (textOf(a.city)) text += ` - ${a.city}/${textOf(a.state)}`;
        if (textOf(a.cep)) text += ` (CEP: ${a.cep})`;
        return text;
    }

    function labelled(label, value, valueClass = '') {
        return `<div><span class="receipt-recipient-label">${label}</span><span class="${valueClass}">${escapeHtml(value)}</span></div>`;
    }

    function createSmartClientBlock(recipient, fiscal) {
        const second = fiscal
            ? `<div class="receipt-recipient-row is-fiscal">
                    ${labelled('CPF / CNPJ', textOf(recipient.document) || '-')}
                    ${labelled('ENDEREÇO', recipientAddressText(recipient.address))}
               </div>`
            : '<p class="receipt-simplified-note">* Venda simplificada (Consumidor não exigiu identificação fiscal completa).</p>';
        return `
            <div class="danfe-box">
                <div class="danfe-box-title"><span>DADOS DO CLIENTE</span>
                    <button type="button" id="change-recipient-btn" class="btn-secondary btn-sm no-print">Editar / Completar</button>
                </div>
                <div class="danfe-box-content receipt-recipient">
                    <div class="receipt-recipient-row">
                        ${labelled('DESTINATÁRIO / NOME', textOf(recipient.name), 'receipt-recipient-name')}
                        ${labelled('TELEFONE', textOf(recipient.phone) || '-')}
                    </div>
                    ${second}
                </div>
            </div>`;
    }

    function itemsBox(sale) {
        const lines = Array.isArray(sale.products) ? sale.products : [];
        const rows = lines.map((line) => {
            const item = line || {};
            const price = Number(item.price) || 0;
            const quantity = Number(item.quantity) || 0;
            const detail = textOf(item.priceDetail) ? `<p class="document-item-subtitle">${multiline(item.priceDetail)}</p>` : '';
            const description = textOf(item.description) ? `<p class="document-item-description">${multiline(item.description)}</p>` : '';
            return `<tr>
                <td><strong>${escapeHtml(item.name)}</strong>${detail}${description}</td>
                <td class="text-right">${escapeHtml(item.quantity)}</td>
                <td class="text-right">${escapeHtml(formatCurrency(price))}</td>
                <td class="text-right">${escapeHtml(formatCurrency(price * quantity))}</td>
            </tr>`;
        });
        return `
            <div class="danfe-box">
                <div class="danfe-box-title"><span>PRODUTOS / SERVIÇOS</span></div>
                <div class="danfe-box-content danfe-table-container">
                    <table>
                        <thead><tr><th>DESCRIÇÃO</th><th class="text-right">QTD.</th><th class="text-right">VALOR UNIT.</th><th class="text-right">SUBTOTAL</th></tr></thead>
                        <tbody>${rows.join('')}</tbody>
                    </table>
                </div>
            </div>`;
    }

    function moneyField(label, value, valueClass, rowClass = '') {
        return `<div class="danfe-field text-right${rowClass}"><label>${label}</label><span class="${valueClass}">${escapeHtml(value)}</span></div>`;
    }

    // How much of a group is in each status, when its records differ.
    function groupPartsField(state) {
        if (!state.mixed) return '';
        const lines = state.parts.map((p) => `<span class="receipt-group-part${p.struck ? ' is-closed' : ''}">${escapeHtml(p.text)}</span>`);
        return `<div class="danfe-field text-right receipt-group-parts"><label>PARCELAS</label>${lines.join('')}</div>`;
    }

    // Subtotal, discount and card fee are shown whenever there is a discount or a fee, so the
    // lines add up to the total.
    function createPaymentBox(sale, state) {
        const stamp = stampOf(sale, state);
        const installments = Number(sale.installments) || 1;
        const method = textOf(sale.paymentMethod) + (installments > 1 ? ` (${installments}x)` : '');
        const total = Number(sale.totalAmount) || 0;
        const subtotal = Number(sale.subtotal) || 0;
        const discount = Number(sale.discountApplied) > 0 ? Number(sale.discountApplied) : 0;
        const fee = subtotal > 0 ? roundMoney(total - (subtotal - discount)) : 0;
        let amounts;
        if (discount > 0 || fee >= 0.01) {
            amounts = moneyField('Subtotal', formatCurrency(subtotal), 'subtotal-valor', ' receipt-subtotal-row');
            if (discount > 0) amounts += moneyField('Desconto', '- ' + formatCurrency(discount), 'discount-valor', ' discount-row');
            if (fee >= 0.01) amounts += moneyField('Taxa/Juros', '+ ' + formatCurrency(fee), 'fee-valor', ' fee-row');
            amounts += moneyField('VALOR TOTAL', formatCurrency(total), 'total-valor', ' total-row-padding');
        } else {
            amounts = moneyField('VALOR TOTAL', formatCurrency(total), 'total-valor', ' receipt-total-row');
        }
        return `
            <div class="danfe-box payment-box">
                <div class="danfe-box-title"><span>DADOS DO PAGAMENTO</span></div>
                <div class="danfe-box-content payment-details-box">
                    <div class="receipt-stamp ${stamp.cls}">${stamp.text}</div>
                    <div class="danfe-field text-right"><label>FORMA DE PAGAMENTO</label><span class="payment-method-value">${escapeHtml(method)}</span></div>
                    ${groupPartsField(state)}
                    ${amounts}
                </div>
            </div>`;
    }

    function createSignatureBox(settings) {
        const image = settings.signatureType === 'image' && isSafeImageDataUrl(settings.signatureBase64)
            ? settings.signatureBase64 : null;
        const mark = image
            ? `<img class="danfe-signature-img" src="${escapeHtml(image)}" alt="Assinatura">`
            : `<p class="danfe-signature-text font-signature">${escapeHtml(textOf(settings.signatureText) || textOf(settings.name))}</p>`;
        return `
            <div class="danfe-box">
                <div class="danfe-box-title"><span>ASSINATURA DO PRESTADOR</span></div>
                <div class="danfe-box-content signature-box">
                    ${mark}
                    <div class="signature-line"></div>
                    <p class="danfe-signature-role">${escapeHtml(textOf(settings.signatureRole))}</p>
                </div>
            </div>`;
    }

    function createTermsBox(terms) {
        return `
            <div class="danfe-box terms-box">
                <div class="danfe-box-title"><span>TERMOS DE VENDA / GARANTIA</span></div>
                <div class="danfe-box-content"><p class="terms-text">${multiline(terms)}</p></div>
            </div>`;
    }

    // ---- The view ----

    async function renderReceiptView(saleId, origin = 'client-detail', overrideClientId = null, overrideClientObject = null) {
        const isLatest = loads.begin();
        let view;
        try {
            const [opened, settingsRecord, templates] = await Promise.all([
                getSaleById(toKey(saleId)), getSettings(), getDocumentTemplates(),
            ]);
            if (!opened) {
                await ViewKit.error('Venda não encontrada!');
                return;
            }
            const { sale, state } = shownSale(opened, opened.saleGroupId ? await getSaleGroup(opened.id) : []);
            let recipient = overrideClientObject;
            if (!recipient) {
                const clientKey = overrideClientId !== null && overrideClientId !== undefined ? overrideClientId : sale.clientId;
                recipient = clientKey === null || clientKey === undefined ? null : await getClientById(toKey(clientKey));
            }
            if (!recipient) {
                await ViewKit.error('Cliente não encontrado!');
                return;
            }
            view = buildView(sale, state, recipient, settingsRecord || {}, templates);
        } catch (error) {
            console.error('Erro ao gerar recibo:', error);
            await ViewKit.error('Não foi possível gerar o recibo.');
            return;
        }
        if (!isLatest()) return;
        contentArea.innerHTML = view.html;
        attachListeners(view, saleId, origin);
    }

    function buildView(sale, state, recipient, settings, templates) {
        const fiscal = hasFiscalData(recipient);
        const title = documentTitle(sale, fiscal);
        const cancelled = state.label === 'Cancelado';
        const footer = sale.documentType === 'product'
            ? createTermsBox(productTerms(sale, templates))
            : createSignatureBox(settings);
        const header = createDocumentHeader({ id: sale.id, saleDate: sale.saleDate }, settings, title);
        const html = `
            <div class="view-header"><h2>${escapeHtml('Visualizar ' + (cancelled ? '[CANCELADO] ' : '') + title)}</h2></div>
            <div class="document-actions">
                <button type="button" id="print-pdf-btn" class="btn-primary">Imprimir / Salvar PDF</button>
                <button type="button" id="send-whatsapp-btn" class="btn-primary">Enviar via WhatsApp</button>
                <button type="button" id="back-btn" class="btn-secondary">Voltar</button>
            </div>
            <div class="receipt-container danfe-style">
                ${cancelled ? '<div class="receipt-watermark" aria-hidden="true">Cancelado</div>' : ''}
                ${header}
                <div class="danfe-body">
                    ${createSmartClientBlock(recipient, fiscal)}
                    ${itemsBox(sale)}
                    <div class="receipt-footer-keep" aria-hidden="true"></div>
                    <div class="danfe-footer-grid">
                        ${createPaymentBox(sale, state)}
                        ${footer}
                    </div>
                </div>
            </div>`;
        return { html, sale, state, recipient, settings };
    }

    // A sale wholly refunded or cancelled is neither printed nor sent.
    function blockedStatus(state) {
        return state.struck ? state.label.toLowerCase() : null;
    }

    function attachListeners(view, saleId, origin) {
        const { sale, state, recipient, settings } = view;
        document.getElementById('print-pdf-btn').addEventListener('click', () => {
            const blocked = blockedStatus(state);
            if (blocked) {
                ViewKit.warn(`Não é possível imprimir ou salvar um recibo de uma venda ${blocked}.`, 'Ação Bloqueada');
                return;
            }
            printDocument();
        });
        document.getElementById('send-whatsapp-btn').addEventListener('click', () => {
            const blocked = blockedStatus(state);
            if (blocked) {
                ViewKit.warn(`Não é possível enviar um recibo de uma venda ${blocked} via WhatsApp.`, 'Ação Bloqueada');
                return;
            }
            sendByWhatsapp(sale, recipient, settings);
        });
        document.getElementById('back-btn').addEventListener('click', () => {
            if (origin === 'finances' && typeof financesModule !== 'undefined') {
                financesModule.renderFinancesView();
            } else {
                crmModule.renderClientDetailView(sale.clientId);
            }
        });
        document.getElementById('change-recipient-btn').addEventListener('click', (event) => {
            openRecipientChange(event.currentTarget, saleId, origin);
        });
    }

    // Prints once the pictures and the handwriting face are there (the face loads only when
    // first needed, which may be this very moment).
    async function printDocument() {
        if (document.querySelector('.font-signature') && document.fonts) {
            try {
                await document.fonts.load("600 1em 'Caveat'");
            } catch (error) {
                console.warn('Fonte da assinatura indisponível:', error);
            }
        }
        await ViewKit.printWhenLoaded(window);
    }

    function sendByWhatsapp(sale, recipient, settings) {
        const template = textOf(settings.whatsappReceiptTemplate) || DEFAULT_WHATSAPP_TEMPLATE;
        const message = buildWhatsappMessage(template, recipient, sale, settings);
        const digits = whatsappPhoneDigits(recipient.phone);
        if (!digits) {
            alert('O cliente selecionado não possui um número de telefone válido.');
            return;
        }
        hostBridge.openExternalLink(buildWhatsappWebSendLink(digits, message)).catch((error) => {
            console.warn('Não foi possível abrir o WhatsApp:', error);
        });
    }

    // ---- Recipient change ----

    const RECIPIENT_FIELDS = [
        // [id, label, placeholder, maxlength]
        ['cep', 'CEP:', 'Ex: 22222-111', 9],
        ['street', 'Logradouro:', 'Ex: Av. Brasil'],
        ['number', 'Número:', 'Ex: 123'],
        ['complement', 'Complemento:', 'Ex: Apto 101'],
        ['district', 'Bairro:', 'Ex: Centro'],
        ['city', 'Cidade:', 'Ex: Rio de Janeiro'],
        ['state', 'UF:', 'Ex: RJ', 2],
    ];

    function inputGroup(id, label, placeholder, maxLength, type = 'text') {
        const max = maxLength ? ` maxlength="${maxLength}"` : '';
        return `<div class="form-group"><label for="${id}">${label}</label><input type="${type}" id="${id}" placeholder="${escapeHtml(placeholder)}"${max}></div>`;
    }

    function recipientOverlayHtml() {
        const addressRows = [];
        for (let i = 0; i < RECIPIENT_FIELDS.length; i += 2) {
            const pair = RECIPIENT_FIELDS.slice(i, i + 2)
                .map(([key, label, placeholder, max]) => inputGroup('new-recipient-' + key, label, placeholder, max));
            addressRows.push(`<div class="form-row">${pair.join('')}</div>`);
        }
        return `
            <h3>Trocar Destinatário do Documento</h3>
            <div id="select-existing-client-section" class="select-existing-client-section">
                <p class="form-description">Selecione um cliente já cadastrado.</p>
                <div class="form-group recipient-search-group"><input type="search" id="recipient-search-input" placeholder="Buscar cliente por nome ou documento..."></div>
                <div id="recipient-list-container" class="recipient-search-list"></div>
                <p class="recipient-or">ou</p>
                <button type="button" id="show-new-recipient-form-btn" class="btn-secondary">Informar Outro Destinatário (Não Cadastrado)</button>
            </div>
            <div id="new-recipient-form-section" class="new-recipient-form-section">
                <p class="form-description">Insira os dados que aparecerão no recibo.</p>
                <div class="modal-body-scrollable">
                    ${inputGroup('new-recipient-name', 'Nome / Razão Social:', 'Obrigatório')}
                    ${inputGroup('new-recipient-document', 'CPF / CNPJ:', 'Obrigatório para salvar', 18)}
                    <div class="form-row">
                        ${inputGroup('new-recipient-phone', 'Telefone:', '(XX) XXXXX-XXXX', 15)}
                        ${inputGroup('new-recipient-email', 'Email:', 'cliente@email.com', null, 'email')}
                    </div>
                    <fieldset class="form-section">
                        <legend>Endereço</legend>
                        ${addressRows.join('')}
                    </fieldset>
                    <label class="recipient-save-option"><input type="checkbox" id="save-new-recipient-checkbox" checked> Salvar este destinatário como um novo cliente</label>
                </div>
                <div class="form-actions">
                    <a href="#" id="back-to-select-btn" class="btn-link-standalone">Voltar para a busca</a>
                    <button type="button" id="use-new-recipient-btn" class="btn-primary">Usar Estes Dados</button>
                </div>
            </div>
            <div class="form-actions">
                <button type="button" id="close-modal-btn" class="btn-secondary">Cancelar</button>
            </div>`;
    }

    function drawRecipientList(container, clients, term) {
        const needle = textOf(term);
        const lower = needle.toLowerCase();
        const found = clients.filter((c) => textOf(c.name).toLowerCase().includes(lower) || textOf(c.document).includes(needle));
        if (found.length === 0) {
            container.innerHTML = '<p class="empty-list-message">Nenhum cliente encontrado.</p>';
            return;
        }
        container.innerHTML = found.map((c) => `
            <div class="recipient-list-item" data-client-id="${escapeHtml(c.id)}">
                <strong>${escapeHtml(c.name)}</strong>
                <small>${escapeHtml(textOf(c.document) || 'Sem documento')}</small>
            </div>`).join('');
    }

    function cepMask(value) {
        const digits = textOf(value).replace(/\D/g, '').slice(0, 8);
        return digits.length > 5 ? `${digits.slice(0, 5)}-${digits.slice(5)}` : digits;
    }

    async function openRecipientChange(button, saleId, origin) {
        if (button.disabled) return;
        button.disabled = true;
        let clients;
        try {
            clients = await getAllClients();
        } catch (error) {
            console.error('Erro ao carregar clientes:', error);
            await ViewKit.error('Não foi possível carregar a lista de clientes.');
            return;
        } finally {
            if (button.isConnected) button.disabled = false;
        }
        const { box, close } = ViewKit.openOverlay(recipientOverlayHtml(), { boxClass: 'styled-form recipient-change-box' });
        const $ = (id) => box.querySelector('#' + id);
        const searchSection = $('select-existing-client-section');
        const formSection = $('new-recipient-form-section');
        const search = $('recipient-search-input');
        const list = $('recipient-list-container');

        drawRecipientList(list, clients, '');
        search.addEventListener('input', () => drawRecipientList(list, clients, search.value));
        list.addEventListener('click', (event) => {
            const item = event.target.closest('.recipient-list-item');
            if (!item) return;
            const client = clients.find((c) => String(c.id) === item.dataset.clientId);
            if (!client) return;
            close();
            renderReceiptView(saleId, origin, client.id, null);
        });
        $('show-new-recipient-form-btn').addEventListener('click', () => {
            searchSection.style.display = 'none';
            formSection.style.display = 'block';
            $('new-recipient-name').focus();
        });
        $('back-to-select-btn').addEventListener('click', (event) => {
            event.preventDefault();
            formSection.style.display = 'none';
            searchSection.style.display = '';
            search.focus();
        });
        const documentInput = $('new-recipient-document');
        const phoneInput = $('new-recipient-phone');
        const cepInput = $('new-recipient-cep');
        documentInput.addEventListener('input', () => { documentInput.value = formatDocument(documentInput.value); });
        phoneInput.addEventListener('input', () => { phoneInput.value = formatPhoneNumber(phoneInput.value); });
        cepInput.addEventListener('input', () => { cepInput.value = cepMask(cepInput.value); });
        $('close-modal-btn').addEventListener('click', close);

        const useButton = $('use-new-recipient-btn');
        useButton.addEventListener('click', async () => {
            if (useButton.disabled) return;
            const name = $('new-recipient-name').value.trim();
            if (!name) {
                await ViewKit.warn('O campo Nome / Razão Social é obrigatório.');
                return;
            }
            const address = {};
            for (const [key] of RECIPIENT_FIELDS) address[key] = $('new-recipient-' + key).value;
            const recipient = {
                name,
                document: documentInput.value,
                phone: phoneInput.value,
                email: $('new-recipient-email').value,
                address,
            };
            if ($('save-new-recipient-checkbox').checked) {
                useButton.disabled = true;
                try {
                    await addClient(Object.assign({}, recipient, { address: Object.assign({}, address), status: 'ativo' }));
                } catch (error) {
                    console.error('Erro ao salvar novo cliente a partir do recibo:', error);
                    await ViewKit.error('Ocorreu um erro ao tentar salvar o novo cliente.');
                } finally {
                    useButton.disabled = false;
                }
            }
            close();
            await renderReceiptView(saleId, origin, null, recipient);
        });
        search.focus();
    }

    return { renderReceiptView };
})();

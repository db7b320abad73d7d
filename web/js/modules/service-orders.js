// Service orders (tech mode): the register with its pills and search, the order form with its
// estimate lines, billing into a sale, the device tag and the entry and exit receipts, and the
// ready-made WhatsApp messages.
const serviceOrdersModule = (() => {
    // Statuses in the order the form offers them; the key is what is stored.
    const STATUSES = [
        { key: 'open', label: 'Aberto / Triagem', badge: 'badge-gray' },
        { key: 'analysis', label: 'Em Análise', badge: 'badge-blue' },
        { key: 'waiting_approval', label: 'Aguardando Aprovação', badge: 'badge-warning' },
        { key: 'approved', label: 'Aprovado', badge: 'badge-success' },
        { key: 'waiting_parts', label: 'Aguardando Peças', badge: 'badge-purple' },
        { key: 'in_progress', label: 'Em Execução', badge: 'badge-indigo' },
        { key: 'done', label: 'Pronto (Aguardando Retirada)', badge: 'badge-teal' },
        { key: 'delivered', label: 'Finalizado / Entregue', badge: 'badge-dark' },
        { key: 'cancelled', label: 'Cancelado', badge: 'badge-danger' },
    ];
    const STATUS_BY_KEY = new Map(STATUSES.map((s) => [s.key, s]));
    const PILLS = [['open', 'Pendentes'], ['finished', 'Finalizadas'], ['all', 'Todas']];
    const PAYMENT_METHODS = ['Pix', 'Dinheiro', 'Cartão de Débito', 'Cartão de Crédito'];
    const CREDIT = 'Cartão de Crédito';
    const LEGACY_LINE_NAME = 'Serviço/Orçamento (Legado)';
    const CUSTOM_SERVICE = 'custom_service';
    // speech bubble with a handset, the WhatsApp mark drawn in the icon set's line style
    const WHATSAPP_ICON = '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" fill="none"'
        + ' stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">'
        + '<path d="M3 21l1.65-3.8a9 9 0 1 1 3.4 2.9L3 21"/>'
        + '<path d="M9 10a.5.5 0 0 0 1 0V9a.5.5 0 0 0-1 0v1a5 5 0 0 0 5 5h1a.5.5 0 0 0 0-1h-1a.5.5 0 0 0 0 1"/></svg>';
    // Rows drawn at once; more follow as the list is scrolled.
    const ROW_CHUNK = 100;

    const RECEIPTS = {
        entry: {
            title: 'COMPROVANTE DE ENTRADA',
            accent: '#333',
            terms: 'DECLARO que deixei o equipamento acima para análise/conserto. Estou ciente que a empresa não se responsabiliza por perda de dados.',
        },
        exit: {
            title: 'RECIBO DE SERVIÇO E GARANTIA',
            accent: '#166534',
            terms: 'GARANTIA DE 90 DIAS sobre o serviço executado e peças trocadas, conforme lei vigente. A garantia não cobre mau uso, contato com líquidos ou quedas.',
        },
    };

    const state = {
        pill: 'open',
        search: '',
        // [{ order, clientName, keys }] as last read, newest first
        entries: [],
        // the form: the order as stored when it was opened (null for a new one), its working
        // copy of the lines and the catalogue as read
        formOrder: null,
        formItems: [],
        formProducts: [],
        saving: false,
    };
    const loads = ViewKit.loadSequence();

    // ---- small helpers ----

    const osNumber = (id) => padRecordId(id, 4);
    const isFinished = (status) => status === 'delivered' || status === 'cancelled';
    const statusOf = (status) => STATUS_BY_KEY.get(status) || STATUS_BY_KEY.get('open');
    const textOf = (value) => (value === null || value === undefined ? '' : String(value));
    const messageOf = (error) => (error && error.message ? error.message : String(error));

    // A record key as stored: integers stay, digit texts become integers.
    function toKey(value) {
        if (typeof value === 'string' && /^\d+$/.test(value)) return Number(value);
        return value;
    }

    function isUsableKey(value) {
        return (typeof value === 'number' && Number.isFinite(value)) || (typeof value === 'string' && value !== '');
    }

    // A typed quantity as a whole number of at least 1 ("2,7" and "2.7" give 2).
    function readQuantity(text) {
        const whole = Math.trunc(parseDecimalText(text));
        return Number.isFinite(whole) && whole >= 1 ? whole : 1;
    }

    function linesTotal(lines) {
        return roundMoney(lines.reduce((sum, line) => sum + (Number(line.total) || 0), 0));
    }

    // The stored lines of an order that are records (a restored order may hold null or other
    // values among them, which carry nothing).
    function orderLines(order) {
        return Array.isArray(order.items) ? order.items.filter(isPlainRecord) : [];
    }

    // The working lines of a loaded order: its own (copied), or the legacy single line.
    function workingLines(order) {
        if (!order) return [];
        if (Array.isArray(order.items)) return orderLines(order).map((line) => Object.assign({}, line));
        const total = Number(order.totalValue);
        if (total > 0) return [{ type: 'service', name: LEGACY_LINE_NAME, quantity: 1, unitPrice: total, total }];
        return [];
    }

    // ---- list ----

    async function renderServiceOrdersView() {
        const isLatest = loads.begin();
        let orders;
        let clients;
        try {
            [orders, clients] = await Promise.all([getAllServiceOrders(), getAllClients()]);
        } catch (error) {
            console.error('Erro ao carregar as ordens de serviço:', error);
            if (isLatest()) ViewKit.error('Erro ao carregar as ordens de serviço: ' + messageOf(error));
            return;
        }
        if (!isLatest()) return;

        const names = new Map((clients || []).map((c) => [c.id, textOf(c.name)]));
        state.entries = (orders || [])
            .map((order) => {
                const clientName = names.has(order.clientId) ? names.get(order.clientId) : 'Cliente Desconhecido';
                return {
                    order,
                    clientName,
                    keys: [textOf(order.id), clientName.toLowerCase(), textOf(order.device).toLowerCase()],
                    created: textOf(order.createdAt),
                };
            })
            // newest first; the sort is stable, so equal moments keep the store order
            .sort((a, b) => (a.created < b.created ? 1 : a.created > b.created ? -1 : 0));

        const pills = PILLS.map(([key, label]) =>
            `<button type="button" class="filter-pill${state.pill === key ? ' active' : ''}" id="filter-os-${key}" data-pill="${key}">${label}</button>`).join('');
        contentArea.innerHTML = `
<div class="os-list-view">
<div class="view-header os-list-header">
    <h2>Ordens de Serviço</h2>
    <div class="os-list-tools">
        <div class="filter-pills">${pills}</div>
        <input type="search" id="os-search" placeholder="Buscar O.S., Cliente ou Aparelho..." autocomplete="off">
        <button type="button" id="new-os-btn" class="btn-primary">+ Nova O.S.</button>
    </div>
</div>
<div id="os-list-container"></div>
</div>`;

        const search = document.getElementById('os-search');
        search.value = state.search;
        search.addEventListener('input', () => {
            state.search = search.value;
            filterAndRenderTable();
        });
        contentArea.querySelector('.filter-pills').addEventListener('click', (event) => {
            const pill = event.target.closest('.filter-pill');
            if (!pill) return;
            state.pill = pill.dataset.pill;
            contentArea.querySelectorAll('.filter-pill').forEach((p) => p.classList.toggle('active', p === pill));
            filterAndRenderTable();
        });
        document.getElementById('new-os-btn').addEventListener('click', () => renderOSForm());
        const container = document.getElementById('os-list-container');
        container.addEventListener('click', (event) => {
            const button = event.target.closest('button[data-id]');
            if (!button) return;
            const id = parseInt(button.dataset.id, 10);
            if (button.classList.contains('btn-print-os')) openPrintOptions(id);
            else if (button.classList.contains('btn-edit-os')) renderOSForm(id);
            else if (button.classList.contains('btn-pay-os')) openSettleModal(id);
        });
        filterAndRenderTable();
    }

    function pillKeeps(order) {
        if (state.pill === 'all') return true;
        return state.pill === 'finished' ? isFinished(order.status) : !isFinished(order.status);
    }

    function filterAndRenderTable() {
        const container = document.getElementById('os-list-container');
        if (!container) return;
        const term = state.search.trim().toLowerCase();
        const matches = state.entries.filter((entry) => pillKeeps(entry.order)
            && (!term || entry.keys.some((key) => key.includes(term))));
        if (!matches.length) {
            container.innerHTML = `
<div class="empty-state-container empty-state">
    <div class="empty-state-icon os-empty-icon">📋</div>
    <h3 class="empty-state-title">Nenhuma O.S. encontrada</h3>
    <p class="empty-state-text">Utilize os filtros ou inicie um novo atendimento.</p>
</div>`;
            return;
        }
        container.innerHTML = `
<div class="table-container os-table-scroll">
    <table class="os-table">
        <thead><tr><th>Nº / Data</th><th>Cliente / Aparelho</th><th>Status</th><th class="text-right">Valor</th><th class="os-actions-head">Ações</th></tr></thead>
        <tbody id="os-table-body"></tbody>
    </table>
</div>`;
        ViewKit.chunkedList(document.getElementById('os-table-body'), {
            markup: rowHtml, chunk: ROW_CHUNK, scroller: container.querySelector('.os-table-scroll'),
        }).show(matches);
    }

    function rowHtml(entry) {
        const order = entry.order;
        const status = statusOf(order.status);
        const id = escapeHtml(order.id);
        const pay = isFinished(order.status) ? ''
            : `<button type="button" class="btn-icon btn-pay-os" data-id="${id}" title="Finalizar e Faturar">💲</button>`;
        return `<tr data-id="${id}">
<td><strong class="os-number">#${escapeHtml(osNumber(order.id))}</strong><small class="os-sub">${escapeHtml(formatLocalDay(order.createdAt))}</small></td>
<td><span class="os-client-name">${escapeHtml(entry.clientName)}</span><small class="os-sub">${escapeHtml(order.device)}</small></td>
<td><span class="status-badge ${status.badge}">${escapeHtml(status.label)}</span></td>
<td class="text-right os-value">${escapeHtml(formatCurrency(Number(order.totalValue) || 0))}</td>
<td class="actions"><button type="button" class="btn-icon btn-print-os" data-id="${id}" title="Imprimir">🖨️</button><button type="button" class="btn-icon btn-edit-os" data-id="${id}" title="Ver/Editar">✏️</button>${pay}</td>
</tr>`;
    }

    // ---- form ----

    async function renderOSForm(osId = null) {
        const key = osId === null || osId === undefined ? null : toKey(osId);
        const isLatest = loads.begin();
        let products;
        let clients;
        let order = null;
        try {
            [products, clients, order] = await Promise.all([
                getAllProducts(),
                getAllClients(),
                key === null ? null : getServiceOrderById(key),
            ]);
        } catch (error) {
            console.error('Erro ao abrir a O.S.:', error);
            if (isLatest()) ViewKit.error('Erro ao abrir a O.S.: ' + messageOf(error));
            return;
        }
        if (!isLatest()) return;
        if (key !== null && !order) {
            ViewKit.warn(`O.S. #${osNumber(key)} não encontrada.`);
            return;
        }

        state.formOrder = order;
        state.formItems = workingLines(order);
        state.formProducts = (products || []).filter((p) => p && p.status !== 'inativo');
        state.saving = false;

        contentArea.innerHTML = formHtml(order, clients || []);
        fillFormValues(order);
        attachFormListeners(order);
        renderItemsList();
    }

    function clientOptions(order, clients) {
        const offered = clients.filter((c) => c.status !== 'inativo' || (order && c.id === order.clientId));
        let html = '<option value="">-- Selecione --</option>' + offered.map((c) =>
            `<option value="${escapeHtml(c.id)}">${escapeHtml(c.name)}</option>`).join('');
        if (order && !offered.some((c) => c.id === order.clientId)) {
            html += `<option value="${escapeHtml(order.clientId)}">Cliente Desconhecido</option>`;
        }
        return html;
    }

    function catalogueOptions() {
        const parts = state.formProducts.map((p) => {
            const stock = p.stock === null || p.stock === undefined || p.stock === '' ? 0 : p.stock;
            return `<option value="${escapeHtml(p.id)}">${escapeHtml(p.name)} (Estoque: ${escapeHtml(stock)})</option>`;
        }).join('');
        return '<option value="">-- Escolha ou Digite Abaixo --</option>'
            + `<optgroup label="Produtos/Peças Cadastradas">${parts}</optgroup>`
            + `<option value="${CUSTOM_SERVICE}">+ Mão de Obra / Serviço Avulso (Digitar)</option>`;
    }

    function formHtml(order, clients) {
        const title = order ? `Editando O.S. #${escapeHtml(osNumber(order.id))}` : 'Nova Ordem de Serviço';
        const statusOptions = STATUSES.map((s) => `<option value="${s.key}">${escapeHtml(s.label)}</option>`).join('');
        const contractAttrs = order ? 'title="Gerar Contrato Jurídico"'
            : 'title="Salve a O.S. antes de gerar o contrato."';
        const whatsapp = order
            ? `<button type="button" id="os-whatsapp-btn" class="btn-secondary os-whatsapp-btn" title="Enviar Mensagem via WhatsApp">${WHATSAPP_ICON}<span>WhatsApp</span></button>`
            : '';
        const remove = order ? '<button type="button" id="delete-os-btn" class="btn-icon btn-delete">Excluir</button>' : '';
        return `
<div class="view-header os-form-header">
    <h2>${title}</h2>
    <div class="os-form-actions">
        <button type="button" id="os-contract-btn" class="btn-secondary${order ? '' : ' os-unavailable'}" ${contractAttrs}>⚖️ Contrato</button>
        ${whatsapp}
        <button type="button" id="cancel-os-btn" class="btn-secondary">Voltar</button>
        <button type="button" id="save-os-header-btn" class="btn-primary">Salvar O.S.</button>
    </div>
</div>
<form id="os-form" class="styled-form os-form" autocomplete="off">
    <div class="os-form-grid">
        <div class="form-group">
            <label for="os-client">Cliente:</label>
            <select id="os-client" ${order ? 'disabled' : 'required'}>${clientOptions(order, clients)}</select>
        </div>
        <div class="form-group">
            <label for="os-status">Status:</label>
            <select id="os-status">${statusOptions}</select>
        </div>
        <div class="form-group">
            <label for="os-device">Aparelho / Veículo:</label>
            <input type="text" id="os-device" placeholder="Ex: iPhone 11, Honda Civic..." required>
        </div>
        <div class="form-group">
            <label for="os-model">Modelo / Serial / Placa:</label>
            <input type="text" id="os-model" placeholder="Identificação única">
        </div>
        <div class="form-group">
            <label for="os-password">Senha / PIN:</label>
            <div class="os-password-field">
                <input type="password" id="os-password" placeholder="Opcional" autocomplete="new-password" spellcheck="false">
                <button type="button" id="os-password-toggle" class="btn-icon os-password-toggle" title="Mostrar senha" aria-label="Mostrar senha" aria-pressed="false">👁️</button>
            </div>
        </div>
        <div class="form-group">
            <label for="os-accessories">Acessórios / Observações:</label>
            <input type="text" id="os-accessories" placeholder="Carregador, Capa, Cabos...">
        </div>
    </div>
    <div class="form-group">
        <label for="os-defect">Defeito Relatado:</label>
        <textarea id="os-defect" rows="2" placeholder="Descrição do problema pelo cliente..." required></textarea>
    </div>
    <fieldset class="form-section os-items-section">
        <legend>📋 Peças e Serviços (Orçamento)</legend>
        <div class="os-add-item-row">
            <div class="form-group os-add-item-pick">
                <label for="add-item-select">Item:</label>
                <select id="add-item-select">${catalogueOptions()}</select>
            </div>
            <div class="form-group os-add-item-qty">
                <label for="add-item-qty">Qtd:</label>
                <input type="text" inputmode="numeric" id="add-item-qty" value="1" autocomplete="off">
            </div>
            <div class="form-group os-add-item-price">
                <label for="add-item-price">Preço Unit. (R$):</label>
                <input type="text" id="add-item-price" placeholder="0,00" inputmode="numeric">
            </div>
            <button type="button" id="btn-add-item" class="btn-primary">Adicionar</button>
            <input type="text" id="custom-service-name" class="os-custom-service" placeholder="Descreva o serviço aqui (Ex: Formatação, Limpeza)..." aria-label="Serviço avulso" style="display: none;">
        </div>
        <div class="table-container os-items-table-wrap">
            <table class="os-items-table">
                <thead><tr><th>Item / Serviço</th><th class="os-col-qty">Qtd</th><th class="text-right">Unit.</th><th class="text-right">Total</th><th class="os-col-remove"></th></tr></thead>
                <tbody id="os-items-list-body"></tbody>
                <tfoot><tr><td colspan="3" class="text-right">VALOR TOTAL DA O.S.:</td><td class="text-right" id="os-total-display">R$ 0,00</td><td></td></tr></tfoot>
            </table>
        </div>
    </fieldset>
    <div class="form-group">
        <label for="os-report">Laudo Técnico / Observações Internas:</label>
        <textarea id="os-report" rows="3" placeholder="Detalhes técnicos para o histórico..."></textarea>
    </div>
    <div class="form-group os-deadline-group">
        <label for="os-deadline">Previsão de Entrega:</label>
        <input type="date" id="os-deadline">
    </div>
    <div class="os-form-footer">
        ${remove}
        <button type="submit" id="save-os-btn" class="btn-primary">Salvar O.S.</button>
    </div>
</form>`;
    }

    function fillFormValues(order) {
        const byId = (id) => document.getElementById(id);
        byId('os-status').value = order ? statusOf(order.status).key : 'open';
        if (!order) return;
        byId('os-client').value = textOf(order.clientId);
        byId('os-device').value = textOf(order.device);
        byId('os-model').value = textOf(order.modelSerial);
        byId('os-password').value = textOf(order.devicePassword);
        byId('os-accessories').value = textOf(order.accessories);
        byId('os-defect').value = textOf(order.defect);
        byId('os-report').value = textOf(order.technicalReport);
        byId('os-deadline').value = /^\d{4}-\d{2}-\d{2}$/.test(textOf(order.deadline)) ? order.deadline : '';
    }

    function attachFormListeners(order) {
        const byId = (id) => document.getElementById(id);
        const form = byId('os-form');
        const picker = byId('add-item-select');
        const customName = byId('custom-service-name');
        const price = byId('add-item-price');
        maskCurrencyOnInput(price);

        picker.addEventListener('change', () => {
            if (picker.value === CUSTOM_SERVICE) {
                customName.style.display = '';
                customName.focus();
                price.value = '';
            } else if (picker.value) {
                customName.style.display = 'none';
                const product = state.formProducts.find((p) => String(p.id) === picker.value);
                if (product) price.value = formatCurrency(Number(product.price) || 0);
            } else {
                customName.style.display = 'none';
            }
        });
        byId('btn-add-item').addEventListener('click', addLine);
        byId('os-items-list-body').addEventListener('click', (event) => {
            const button = event.target.closest('button[data-index]');
            if (!button) return;
            state.formItems.splice(Number(button.dataset.index), 1);
            renderItemsList();
        });

        const password = byId('os-password');
        const toggle = byId('os-password-toggle');
        toggle.addEventListener('click', () => {
            const show = password.type === 'password';
            password.type = show ? 'text' : 'password';
            toggle.title = show ? 'Ocultar senha' : 'Mostrar senha';
            toggle.setAttribute('aria-label', toggle.title);
            toggle.setAttribute('aria-pressed', String(show));
        });

        form.addEventListener('submit', (event) => {
            event.preventDefault();
            handleSaveOS(order ? order.id : null);
        });
        byId('save-os-header-btn').addEventListener('click', () => form.requestSubmit());
        byId('cancel-os-btn').addEventListener('click', () => renderServiceOrdersView());
        byId('os-contract-btn').addEventListener('click', openContract);
        if (order) {
            byId('os-whatsapp-btn').addEventListener('click', () => handleOSWhatsAppAction(state.formOrder));
            byId('delete-os-btn').addEventListener('click', (event) => deleteOrder(event.currentTarget));
        }
    }

    function addLine() {
        const picker = document.getElementById('add-item-select');
        const customName = document.getElementById('custom-service-name');
        const qtyField = document.getElementById('add-item-qty');
        const priceField = document.getElementById('add-item-price');
        const choice = picker.value;
        if (!choice) {
            ViewKit.warn('Selecione um item ou serviço.');
            return;
        }
        const isLabour = choice === CUSTOM_SERVICE;
        const typedName = customName.value.trim();
        if (isLabour && !typedName) {
            ViewKit.warn('Por favor, descreva o serviço no campo destacado.');
            customName.focus();
            return;
        }
        if (Number.isNaN(parseDecimalText(qtyField.value))) {
            ViewKit.warn('Informe uma quantidade válida.');
            qtyField.focus();
            return;
        }
        const unitPrice = unmaskCurrency(priceField.value);
        if (!(unitPrice > 0)) {
            ViewKit.warn('O valor deve ser maior que zero.');
            return;
        }
        let product = null;
        if (!isLabour) {
            product = state.formProducts.find((p) => String(p.id) === choice);
            if (!product) return;
        }
        const quantity = readQuantity(qtyField.value);
        state.formItems.push({
            type: isLabour ? 'service' : 'product',
            productId: isLabour ? null : product.id,
            name: isLabour ? typedName : textOf(product.name),
            quantity,
            unitPrice,
            total: roundMoney(unitPrice * quantity),
        });
        picker.value = '';
        customName.value = '';
        customName.style.display = 'none';
        qtyField.value = '1';
        priceField.value = '';
        renderItemsList();
    }

    function renderItemsList() {
        const body = document.getElementById('os-items-list-body');
        if (!body) return;
        body.innerHTML = state.formItems.map((line, index) => `<tr>
<td class="os-item-name">${line.type === 'product' ? '📦' : '🔧'} ${escapeHtml(line.name)}</td>
<td class="os-col-qty">${escapeHtml(line.quantity)}</td>
<td class="text-right">${escapeHtml(formatCurrency(Number(line.unitPrice) || 0))}</td>
<td class="text-right">${escapeHtml(formatCurrency(Number(line.total) || 0))}</td>
<td class="os-col-remove"><button type="button" class="btn-icon btn-remove-os-item" data-index="${index}" title="Remover item">X</button></td>
</tr>`).join('');
        document.getElementById('os-total-display').textContent = formatCurrency(linesTotal(state.formItems));
    }

    function setSaving(saving) {
        state.saving = saving;
        for (const id of ['save-os-btn', 'save-os-header-btn', 'delete-os-btn']) {
            const button = document.getElementById(id);
            if (button) button.disabled = saving;
        }
    }

    async function handleSaveOS(id) {
        if (state.saving) return;
        const value = (fieldId) => document.getElementById(fieldId).value;
        const record = {
            clientId: state.formOrder ? state.formOrder.clientId : parseInt(value('os-client'), 10),
            status: value('os-status'),
            device: value('os-device').trim(),
            modelSerial: value('os-model').trim(),
            devicePassword: value('os-password').trim(),
            accessories: value('os-accessories').trim(),
            defect: value('os-defect').trim(),
            technicalReport: value('os-report').trim(),
            deadline: value('os-deadline'),
            items: state.formItems.map((line) => Object.assign({}, line)),
            totalValue: linesTotal(state.formItems),
        };
        // the form checks the fields, but blanks only pass it
        if (!record.device || !record.defect) {
            ViewKit.warn(!record.device ? 'Informe o aparelho ou veículo.' : 'Descreva o defeito relatado.');
            return;
        }
        setSaving(true);
        try {
            if (id !== null) {
                const stored = await getServiceOrderById(id);
                if (!stored) throw new Error('a O.S. não existe mais.');
                await updateServiceOrder(Object.assign(stored, record, { id }));
            } else {
                await addServiceOrder(record);
            }
        } catch (error) {
            console.error('Erro ao salvar OS:', error);
            setSaving(false);
            ViewKit.error('Erro ao salvar OS: ' + messageOf(error));
            return;
        }
        await ViewKit.info('Salvo com sucesso!');
        await renderServiceOrdersView();
    }

    function deleteOrder(button) {
        const order = state.formOrder;
        if (order.status === 'delivered') {
            ViewKit.error('🚫 AÇÃO BLOQUEADA\n\nEsta O.S. já foi finalizada...', 'Segurança');
            return;
        }
        if (state.saving) return;
        ViewKit.confirmThenWrite({
            button,
            question: 'Deseja excluir esta O.S. permanentemente?',
            confirm: { title: undefined },
            write: () => deleteServiceOrder(order.id),
            failure: (error) => 'Erro ao excluir O.S.: ' + messageOf(error),
            reload: renderServiceOrdersView,
        });
    }

    // The contract is made from the order as stored, never with the device password.
    function openContract() {
        const order = state.formOrder;
        if (!order) {
            ViewKit.warn('Salve a O.S. antes de gerar o contrato.');
            return;
        }
        const source = Object.assign({}, order);
        delete source.devicePassword;
        Promise.resolve()
            .then(() => contractsModule.openContractModal(source, 'os'))
            .catch((error) => {
                console.error('Erro ao gerar contrato:', error);
                ViewKit.error('Erro ao gerar contrato: ' + messageOf(error));
            });
    }

    // ---- billing ----

    async function openSettleModal(osId) {
        let order;
        let accounts;
        try {
            [order, accounts] = await Promise.all([getServiceOrderById(osId), getAllAccounts()]);
        } catch (error) {
            console.error('Erro ao abrir o faturamento:', error);
            ViewKit.error('Erro ao abrir o faturamento: ' + messageOf(error));
            return;
        }
        if (!order) {
            ViewKit.warn(`O.S. #${osNumber(osId)} não encontrada.`);
            return;
        }
        accounts = accounts || [];
        const methodOptions = PAYMENT_METHODS.map((m) => `<option value="${escapeHtml(m)}">${escapeHtml(m)}</option>`).join('');
        let installmentOptions = '';
        for (let i = 1; i <= 12; i += 1) installmentOptions += `<option value="${i}">${i}x</option>`;
        const accountOptions = accounts.map((a, i) =>
            `<option value="${escapeHtml(a.id)}"${i === 0 ? ' selected' : ''}>${escapeHtml(a.name)}</option>`).join('');
        const noAccounts = accounts.length ? ''
            : '<small class="settle-hint">Nenhuma conta cadastrada. Cadastre uma conta em Configurações.</small>';

        const { overlay, box, close } = ViewKit.openOverlay(`
<form id="settle-form" class="styled-form settle-form">
    <div class="os-modal-header">
        <h3>Faturar O.S. #${escapeHtml(osNumber(order.id))}</h3>
        <button type="button" id="close-settle-btn" class="btn-icon close-modal-btn" title="Fechar" aria-label="Fechar">×</button>
    </div>
    <div class="settle-amount"><span>Valor a Receber</span><strong>${escapeHtml(formatCurrency(Number(order.totalValue) || 0))}</strong></div>
    <div class="form-group">
        <label for="settle-method">Forma de Pagamento</label>
        <select id="settle-method" required>${methodOptions}</select>
    </div>
    <div id="settle-installments-group" class="settle-installments-group" style="display: none;">
        <div class="form-group">
            <label for="settle-installments">Parcelas</label>
            <select id="settle-installments">${installmentOptions}</select>
        </div>
        <div class="form-group">
            <label for="settle-fee">Taxa Juros %</label>
            <input type="text" id="settle-fee" placeholder="0%" inputmode="decimal" autocomplete="off">
        </div>
        <small id="settle-installments-hint" class="settle-hint settle-installments-hint" style="display: none;"></small>
    </div>
    <div id="settle-account-group" class="form-group">
        <label for="settle-account">Conta de Destino</label>
        <select id="settle-account" required>${accountOptions}</select>
        ${noAccounts}
    </div>
    <div class="form-actions">
        <button type="button" id="cancel-settle-btn" class="btn-secondary">Cancelar</button>
        <button type="submit" id="confirm-settle-btn" class="btn-primary">Confirmar Recebimento 🚀</button>
    </div>
</form>`, { boxClass: 'settle-box', closeOnBackdrop: false });
        overlay.id = 'settle-os-modal';

        const method = box.querySelector('#settle-method');
        const installmentsGroup = box.querySelector('#settle-installments-group');
        const accountGroup = box.querySelector('#settle-account-group');
        const account = box.querySelector('#settle-account');
        const fee = box.querySelector('#settle-fee');
        const installments = box.querySelector('#settle-installments');
        const splitHint = box.querySelector('#settle-installments-hint');
        const confirmButton = box.querySelector('#confirm-settle-btn');
        // Why the chosen card instalments cannot carry the order's total with the fee, or null;
        // the select is marked and the reason shown under it meanwhile.
        const splitRefusal = () => {
            const feePercent = parseCardFee(fee.value);
            const refusal = method.value === CREDIT && !Number.isNaN(feePercent)
                ? cardSaleAmounts(roundMoney(order.totalValue), feePercent, parseInt(installments.value, 10)).refusal
                : null;
            splitHint.textContent = refusal || '';
            splitHint.style.display = refusal ? '' : 'none';
            ViewKit.markField(installments, refusal);
            return refusal;
        };
        method.addEventListener('change', () => {
            const credit = method.value === CREDIT;
            installmentsGroup.style.display = credit ? '' : 'none';
            accountGroup.style.display = credit ? 'none' : '';
            account.required = !credit;
            splitRefusal();
        });
        installments.addEventListener('change', splitRefusal);
        fee.addEventListener('input', () => {
            ViewKit.cardFee(fee);
            splitRefusal();
        });
        box.querySelector('#close-settle-btn').addEventListener('click', close);
        box.querySelector('#cancel-settle-btn').addEventListener('click', close);
        let busy = false;
        box.querySelector('#settle-form').addEventListener('submit', async (event) => {
            event.preventDefault();
            if (busy) return;
            const credit = method.value === CREDIT;
            const feePercent = credit ? ViewKit.cardFee(fee) : 0;
            if (Number.isNaN(feePercent)) {
                await ViewKit.refuseCardFee(fee);
                return;
            }
            const refusal = splitRefusal();
            if (refusal) {
                await ViewKit.refuseField(installments, refusal);
                return;
            }
            busy = true;
            confirmButton.disabled = true;
            try {
                await billServiceOrder(order.id, {
                    paymentMethod: method.value,
                    accountId: credit ? null : account.value,
                    installments: credit ? parseInt(installments.value, 10) : 1,
                    feePercent,
                });
            } catch (error) {
                console.error('Erro ao faturar O.S.:', error);
                await ViewKit.error('Erro ao faturar O.S.: ' + messageOf(error));
                busy = false;
                confirmButton.disabled = false;
                return;
            }
            close();
            let print = false;
            try {
                print = await hostBridge.showConfirmDialog(
                    'Faturamento realizado e estoque atualizado!\n\nDeseja imprimir o Recibo de Garantia agora?',
                    { title: 'Sucesso', kind: 'info', okLabel: 'Imprimir', cancelLabel: 'Não' });
            } catch (error) {
                console.error('Erro ao perguntar pela impressão:', error);
            }
            if (print) printServiceOrder(order.id, 'exit');
            await renderServiceOrdersView();
        });
        method.focus();
    }

    // ---- prints ----

    function openPrintOptions(osId) {
        const choices = [
            ['print-entry-btn', 'entry', '📄', 'Check-in de Entrada', 'Comprovante para o cliente'],
            ['print-tag-btn', 'tag', '🏷️', 'Etiqueta de Identificação', 'Para colar no aparelho'],
            ['print-exit-btn', 'exit', '✅', 'Recibo e Garantia', 'Documento final de entrega'],
        ].map(([id, type, icon, text, line]) => `
<button type="button" id="${id}" class="print-option print-option-${type}" data-type="${type}">
    <span class="print-option-icon">${icon}</span>
    <span class="print-option-text"><strong>${text}</strong><small>${line}</small></span>
</button>`).join('');
        const { overlay, box, close } = ViewKit.openOverlay(`
<div class="print-options">
    <h3>Imprimir Documento</h3>
    <p class="print-options-intro">Selecione o tipo de arquivo desejado</p>
    <div class="print-options-list">${choices}</div>
    <div class="print-options-footer"><button type="button" id="print-cancel-btn" class="btn-secondary">Cancelar</button></div>
</div>`, { boxClass: 'print-options-box' });
        overlay.id = 'print-options-modal';
        box.addEventListener('click', (event) => {
            const button = event.target.closest('button');
            if (!button) return;
            close();
            if (button.dataset.type) printServiceOrder(osId, button.dataset.type);
        });
        return Promise.resolve();
    }

    async function printServiceOrder(osId, type = 'entry') {
        let order;
        let client = null;
        let settings;
        try {
            order = await getServiceOrderById(osId);
            if (!order) throw new Error(`O.S. #${osNumber(osId)} não encontrada.`);
            [client, settings] = await Promise.all([
                isUsableKey(order.clientId) ? getClientById(order.clientId) : null,
                getSettings(),
            ]);
        } catch (error) {
            console.error('Erro ao gerar documento da O.S.:', error);
            ViewKit.error('Erro ao gerar documento da O.S.: ' + messageOf(error));
            return;
        }
        const printedAt = new Date().toLocaleString('pt-BR');
        const html = type === 'tag'
            ? tagHtml(order, client || {}, settings || {})
            : receiptHtml(type === 'entry' ? 'entry' : 'exit', order, client || {}, settings || {}, printedAt);
        try {
            await ViewKit.openPrintWindow(html, type === 'tag' ? 'width=400,height=600' : undefined);
        } catch (error) {
            console.error('Erro ao imprimir a O.S.:', error);
            ViewKit.error('Erro ao imprimir a O.S.: ' + messageOf(error));
        }
    }

    function tagHtml(order, client, settings) {
        const company = settings.name
            ? Array.from(String(settings.name)).slice(0, 25).join('').toLocaleUpperCase('pt-BR')
            : 'ASSISTÊNCIA TÉCNICA';
        return `<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="UTF-8">
<title>Etiqueta #${escapeHtml(order.id)}</title>
<style>
@page { size: auto; margin: 0; }
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; padding: 5px; font-family: Arial, Helvetica, sans-serif; text-align: center; background: #fff; color: #000; }
.tag { width: 72mm; margin: 0 auto; border: 3px solid #000; border-radius: 8px; padding: 10px 5px; page-break-inside: avoid; break-inside: avoid; overflow-wrap: anywhere; }
.company { font-size: 10px; font-weight: bold; }
.kind { font-size: 12px; font-weight: bold; letter-spacing: 2px; }
.number { font-size: 42px; font-weight: 900; line-height: 1; letter-spacing: -2px; margin: 4px 0; }
.client { font-size: 14px; font-weight: 800; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; border-top: 2px solid #000; border-bottom: 2px solid #000; background: #eee; padding: 3px 4px; margin: 6px 0; }
.device { font-size: 12px; font-weight: bold; }
.serial { font-size: 10px; font-family: monospace; min-height: 1em; }
.date { font-size: 9px; color: #555; margin-top: 4px; }
</style>
</head>
<body>
<div class="tag">
<div class="company">${escapeHtml(company)}</div>
<div class="kind">ORDEM DE SERVIÇO</div>
<div class="number">#${escapeHtml(osNumber(order.id))}</div>
<div class="client">${escapeHtml(client.name)}</div>
<div class="device">${escapeHtml(order.device)}</div>
<div class="serial">${escapeHtml(order.modelSerial)}</div>
<div class="date">Entrada: ${escapeHtml(formatLocalDay(order.createdAt))}</div>
</div>
</body>
</html>`;
    }

    function receiptHtml(type, order, client, settings, printedAt) {
        const kind = RECEIPTS[type];
        const money = (value) => escapeHtml(formatCurrency(Number(value) || 0));
        const logo = isSafeImageDataUrl(settings.receiptLogoBase64)
            ? `<img class="logo" src="${escapeHtml(settings.receiptLogoBase64)}" alt="Logo">`
            : `<h1>${escapeHtml(settings.name || 'Assistência Técnica')}</h1>`;
        let details;
        if (type === 'entry') {
            details = `
<div class="box"><div class="box-title">Estado no Recebimento</div><div class="box-body">
<p><strong>Acessórios:</strong> <span class="text">${escapeHtml(order.accessories || 'Nenhum')}</span></p>
<p><strong>Senha/Padrão:</strong> ${order.devicePassword ? 'Informada' : 'Não informada'}</p>
<p><strong>Defeito Relatado:</strong> <span class="text">${escapeHtml(order.defect)}</span></p>
</div></div>`;
        } else {
            const items = orderLines(order);
            const rows = items.map((line) => {
                const total = Number.isFinite(Number(line.total)) ? Number(line.total) : (Number(line.unitPrice) || 0) * (Number(line.quantity) || 0);
                return `<tr><td>${escapeHtml(line.name)}</td><td class="center">${escapeHtml(line.quantity)}</td><td class="right">${money(total)}</td></tr>`;
            }).join('');
            const table = items.length
                ? `<table><thead><tr><th>Descrição</th><th class="center">Qtd</th><th class="right">Total</th></tr></thead><tbody>${rows}</tbody></table>`
                : '';
            details = `
<div class="box"><div class="box-title">Serviço Realizado</div><div class="box-body">
<p><strong>Diagnóstico/Solução:</strong> <span class="text">${escapeHtml(order.technicalReport || 'Serviço padrão realizado.')}</span></p>
${table}
</div></div>
<div class="total">TOTAL PAGO: ${money(order.totalValue)}</div>`;
        }
        return `<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="UTF-8">
<title>O.S. ${escapeHtml(order.id)}</title>
<style>
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: Helvetica, Arial, sans-serif; color: #000; padding: 20px; max-width: 800px; margin: 0 auto; font-size: 13px; }
.header { text-align: center; border-bottom: 2px solid ${kind.accent}; padding-bottom: 10px; margin-bottom: 15px; }
.header h1 { font-size: 22px; margin: 0 0 4px; }
.logo { max-height: 80px; max-width: 100%; }
.contact { margin: 4px 0; font-size: 12px; }
.title { font-weight: bold; text-transform: uppercase; color: ${kind.accent}; font-size: 16px; margin-top: 8px; }
.number { font-weight: 900; font-size: 18px; }
.moment { font-size: 10px; color: #555; }
.box { border: 1px solid #ccc; border-radius: 6px; margin-bottom: 12px; overflow: hidden; }
.box-title { background: #eee; font-weight: bold; padding: 5px 10px; }
/* typed texts break inside their box even within a word */
.box-body { padding: 8px 10px; overflow-wrap: anywhere; }
.box-body p { margin: 3px 0; }
.row { display: flex; justify-content: space-between; gap: 20px; margin: 3px 0; }
.text { white-space: pre-wrap; }
table { width: 100%; border-collapse: collapse; margin-top: 8px; }
th, td { border-bottom: 1px solid #ddd; padding: 4px 6px; text-align: left; }
.center { text-align: center; }
.right { text-align: right; }
.total { text-align: right; font-size: 20px; font-weight: bold; color: ${kind.accent}; margin: 10px 0 15px; }
.terms { font-size: 10px; text-align: justify; color: #555; border: 1px dashed #999; padding: 8px; margin: 15px 0; }
.signatures { display: flex; justify-content: space-between; margin-top: 60px; }
.signature { width: 45%; border-top: 1px solid #000; text-align: center; padding-top: 4px; font-size: 12px; }
@media print {
  /* each part whole on one page; the lines table runs on between its rows */
  .header, .box, .total, .terms, .signatures { break-inside: avoid; }
  .box:has(table) { break-inside: auto; }
  /* a line whole on one page and as tall as its text: WebKit moves no table row, and a row
     laid out across a page's end keeps there the room its lines were pushed by; each line is a
     flex row of its own, moved whole and laid out anew, quantity and total fixed shares (or
     their own width, when wider); the description breaks inside its column even within a
     word */
  table, thead, tbody { display: block; }
  tr { display: flex; break-inside: avoid; }
  th, td { display: block; }
  :is(th, td):first-child { flex: 1 1 0; min-width: 0; overflow-wrap: anywhere; }
  :is(th, td).center { flex: 0 0 10%; }
  :is(th, td).right { flex: 0 0 20%; white-space: nowrap; }
  /* the column titles stay on the page of the first line: drawn over room kept at the top of
     that line, which takes them along when it moves (1.2em of text, 8px padding, the 1px
     rule) */
  table:has(tbody tr) { position: relative; }
  table:has(tbody tr) > thead { position: absolute; top: 0; left: 0; right: 0; }
  th { line-height: 1.2; }
  tbody tr:first-child { padding-top: calc(1.2em + 9px); }
  /* nothing below the signatures to start a page of its own */
  body { padding-bottom: 0; }
}
</style>
</head>
<body>
<div class="header">
${logo}
<p class="contact">${escapeHtml(settings.address || '')} | ${escapeHtml(settings.phone || '')}</p>
<div class="title">${kind.title}</div>
<div class="number">Nº ${escapeHtml(osNumber(order.id))}</div>
<div class="moment">${escapeHtml(printedAt)}</div>
</div>
<div class="box"><div class="box-title">Dados do Cliente</div><div class="box-body">
<div class="row"><span>${escapeHtml(client.name)}</span><span>${escapeHtml(client.phone)}</span></div>
<div class="row"><span>${escapeHtml(client.document)}</span></div>
</div></div>
<div class="box"><div class="box-title">Equipamento</div><div class="box-body">
<div class="row"><span><strong>Aparelho:</strong> ${escapeHtml(order.device)}</span><span>${escapeHtml(order.modelSerial)}</span></div>
</div></div>
${details}
<div class="terms"><strong>TERMOS:</strong> ${kind.terms}</div>
<div class="signatures"><div class="signature">Assinatura da Empresa</div><div class="signature">Assinatura do Cliente</div></div>
</body>
</html>`;
    }

    // ---- WhatsApp ----

    async function handleOSWhatsAppAction(order) {
        let client = null;
        try {
            if (order && isUsableKey(order.clientId)) client = await getClientById(order.clientId);
        } catch (error) {
            console.error('Erro ao carregar o cliente da O.S.:', error);
            ViewKit.error('Erro ao carregar o cliente da O.S.: ' + messageOf(error));
            return;
        }
        if (!client || !textOf(client.phone).replace(/\D/g, '')) {
            ViewKit.error('Cliente não possui telefone cadastrado.');
            return;
        }
        const name = textOf(client.name).trim();
        const firstName = name.split(/\s+/)[0];
        const device = textOf(order.device);
        const totalStr = formatCurrency(Number(order.totalValue) || 0);
        const cards = [
            ['📢', 'Enviar Orçamento', 'Aprovar valores',
                `Olá ${firstName}, aqui é da Assistência Técnica. O orçamento para o conserto do seu ${device} ficou em ${totalStr}. Podemos aprovar?`],
            ['✅', 'Avisar que está Pronto', 'Liberar retirada',
                `Olá ${firstName}! Seu ${device} já está pronto e testado. O valor total ficou em ${totalStr}. Pode vir buscar quando quiser!`],
            ['⏳', 'Aguardando Peça', 'Atualizar status',
                `Oi ${firstName}, passando para avisar que estamos aguardando a peça do seu ${device} chegar. Assim que chegar, te aviso!`],
        ];
        const cardHtml = cards.map(([icon, title, desc], idx) => `
<button type="button" class="wa-option-card" data-idx="${idx}">
    <span class="wa-icon">${icon}</span>
    <span class="wa-content"><span class="wa-title">${title}</span><span class="wa-desc">${desc}</span></span>
    <span class="wa-arrow">›</span>
</button>`).join('');
        const { overlay, box, close } = ViewKit.openOverlay(`
<div class="wa-options">
    <div class="os-modal-header">
        <h3>Enviar WhatsApp</h3>
        <button type="button" id="close-wa-modal-x" class="btn-icon close-modal-btn" title="Fechar" aria-label="Fechar">×</button>
    </div>
    <p class="wa-options-intro">Escolha uma mensagem para <strong>${escapeHtml(client.name)}</strong>:</p>
    <div class="wa-template-grid">${cardHtml}</div>
    <button type="button" id="wa-custom-btn" class="wa-custom-btn">✍️ Escrever mensagem personalizada...</button>
</div>`, { boxClass: 'wa-options-box' });
        overlay.id = 'wa-options-modal';
        box.addEventListener('click', (event) => {
            const button = event.target.closest('button');
            if (!button) return;
            if (button.id === 'close-wa-modal-x') {
                close();
            } else if (button.id === 'wa-custom-btn') {
                close();
                renderWhatsappForm(client);
            } else if (button.classList.contains('wa-option-card')) {
                close();
                renderWhatsappForm(client, cards[Number(button.dataset.idx)][3]);
            }
        });
    }

    return { renderServiceOrdersView, renderOSForm };
})();

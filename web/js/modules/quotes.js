// Quotes: the quote list with its status workflow, the quote editor and the quote document
// with printing, WhatsApp sharing and a recipient that is shown but never stored.
const quotesModule = (() => {
    const QUOTES_PER_PAGE = 10;
    const STATUS_VALUES = ['Rascunho', 'Enviado', 'Aprovado', 'Rejeitado', 'Convertido'];
    const OPEN_STATUSES = ['Rascunho', 'Enviado', 'Aprovado'];
    const EDITABLE_STATUSES = ['Rascunho', 'Enviado'];
    const MODAL_STATUSES = ['Enviado', 'Aprovado', 'Rejeitado'];
    const DEFAULT_WHATSAPP_TEMPLATE = 'Olá, {client_name}! Segue o orçamento nº {doc_number} no valor de {doc_value}.';
    const TABS = [
        ['abertos', 'Abertos'],
        ['Convertido', 'Convertidos'],
        ['Rejeitado', 'Rejeitados'],
        ['todos', 'Todos'],
    ];

    // List state: reset on every entry into the list.
    let quoteCurrentPage = 1;
    let quoteSearchTerm = '';
    let quoteStatusFilter = 'abertos';
    // Quotes of the last read, each with its client's name; filtering and paging work on it.
    let quoteRows = [];
    const listLoads = ViewKit.loadSequence();

    // Editor state: replaced at every opening of the editor.
    let currentQuoteItems = [];
    let allProductsForQuoteCache = [];
    let quoteNotes = '';
    let quoteValidUntil = '';
    let catalogEntries = [];
    let catalogList = null;
    let inQuoteIds = new Set();
    let isSavingQuote = false;

    // ---- small helpers ----

    const money = (value) => escapeHtml(formatCurrency(value));

    // Typed text as markup that shows it literally, each line break as a break.
    function textWithBreaks(text) {
        return String(text == null ? '' : text).split(/\r\n|\r|\n/).map(escapeHtml).join('<br>');
    }

    function statusBadgeClass(status) {
        const key = String(status == null ? '' : status).toLowerCase().replace(/ /g, '-');
        return STATUS_VALUES.some((s) => s.toLowerCase() === key) ? 'status-' + key : '';
    }

    function getQuoteStatusBadge(status) {
        return `<span class="status-badge ${statusBadgeClass(status)}">${escapeHtml(status)}</span>`;
    }

    // A money value as the item editor's price field shows it: "1.234,50", no "R$".
    function priceFieldText(value) {
        return formatCurrency(value).replace('R$', '').trim();
    }

    // Today's local date plus `days`, as year-month-day.
    function getFutureDateString(days) {
        const date = new Date();
        date.setDate(date.getDate() + days);
        return getLocalDateForInput(date);
    }

    // The UTC calendar day of a stored validity, for the date field; '' when none.
    function utcDayOf(value) {
        if (!value) return '';
        const date = new Date(value);
        return Number.isNaN(date.getTime()) ? '' : date.toISOString().slice(0, 10);
    }

    function momentOf(value) {
        const time = new Date(value).getTime();
        return Number.isNaN(time) ? -Infinity : time;
    }

    function isUnlimited(stock) {
        return stock === null || stock === undefined || stock === '';
    }

    // A client list filtered by name or document as the search field is typed; a click on
    // an item hands its client id to `onPick`.
    function clientPicker(searchInput, listElement, clients, onPick) {
        const list = ViewKit.chunkedList(listElement, {
            markup: (client) => `
            <div class="recipient-list-item" data-client-id="${escapeHtml(client.id)}">
                <strong>${escapeHtml(client.name)}</strong>
                <small>${client.document ? escapeHtml(client.document) : 'Sem documento'}</small>
            </div>`,
            empty: '<p class="empty-list-message">Nenhum cliente encontrado.</p>',
        });
        const draw = () => {
            const term = searchInput.value.toLowerCase();
            list.show(clients.filter((c) => String(c.name == null ? '' : c.name).toLowerCase().includes(term)
                || String(c.document == null ? '' : c.document).toLowerCase().includes(term)));
        };
        searchInput.addEventListener('input', draw);
        listElement.addEventListener('click', (event) => {
            const item = event.target.closest('.recipient-list-item');
            if (!item) return;
            const id = parseInt(item.dataset.clientId, 10);
            if (Number.isFinite(id)) onPick(id);
        });
        draw();
    }

    // Every client for a picker, or null after a reported failure.
    async function readAllClients() {
        try {
            return (await getAllClients()) || [];
        } catch (error) {
            console.error('Erro ao carregar clientes:', error);
            await ViewKit.error('Não foi possível carregar os clientes.');
            return null;
        }
    }

    // Shows one section of a two-section overlay and hides the other.
    function showSection(show, hide) {
        hide.style.display = 'none';
        show.style.display = 'block';
    }

    // One labelled text field of a modal form.
    function fieldHtml(id, label, { type = 'text', placeholder = '', required = false } = {}) {
        const hint = placeholder ? ` placeholder="${placeholder}"` : '';
        return `<div class="form-group">
                    <label for="${id}"${required ? ' class="label-required"' : ''}>${label}</label>
                    <input type="${type}" id="${id}"${hint}>
                </div>`;
    }

    // ---- list ----

    function tableMarkup() {
        return `
            <table>
                <thead><tr>
                    <th class="col-quote-id">Nº</th>
                    <th class="col-quote-client">Cliente</th>
                    <th class="col-quote-status">Status</th>
                    <th class="col-quote-date">Criação</th>
                    <th class="col-quote-due">Validade</th>
                    <th class="col-quote-value">Valor</th>
                    <th class="col-quote-actions">Ações</th>
                </tr></thead>
                <tbody id="quotes-table-body"></tbody>
            </table>`;
    }

    async function setupQuotesView() {
        quoteCurrentPage = 1;
        quoteSearchTerm = '';
        quoteStatusFilter = 'abertos';
        quoteRows = [];
        const tabs = TABS.map(([value, label]) =>
            `<button type="button" class="filter-tab-btn${value === 'abertos' ? ' active' : ''}" data-status-filter="${value}">${label}</button>`).join('');
        contentArea.innerHTML = `
            <div class="view-header">
                <h2>Orçamentos</h2>
                <div class="header-actions">
                    <input type="search" id="quote-search" class="styled-search-input" placeholder="Buscar por cliente..." autocomplete="off">
                    <button type="button" id="new-quote-button" class="btn-primary">+ Novo Orçamento</button>
                </div>
            </div>
            <div id="quote-filter-tabs" class="filter-tabs">${tabs}</div>
            <div class="card-container">
                <div id="quote-list-wrapper" class="table-container">${tableMarkup()}</div>
                <div id="quote-pagination-controls" class="pagination-controls"></div>
            </div>`;

        const search = document.getElementById('quote-search');
        const tabStrip = document.getElementById('quote-filter-tabs');
        document.getElementById('new-quote-button').addEventListener('click', () => renderNewQuoteClientSelectionModal());
        search.addEventListener('input', debounce(() => {
            if (!search.isConnected) return;
            quoteSearchTerm = search.value;
            quoteCurrentPage = 1;
            renderFilteredQuotes();
        }, 300));
        tabStrip.addEventListener('click', (event) => {
            const tab = event.target.closest('.filter-tab-btn');
            if (!tab) return;
            quoteStatusFilter = tab.dataset.statusFilter;
            quoteCurrentPage = 1;
            quoteSearchTerm = '';
            search.value = '';
            tabStrip.querySelectorAll('.filter-tab-btn').forEach((b) => b.classList.toggle('active', b === tab));
            renderFilteredQuotes();
        });
        document.getElementById('quote-list-wrapper').addEventListener('click', handleQuoteListActions);
        await loadAndRenderQuotes();
    }

    // Reads quotes and clients once per entry; tabs, search and paging filter what was read.
    async function loadAndRenderQuotes() {
        const isLatest = listLoads.begin();
        let quotes;
        let clients;
        try {
            [quotes, clients] = await Promise.all([getAllQuotes(), getAllClients()]);
        } catch (error) {
            console.error('Erro ao carregar orçamentos:', error);
            if (!isLatest()) return;
            const body = document.getElementById('quotes-table-body');
            if (body) body.innerHTML = '<tr><td colspan="7" class="quote-list-message">Erro ao carregar orçamentos.</td></tr>';
            await ViewKit.error('Não foi possível carregar os orçamentos.');
            return;
        }
        if (!isLatest()) return;
        const names = new Map((clients || []).map((c) => [c.id, c.name]));
        quoteRows = (quotes || []).map((quote) => ({
            quote,
            clientName: names.has(quote.clientId) ? String(names.get(quote.clientId) == null ? '' : names.get(quote.clientId)) : 'Cliente não encontrado',
        }));
        renderFilteredQuotes();
    }

    function renderFilteredQuotes() {
        const wrapper = document.getElementById('quote-list-wrapper');
        const paging = document.getElementById('quote-pagination-controls');
        if (!wrapper) return;
        if (!quoteRows.length) {
            wrapper.innerHTML = `
                <div class="empty-state-container">
                    <div class="empty-state-icon">${UiIcons.clipboard}</div>
                    <h3 class="empty-state-title">Nenhum orçamento criado</h3>
                    <p class="empty-state-text">Crie propostas profissionais para seus clientes. Orçamentos podem ser convertidos em vendas com um único clique.</p>
                    <button type="button" id="add-quote-empty-state-btn" class="btn-primary">+ Criar Primeiro Orçamento</button>
                </div>`;
            document.getElementById('add-quote-empty-state-btn').addEventListener('click', () => renderNewQuoteClientSelectionModal());
            if (paging) paging.replaceChildren();
            return;
        }
        if (!document.getElementById('quotes-table-body')) wrapper.innerHTML = tableMarkup();

        const term = quoteSearchTerm.toLowerCase();
        const inTab = (status) => (quoteStatusFilter === 'todos' ? true
            : quoteStatusFilter === 'abertos' ? OPEN_STATUSES.includes(status)
                : status === quoteStatusFilter);
        const matches = quoteRows
            .filter((row) => inTab(row.quote.status) && row.clientName.toLowerCase().includes(term))
            .sort((a, b) => (momentOf(b.quote.createdAt) - momentOf(a.quote.createdAt)) || (Number(b.quote.id) - Number(a.quote.id)));
        const slice = ViewKit.pageOf(matches, quoteCurrentPage, QUOTES_PER_PAGE);
        quoteCurrentPage = slice.page;
        renderQuotesTable(slice.items);
        renderQuotePagination(slice.pages);
    }

    function renderQuotesTable(rows) {
        const body = document.getElementById('quotes-table-body');
        if (!body) return;
        if (!rows.length) {
            body.innerHTML = '<tr><td colspan="7" class="quote-list-message">Nenhum orçamento encontrado para os filtros aplicados.</td></tr>';
            return;
        }
        body.innerHTML = rows.map(({ quote, clientName }) => {
            const id = escapeHtml(quote.id);
            const button = (action, icon, title) =>
                `<button type="button" class="btn-icon" data-id="${id}" data-action="${action}" title="${title}">${icon}</button>`;
            const editable = EDITABLE_STATUSES.includes(quote.status)
                ? button('edit', '✏️', 'Editar') + button('update-status', '🏷️', 'Atualizar Status')
                : '';
            return `
                <tr data-id="${id}">
                    <td class="col-quote-id">#${escapeHtml(padRecordId(quote.id))}</td>
                    <td class="col-quote-client">${escapeHtml(clientName)}</td>
                    <td class="col-quote-status">${getQuoteStatusBadge(quote.status)}</td>
                    <td class="col-quote-date">${escapeHtml(formatLocalDay(quote.createdAt))}</td>
                    <td class="col-quote-due">${escapeHtml(formatUtcDay(quote.validUntil) || 'N/A')}</td>
                    <td class="col-quote-value">${money(quote.totalAmount)}</td>
                    <td class="col-quote-actions"><div class="quote-row-actions">${button('view', '📄', 'Visualizar/Imprimir')}${editable}${button('convert', '🛒', 'Converter em Venda')}${button('delete', '🗑️', 'Excluir')}</div></td>
                </tr>`;
        }).join('');
    }

    function renderQuotePagination(totalPages) {
        ViewKit.pagingBar(document.getElementById('quote-pagination-controls'), {
            page: quoteCurrentPage,
            pages: totalPages,
            labels: ['Anterior', 'Próximo'],
            ids: ['prev-quote-page', 'next-quote-page'],
            onPage: (page) => {
                quoteCurrentPage = page;
                renderFilteredQuotes();
            },
        });
    }

    async function handleQuoteListActions(event) {
        const button = event.target.closest('button[data-id]');
        if (!button || button.disabled) return;
        const id = parseInt(button.dataset.id, 10);
        if (!Number.isFinite(id)) return;
        switch (button.dataset.action) {
            case 'view':
                await renderQuoteDocumentView(id);
                break;
            case 'edit':
                await openQuoteForEditing(id);
                break;
            case 'convert':
                await convertQuote(id);
                break;
            case 'delete':
                await deleteQuoteFromList(id, button);
                break;
            case 'update-status':
                await renderUpdateStatusModal(id);
                break;
            default:
                break;
        }
    }

    // Reads a quote for a row action: { quote } (undefined when gone), or null after a reported failure.
    async function readQuote(id) {
        try {
            return { quote: await getQuoteById(id) };
        } catch (error) {
            console.error('Erro ao ler o orçamento:', error);
            await ViewKit.error('Não foi possível ler o orçamento.');
            return null;
        }
    }

    async function openQuoteForEditing(id) {
        const read = await readQuote(id);
        if (!read) return;
        if (!read.quote) {
            alert('Orçamento não encontrado.');
            return;
        }
        await renderQuoteForm(read.quote.clientId, read.quote);
    }

    async function convertQuote(id) {
        const read = await readQuote(id);
        if (!read) return;
        if (!read.quote) {
            alert('Erro: Orçamento não encontrado.');
            return;
        }
        if (read.quote.status === 'Convertido') {
            alert('Este orçamento já foi convertido em uma venda.');
            return;
        }
        await salesModule.renderNewSaleForm(read.quote.clientId, read.quote);
    }

    async function deleteQuoteFromList(id, button) {
        button.disabled = true;
        try {
            const ok = await hostBridge.showConfirmDialog('Tem certeza que deseja excluir este orçamento?', { title: 'Confirmar Exclusão' });
            if (!ok) return;
            try {
                await deleteQuote(id);
            } catch (error) {
                console.error('Erro ao excluir orçamento:', error);
                await ViewKit.error('Não foi possível excluir o orçamento.');
                return;
            }
            await hostBridge.showMessageDialog('Orçamento excluído com sucesso.');
            await setupQuotesView();
        } finally {
            if (button.isConnected) button.disabled = false;
        }
    }

    async function renderUpdateStatusModal(quoteId) {
        const read = await readQuote(quoteId);
        if (!read) return;
        const quote = read.quote;
        if (!quote) {
            alert('Orçamento não encontrado.');
            return;
        }
        const selected = MODAL_STATUSES.includes(quote.status) ? quote.status : 'Enviado';
        const options = MODAL_STATUSES.map((s) => `<option value="${s}"${s === selected ? ' selected' : ''}>${s}</option>`).join('');
        const { box, close } = ViewKit.openOverlay(`
            <h3>Atualizar Status do Orçamento #${escapeHtml(padRecordId(quote.id))}</h3>
            <div class="form-group">
                <label for="quote-status-select">Novo Status:</label>
                <select id="quote-status-select" class="styled-select">${options}</select>
            </div>
            <div class="form-actions">
                <button type="button" id="close-modal-btn" class="btn-secondary">Cancelar</button>
                <button type="button" id="save-status-btn" class="btn-primary">Salvar</button>
            </div>`, { boxClass: 'styled-form' });
        box.querySelector('#close-modal-btn').addEventListener('click', close);
        const save = box.querySelector('#save-status-btn');
        save.addEventListener('click', async () => {
            if (save.disabled) return;
            save.disabled = true;
            try {
                quote.status = box.querySelector('#quote-status-select').value;
                await updateQuote(quote);
            } catch (error) {
                console.error('Erro ao atualizar status do orçamento:', error);
                await hostBridge.showMessageDialog('Falha ao atualizar o status.', { kind: 'error' });
                save.disabled = false;
                return;
            }
            await hostBridge.showMessageDialog('Status do orçamento atualizado com sucesso!');
            close();
            await setupQuotesView();
        });
    }

    // ---- editor ----

    function quoteFormMarkup(client, quote) {
        const editing = Boolean(quote);
        const title = editing && quote.title !== undefined && quote.title !== null ? String(quote.title) : 'Orçamento';
        const heading = editing ? 'Editar Orçamento' : 'Novo Orçamento para: ' + (client.name == null ? '' : client.name);
        return `
            <div class="view-header">
                <h2>${escapeHtml(heading)}</h2>
                <button type="button" id="cancel-quote-button" class="btn-secondary">Cancelar</button>
            </div>
            <div class="checkout-layout-grid quote-editor-grid">
                <div class="product-catalog-container">
                    <div class="catalog-search-header">
                        <input type="search" id="product-search-quote" placeholder="Buscar produto ou serviço..." autocomplete="off">
                    </div>
                    <div id="product-list-quote" class="product-list"></div>
                </div>
                <div class="order-summary-container">
                    <div class="card-container">
                        <div class="card-header order-summary-header">
                            <h3>Itens do Orçamento</h3>
                            <button type="button" id="clear-quote-btn" class="clear-cart-btn">Limpar Itens</button>
                        </div>
                        <div id="quote-items-body" class="card-body"></div>
                        <div class="order-summary-footer">
                            <div class="order-financial-summary">
                                <div class="summary-row order-total-section"><span>Total</span><span id="quote-total">R$ 0,00</span></div>
                            </div>
                            <div class="form-group">
                                <label for="quote-title">Título do Documento:</label>
                                <input type="text" id="quote-title" placeholder="Ex: Proposta de Serviços" value="${escapeHtml(title)}">
                            </div>
                            <div class="form-group">
                                <label for="quote-valid-until">Válido Até (opcional):</label>
                                <div class="due-date-wrapper">
                                    <input type="date" id="quote-valid-until">
                                    <div class="due-date-shortcuts">
                                        <button type="button" class="btn-secondary btn-sm" data-days="7">+7d</button>
                                        <button type="button" class="btn-secondary btn-sm" data-days="15">+15d</button>
                                        <button type="button" class="btn-secondary btn-sm" data-days="30">+30d</button>
                                    </div>
                                </div>
                            </div>
                            <div class="form-group">
                                <label for="quote-notes">Notas e Observações (opcional):</label>
                                <textarea id="quote-notes" rows="4"></textarea>
                            </div>
                            <button type="button" id="save-quote-button" class="btn-primary quote-save-button">${editing ? 'Atualizar Orçamento' : 'Salvar Orçamento'}</button>
                        </div>
                    </div>
                </div>
            </div>`;
    }

    // An editor line holds the six stored fields of a quote line.
    function lineFromProduct(product) {
        return {
            productId: product.id,
            name: product.name,
            description: product.description || '',
            price: Number(product.price) || 0,
            quantity: 1,
            priceDetail: product.priceDetail === undefined ? null : product.priceDetail,
        };
    }

    // A stored line, its missing fields taken from its product when that still exists.
    function lineFromStored(stored, product) {
        const pick = (field, fallback) => (stored[field] !== undefined ? stored[field] : (product ? product[field] : fallback));
        const quantity = parseInt(stored.quantity, 10);
        const price = Number(pick('price', 0));
        return {
            productId: stored.productId,
            name: pick('name', ''),
            description: pick('description', '') || '',
            price: Number.isFinite(price) ? price : 0,
            quantity: Number.isFinite(quantity) && quantity > 0 ? quantity : 1,
            priceDetail: pick('priceDetail', null) === undefined ? null : pick('priceDetail', null),
        };
    }

    async function renderQuoteForm(clientId, quote = null) {
        let client;
        let products;
        try {
            [client, products] = await Promise.all([getClientById(clientId), getAllProducts()]);
        } catch (error) {
            console.error('Erro ao abrir o editor de orçamento:', error);
            await ViewKit.error('Não foi possível abrir o orçamento.');
            return;
        }
        if (!client) {
            await ViewKit.error('Cliente não encontrado.');
            return;
        }
        allProductsForQuoteCache = products || [];
        const byId = new Map(allProductsForQuoteCache.map((p) => [p.id, p]));
        currentQuoteItems = quote && Array.isArray(quote.products)
            ? quote.products.filter((l) => l).map((l) => lineFromStored(l, byId.get(l.productId)))
            : [];
        quoteNotes = quote && quote.notes ? String(quote.notes) : '';
        quoteValidUntil = quote ? utcDayOf(quote.validUntil) : '';
        isSavingQuote = false;
        catalogEntries = allProductsForQuoteCache
            .filter((p) => p && p.status !== 'inativo')
            .map((p) => ({ product: p, nameKey: String(p.name == null ? '' : p.name).toLowerCase(), skuKey: p.sku ? String(p.sku).toLowerCase() : '' }));

        contentArea.innerHTML = quoteFormMarkup(client, quote);
        document.getElementById('quote-notes').value = quoteNotes;
        document.getElementById('quote-valid-until').value = quoteValidUntil;
        attachQuoteFormListeners(client.id, quote);
        updateQuoteSummary();
        renderQuoteProductCatalog('');
        document.getElementById('product-search-quote').focus();
    }

    function attachQuoteFormListeners(clientId, quote) {
        const byId = (id) => document.getElementById(id);
        const editing = Boolean(quote);
        catalogList = ViewKit.chunkedList(byId('product-list-quote'), {
            markup: catalogCardHtml,
            empty: '<p class="empty-catalog">Nenhum produto encontrado.</p>',
        });
        byId('product-search-quote').addEventListener('input', (event) => renderQuoteProductCatalog(event.target.value));
        byId('product-list-quote').addEventListener('click', handleAddProductToQuote);
        const body = byId('quote-items-body');
        body.addEventListener('click', handleQuoteCartActions);
        body.addEventListener('change', handleQuoteCartActions);
        byId('clear-quote-btn').addEventListener('click', clearQuoteCart);
        document.querySelector('.quote-editor-grid .due-date-shortcuts').addEventListener('click', (event) => {
            const button = event.target.closest('button[data-days]');
            if (button) byId('quote-valid-until').value = getFutureDateString(parseInt(button.dataset.days, 10));
        });
        byId('save-quote-button').addEventListener('click', () => handleSaveQuote(clientId, editing ? quote.id : null));
        byId('cancel-quote-button').addEventListener('click', () => {
            if (editing) setupQuotesView();
            else crmModule.renderClientDetailView(clientId);
        });
    }

    function catalogCardHtml(entry) {
        const p = entry.product;
        const stock = isUnlimited(p.stock) ? 'Ilimitado' : escapeHtml(p.stock);
        return `<div class="product-card${inQuoteIds.has(p.id) ? ' in-cart' : ''}" data-product-id="${escapeHtml(p.id)}">`
            + '<div class="sale-product-info-group"><div class="product-card-details">'
            + `<span class="product-name">${escapeHtml(p.name)}</span>`
            + `<span class="product-stock-sale">Estoque: ${stock}</span></div></div>`
            + `<span class="product-price">${money(p.price)}</span></div>`;
    }

    function renderQuoteProductCatalog(searchTerm) {
        if (!catalogList) return;
        const term = String(searchTerm || '').toLowerCase();
        catalogList.show(term
            ? catalogEntries.filter((e) => e.nameKey.includes(term) || (e.skuKey && e.skuKey.includes(term)))
            : catalogEntries);
    }

    // Marks the drawn cards whose product has a line; cards drawn later mark themselves.
    function markCatalogCards() {
        inQuoteIds = new Set(currentQuoteItems.map((l) => l.productId));
        const list = document.getElementById('product-list-quote');
        if (!list) return;
        list.querySelectorAll('.product-card').forEach((card) => {
            card.classList.toggle('in-cart', inQuoteIds.has(parseInt(card.dataset.productId, 10)));
        });
    }

    function handleAddProductToQuote(event) {
        const card = event.target.closest('.product-card');
        if (!card) return;
        const id = parseInt(card.dataset.productId, 10);
        const product = allProductsForQuoteCache.find((p) => p.id === id);
        if (!product) return;
        const line = currentQuoteItems.find((l) => l.productId === id);
        if (line) line.quantity += 1;
        else currentQuoteItems.push(lineFromProduct(product));
        updateQuoteSummary();
    }

    function handleQuoteCartActions(event) {
        const itemEl = event.target.closest('.cart-item');
        if (!itemEl) return;
        const index = parseInt(itemEl.dataset.itemIndex, 10);
        const line = currentQuoteItems[index];
        if (!line) return;
        const target = event.target;
        if (event.type === 'change') {
            if (!target.classList.contains('qty-input')) return;
            // "2,5" and "2.5" read alike; text that is no number keeps the line as it was and
            // stays in the field, marked, until corrected (the save refuses it meanwhile).
            const typed = parseDecimalText(target.value);
            if (Number.isNaN(typed)) {
                ViewKit.markField(target, true);
                return;
            }
            line.quantity = Math.max(1, Math.trunc(typed));
        } else {
            const button = target.closest('button');
            if (!button || !itemEl.contains(button)) return;
            if (button.classList.contains('btn-edit-item')) {
                renderEditQuoteItemModal(index);
                return;
            }
            if (button.classList.contains('remove-item-btn')) {
                currentQuoteItems.splice(index, 1);
            } else if (button.classList.contains('qty-increase')) {
                line.quantity += 1;
            } else if (button.classList.contains('qty-decrease')) {
                line.quantity -= 1;
                if (line.quantity <= 0) currentQuoteItems.splice(index, 1);
            } else {
                return;
            }
        }
        updateQuoteSummary();
    }

    function quoteTotal() {
        return currentQuoteItems.reduce((sum, l) => sum + (Number(l.price) || 0) * (Number(l.quantity) || 0), 0);
    }

    function cartLineHtml(line, index) {
        const description = line.description
            ? `<p class="cart-item-description">${textWithBreaks(line.description)}</p>`
            : '';
        return `
            <div class="cart-item" data-item-index="${index}">
                <div class="cart-item-details">
                    <span class="cart-item-name" title="${escapeHtml(line.name)}">${escapeHtml(line.name)}</span>
                    ${description}
                    <small>${escapeHtml(line.quantity)} x ${money(line.price)} = <strong>${money((Number(line.price) || 0) * line.quantity)}</strong></small>
                </div>
                <div class="cart-item-actions">
                    <button type="button" class="btn-icon btn-edit-item" title="Editar Item">✏️</button>
                    <div class="cart-item-quantity">
                        <button type="button" class="qty-decrease" title="Diminuir">-</button>
                        <input type="text" inputmode="numeric" class="qty-input" value="${escapeHtml(line.quantity)}" autocomplete="off">
                        <button type="button" class="qty-increase" title="Aumentar">+</button>
                    </div>
                    <button type="button" class="remove-item-btn" title="Remover Item">×</button>
                </div>
            </div>`;
    }

    // Redraws the lines and the total, and marks the catalogue.
    function updateQuoteSummary() {
        const body = document.getElementById('quote-items-body');
        const total = document.getElementById('quote-total');
        if (!body || !total) return;
        body.innerHTML = currentQuoteItems.length
            ? currentQuoteItems.map(cartLineHtml).join('')
            : '<p class="empty-cart">Nenhum item no orçamento.</p>';
        total.textContent = formatCurrency(quoteTotal());
        markCatalogCards();
    }

    function clearQuoteCart() {
        currentQuoteItems = [];
        updateQuoteSummary();
    }

    function renderEditQuoteItemModal(itemIndex) {
        const line = currentQuoteItems[itemIndex];
        if (!line) return;
        const { box, close } = ViewKit.openOverlay(`
            <h3>Editar Item do Orçamento</h3>
            ${fieldHtml('edit-item-name', 'Nome do Item/Serviço:')}
            <div class="form-group">
                <label for="edit-item-description">Descrição Detalhada:</label>
                <textarea id="edit-item-description" rows="5" placeholder="Detalhe o que está incluso neste serviço..."></textarea>
            </div>
            <div class="form-group">
                <label for="edit-item-price">Preço Unitário (R$):</label>
                <input type="text" id="edit-item-price" inputmode="numeric">
            </div>
            <div class="form-actions">
                <button type="button" id="close-modal-btn" class="btn-secondary">Cancelar</button>
                <button type="button" id="save-item-changes-btn" class="btn-primary">Salvar Alterações</button>
            </div>`, { boxClass: 'styled-form quote-modal' });
        const name = box.querySelector('#edit-item-name');
        const description = box.querySelector('#edit-item-description');
        const price = box.querySelector('#edit-item-price');
        name.value = line.name == null ? '' : String(line.name);
        description.value = line.description == null ? '' : String(line.description);
        price.value = priceFieldText(line.price);
        // Digits typed are cents: "150000" reads 1.500,00. Erasing down to zero empties the field.
        price.addEventListener('input', (event) => {
            const digits = price.value.replace(/\D/g, '');
            const erasedToZero = /^delete/.test(event.inputType || '') && Number(digits) === 0;
            price.value = digits && !erasedToZero ? priceFieldText(Number(digits) / 100) : '';
        });
        box.querySelector('#close-modal-btn').addEventListener('click', close);
        box.querySelector('#save-item-changes-btn').addEventListener('click', () => {
            const parsed = parseCurrency(price.value);
            currentQuoteItems[itemIndex] = {
                ...line,
                name: name.value,
                description: description.value,
                price: Number.isFinite(parsed) ? parsed : line.price,
            };
            updateQuoteSummary();
            close();
        });
        name.focus();
    }

    // True when a line's product exists in the catalogue read at the opening and is a service.
    function hasServiceLine(lines) {
        const byId = new Map(allProductsForQuoteCache.map((p) => [p.id, p]));
        return lines.some((l) => {
            const product = byId.get(l.productId);
            return Boolean(product) && product.type === 'service';
        });
    }

    async function handleSaveQuote(clientId, quoteId) {
        const button = document.getElementById('save-quote-button');
        if (isSavingQuote) return;
        isSavingQuote = true;
        if (button) button.disabled = true;
        let stored = false;
        try {
            stored = await saveQuote(clientId, quoteId);
        } catch (error) {
            console.error('Erro ao salvar orçamento:', error);
            await ViewKit.error('Ocorreu um erro ao salvar o orçamento.');
        } finally {
            // After a stored save the editor is left; its button stays off so nothing is stored twice.
            isSavingQuote = false;
            if (!stored && button && button.isConnected) button.disabled = false;
        }
    }

    // Stores the quote; resolves true once it is stored, false when it was refused.
    async function saveQuote(clientId, quoteId) {
        if (!currentQuoteItems.length) {
            await ViewKit.warn('Adicione pelo menos um item ao orçamento.');
            return false;
        }
        const unreadable = document.querySelector('#quote-items-body .qty-input.field-invalid');
        if (unreadable) {
            await ViewKit.warn('Informe uma quantidade válida para todos os itens do orçamento.');
            unreadable.focus();
            return false;
        }
        const templates = (await getDocumentTemplates()) || {};
        const terms = templates.quote || {};
        const termsText = hasServiceLine(currentQuoteItems) ? terms.service : terms.product;
        const previous = quoteId !== null ? await getQuoteById(quoteId) : null;
        const validDay = document.getElementById('quote-valid-until').value;
        const total = quoteTotal();
        const quote = {
            clientId,
            title: document.getElementById('quote-title').value,
            products: currentQuoteItems.map((l) => ({
                productId: l.productId,
                name: l.name,
                description: l.description == null ? '' : l.description,
                price: Number(l.price) || 0,
                quantity: l.quantity,
                priceDetail: l.priceDetail === undefined ? null : l.priceDetail,
            })),
            totalAmount: total,
            notes: document.getElementById('quote-notes').value,
            termsContent: termsText ? String(termsText) : '',
            status: previous && previous.status ? previous.status : 'Rascunho',
            createdAt: previous && previous.createdAt ? previous.createdAt : new Date().toISOString(),
            validUntil: /^\d{4}-\d{2}-\d{2}$/.test(validDay) ? `${validDay}T00:00:00.000Z` : null,
        };

        if (quoteId !== null) {
            quote.id = quoteId;
            await updateQuote(quote);
            await announceSaved('Orçamento atualizado com sucesso!');
        } else {
            const newId = await addQuote(quote);
            try {
                await addInteraction({
                    clientId,
                    type: 'Orçamento',
                    content: `Orçamento #${padRecordId(newId)} criado: ${formatCurrency(total)}.`,
                    timestamp: new Date(),
                });
            } catch (error) {
                // The quote is stored; only its timeline entry is missing.
                console.error('Erro ao registrar o orçamento na linha do tempo:', error);
            }
            await announceSaved('Orçamento salvo com sucesso!');
        }
        return true;
    }

    // Past this point the quote is stored: a failing box or list is only logged.
    async function announceSaved(text) {
        try {
            await hostBridge.showMessageDialog(text);
            await setupQuotesView();
        } catch (error) {
            console.error('Erro após salvar o orçamento:', error);
        }
    }

    async function renderNewQuoteClientSelectionModal() {
        const clients = await readAllClients();
        if (!clients) return;
        const { box, close } = ViewKit.openOverlay(`
            <h3>Novo Orçamento</h3>
            <p class="form-description">Para quem é este orçamento?</p>
            <div id="select-existing-client-section" class="select-existing-client-section">
                <div class="form-group">
                    <label for="quote-client-search">Buscar cliente existente:</label>
                    <input type="search" id="quote-client-search" placeholder="Buscar por nome ou CPF/CNPJ..." autocomplete="off">
                    <div id="quote-client-list" class="recipient-search-list"></div>
                </div>
                <p class="picker-or">ou</p>
                <button type="button" id="show-new-prospect-form-btn" class="btn-secondary picker-wide-button">Criar para um Novo Cliente (Rápido)</button>
            </div>
            <div id="new-prospect-form-section" class="new-recipient-form-section">
                <p class="form-description">Insira os dados mínimos para o prospecto.</p>
                ${fieldHtml('new-prospect-name', 'Nome do Cliente:', { placeholder: 'Nome da Pessoa ou Empresa', required: true })}
                ${fieldHtml('new-prospect-document', 'CPF / CNPJ (opcional):')}
                ${fieldHtml('new-prospect-phone', 'Telefone (opcional):', { type: 'tel' })}
                <div class="form-actions">
                    <button type="button" id="back-to-search-btn" class="btn-secondary">Voltar</button>
                    <button type="button" id="create-prospect-btn" class="btn-primary">Criar e Continuar</button>
                </div>
            </div>
            <div class="form-actions">
                <button type="button" id="close-modal-btn" class="btn-secondary">Fechar</button>
            </div>`, { boxClass: 'styled-form quote-modal' });
        const $ = (id) => box.querySelector('#' + id);
        const searchSection = $('select-existing-client-section');
        const prospectSection = $('new-prospect-form-section');
        const documentField = $('new-prospect-document');
        const phoneField = $('new-prospect-phone');
        maskCpfCnpjOnInput(documentField);
        maskPhoneOnInput(phoneField);

        const search = $('quote-client-search');
        clientPicker(search, $('quote-client-list'), clients, (id) => {
            close();
            renderQuoteForm(id);
        });
        $('show-new-prospect-form-btn').addEventListener('click', () => {
            showSection(prospectSection, searchSection);
            $('new-prospect-name').focus();
        });
        $('back-to-search-btn').addEventListener('click', () => showSection(searchSection, prospectSection));
        $('close-modal-btn').addEventListener('click', close);

        const create = $('create-prospect-btn');
        create.addEventListener('click', async () => {
            if (create.disabled) return;
            const name = $('new-prospect-name').value.trim();
            if (!name) {
                alert('O nome do cliente é obrigatório.');
                return;
            }
            create.disabled = true;
            let newId;
            try {
                newId = await addClient({ name, document: documentField.value, phone: phoneField.value });
            } catch (error) {
                console.error('Erro ao criar prospecto:', error);
                alert('Não foi possível criar o novo cliente. Tente novamente.');
                create.disabled = false;
                return;
            }
            close();
            await renderQuoteForm(newId);
        });
        search.focus();
    }

    // ---- document ----

    function itemRowsHtml(lines) {
        return lines.map((line) => {
            const price = Number(line.price) || 0;
            const quantity = Number(line.quantity) || 0;
            const detail = line.priceDetail
                ? `<p class="document-item-subtitle">${textWithBreaks(line.priceDetail)}</p>` : '';
            const description = line.description
                ? `<p class="document-item-description">${textWithBreaks(line.description)}</p>` : '';
            return `<tr>
                <td><strong>${textWithBreaks(line.name)}</strong>${detail}${description}</td>
                <td class="text-right">${escapeHtml(line.quantity)}</td>
                <td class="text-right">${money(price)}</td>
                <td class="text-right">${money(price * quantity)}</td>
            </tr>`;
        }).join('');
    }

    function textBoxHtml(title, text) {
        if (!text) return '';
        return `<div class="danfe-box">
            <div class="danfe-box-title">${title}</div>
            <div class="danfe-box-content"><p class="quote-notes-text">${textWithBreaks(text)}</p></div>
        </div>`;
    }

    function quoteDocumentHtml(quote, settings, client) {
        const lines = Array.isArray(quote.products) ? quote.products.filter((l) => l) : [];
        return `
            <div class="view-header">
                <h2>${escapeHtml((quote.title ? String(quote.title) : 'Orçamento') + ' #' + padRecordId(quote.id))}</h2>
            </div>
            <div class="document-actions">
                <button type="button" id="print-quote-btn" class="btn-primary">Imprimir / Salvar PDF</button>
                <button type="button" id="send-quote-whatsapp-btn" class="btn-primary">Enviar via WhatsApp</button>
                <button type="button" id="back-to-quotes-btn" class="btn-secondary">Voltar</button>
            </div>
            <div class="quote-document-container danfe-style">
                ${createDocumentHeader(quote, settings, 'ORÇAMENTO')}
                <div class="danfe-body">
                    ${createClientInfoBlock(client, { showChangeButton: true })}
                    <div class="danfe-box">
                        <div class="danfe-box-title">ITENS / SERVIÇOS</div>
                        <div class="danfe-box-content danfe-table-container">
                            <table>
                                <thead><tr>
                                    <th>DESCRIÇÃO</th>
                                    <th class="text-right">QTD.</th>
                                    <th class="text-right">VALOR UNIT.</th>
                                    <th class="text-right">SUBTOTAL</th>
                                </tr></thead>
                                <tbody>${itemRowsHtml(lines)}</tbody>
                                <tfoot><tr>
                                    <td colspan="3" class="text-right">VALOR TOTAL</td>
                                    <td class="text-right grand-total">${money(quote.totalAmount)}</td>
                                </tr></tfoot>
                            </table>
                        </div>
                    </div>
                    ${textBoxHtml('OBSERVAÇÕES', quote.notes)}
                    ${textBoxHtml('TERMOS E CONDIÇÕES', quote.termsContent)}
                </div>
            </div>`;
    }

    async function renderQuoteDocumentView(quoteId, overrideClientId = null, overrideClientObject = null) {
        try {
            const quote = await getQuoteById(quoteId);
            if (!quote) {
                await hostBridge.showMessageDialog(`Orçamento com ID ${quoteId} não foi encontrado.`, { title: 'Erro de Dados', kind: 'error' });
                await setupQuotesView();
                return;
            }
            const settings = (await getSettings()) || {};
            let client = overrideClientObject;
            if (!client) {
                client = await getClientById(overrideClientId !== null && overrideClientId !== undefined ? overrideClientId : quote.clientId);
                if (!client) {
                    await hostBridge.showMessageDialog('O cliente associado a este orçamento não foi encontrado.', { title: 'Erro de Dados', kind: 'error' });
                    await setupQuotesView();
                    return;
                }
            }
            contentArea.innerHTML = quoteDocumentHtml(quote, settings, client);
            document.getElementById('print-quote-btn').addEventListener('click', () => window.print());
            document.getElementById('back-to-quotes-btn').addEventListener('click', () => setupQuotesView());
            document.getElementById('send-quote-whatsapp-btn').addEventListener('click', () => sendQuoteByWhatsapp(quote, client, settings));
            const change = document.getElementById('change-recipient-btn');
            if (change) change.addEventListener('click', () => renderChangeQuoteRecipientModal(quote.id));
        } catch (error) {
            console.error('Erro ao carregar orçamento:', error);
            const message = error && error.message ? error.message : String(error);
            contentArea.innerHTML = `<h2>Erro ao carregar orçamento</h2><p>${escapeHtml(message)}</p>`;
        }
    }

    function sendQuoteByWhatsapp(quote, client, settings) {
        const template = settings.whatsappQuoteTemplate || DEFAULT_WHATSAPP_TEMPLATE;
        const message = buildWhatsappMessage(template, client, quote, settings);
        const digits = whatsappPhoneDigits(client.phone);
        if (!digits) {
            alert('O cliente selecionado não possui um número de telefone válido para envio via WhatsApp.');
            return;
        }
        const failed = (error) => {
            console.error('Erro ao abrir o WhatsApp:', error);
            ViewKit.error('Não foi possível abrir o WhatsApp.');
        };
        try {
            hostBridge.openExternalLink(buildWhatsappWebSendLink(digits, message)).catch(failed);
        } catch (error) {
            failed(error);
        }
    }

    async function renderChangeQuoteRecipientModal(quoteId) {
        const clients = await readAllClients();
        if (!clients) return;
        const { box, close } = ViewKit.openOverlay(`
            <h3>Trocar Destinatário do Documento</h3>
            <div id="select-existing-client-section" class="select-existing-client-section">
                <p class="form-description">Selecione um cliente já cadastrado.</p>
                <input type="search" id="recipient-search-input" placeholder="Buscar cliente por nome ou documento..." autocomplete="off">
                <div id="recipient-list-container" class="recipient-search-list"></div>
                <p class="picker-or">ou</p>
                <button type="button" id="show-new-recipient-form-btn" class="btn-secondary picker-wide-button">Informar Outro Destinatário (Não Cadastrado)</button>
            </div>
            <div id="new-recipient-form-section" class="new-recipient-form-section">
                <p class="form-description">Insira os dados que aparecerão no orçamento.</p>
                ${fieldHtml('new-recipient-name', 'Nome / Razão Social:', { placeholder: 'Nome da Pessoa ou Empresa' })}
                ${fieldHtml('new-recipient-document', 'CPF / CNPJ (opcional):')}
                ${fieldHtml('new-recipient-phone', 'Telefone (opcional):')}
                ${fieldHtml('new-recipient-email', 'Email (opcional):', { type: 'email' })}
                <button type="button" id="use-new-recipient-btn" class="btn-primary picker-wide-button">Usar Estes Dados</button>
                <a href="#" id="back-to-select-btn" class="btn-link-standalone">Voltar para a busca</a>
            </div>
            <div class="form-actions">
                <button type="button" id="close-modal-btn" class="btn-secondary">Cancelar</button>
            </div>`, { boxClass: 'styled-form quote-modal' });
        const $ = (id) => box.querySelector('#' + id);
        const searchSection = $('select-existing-client-section');
        const typedSection = $('new-recipient-form-section');
        const search = $('recipient-search-input');
        clientPicker(search, $('recipient-list-container'), clients, (id) => {
            close();
            renderQuoteDocumentView(quoteId, id);
        });
        const documentField = $('new-recipient-document');
        const phoneField = $('new-recipient-phone');
        documentField.addEventListener('input', () => { documentField.value = formatDocument(documentField.value); });
        phoneField.addEventListener('input', () => { phoneField.value = formatPhoneNumber(phoneField.value); });
        $('show-new-recipient-form-btn').addEventListener('click', () => {
            showSection(typedSection, searchSection);
            $('new-recipient-name').focus();
        });
        $('back-to-select-btn').addEventListener('click', (event) => {
            event.preventDefault();
            showSection(searchSection, typedSection);
        });
        $('use-new-recipient-btn').addEventListener('click', () => {
            const name = $('new-recipient-name').value.trim();
            if (!name) {
                alert('O campo Nome / Razão Social é obrigatório.');
                return;
            }
            close();
            renderQuoteDocumentView(quoteId, null, {
                name,
                document: documentField.value,
                phone: phoneField.value,
                email: $('new-recipient-email').value,
            });
        });
        $('close-modal-btn').addEventListener('click', close);
        search.focus();
    }

    return { setupQuotesView, renderQuoteForm };
})();

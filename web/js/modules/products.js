// Catalogue of products, digital products, services and session packages,
// plus the stock entry overlay that buys stock from a supplier.

const {
    renderProductsView, loadAndRenderProducts, handleProductActions, renderProductForm, handleSaveProduct,
    toggleItemTypeFields, truncateText, renderStockInForm, handleSaveStockIn,
} = (() => {
    let productSearchTerm = '';
    let productStatusFilter = 'ativo';
    // Products and supplier names from the catalogue's last read.
    let productListCache = null;
    // The chunked drawing of the list on screen.
    let productChunks = null;
    const productLoads = ViewKit.loadSequence();
    // Picture field of the form on screen.
    let productPicture = null;
    // True while the stock entry reads what it offers, so a second click opens nothing.
    let stockFormOpening = false;

    // An item without a picture shows a picture-frame icon (a text would be unreadable at 60px).
    const OFFLINE_PLACEHOLDER_SVG = 'data:image/svg+xml;charset=UTF-8,' + encodeURIComponent(
        '<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60">' +
        '<rect width="60" height="60" fill="#F3F4F6"/>' +
        '<g transform="translate(18 18)" fill="none" stroke="#9CA3AF" stroke-width="2" ' +
        'stroke-linecap="round" stroke-linejoin="round">' +
        '<rect x="3" y="3" width="18" height="18" rx="2"/><circle cx="8.5" cy="8.5" r="1.5"/>' +
        '<path d="M21 15l-5-5L5 21"/></g></svg>'
    );

    const PRODUCT_TYPE_INFO = {
        physical: {
            listLabel: '📦 Físico', formLabel: '📦 Produto Físico',
            namePlaceholder: 'Ex: Camiseta Branca Algodão Pima', pricePlaceholder: 'Ex: 99,90',
        },
        digital: {
            listLabel: '💻 Digital', formLabel: '💻 Produto Digital',
            namePlaceholder: 'Ex: E-book de Marketing, Pacote de Ícones', pricePlaceholder: 'Ex: 49,90',
        },
        service: {
            listLabel: '🛠️ Serviço', formLabel: '🛠️ Serviço',
            namePlaceholder: 'Ex: Consultoria de Marketing, Gravação de Spot',
            pricePlaceholder: 'Ex: 250,00 (valor por hora, projeto, etc.)',
        },
    };

    // Any stored type other than digital or service counts as a physical item.
    function productTypeKey(type) {
        return type === 'digital' || type === 'service' ? type : 'physical';
    }

    function productStatusOf(record) {
        return (record && record.status) || 'ativo';
    }

    // Keys are compared as numbers, so a key stored as text still matches.
    function productSameKey(a, b) {
        if (a === null || a === undefined || a === '' || b === null || b === undefined || b === '') return false;
        return Number(a) === Number(b);
    }

    function productNumberOr(value, fallback) {
        if (value === null || value === undefined || value === '') return fallback;
        const n = Number(value);
        return Number.isFinite(n) ? n : fallback;
    }

    function truncateText(text, maxLength) {
        if (!text) return '';
        const s = String(text);
        return s.length <= maxLength ? s : s.slice(0, maxLength) + '...';
    }

    // Margin class and text; the class is decided on whole cents so that 20 % and 50 % are exact.
    function productMarginInfo(price, costPrice) {
        const p = productNumberOr(price, 0);
        const c = productNumberOr(costPrice, 0);
        if (!(p > 0) || !(c > 0)) return null;
        const pc = Math.round(p * 100);
        const cc = Math.round(c * 100);
        let cls = 'margin-low';
        if (pc > 0 && 2 * (pc - cc) > pc) cls = 'margin-high';
        else if (pc > 0 && 5 * (pc - cc) > pc) cls = 'margin-mid';
        const margin = pc > 0 ? ((pc - cc) * 100) / pc : ((p - c) * 100) / p;
        const rounded = Math.round(margin) || 0;
        return { cls, text: rounded + '% mg.' };
    }

    function productStockInfo(stock, minStock) {
        const s = productNumberOr(stock, 0);
        const min = productNumberOr(minStock, 0);
        const width = s > 0 ? Math.min(100, (s * 100) / (s + 20)) : 0;
        let cls = 'stock-ok';
        if (s <= 0) cls = 'stock-critical';
        else if (min > 0 && s <= min) cls = 'stock-warn';
        return { s, min, width, cls };
    }

    function productImageSrc(url) {
        return isSafeImageDataUrl(url) ? url : OFFLINE_PLACEHOLDER_SVG;
    }

    async function renderProductsView() {
        const pill = (filter, text) =>
            `<button type="button" class="filter-pill${productStatusFilter === filter ? ' active' : ''}" data-filter="${filter}">${text}</button>`;
        contentArea.innerHTML = `
            <div class="view-header">
                <div class="header-group-left">
                    <h2>Produtos &amp; Serviços</h2>
                    <div class="filter-pills">
                        ${pill('ativo', 'Ativos')}${pill('inativo', 'Inativos')}${pill('todos', 'Todos')}
                    </div>
                </div>
                <div class="header-group-right">
                    <input type="search" id="product-search" placeholder="Buscar por nome, SKU ou fornecedor...">
                    <button type="button" id="stock-in-button" class="btn-secondary" title="Registrar entrada de mercadoria">📥 Entrada Estoque</button>
                    <button type="button" id="add-product-button" class="btn-primary">+ Novo Item</button>
                </div>
            </div>
            <div id="product-list" class="smart-product-list-container"></div>`;

        const search = document.getElementById('product-search');
        search.value = productSearchTerm;
        search.addEventListener('input', () => {
            productSearchTerm = search.value;
            if (productListCache) renderProductList();
            else loadAndRenderProducts();
        });
        contentArea.querySelectorAll('.filter-pill').forEach((btn) => {
            btn.addEventListener('click', () => {
                contentArea.querySelectorAll('.filter-pill').forEach((b) => b.classList.remove('active'));
                btn.classList.add('active');
                productStatusFilter = btn.dataset.filter;
                loadAndRenderProducts();
            });
        });
        document.getElementById('stock-in-button').addEventListener('click', () => renderStockInForm());
        document.getElementById('add-product-button').addEventListener('click', () => productOpenNewForm());
        document.getElementById('product-list').addEventListener('click', handleProductActions);

        await loadAndRenderProducts();
    }

    async function loadAndRenderProducts() {
        const container = document.getElementById('product-list');
        if (!container) return;
        container.innerHTML = '<p class="empty-catalog">Carregando catálogo inteligente...</p>';
        productListCache = null;
        const isLatest = productLoads.begin();
        try {
            const [products, suppliers] = await Promise.all([getAllProducts(), getAllSuppliers()]);
            // The view may have been left, or a later load started, while reading.
            if (!container.isConnected || !isLatest()) return;
            const supplierNames = new Map();
            suppliers.forEach((s) => supplierNames.set(Number(s.id), s.name));
            // Lower-cased search keys, built once per read.
            const entries = products.map((p) => {
                const hasSupplier = p.supplierId !== null && p.supplierId !== undefined && p.supplierId !== '';
                const supplierName = hasSupplier ? supplierNames.get(Number(p.supplierId)) : undefined;
                return {
                    product: p,
                    suppliers: supplierNames,
                    status: productStatusOf(p),
                    nameKey: String(p.name || '').toLowerCase(),
                    skuKey: p.sku ? String(p.sku).toLowerCase() : '',
                    supplierKey: supplierName !== undefined ? String(supplierName || '').toLowerCase() : null,
                };
            });
            productListCache = { entries };
        } catch (error) {
            if (!isLatest()) return;
            console.error('Erro ao carregar itens:', error);
            container.innerHTML = '<p class="empty-catalog">Erro ao carregar itens.</p>';
            return;
        }
        renderProductList();
    }

    // Filters the last read catalogue and draws it in chunks as the list is scrolled; typing
    // in the search box redraws from it without reading the stores again.
    function renderProductList() {
        const container = document.getElementById('product-list');
        if (!container || !productListCache) return;
        const { entries } = productListCache;
        try {
            const term = productSearchTerm.toLowerCase();
            const filter = productStatusFilter;

            const kept = entries.filter((e) => {
                if (filter !== 'todos' && e.status !== filter) return false;
                if (!term) return true;
                return e.nameKey.includes(term) || (e.skuKey !== '' && e.skuKey.includes(term))
                    || (e.supplierKey !== null && e.supplierKey.includes(term));
            });

            if (kept.length === 0) {
                let heading;
                if (productSearchTerm) heading = `Sua busca por "${escapeHtml(productSearchTerm)}" não retornou resultados.`;
                else if (filter === 'inativo') heading = 'Nenhum item inativo no momento.';
                else heading = 'Nenhum item encontrado.';
                container.innerHTML = `<div class="empty-catalog-container"><h3>${heading}</h3>${
                     productSearchTerm ? '' : '<button type="button" id="add-first-product-btn" class="btn-primary">+ Cadastrar Item</button>'
                }</div>`;
                const addFirst = document.getElementById('add-first-product-btn');
                if (addFirst) addFirst.addEventListener('click', () => productOpenNewForm());
                return;
            }

            if (!productChunks || !productChunks.owns(container)) {
                // 25 tall cards fill two screens; more come as the view scrolls. A card shows
                // only its entry, so typing keeps the cards that still match.
                productChunks = ViewKit.chunkedList(container, {
                    markup: (entry) => productCardHtml(entry.product, entry.suppliers),
                    chunk: 25,
                    reuse: true,
                });
            }
            productChunks.show(kept);
        } catch (error) {
            console.error('Erro ao carregar itens:', error);
            container.innerHTML = '<p class="empty-catalog">Erro ao carregar itens.</p>';
        }
    }

    function productCardHtml(p, supplierNames) {
        const type = productTypeKey(p.type);
        const name = p.name || '';
        let chip;
        if (type === 'service') {
            chip = `<span class="smart-sku" title="Detalhe da cobrança" style="background:#eff6ff;color:#1e40af;border:1px solid #dbeafe;">${escapeHtml(p.priceDetail || 'Prestação de Serviço')}</span>`;
        } else {
            chip = `<span class="smart-sku" title="SKU">${escapeHtml(p.sku || 'S/ SKU')}</span>`;
        }

        const price = productNumberOr(p.price, 0);
        const cost = productNumberOr(p.costPrice, 0);
        const costLine = cost > 0
            ? `Custo: ${escapeHtml(formatCurrency(cost))}`
            : '<span style="color: var(--text-secondary);">Custo: N/D</span>';
        const margin = productMarginInfo(price, cost);
        const badge = margin ? `<span class="smart-margin-badge ${margin.cls}">${margin.text}</span>` : '';

        let stockHtml;
        if (type === 'physical') {
            const st = productStockInfo(p.stock, p.minStock);
            stockHtml = `
                <div class="stock-text"><span>${st.s} un</span>${
                    st.min > 0 ? `<small style="color: var(--text-secondary); font-weight: 400;">Min: ${st.min}</small>` : ''
                }</div>
                <div class="stock-bar-bg" title="${st.s} unidades em estoque">
                    <div class="stock-bar-fill ${st.cls}" style="width: ${st.width}%;"></div>
                </div>`;
        } else {
            stockHtml = '<span class="stock-unlimited">Item Ilimitado</span>';
        }

        let supplierText;
        if (p.supplierId !== null && p.supplierId !== undefined && p.supplierId !== '') {
            const sName = supplierNames.get(Number(p.supplierId));
            supplierText = sName !== undefined ? String(sName || '') : 'Fornecedor Desconhecido';
        } else {
            supplierText = 'Próprio / S.F.';
        }

        const id = escapeHtml(p.id);
        const actions = productStatusOf(p) === 'inativo'
            ? `<button type="button" class="btn-icon btn-reactivate" data-id="${id}" title="Reativar">🔄</button>
               <button type="button" class="btn-icon btn-delete-permanent btn-delete-danger" data-id="${id}" title="Excluir Permanentemente">✖️</button>`
            : `<button type="button" class="btn-icon btn-edit" data-id="${id}" title="Editar Detalhes">✏️</button>
               <button type="button" class="btn-icon btn-delete" data-id="${id}" title="Inativar">🗑️</button>`;

        return `
            <div class="smart-product-card" data-id="${id}">
                <div class="smart-img-box"><img src="${escapeHtml(productImageSrc(p.imageBase64))}" alt="${escapeHtml(name)}"></div>
                <div class="smart-col-main">
                    <div class="smart-title" title="${escapeHtml(name)}">${escapeHtml(name)}</div>
                    <div class="smart-meta">${chip} <span class="smart-type">${PRODUCT_TYPE_INFO[type].listLabel}</span></div>
                </div>
                <div class="smart-col-finance">
                    <div class="smart-price">${escapeHtml(formatCurrency(price))}</div>
                    <div class="smart-cost-info">${costLine}${badge}</div>
                </div>
                <div class="smart-col-stock">${stockHtml}</div>
                <div class="smart-col-supplier">
                    <span class="supplier-icon" title="Fornecedor">🏢</span>
                    <span class="supplier-name" title="${escapeHtml(supplierText)}">${escapeHtml(truncateText(supplierText, 15))}</span>
                </div>
                <div class="smart-col-actions">${actions}</div>
            </div>`;
    }

    async function productOpenNewForm() {
        try {
            await renderProductForm();
        } catch (error) {
            console.error('Erro ao abrir o formulário:', error);
            await hostBridge.showMessageDialog('Ocorreu um erro ao abrir o formulário do item.', { title: 'Erro', kind: 'error' });
        }
    }

    async function handleProductActions(event) {
        const button = event.target.closest('button.btn-icon');
        if (!button || !button.dataset.id) return;
        const id = parseInt(button.dataset.id, 10);
        if (!Number.isInteger(id)) return;
        if (button.classList.contains('btn-edit')) {
            await productEditAction(id);
            return;
        }
        let action = null;
        if (button.classList.contains('btn-delete')) action = productDeleteGuard;
        else if (button.classList.contains('btn-reactivate')) action = productReactivate;
        else if (button.classList.contains('btn-delete-permanent')) action = productDeletePermanent;
        if (!action || button.disabled) return;
        // The button stays disabled while its question and write run.
        button.disabled = true;
        try {
            await action(id);
        } finally {
            button.disabled = false;
        }
    }

    // The stored item, or null after telling the user it is gone.
    async function productFindOrSay(id) {
        const product = await getProductById(id);
        if (!product) await hostBridge.showMessageDialog('Produto não encontrado.', { title: 'Erro', kind: 'error' });
        return product || null;
    }

    async function productEditAction(id) {
        try {
            const product = await productFindOrSay(id);
            if (!product) return;
            await renderProductForm(product);
        } catch (error) {
            console.error('Erro ao abrir o item:', error);
            await hostBridge.showMessageDialog('Ocorreu um erro ao carregar o item.', { title: 'Erro', kind: 'error' });
        }
    }

    // What ties an item to the history: sale lines, quote lines and, for physical items, purchases.
    async function productUsage(product) {
        const [sales, quotes, movements] = await Promise.all([getAllSales(), getAllQuotes(), getAllStockMovements()]);
        const hasLine = (record) => Array.isArray(record && record.products)
            && record.products.some((line) => line && productSameKey(line.productId, product.id));
        const physical = productTypeKey(product.type) === 'physical';
        const inUse = sales.some(hasLine) || quotes.some(hasLine)
            || (physical && movements.some((m) => m && m.type === 'purchase' && productSameKey(m.productId, product.id)));
        const stock = productNumberOr(product.stock, 0);
        return { inUse, hasStock: physical && stock > 0, stock };
    }

    function productDeleteGuard(id) {
        return ViewKit.confirmThenWrite({
            prepare: async () => {
                const product = await productFindOrSay(id);
                if (!product) return null;
                const usage = await productUsage(product);
                if (!usage.inUse && !usage.hasStock) {
                    return {
                        question: 'Este item não possui vínculos. Tem certeza que deseja excluí-lo permanentemente? Esta ação não pode ser desfeita.',
                        confirm: { title: 'Confirmar Exclusão', kind: 'warning', okLabel: 'Sim, Excluir', cancelLabel: 'Cancelar' },
                        write: () => deleteProduct(product.id),
                    };
                }
                const first = usage.hasStock
                    ? 'Este item possui ' + usage.stock + ' unidade(s) em estoque e/ou está vinculado a Riroza, Orçamentos ou Recibos.'
                    : 'Este item está vinculado a Riroza, Orçamentos, Recibos ou possui histórico de compras.';
                return {
                    question: first + '\n\nDeseja INATIVAR este item? (Ele sumirá das listas de seleção, mas o histórico será mantido).',
                    confirm: { title: 'Não é possível excluir, Inativar?', kind: 'warning', okLabel: 'Sim, Inativar', cancelLabel: 'Cancelar' },
                    write: () => updateProduct(Object.assign(product, { status: 'inativo' })),
                };
            },
            failure: 'Ocorreu um erro ao verificar as dependências do item.',
            reload: loadAndRenderProducts,
        });
    }

    async function productReactivate(id) {
        try {
            const product = await productFindOrSay(id);
            if (!product) return;
            const ok = await hostBridge.showConfirmDialog(
                `Deseja reativar o item "${product.name}"? Ele voltará a aparecer nas listas de seleção.`,
                { title: 'Confirmar Reativação', okLabel: 'Sim, Reativar', cancelLabel: 'Cancelar' }
            );
            if (!ok) return;
            product.status = 'ativo';
            await updateProduct(product);
            await loadAndRenderProducts();
        } catch (error) {
            console.error('Erro ao reativar item:', error);
            await hostBridge.showMessageDialog('Ocorreu um erro ao reativar o item.', { title: 'Erro', kind: 'error' });
        }
    }

    function productDeletePermanent(id) {
        return ViewKit.confirmThenWrite({
            prepare: async () => {
                const product = await productFindOrSay(id);
                if (!product) return null;
                const usage = await productUsage(product);
                const write = () => deleteProduct(product.id);
                if (!usage.inUse && !usage.hasStock) {
                    return {
                        question: `O item "${product.name}" não possui mais vínculos. Deseja excluí-lo permanentemente? Esta ação é irreversível.`,
                        confirm: { title: 'Exclusão Permanente', kind: 'warning', okLabel: 'Excluir Permanentemente', cancelLabel: 'Cancelar' },
                        write,
                    };
                }
                const stock = product.stock === null || product.stock === undefined ? 0 : product.stock;
                return {
                    question: `O item "${product.name}" AINDA POSSUI VÍNCULOS (vendas, orçamentos, ou ${stock} em estoque).`
                        + '\n\nExcluir permanentemente VAI QUEBRAR SEU HISTÓRICO e pode causar erros em relatórios.'
                        + '\n\nEsta ação é IRREVERSÍVEL. Deseja realmente excluir?',
                    confirm: { title: 'ALERTA DE RISCO!', kind: 'error', okLabel: 'Excluir Permanentemente', cancelLabel: 'Cancelar' },
                    write,
                };
            },
            failure: 'Ocorreu um erro ao tentar excluir o item permanentemente.',
            reload: loadAndRenderProducts,
        });
    }

    function productIntegerText(value) {
        if (value === null || value === undefined || value === '') return '';
        const n = Number(value);
        if (!Number.isFinite(n)) return '';
        return n.toLocaleString('pt-BR', { maximumFractionDigits: 0 });
    }

    function productReadInteger(value) {
        const text = String(value || '').replace(/\./g, '').trim();
        if (!text) return null;
        const n = parseInt(text, 10);
        return Number.isNaN(n) ? null : n;
    }

    async function renderProductForm(product = null) {
        const suppliers = await getAllSuppliers();
        const choices = suppliers.filter((s) => productStatusOf(s) === 'ativo'
            || (product && productSameKey(product.supplierId, s.id)));
        const editing = Boolean(product);
        const p = product || {};
        const type = editing ? productTypeKey(p.type) : 'physical';

        const radio = (value) => `
            <label><input type="radio" name="itemType" value="${value}"${type === value ? ' checked' : ''}> ${PRODUCT_TYPE_INFO[value].formLabel}</label>`;
        const supplierOptions = choices.map((s) =>
            `<option value="${escapeHtml(s.id)}"${editing && productSameKey(p.supplierId, s.id) ? ' selected' : ''}>${escapeHtml(s.name)}</option>`
        ).join('');
        const positive = (v) => (v === null || v === undefined || Number(v) === 0 ? '' : productIntegerText(v));
        const money = (v) => (productNumberOr(v, 0) === 0 ? '' : formatCurrency(v));

        contentArea.innerHTML = `
            <div class="view-header"><h2>${editing ? 'Editar Item' : 'Novo Item'}</h2></div>
            <form id="product-form" class="styled-form">
                <input type="hidden" id="productId" value="${editing ? escapeHtml(p.id) : ''}">
                <div class="form-group">
                    <label for="name" class="label-required">Nome do Item:</label>
                    <input type="text" id="name" required>
                </div>
                <div class="form-group">
                    <label>Tipo de Item:</label>
                    <div class="radio-group">${radio('physical')}${radio('digital')}${radio('service')}</div>
                </div>
                <div id="product-common-fields" class="product-common-fields">
                    <div class="form-group">
                        <label for="sku">SKU (Código):</label>
                        <input type="text" id="sku" placeholder="Opcional. Ex: PROD-01">
                    </div>
                    <div class="form-group">
                        <label for="supplierId">Fornecedor:</label>
                        <select id="supplierId"><option value="">Nenhum / Autoria Própria</option>${supplierOptions}</select>
                    </div>
                </div>
                <div id="physical-product-fields" class="physical-product-fields form-row">
                    <div class="form-group">
                        <label for="stock">Qtd. Atual em Estoque:</label>
                        <input type="text" id="stock" inputmode="numeric" placeholder="0">
                    </div>
                    <div class="form-group">
                        <label for="minStock">Estoque Mínimo (Alerta):</label>
                        <input type="text" id="minStock" inputmode="numeric" placeholder="Ex: 5">
                    </div>
                </div>
                <div id="service-fields" class="service-fields">
                    <div class="form-group">
                        <label for="priceDetail">Detalhe da Cobrança:</label>
                        <input type="text" id="priceDetail" placeholder="Ex: preço por hora, por projeto...">
                    </div>
                </div>
                <fieldset id="session-package-fields" class="form-section session-package-fields">
                    <legend>Gerenciamento de Pacote (Opcional)</legend>
                    <div class="form-group">
                        <label for="isSessionPackage"><input type="checkbox" id="isSessionPackage"${p.isSessionPackage ? ' checked' : ''}> Este serviço é um pacote de sessões múltiplas?</label>
                    </div>
                    <div id="session-options" class="session-options form-row">
                        <div class="form-group">
                            <label for="totalSessions" class="label-required">Número de Sessões:</label>
                            <input type="text" id="totalSessions" inputmode="numeric" placeholder="Ex: 10">
                        </div>
                        <div class="form-group">
                            <label for="validityDays">Validade do Pacote (em dias):</label>
                            <input type="text" id="validityDays" inputmode="numeric" placeholder="Opcional. Ex: 90">
                        </div>
                    </div>
                </fieldset>
                <div class="form-row">
                    <div class="form-group">
                        <label for="costPrice">Preço de Custo (R$): <small>Usado para calcular o lucro.</small></label>
                        <input type="text" id="costPrice" inputmode="numeric" placeholder="0,00">
                    </div>
                    <div class="form-group">
                        <label for="price" class="label-required" style="color: var(--accent-color);">Preço de Venda (R$):</label>
                        <input type="text" id="price" inputmode="numeric" required placeholder="0,00">
                    </div>
                </div>
                <div class="form-group">
                    <label for="description">Descrição / Detalhes:</label>
                    <textarea id="description" rows="3" placeholder="Detalhes para orçamentos e recibos..."></textarea>
                </div>
                <div class="form-group">
                    <label for="productImageUpload">Imagem do Item (opcional):</label>
                    <div class="image-preview-wrapper">
                        <div id="productImagePreview" class="image-preview"></div>
                        <button type="button" id="btn-remove-product-image" class="btn-remove-image">Remover</button>
                    </div>
                    <input type="file" id="productImageUpload" accept="image/png, image/jpeg">
                </div>
                <div class="form-actions">
                    <button type="button" id="cancel-button" class="btn-secondary">Cancelar</button>
                    <button type="submit" class="btn-primary">Salvar</button>
                </div>
            </form>`;

        const form = document.getElementById('product-form');
        // Typed values go in as field values, never as markup.
        if (editing) {
            document.getElementById('name').value = p.name || '';
            document.getElementById('sku').value = p.sku || '';
            document.getElementById('stock').value = productIntegerText(p.stock);
            document.getElementById('minStock').value = productIntegerText(p.minStock);
            document.getElementById('priceDetail').value = p.priceDetail || '';
            document.getElementById('totalSessions').value = positive(p.totalSessions);
            document.getElementById('validityDays').value = positive(p.validityDays);
            document.getElementById('costPrice').value = money(p.costPrice);
            document.getElementById('price').value = money(p.price);
            document.getElementById('description').value = p.description || '';
        }
        productPicture = ViewKit.pictureField({
            input: document.getElementById('productImageUpload'),
            removeButton: document.getElementById('btn-remove-product-image'),
            initial: p.imageBase64,
            show: productShowPreview,
        });

        maskCurrencyOnInput(document.getElementById('price'));
        maskCurrencyOnInput(document.getElementById('costPrice'));
        ['stock', 'minStock', 'totalSessions', 'validityDays'].forEach((fid) =>
            maskIntegerWithThousandSeparator(document.getElementById(fid)));

        form.querySelectorAll('input[name="itemType"]').forEach((r) => r.addEventListener('change', toggleItemTypeFields));
        document.getElementById('isSessionPackage').addEventListener('change', productToggleSessionOptions);
        document.getElementById('cancel-button').addEventListener('click', () => renderProductsView());
        form.addEventListener('submit', handleSaveProduct);

        toggleItemTypeFields();
    }

    function productShowPreview(url) {
        const preview = document.getElementById('productImagePreview');
        if (!preview) return;
        preview.textContent = '';
        if (url) {
            const img = document.createElement('img');
            img.src = url;
            img.alt = 'Imagem do item';
            preview.appendChild(img);
        } else {
            preview.textContent = 'Sem imagem';
        }
    }

    function productSelectedType() {
        const checked = document.querySelector('#product-form input[name="itemType"]:checked');
        return checked ? checked.value : 'physical';
    }

    function toggleItemTypeFields() {
        const type = productSelectedType();
        const show = (id, visible) => {
            const el = document.getElementById(id);
            if (el) el.style.display = visible ? '' : 'none';
        };
        ['product-common-fields', 'physical-product-fields', 'service-fields', 'session-package-fields'].forEach((id) => show(id, false));
        show('product-common-fields', type === 'physical' || type === 'digital');
        show('physical-product-fields', type === 'physical');
        show('service-fields', type === 'service');
        show('session-package-fields', type === 'service');
        const info = PRODUCT_TYPE_INFO[productTypeKey(type)];
        const name = document.getElementById('name');
        const price = document.getElementById('price');
        if (name) name.placeholder = info.namePlaceholder;
        if (price) price.placeholder = info.pricePlaceholder;
        productToggleSessionOptions();
    }

    function productToggleSessionOptions() {
        const box = document.getElementById('isSessionPackage');
        const options = document.getElementById('session-options');
        if (box && options) options.style.display = box.checked ? '' : 'none';
    }

    async function handleSaveProduct(event) {
        event.preventDefault();
        const form = document.getElementById('product-form');
        const submit = form.querySelector('button[type="submit"]');
        if (submit.disabled) return;
        const val = (id) => document.getElementById(id).value;
        const idText = val('productId');
        const id = idText ? parseInt(idText, 10) : null;
        const type = productSelectedType();

        const price = unmaskCurrency(val('price'));
        const costPrice = val('costPrice') ? unmaskCurrency(val('costPrice')) : 0;
        if (!Number.isFinite(price) || !Number.isFinite(costPrice)) {
            await hostBridge.showMessageDialog('Informe os preços com valores válidos.', { title: 'Erro de Validação', kind: 'error' });
            return;
        }

        const record = {};
        if (id !== null) record.id = id;
        Object.assign(record, {
            name: val('name').trim(),
            price,
            costPrice,
            description: val('description').trim(),
            type,
            sku: null,
            supplierId: null,
            stock: null,
            minStock: null,
            priceDetail: null,
            isSessionPackage: false,
            totalSessions: null,
            validityDays: null,
            imageBase64: null,
        });

        if (type === 'physical' || type === 'digital') {
            record.sku = val('sku').trim() || null;
            const sup = val('supplierId');
            record.supplierId = sup ? parseInt(sup, 10) : null;
            if (type === 'physical') {
                record.stock = productReadInteger(val('stock'));
                record.minStock = productReadInteger(val('minStock'));
            }
        } else if (type === 'service') {
            record.priceDetail = val('priceDetail').trim() || null;
            record.isSessionPackage = document.getElementById('isSessionPackage').checked;
            if (record.isSessionPackage) {
                record.totalSessions = productReadInteger(val('totalSessions'));
                record.validityDays = productReadInteger(val('validityDays'));
                if (record.totalSessions === null || !(record.totalSessions > 0)) {
                    await hostBridge.showMessageDialog(
                        'Para um pacote de sessões, o "Número de Sessões" é obrigatório e deve ser maior que zero.',
                        { title: 'Erro de Validação', kind: 'error' }
                    );
                    return;
                }
            }
        }

        submit.disabled = true;
        try {
            const stored = id !== null ? await getProductById(id) : null;
            const picked = productPicture ? productPicture.value() : undefined;
            if (picked !== undefined) record.imageBase64 = picked;
            else if (stored && stored.imageBase64 !== undefined) record.imageBase64 = stored.imageBase64;

            if (id !== null) {
                record.status = productStatusOf(stored);
                await updateProduct(record);
            } else {
                record.status = 'ativo';
                await addProduct(record);
            }
        } catch (error) {
            console.error('Erro ao salvar item:', error);
            submit.disabled = false;
            await hostBridge.showMessageDialog('Ocorreu um erro ao salvar o item.', { title: 'Erro', kind: 'error' });
            return;
        }
        productSearchTerm = '';
        await hostBridge.showMessageDialog('Item salvo com sucesso!', { title: 'Sucesso' });
        await renderProductsView();
    }

    // ---- Stock entry ----

    async function renderStockInForm() {
        if (stockFormOpening || document.getElementById('stock-in-form')) return;
        stockFormOpening = true;
        let suppliers;
        let products;
        let accounts;
        try {
            [suppliers, products, accounts] = await Promise.all([getAllSuppliers(), getAllProducts(), getAllAccounts()]);
        } catch (error) {
            console.error('Erro ao abrir a entrada de estoque:', error);
            await hostBridge.showMessageDialog('Ocorreu um erro ao abrir a entrada de estoque.', { title: 'Erro', kind: 'error' });
            return;
        } finally {
            stockFormOpening = false;
        }

        const offeredSuppliers = suppliers.filter((s) => productStatusOf(s) === 'ativo');
        const offeredProducts = products.filter((p) => productTypeKey(p.type) === 'physical' && productStatusOf(p) === 'ativo');
        if (!offeredSuppliers.length || !offeredProducts.length || !accounts.length) {
            await hostBridge.showMessageDialog(
                'Para registrar uma entrada, você precisa ter cadastrado pelo menos um Fornecedor, um Produto Físico e uma Conta Financeira.',
                { title: 'Dados Insuficientes', kind: 'warning' }
            );
            return;
        }

        const overlay = document.createElement('div');
        overlay.className = 'modal-overlay';
        overlay.innerHTML = `
            <div class="modal-content">
                <form id="stock-in-form" class="styled-form" style="max-width: 600px;">
                    <h3>Registrar Compra / Entrada de Estoque</h3>
                    <div class="form-group">
                        <label for="stock-supplier" class="label-required">Fornecedor:</label>
                        <select id="stock-supplier" required>
                            <option value="">-- Selecione o fornecedor --</option>
                            ${offeredSuppliers.map((s) => `<option value="${escapeHtml(s.id)}">${escapeHtml(s.name)}</option>`).join('')}
                        </select>
                    </div>
                    <div class="form-group">
                        <label for="stock-product" class="label-required">Produto:</label>
                        <select id="stock-product" required disabled>
                            <option value="">-- Selecione um fornecedor primeiro --</option>
                        </select>
                    </div>
                    <div class="form-row">
                        <div class="form-group">
                            <label for="stock-quantity" class="label-required">Quantidade:</label>
                            <input type="text" id="stock-quantity" inputmode="numeric" placeholder="Qtd. comprada" required>
                        </div>
                        <div class="form-group">
                            <label for="stock-unit-cost" class="label-required">Custo por Unidade:</label>
                            <input type="text" id="stock-unit-cost" inputmode="numeric" placeholder="R$ 0,00" required>
                        </div>
                    </div>
                    <div class="form-group">
                        <label for="stock-date">Data da Compra:</label>
                        <input type="date" id="stock-date" required>
                    </div>
                    <div class="form-group">
                        <label for="stock-account" class="label-required">Pagar com a Conta:</label>
                        <select id="stock-account" required>
                            <option value="">-- Selecione a conta de origem do pagamento --</option>
                            ${accounts.map((a) => `<option value="${escapeHtml(a.id)}">${escapeHtml(a.name)}</option>`).join('')}
                        </select>
                    </div>
                    <div class="form-actions">
                        <button type="button" id="cancel-stock-in-btn" class="btn-secondary">Cancelar</button>
                        <button type="submit" class="btn-primary">Registrar Entrada</button>
                    </div>
                </form>
            </div>`;
        document.body.appendChild(overlay);

        const close = () => overlay.remove();
        const supplierSelect = overlay.querySelector('#stock-supplier');
        const productSelect = overlay.querySelector('#stock-product');
        overlay.querySelector('#stock-date').value = getLocalDateForInput();
        maskIntegerWithThousandSeparator(overlay.querySelector('#stock-quantity'));
        maskCurrencyOnInput(overlay.querySelector('#stock-unit-cost'));

        supplierSelect.addEventListener('change', () => {
            const chosen = supplierSelect.value;
            const list = chosen ? offeredProducts.filter((p) => productSameKey(p.supplierId, chosen)) : [];
            if (list.length) {
                productSelect.innerHTML = '<option value="">-- Selecione o produto --</option>'
                    + list.map((p) => `<option value="${escapeHtml(p.id)}">${escapeHtml(p.name)}</option>`).join('');
                productSelect.disabled = false;
            } else {
                productSelect.innerHTML = '<option value="">-- Nenhum produto físico deste fornecedor --</option>';
                productSelect.disabled = true;
            }
        });
        overlay.querySelector('#cancel-stock-in-btn').addEventListener('click', close);
        overlay.querySelector('#stock-in-form').addEventListener('submit', (event) => {
            event.preventDefault();
            handleSaveStockIn(close);
        });
    }

    async function handleSaveStockIn(closeModalCallback) {
        const form = document.getElementById('stock-in-form');
        if (!form) return;
        const submit = form.querySelector('button[type="submit"]');
        if (submit.disabled) return;
        submit.disabled = true;

        const productId = parseInt(form.querySelector('#stock-product').value, 10);
        const supplierId = parseInt(form.querySelector('#stock-supplier').value, 10);
        const quantity = parseInt(form.querySelector('#stock-quantity').value.replace(/\./g, ''), 10);
        const unitCost = unmaskCurrency(form.querySelector('#stock-unit-cost').value);
        const accountId = form.querySelector('#stock-account').value;
        const dateText = form.querySelector('#stock-date').value;
        const dateValue = /^\d{4}-\d{2}-\d{2}$/.test(dateText) ? new Date(dateText + 'T00:00:00.000Z') : null;

        if (!Number.isInteger(productId) || !Number.isInteger(supplierId) || !Number.isInteger(quantity) || quantity <= 0
            || !Number.isFinite(unitCost) || unitCost < 0 || !accountId || !dateValue || Number.isNaN(dateValue.getTime())) {
            await hostBridge.showMessageDialog('Por favor, preencha todos os campos obrigatórios com valores válidos.', { title: 'Erro de Validação' });
            submit.disabled = false;
            return;
        }
        const date = dateValue.toISOString();

        let costUpdated;
        try {
            ({ costUpdated } = await recordStockEntry({ productId, supplierId, quantity, unitCost, date, accountId }));
        } catch (error) {
            console.error('Erro ao registrar entrada de estoque:', error);
            submit.disabled = false;
            await hostBridge.showMessageDialog('Ocorreu um erro ao registrar a entrada de estoque.', { title: 'Erro' });
            return;
        }

        let text = 'Estoque atualizado e despesa lançada com sucesso!';
        if (costUpdated) text += '\nO preço de custo do produto também foi atualizado.';
        await hostBridge.showMessageDialog(text, { title: 'Sucesso' });
        closeModalCallback();
        loadAndRenderProducts();
    }

    return {
        renderProductsView,
        loadAndRenderProducts,
        handleProductActions,
        renderProductForm,
        handleSaveProduct,
        toggleItemTypeFields,
        truncateText,
        renderStockInForm,
        handleSaveStockIn,
    };
})();

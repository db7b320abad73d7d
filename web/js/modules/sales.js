// Sales: the checkout, the posting of a sale and the narrow sale receipt.
const salesModule = {
    // Checkout state; lives as long as the page, reset at every opening.
    currentSaleItems: [],
    allProductsCache: [],
    selectedPaymentMethod: 'Pix',
    currentSubtotal: 0,
    currentDiscount: 0,
    appliedCoupon: null,

    // Catalogue entries built once per opening (search keys and card markup).
    catalogEntries: [],
    couponFeedbackTimer: null,
    isPosting: false,
    // Counts openings, so an answer that arrives after the checkout was reopened is dropped.
    openingCount: 0,

    PAYMENT_METHODS: [
        { value: 'Pix', label: 'Pix' },
        { value: 'Cartão de Crédito', label: 'Crédito' },
        { value: 'Cartão de Débito', label: 'Débito' },
        { value: 'Dinheiro', label: 'Dinheiro' },
        { value: 'Boleto', label: 'Boleto' }
    ],

    PLACEHOLDER_THUMB: `<span style="display: flex; color: var(--text-secondary); opacity: 0.5;">${UiIcons.picture}</span>`,

    // ---- small helpers ----

    isUnlimited(stock) {
        return stock === null || stock === undefined || stock === '';
    },

    safeImageSrc(src) {
        return isSafeImageDataUrl(src) ? src : null;
    },

    thumbnailHtml(product) {
        const src = salesModule.safeImageSrc(product.imageBase64);
        const inner = src
            ? `<img src="${escapeHtml(src)}" alt="${escapeHtml(product.name)}">`
            : salesModule.PLACEHOLDER_THUMB;
        return `<div class="sale-product-thumbnail">${inner}</div>`;
    },

    getFutureDateString(days) {
        const d = new Date();
        d.setDate(d.getDate() + days);
        return getLocalDateForInput(d);
    },

    // 'YYYY-MM-DD' + days on the UTC calendar, at 12:00 UTC.
    addDaysUtcNoon(dayText, days) {
        const [y, m, d] = dayText.split('-').map(Number);
        return new Date(Date.UTC(y, m - 1, d + days, 12, 0, 0, 0)).toISOString();
    },

    isDayText(text) {
        if (!/^\d{4}-\d{2}-\d{2}$/.test(text || '')) return false;
        const [y, m, d] = text.split('-').map(Number);
        const probe = new Date(Date.UTC(y, m - 1, d));
        return probe.getUTCFullYear() === y && probe.getUTCMonth() === m - 1 && probe.getUTCDate() === d;
    },

    determineDocumentType(items) {
        const types = new Set((items || []).map((i) => i && i.type).filter((t) => t));
        const hasService = types.has('service');
        const hasGoods = types.has('physical') || types.has('digital');
        if (hasService && hasGoods) return 'hybrid';
        if (hasGoods) return 'product';
        return 'service';
    },

    isPackageLine(line) {
        return line.isSessionPackage === true && Number(line.totalSessions) > 0;
    },

    // ---- opening ----

    async renderNewSaleForm(clientId, quoteData = null) {
        let client;
        let products;
        let accounts;
        try {
            // Independent reads, so they run side by side.
            [client, products, accounts] = await Promise.all([getClientById(clientId), getAllProducts(), getAllAccounts()]);
            if (!client) throw new Error('Cliente não encontrado.');
            products = products || [];
            accounts = accounts || [];
        } catch (error) {
            console.error('Erro ao abrir o checkout:', error);
            return;
        }

        salesModule.openingCount += 1;
        salesModule.allProductsCache = products;
        salesModule.selectedPaymentMethod = 'Pix';
        salesModule.appliedCoupon = null;
        salesModule.currentDiscount = 0;
        salesModule.currentSubtotal = 0;
        salesModule.isPosting = false;
        salesModule.currentSaleItems = [];
        if (quoteData && Array.isArray(quoteData.products)) {
            // The client approved the quote's names, descriptions and prices; the catalogue
            // adds type, stock, cost and package data. A product deleted since keeps the
            // quote's line as it is.
            for (const qLine of quoteData.products) {
                if (!qLine) continue;
                const product = products.find((p) => p.id === qLine.productId);
                const line = product ? { ...product } : { id: qLine.productId, stock: null };
                for (const field of ['name', 'description', 'priceDetail']) {
                    if (qLine[field] !== undefined) line[field] = qLine[field];
                }
                const price = Number(qLine.price);
                if (qLine.price !== undefined && qLine.price !== null && Number.isFinite(price)) line.price = price;
                const qty = parseInt(qLine.quantity, 10);
                line.quantity = Number.isFinite(qty) && qty > 0 ? qty : 1;
                salesModule.currentSaleItems.push(line);
            }
        }
        salesModule.buildCatalogEntries();

        const quoteId = quoteData && quoteData.id !== undefined && quoteData.id !== null ? quoteData.id : '';
        contentArea.innerHTML = salesModule.checkoutHtml(client, accounts, quoteId);
        salesModule.attachCheckoutListeners(clientId);
        salesModule.renderProductCatalog('');
        salesModule.updateOrderSummary();
        const search = document.getElementById('product-search');
        if (search) search.focus();
    },

    checkoutHtml(client, accounts, quoteId) {
        const tags = salesModule.PAYMENT_METHODS.map((m) =>
            `<button type="button" class="payment-tag-btn${m.value === 'Pix' ? ' active' : ''}" data-value="${escapeHtml(m.value)}">${escapeHtml(m.label)}</button>`).join('');
        const accountOptions = accounts.map((a) =>
            `<option value="${escapeHtml(a.id)}">${escapeHtml(a.name)}</option>`).join('');
        let installmentOptions = '';
        for (let i = 1; i <= 12; i++) {
            installmentOptions += `<option value="${i}"${i === 1 ? ' selected' : ''}>${i}x</option>`;
        }
        return `
<div class="view-header">
    <h2>Nova Venda para: ${escapeHtml(client.name)}</h2>
    <button type="button" id="cancel-sale-button" class="btn-secondary">Cancelar</button>
</div>
<div class="checkout-layout-grid">
    <div class="product-catalog-container">
        <div class="catalog-search-header">
            <input type="search" id="product-search" placeholder="Buscar produto ou serviço..." autocomplete="off">
        </div>
        <div id="product-list" class="product-list"></div>
    </div>
    <div class="order-summary-container">
        <div class="card-container">
            <input type="hidden" id="sourceQuoteId" value="${escapeHtml(quoteId)}">
            <div class="card-header order-summary-header">
                <h3>Resumo do Pedido</h3>
                <button type="button" id="clear-cart-btn" class="clear-cart-btn">Limpar Carrinho</button>
            </div>
            <div id="order-items-body" class="card-body"></div>
            <div class="order-summary-footer">
                <div class="order-financial-summary">
                    <div class="summary-row"><span>Subtotal</span><span id="sale-subtotal">R$ 0,00</span></div>
                    <div class="summary-row" id="sale-discount-row" style="display: none;"><span>Desconto</span><span id="sale-discount" class="discount-value"></span></div>
                    <div class="summary-row order-total-section"><span>Total</span><span id="sale-total">R$ 0,00</span></div>
                </div>
                <div class="coupon-section">
                    <div id="coupon-feedback" class="coupon-feedback-toast"></div>
                    <div id="coupon-apply-form" class="coupon-apply-form">
                        <input type="text" id="coupon-code-input" placeholder="Cupom de desconto" autocomplete="off" style="text-transform: uppercase;">
                        <button type="button" id="apply-coupon-btn" class="btn-secondary btn-sm">Aplicar</button>
                    </div>
                    <div id="coupon-applied-info" style="display: none;">
                        <span>Cupom aplicado: <strong id="applied-coupon-code"></strong></span>
                        <button type="button" id="remove-coupon-btn" class="remove-coupon-btn" title="Remover Cupom">×</button>
                    </div>
                </div>
                <div class="form-row">
                    <div class="form-group">
                        <label for="saleDate">Data da Venda:</label>
                        <input type="date" id="saleDate" value="${escapeHtml(getLocalDateForInput())}">
                    </div>
                    <div class="form-group">
                        <label>Forma de Pagamento:</label>
                        <div id="payment-tags" class="payment-tags-container">${tags}</div>
                    </div>
                </div>
                <div id="installment-container" style="display: none; background: #f8f9fa; border: 1px solid #dee2e6; border-radius: 6px; padding: 10px; margin-bottom: 15px;">
                    <div style="font-weight: 600; margin-bottom: 8px;">Opções de Parcelamento:</div>
                    <div style="display: flex; gap: 10px; align-items: flex-end; flex-wrap: wrap;">
                        <div>
                            <label for="installment-selector" style="display: block;">Parcelas</label>
                            <select id="installment-selector">${installmentOptions}</select>
                        </div>
                        <div>
                            <label for="installment-fee" style="display: block;">Taxa/Juros %</label>
                            <input type="text" id="installment-fee" inputmode="decimal" placeholder="0%" autocomplete="off" style="width: 90px;">
                        </div>
                        <div id="installment-preview" style="flex: 1; text-align: right; font-weight: bold; color: #2563eb; border-top: 1px dashed #bfdbfe; padding-top: 5px;"></div>
                    </div>
                </div>
                <div class="form-group">
                    <label>Status do Pagamento:</label>
                    <div id="sale-status-group" class="radio-group">
                        <label><input type="radio" name="saleStatus" value="Pago" checked> Pago no ato</label>
                        <label><input type="radio" name="saleStatus" value="A Receber"> A Receber</label>
                    </div>
                </div>
                <div id="account-selector-container" class="form-group">
                    <label for="saleAccount">Creditar na Conta:</label>
                    <select id="saleAccount"><option value="">-- Selecione a conta de destino --</option>${accountOptions}</select>
                </div>
                <div id="due-date-container" class="form-group" style="display: none;">
                    <label for="dueDate">Data de Vencimento:</label>
                    <div class="due-date-wrapper">
                        <input type="date" id="dueDate">
                        <div class="due-date-shortcuts">
                            <button type="button" class="btn-secondary btn-sm" data-days="7">+7d</button>
                            <button type="button" class="btn-secondary btn-sm" data-days="15">+15d</button>
                            <button type="button" class="btn-secondary btn-sm" data-days="30">+30d</button>
                        </div>
                    </div>
                </div>
                <button type="button" id="save-sale-button" class="btn-primary" style="width: 100%;">Finalizar Venda</button>
            </div>
        </div>
    </div>
</div>`;
    },

    attachCheckoutListeners(clientId) {
        const byId = (id) => document.getElementById(id);
        byId('product-search').addEventListener('input', (e) => salesModule.renderProductCatalog(e.target.value));
        byId('product-list').addEventListener('click', (e) => salesModule.handleAddProductToSale(e));
        byId('save-sale-button').addEventListener('click', () => salesModule.handleSaveSale(clientId));
        byId('clear-cart-btn').addEventListener('click', () => salesModule.clearCart());
        const body = byId('order-items-body');
        body.addEventListener('click', (e) => salesModule.handleCartActions(e));
        body.addEventListener('change', (e) => salesModule.handleCartActions(e));
        byId('apply-coupon-btn').addEventListener('click', () => salesModule.handleApplyCoupon());
        byId('coupon-code-input').addEventListener('keydown', (e) => {
            if (e.key === 'Enter') {
                e.preventDefault();
                salesModule.handleApplyCoupon();
            }
        });
        byId('remove-coupon-btn').addEventListener('click', () => salesModule.handleRemoveCoupon(false));
        byId('payment-tags').addEventListener('click', (e) => salesModule.handlePaymentTagClick(e));
        byId('installment-selector').addEventListener('change', () => salesModule.updateInstallmentPreview());
        byId('installment-fee').addEventListener('input', () => salesModule.updateInstallmentPreview());
        document.querySelectorAll('input[name="saleStatus"]').forEach((radio) => {
            radio.addEventListener('change', () => salesModule.handleStatusChange());
        });
        document.querySelector('.due-date-shortcuts').addEventListener('click', (e) => {
            const btn = e.target.closest('button[data-days]');
            if (!btn) return;
            byId('dueDate').value = salesModule.getFutureDateString(parseInt(btn.dataset.days, 10));
        });
        byId('cancel-sale-button').addEventListener('click', () => {
            const quoteId = byId('sourceQuoteId').value;
            if (quoteId) quotesModule.setupQuotesView();
            else crmModule.renderClientDetailView(clientId);
        });
    },

    // ---- catalogue ----

    // Search keys per active product; the card markup is built on first use.
    buildCatalogEntries() {
        salesModule.catalogEntries = salesModule.allProductsCache
            .filter((p) => p && p.status !== 'inativo')
            .map((p) => ({
                id: p.id,
                product: p,
                nameKey: String(p.name || '').toLowerCase(),
                skuKey: p.sku ? String(p.sku).toLowerCase() : '',
                tail: null
            }));
        salesModule.catalogList = null;
        salesModule.catalogTerm = null;
    },

    // Markup of a card after its class list's opening, so 'in-cart' can go in between.
    catalogCardTail(entry) {
        if (entry.tail === null) {
            const p = entry.product;
            const disabled = !salesModule.isUnlimited(p.stock) && Number(p.stock) === 0;
            const stockLine = p.sku
                ? `SKU: ${escapeHtml(p.sku)}`
                : `Estoque: ${salesModule.isUnlimited(p.stock) ? 'Ilimitado' : escapeHtml(p.stock)}`;
            entry.tail = `${disabled ? ' disabled' : ''}" data-product-id="${escapeHtml(p.id)}"${disabled ? ' aria-disabled="true"' : ''}>`
                + '<div class="sale-product-info-group">' + salesModule.thumbnailHtml(p)
                + `<div class="product-card-details"><span class="product-name">${escapeHtml(p.name)}</span>`
                + `<span class="product-stock-sale">${stockLine}</span></div></div>`
                + `<span class="product-price">${escapeHtml(formatCurrency(p.price))}</span></div>`;
        }
        return entry.tail;
    },

    // The catalogue is filtered whole for every search; its cards are drawn in chunks as the
    // list is scrolled (ViewKit.chunkedList).
    catalogList: null,
    catalogTerm: null,
    catalogInCart: new Set(),

    renderProductCatalog(searchTerm) {
        const list = document.getElementById('product-list');
        if (!list) return;
        const term = String(searchTerm || '').toLowerCase();
        const sameSearch = term === salesModule.catalogTerm;
        salesModule.catalogTerm = term;
        salesModule.catalogInCart = new Set(salesModule.currentSaleItems.map((i) => i.id));
        if (!salesModule.catalogList || !salesModule.catalogList.owns(list)) {
            salesModule.catalogList = ViewKit.chunkedList(list, {
                markup: (entry) => '<div class="product-card' + (salesModule.catalogInCart.has(entry.id) ? ' in-cart' : '')
                    + salesModule.catalogCardTail(entry),
                empty: '<p class="empty-catalog">Nenhum produto encontrado.</p>',
            });
        }
        salesModule.catalogList.show(term
            ? salesModule.catalogEntries.filter((e) => e.nameKey.includes(term) || (e.skuKey && e.skuKey.includes(term)))
            : salesModule.catalogEntries, { keep: sameSearch });
    },

    currentSearchText() {
        const search = document.getElementById('product-search');
        return search ? search.value : '';
    },

    stockAlert(name, stock) {
        alert(stock === undefined
            ? `Estoque máximo para "${name}" atingido.`
            : `Estoque máximo para "${name}" é ${stock}.`);
    },

    handleAddProductToSale(event) {
        const card = event.target.closest('.product-card');
        if (!card || card.classList.contains('disabled')) return;
        const id = parseInt(card.dataset.productId, 10);
        const product = salesModule.allProductsCache.find((p) => p.id === id);
        if (!product) return;
        const line = salesModule.currentSaleItems.find((i) => i.id === id);
        if (line) {
            if (salesModule.isUnlimited(product.stock) || line.quantity < Number(product.stock)) {
                line.quantity += 1;
            } else {
                salesModule.stockAlert(product.name);
                return;
            }
        } else {
            salesModule.currentSaleItems.push({ ...product, quantity: 1 });
        }
        salesModule.updateOrderSummary();
        salesModule.renderProductCatalog(salesModule.currentSearchText());
    },

    handleCartActions(event) {
        const itemEl = event.target.closest('.cart-item');
        if (!itemEl) return;
        const id = parseInt(itemEl.dataset.productId, 10);
        const items = salesModule.currentSaleItems;
        const index = items.findIndex((i) => i.id === id);
        if (index < 0) return;
        const line = items[index];
        const limited = !salesModule.isUnlimited(line.stock);
        const target = event.target;

        if (event.type === 'change') {
            if (!target.classList.contains('qty-input')) return;
            // "2,5" and "2.5" read alike; text that is no number keeps the line as it was,
            // stays in the field marked, and stops the posting until corrected.
            const typed = parseDecimalText(target.value);
            if (Number.isNaN(typed)) {
                ViewKit.markField(target, true);
                return;
            }
            let qty = Math.trunc(typed);
            if (qty < 1) qty = 1;
            if (limited && qty > Number(line.stock)) {
                qty = Math.max(1, Number(line.stock));
                salesModule.stockAlert(line.name, line.stock);
            }
            line.quantity = qty;
        } else {
            const btn = target.closest('button');
            if (!btn || !itemEl.contains(btn)) return;
            if (btn.classList.contains('remove-item-btn')) {
                items.splice(index, 1);
            } else if (btn.classList.contains('qty-increase')) {
                if (limited && line.quantity >= Number(line.stock)) {
                    salesModule.stockAlert(line.name);
                    return;
                }
                line.quantity += 1;
            } else if (btn.classList.contains('qty-decrease')) {
                line.quantity -= 1;
                if (line.quantity <= 0) items.splice(index, 1);
            } else {
                return;
            }
        }
        salesModule.updateOrderSummary();
        salesModule.renderProductCatalog(salesModule.currentSearchText());
    },

    // ---- summary ----

    computeTotals(items, coupon) {
        const subtotal = roundMoney(items.reduce(
            (sum, i) => sum + (Number(i.price) || 0) * (Number(i.quantity) || 0), 0));
        let discount = 0;
        if (coupon && subtotal > 0) {
            const value = Number(coupon.value) || 0;
            discount = coupon.type === 'percentage' ? subtotal * value / 100
                : coupon.type === 'fixed' ? value : 0;
            discount = roundMoney(Math.min(Math.max(discount, 0), subtotal));
        }
        return { subtotal, discount, total: roundMoney(subtotal - discount) };
    },

    cartLineHtml(line) {
        return `<div class="cart-item" data-product-id="${escapeHtml(line.id)}">`
            + salesModule.thumbnailHtml(line)
            + `<div class="cart-item-details"><span class="cart-item-name">${escapeHtml(line.name)}</span>`
            + `<small>${escapeHtml(line.quantity)} x ${escapeHtml(formatCurrency(line.price))} = <strong>${escapeHtml(formatCurrency((Number(line.price) || 0) * line.quantity))}</strong></small></div>`
            + '<div class="cart-item-quantity">'
            + '<button type="button" class="qty-decrease" title="Diminuir">-</button>'
            // text, so "2,5" reaches the handler instead of being emptied by a number field
            + `<input type="text" inputmode="numeric" class="qty-input" value="${escapeHtml(line.quantity)}" autocomplete="off">`
            + '<button type="button" class="qty-increase" title="Aumentar">+</button>'
            + '<button type="button" class="remove-item-btn" title="Remover Item">×</button>'
            + '</div></div>';
    },

    updateOrderSummary() {
        const totals = salesModule.computeTotals(salesModule.currentSaleItems, salesModule.appliedCoupon);
        salesModule.currentSubtotal = totals.subtotal;
        salesModule.currentDiscount = totals.discount;

        const body = document.getElementById('order-items-body');
        if (!body) return;
        body.innerHTML = salesModule.currentSaleItems.length
            ? salesModule.currentSaleItems.map((l) => salesModule.cartLineHtml(l)).join('')
            : '<p class="empty-cart">Seu carrinho está vazio.</p>';
        document.getElementById('sale-subtotal').textContent = formatCurrency(totals.subtotal);
        document.getElementById('sale-total').textContent = formatCurrency(totals.total);
        const discountRow = document.getElementById('sale-discount-row');
        if (totals.discount > 0) {
            document.getElementById('sale-discount').textContent = `- ${formatCurrency(totals.discount)}`;
            discountRow.style.display = '';
        } else {
            document.getElementById('sale-discount').textContent = '';
            discountRow.style.display = 'none';
        }
        salesModule.updateInstallmentPreview();
    },

    clearCart() {
        salesModule.currentSaleItems = [];
        if (salesModule.appliedCoupon) salesModule.handleRemoveCoupon(true);
        salesModule.updateOrderSummary();
        salesModule.renderProductCatalog(salesModule.currentSearchText());
    },

    // ---- coupon ----

    showCouponFeedback(message, type = 'error') {
        const toast = document.getElementById('coupon-feedback');
        if (!toast) return;
        toast.textContent = message;
        toast.className = `coupon-feedback-toast ${type === 'success' ? 'success' : 'error'}`;
        toast.style.opacity = '1';
        // A new toast gets its full 3 s; the previous timer must not cut it short.
        clearTimeout(salesModule.couponFeedbackTimer);
        salesModule.couponFeedbackTimer = setTimeout(() => { toast.style.opacity = '0'; }, 3000);
    },

    async handleApplyCoupon() {
        const input = document.getElementById('coupon-code-input');
        if (!input) return;
        const code = input.value.trim().toUpperCase();
        if (!code) {
            salesModule.showCouponFeedback('Por favor, digite um código.');
            return;
        }
        const opening = salesModule.openingCount;
        let coupon;
        try {
            coupon = await getCouponByCode(code);
        } catch (error) {
            console.error('Erro ao buscar cupom:', error);
            return;
        }
        // The checkout may have been left or reopened while the lookup ran.
        if (opening !== salesModule.openingCount || !document.getElementById('coupon-apply-form')) return;
        if (!coupon) {
            salesModule.showCouponFeedback('Cupom inválido ou não encontrado.');
            return;
        }
        if (coupon.status !== 'active') {
            salesModule.showCouponFeedback('Este cupom não está mais ativo.');
            return;
        }
        // Last valid day on the local calendar, as the settings list shows it.
        if (coupon.expiry && String(coupon.expiry).slice(0, 10) < getLocalDateForInput()) {
            salesModule.showCouponFeedback('Este cupom expirou.');
            return;
        }
        if (!(salesModule.currentSubtotal > 0)) {
            salesModule.showCouponFeedback('Adicione itens ao carrinho antes de aplicar o cupom.');
            return;
        }
        salesModule.appliedCoupon = coupon;
        salesModule.showCouponFeedback('Cupom aplicado com sucesso!', 'success');
        document.getElementById('coupon-apply-form').style.display = 'none';
        document.getElementById('applied-coupon-code').textContent = coupon.code;
        document.getElementById('coupon-applied-info').style.display = 'flex';
        input.value = '';
        salesModule.updateOrderSummary();
    },

    handleRemoveCoupon(silent = false) {
        salesModule.appliedCoupon = null;
        salesModule.currentDiscount = 0;
        if (!silent) salesModule.showCouponFeedback('Cupom removido.', 'success');
        const form = document.getElementById('coupon-apply-form');
        if (form) form.style.display = 'flex';
        const code = document.getElementById('applied-coupon-code');
        if (code) code.textContent = '';
        const info = document.getElementById('coupon-applied-info');
        if (info) info.style.display = 'none';
        salesModule.updateOrderSummary();
    },

    // ---- payment ----

    setStatusRadio(value) {
        document.querySelectorAll('input[name="saleStatus"]').forEach((r) => { r.checked = r.value === value; });
    },

    selectedStatus() {
        const checked = document.querySelector('input[name="saleStatus"]:checked');
        return checked ? checked.value : 'Pago';
    },

    handlePaymentTagClick(event) {
        const tag = event.target.closest('.payment-tag-btn');
        if (!tag) return;
        document.querySelectorAll('#payment-tags .payment-tag-btn').forEach((t) => t.classList.toggle('active', t === tag));
        const method = tag.dataset.value;
        salesModule.selectedPaymentMethod = method;

        const box = document.getElementById('installment-container');
        const selector = document.getElementById('installment-selector');
        const account = document.getElementById('account-selector-container');
        const due = document.getElementById('due-date-container');
        if (method === 'Cartão de Crédito') {
            box.style.display = 'block';
            salesModule.setStatusRadio('A Receber');
            account.style.display = 'none';
            due.style.display = 'none';
            salesModule.updateInstallmentPreview();
            return;
        }
        box.style.display = 'none';
        selector.value = '1';
        if (method === 'Boleto') {
            salesModule.setStatusRadio('A Receber');
            account.style.display = 'none';
            due.style.display = '';
            const dueInput = document.getElementById('dueDate');
            if (!dueInput.value) dueInput.value = salesModule.getFutureDateString(3);
        } else {
            salesModule.setStatusRadio('Pago');
            account.style.display = '';
            due.style.display = 'none';
        }
    },

    handleStatusChange() {
        const receivable = salesModule.selectedStatus() === 'A Receber';
        document.getElementById('due-date-container').style.display = receivable ? '' : 'none';
        document.getElementById('account-selector-container').style.display = receivable ? 'none' : '';
    },

    // The card fee in percent (`parseCardFee`); NaN, with the field marked, while refused.
    readFee() {
        return ViewKit.cardFee(document.getElementById('installment-fee'));
    },

    // The first quantity field whose text cannot be read, with its line's name; or null.
    unreadableQuantity() {
        for (const field of document.querySelectorAll('#order-items-body .qty-input')) {
            if (!Number.isNaN(parseDecimalText(field.value))) continue;
            const itemEl = field.closest('.cart-item');
            const id = itemEl ? parseInt(itemEl.dataset.productId, 10) : NaN;
            const line = salesModule.currentSaleItems.find((i) => i.id === id);
            return { field, name: line ? line.name : '' };
        }
        return null;
    },

    updateInstallmentPreview() {
        const box = document.getElementById('installment-container');
        const preview = document.getElementById('installment-preview');
        const account = document.getElementById('account-selector-container');
        const selector = document.getElementById('installment-selector');
        if (!box || !preview || !account || !selector) return;
        if (box.style.display === 'none') {
            ViewKit.markField(selector, false);
            account.style.display = salesModule.selectedStatus() === 'Pago' ? '' : 'none';
            return;
        }
        account.style.display = 'none';
        const n = parseInt(selector.value, 10) || 1;
        const fee = salesModule.readFee();
        const base = salesModule.currentSubtotal - salesModule.currentDiscount;
        // the amounts the posting will store, the first instalment carrying the leftover cents
        const amounts = salesModule.currentSaleItems.length && !Number.isNaN(fee)
            ? cardSaleAmounts(base, fee, n) : null;
        // a count the total cannot carry says so in place of instalments below R$ 0,01
        ViewKit.markField(selector, amounts && amounts.refusal);
        if (amounts && amounts.refusal) {
            preview.innerHTML = `<div class="installment-refused">${escapeHtml(amounts.refusal)}</div>`;
            return;
        }
        if (base <= 0) {
            preview.innerHTML = '';
            return;
        }
        // no amounts from a fee that the posting would refuse
        if (Number.isNaN(fee)) {
            preview.innerHTML = '<div class="fee-unreadable">Taxa inválida: use um número de 0 a 100, como 2,5.</div>';
            return;
        }
        const count = amounts.installments.length;
        const [first, other] = amounts.installments;
        let html = count > 1 && first !== other
            ? `= 1x de ${escapeHtml(formatCurrency(first))} + ${count - 1}x de ${escapeHtml(formatCurrency(other))}`
            : `= ${count}x de ${escapeHtml(formatCurrency(first))}`;
        if (count === 1) html += '<div style="font-size: 0.8em; color: #d97706;">(Recebimento em 30 dias)</div>';
        if (fee > 0) html += `<div style="font-size: 0.8em; color: #666;">Total com Taxa: ${escapeHtml(formatCurrency(amounts.total))}</div>`;
        preview.innerHTML = html;
    },

    // ---- posting ----

    async handleSaveSale(clientId) {
        const button = document.getElementById('save-sale-button');
        if (salesModule.isPosting) return;
        salesModule.isPosting = true;
        if (button) button.disabled = true;
        let posted = false;
        try {
            posted = await salesModule.postSale(clientId);
        } finally {
            salesModule.isPosting = false;
            if (!posted && button && button.isConnected) button.disabled = false;
        }
    },

    // Checks the form, builds the sale and writes everything in one transaction.
    // Resolves true once the sale is stored.
    async postSale(clientId) {
        const items = salesModule.currentSaleItems;
        if (!items.length) {
            await ViewKit.warn('Adicione pelo menos um produto ao pedido para finalizar a venda.');
            return false;
        }
        const badQuantity = salesModule.unreadableQuantity();
        if (badQuantity) {
            await ViewKit.warn(`A quantidade de "${badQuantity.name}" não é um número válido. Digite um número inteiro, como 2.`);
            if (badQuantity.field.isConnected) badQuantity.field.focus();
            return false;
        }
        // The store keeps one package per sale; a second one would be paid for and lost.
        const packageLines = items.filter((l) => salesModule.isPackageLine(l));
        if (packageLines.length > 1) {
            await ViewKit.warn('Registre cada pacote de sessões em uma venda separada.');
            return false;
        }

        const totals = salesModule.computeTotals(items, salesModule.appliedCoupon);
        const amountBeforeFee = totals.total;
        const method = salesModule.selectedPaymentMethod;
        const isCredit = method === 'Cartão de Crédito';
        const installments = isCredit
            ? Math.min(12, Math.max(1, parseInt(document.getElementById('installment-selector').value, 10) || 1))
            : 1;
        const status = isCredit ? 'A Receber' : salesModule.selectedStatus();

        let accountId = null;
        if (status === 'Pago') {
            accountId = document.getElementById('saleAccount').value;
            if (!accountId) {
                await ViewKit.warn('Para vendas com status "Pago", você deve selecionar a conta de destino.');
                return false;
            }
        }

        const saleDay = document.getElementById('saleDate').value;
        if (!salesModule.isDayText(saleDay)) {
            await ViewKit.warn('Por favor, selecione uma data para a venda.');
            return false;
        }
        const saleDate = `${saleDay}T12:00:00.000Z`;

        let dueDate;
        if (status === 'A Receber') {
            if (isCredit) {
                if (installments === 1) dueDate = salesModule.addDaysUtcNoon(saleDay, 30);
            } else {
                const dueDay = document.getElementById('dueDate').value;
                if (!salesModule.isDayText(dueDay)) {
                    await ViewKit.warn("Por favor, selecione uma data de vencimento para vendas 'A Receber'.");
                    return false;
                }
                dueDate = `${dueDay}T23:59:59.000Z`;
            }
        }

        const fee = isCredit ? salesModule.readFee() : 0;
        if (Number.isNaN(fee)) {
            await ViewKit.refuseCardFee(document.getElementById('installment-fee'));
            return false;
        }
        const amounts = isCredit ? cardSaleAmounts(amountBeforeFee, fee, installments) : null;
        if (amounts && amounts.refusal) {
            await ViewKit.refuseField(document.getElementById('installment-selector'), amounts.refusal);
            return false;
        }
        const totalAmount = amounts ? amounts.total : amountBeforeFee;
        const coupon = salesModule.appliedCoupon;

        const sale = {
            clientId,
            accountId: status === 'Pago' ? accountId : null,
            documentType: salesModule.determineDocumentType(items),
            products: items.map((line) => ({
                productId: line.id,
                name: line.name,
                price: Number(line.price) || 0,
                quantity: line.quantity,
                description: line.description || '',
                priceDetail: line.priceDetail === undefined ? null : line.priceDetail,
                type: line.type,
                costPrice: Number(line.costPrice) || 0
            })),
            subtotal: totals.subtotal,
            discountApplied: totals.discount,
            couponCode: coupon ? coupon.code : null,
            totalAmount,
            installments,
            paymentMethod: method,
            paymentStatus: status,
            saleDate
        };
        if (dueDate) sale.dueDate = dueDate;

        const quoteField = document.getElementById('sourceQuoteId');
        const sourceQuoteId = quoteField && quoteField.value ? parseInt(quoteField.value, 10) : null;
        let result;
        try {
            result = await recordSale(sale, {
                packageLine: packageLines[0] || null,
                couponId: coupon ? coupon.id : null,
                quoteId: sourceQuoteId,
            });
        } catch (error) {
            console.error('Erro ao registrar venda:', error);
            alert('Ocorreu um erro ao registrar a venda.');
            return false;
        }

        // Only now, with the transaction committed, the cached catalogue follows the store.
        for (const written of result.products) {
            const index = salesModule.allProductsCache.findIndex((p) => p.id === written.id);
            if (index >= 0) salesModule.allProductsCache[index] = written;
        }
        salesModule.buildCatalogEntries();

        alert('Venda registrada com sucesso!');
        try {
            if (sourceQuoteId !== null && Number.isFinite(sourceQuoteId)) await quotesModule.setupQuotesView();
            else await crmModule.renderClientDetailView(clientId);
        } catch (error) {
            console.error('Erro ao abrir a próxima tela:', error);
        }
        return true;
    },

    // ---- narrow receipt ----

    async printReceipt(saleId) {
        try {
            const id = typeof saleId === 'string' && /^\d+$/.test(saleId) ? parseInt(saleId, 10) : saleId;
            const sale = await getSaleById(id);
            if (!sale) throw new Error(`Venda #${id} não encontrada.`);
            const client = await getClientById(sale.clientId);
            if (!client) throw new Error('Cliente da venda não encontrado.');
            const settings = (await getSettings()) || {};
            let group = null;
            if (sale.saleGroupId) {
                group = await getSaleGroup(sale.id);
                if (!group.length) group = [sale];
            }
            const html = salesModule.buildReceiptHtml(sale, client, settings, group, new Date().toLocaleString('pt-BR'));

            const win = window.open('', '_blank', 'width=400,height=600');
            if (!win) throw new Error('Não foi possível abrir a janela de impressão.');
            win.document.open();
            win.document.write(html);
            win.document.close();
            ViewKit.printWhenLoaded(win).catch((error) => console.error('Erro ao imprimir recibo:', error));
        } catch (error) {
            console.error('Erro ao gerar recibo:', error);
            alert(`Erro ao gerar recibo: ${error && error.message ? error.message : error}`);
        }
    },

    buildReceiptHtml(sale, client, settings, group, printedAt) {
        const money = (v) => escapeHtml(formatCurrency(v));
        const isGroup = Array.isArray(group) && group.length > 0;
        // The sale's state, over all the records of a group: a mix reads "Parcial", or
        // "Encerrado" when all of it was refunded or cancelled, and lists how much is in each
        // status.
        const state = ViewKit.saleGroupState(isGroup ? group : [sale]);
        const status = state.label;
        const cancelled = status === 'Cancelado';
        const refunded = status === 'Devolvido';
        const ended = status === 'Encerrado';
        const total = isGroup ? state.total : Number(sale.totalAmount) || 0;
        const subtotal = Number(sale.subtotal) > 0 ? Number(sale.subtotal) : total;
        const discount = Number(sale.discountApplied) > 0 ? Number(sale.discountApplied) : 0;
        const fee = sale.paymentMethod === 'Cartão de Crédito'
            ? roundMoney(total - (subtotal - discount)) : 0;
        const showFee = fee >= 0.01;
        const instalmentCount = isGroup ? (Number(sale.installmentsTotal) || group.length) : 0;

        const logo = salesModule.safeImageSrc(settings.receiptLogoBase64);
        const header = logo
            ? `<img class="logo" src="${escapeHtml(logo)}" alt="Logo">`
            : `<h2>${escapeHtml(settings.name || 'ZARO Riroza')}</h2>`;

        let stamp = '';
        if (cancelled) stamp = '<div class="stamp stamp-cancelled">CANCELADO</div>';
        else if (refunded) stamp = '<div class="stamp stamp-refunded">DEVOLVIDO</div>';
        else if (ended) stamp = '<div class="stamp stamp-refunded">ENCERRADO</div>';

        const rows = (Array.isArray(sale.products) ? sale.products : []).map((item) => {
            const price = Number(item.price) || 0;
            const qty = Number(item.quantity) || 0;
            return `<tr><td>${escapeHtml(item.name)}<br><small>${escapeHtml(item.quantity)} x ${money(price)}</small></td>`
                + `<td class="right top">${money(price * qty)}</td></tr>`;
        }).join('');

        let totals = '';
        if (discount > 0 || showFee) totals += `Subtotal: ${money(subtotal)}<br>`;
        if (discount > 0) totals += `Desconto: -${money(discount)}<br>`;
        if (showFee) totals += `Taxa/Juros: +${money(fee)}<br>`;
        totals += `<div class="total">TOTAL: ${money(total)}</div>`;
        const statusText = cancelled ? '(CANCELADO)' : refunded ? '(ESTORNADO)' : ended ? '(ENCERRADO)' : `(${escapeHtml(status)})`;
        let payment = `Pagamento: ${escapeHtml(sale.paymentMethod)} ${statusText}`;
        if (instalmentCount > 1) payment += `<br>Parcelado em ${escapeHtml(instalmentCount)}x`;
        if (state.mixed) payment += state.parts.map((p) => `<br>${escapeHtml(p.text)}`).join('');

        const footer = state.struck
            ? 'COMPROVANTE SEM VALOR FISCAL'
            : 'Obrigado pela preferência!<br>Volte sempre.';

        return `<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="UTF-8">
<title>Recibo #${escapeHtml(sale.id)}</title>
<style>
body { font-family: "Courier New", Courier, monospace; color: #000; margin: 0; padding: 20px; }
.receipt { max-width: 320px; margin: 0 auto; position: relative; z-index: 1; overflow-wrap: anywhere; }
.center { text-align: center; }
.logo { max-height: 80px; max-width: 100%; margin-bottom: 10px; }
table { width: 100%; border-collapse: collapse; margin: 15px 0; font-size: 12px; }
th { border-bottom: 2px solid #000; text-align: left; }
th.right, td.right { text-align: right; }
td { border-bottom: 1px dashed #ccc; padding: 5px 0; }
td.top { vertical-align: top; }
.sep { border-top: 1px solid #000; margin: 10px 0; }
.client { font-size: 12px; margin-bottom: 10px; }
.totals { text-align: right; font-size: 12px; }
.total { font-size: 14px; font-weight: bold; margin-top: 5px; }
.payment { font-size: 11px; margin-top: 5px; }
.footer { text-align: center; font-size: 10px; }
.stamp { position: fixed; top: 30%; left: 50%; transform: translate(-50%, -50%) rotate(-45deg); font-size: 60px; font-weight: bold; padding: 10px; border: 5px solid; z-index: 0; pointer-events: none; white-space: nowrap; }
.stamp-cancelled { color: rgba(200, 0, 0, 0.2); border-color: rgba(200, 0, 0, 0.2); }
.stamp-refunded { color: rgba(255, 100, 0, 0.2); border-color: rgba(255, 100, 0, 0.2); }
@media print {
  /* each part whole on one page, and nothing below the last to start a page of its own */
  .receipt > div { break-inside: avoid; }
  body { padding-bottom: 0; }
  /* an item row whole on one page and as tall as its text: WebKit moves no table row, and a
     row laid out across a page's end keeps there the room its lines were pushed by; each row
     is a flex row of its own, moved whole and laid out anew, the total a fixed share (or its
     own width, when wider) set apart from the item, whose name breaks inside its column even
     within a word */
  table, thead, tbody { display: block; }
  tr { display: flex; break-inside: avoid; }
  th, td { display: block; }
  :is(th, td):first-child { flex: 1 1 0; min-width: 0; overflow-wrap: anywhere; }
  :is(th, td).right { flex: 0 0 35%; padding-left: 8px; white-space: nowrap; }
  /* the column titles stay on the page of the first row: drawn over room kept at the top of
     that row, which takes them along when it moves (1.2em of text, 1px padding above and
     below, the 2px rule) */
  table:has(tbody tr) { position: relative; }
  table:has(tbody tr) > thead { position: absolute; top: 0; left: 0; right: 0; }
  th { padding: 1px; line-height: 1.2; }
  tbody tr:first-child { padding-top: calc(1.2em + 4px); }
}
</style>
</head>
<body>
${stamp}
<div class="receipt">
<div class="center">
${header}
<p style="font-size: 12px;">${escapeHtml(settings.address || '')}<br>Tel: ${escapeHtml(settings.phone || '')}</p>
<div class="sep"></div>
<h3>RECIBO DE VENDA #${escapeHtml(padRecordId(sale.id))}</h3>
<p style="font-size: 11px;">${escapeHtml(printedAt)}</p>
</div>
<div class="client"><strong>Cliente:</strong> ${escapeHtml(client.name)}<br><strong>Doc:</strong> ${escapeHtml(client.document || 'N/A')}</div>
<table>
<thead><tr><th>Item</th><th class="right">Total</th></tr></thead>
<tbody>${rows}</tbody>
</table>
<div class="totals">
${totals}
<div class="payment">${payment}</div>
</div>
<div class="sep"></div>
<div class="footer">${footer}</div>
</div>
</body>
</html>`;
    }
};

// Product sales report: every product ever sold with its quantity and revenue (list price
// times quantity), highest revenue first.
async function renderProductsReportView() {
    contentArea.innerHTML = `
        <div class="view-header"><h2>Relatório de Riroza por Produto</h2></div>
        <div class="table-container products-report-table">
            <table>
                <thead><tr><th>#</th><th>Produto</th><th>Qtd. Vendida</th><th>Receita Total</th></tr></thead>
                <tbody id="products-report-body"><tr><td colspan="4">Gerando relatório...</td></tr></tbody>
            </table>
        </div>`;
    const body = document.getElementById('products-report-body');
    const messageRow = (text, colour) => {
        const row = document.createElement('tr');
        const cell = document.createElement('td');
        cell.colSpan = 4;
        cell.textContent = text;
        if (colour) cell.style.color = colour;
        row.appendChild(cell);
        body.replaceChildren(row);
    };

    let sales;
    let products;
    try {
        ({ sales, products } = await readStores(['sales', 'products']));
    } catch (error) {
        console.error('Erro ao gerar relatório de produtos:', error);
        messageRow('Erro ao carregar dados.', 'var(--danger-color)');
        return;
    }
    if (!body.isConnected) return;

    const number = (value, fallback) => {
        if (value === null || value === undefined || value === '') return fallback;
        const n = Number(value);
        return Number.isFinite(n) ? n : fallback;
    };
    const entries = new Map();
    const groups = new Set();
    for (const sale of sales || []) {
        // An installment group repeats its lines on every record: take them once.
        const group = sale.saleGroupId;
        if (group !== undefined && group !== null && group !== '') {
            if (groups.has(group)) continue;
            groups.add(group);
        }
        for (const line of Array.isArray(sale.products) ? sale.products : []) {
            if (!line) continue;
            const quantity = number(line.quantity, 1);
            const key = line.productId === undefined || line.productId === '' ? null : line.productId;
            let entry = entries.get(key);
            if (!entry) entries.set(key, (entry = { productId: key, quantity: 0, revenue: 0 }));
            entry.quantity += quantity;
            entry.revenue += number(line.price, 0) * quantity;
        }
    }
    if (!entries.size) {
        messageRow('Nenhum produto foi vendido ainda.');
        return;
    }
    const names = new Map((products || []).map((p) => [p.id, p.name]));
    const ranked = Array.from(entries.values()).sort((a, b) => b.revenue - a.revenue);
    // Thousands of rows cost the engine seconds of layout at once: they are drawn in chunks
    // as the page is scrolled.
    const quantityFormat = new Intl.NumberFormat('pt-BR');
    const rows = ViewKit.chunkedList(body, {
        chunk: 100,
        markup: ({ entry, rank }) => {
            const name = names.has(entry.productId) ? names.get(entry.productId) : 'Produto não encontrado';
            return '<tr>' + [String(rank), name == null ? '' : String(name), quantityFormat.format(roundMoney(entry.quantity)), formatCurrency(entry.revenue)]
                .map((text) => `<td>${escapeHtml(text)}</td>`).join('') + '</tr>';
        },
    });
    rows.show(ranked.map((entry, i) => ({ entry, rank: i + 1 })));
}

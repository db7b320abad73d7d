// Dashboard ("Visão Geral"): the figures of a period, the profit and payment charts, the most
// profitable products, the receivables or the service-order timeline, and the forecast.
const dashboardModule = (() => {
    const DAY_MS = 86400000;
    const PERIODS = [
        ['this_month', 'Este Mês'],
        ['last_30_days', 'Últimos 30d'],
        ['this_year', 'Este Ano'],
    ];
    const PAYMENT_COLOURS = ['#3b82f6', '#10b981', '#f59e0b', '#ef4444', '#8b5cf6'];
    const LIST_SIZE = 7;
    const TIMELINE_TYPES = new Set(['Venda', 'Orçamento', 'O.S.', 'Status O.S.']);
    const BASE_STORES = ['sales', 'clients', 'products'];
    const TECH_STORES = ['interactions', 'service_orders'];

    // Kept for the life of the page.
    let activePeriod = 'this_month';
    // Business mode of the last drawing (null before the first); the settings confirm it.
    let techMode = null;
    const charts = { profit: null, payment: null };
    const cache = { interactions: [], sales: [], clients: [] };
    const loads = ViewKit.loadSequence();
    // The dashboard on screen: its root element, its settings read and its parts.
    let view = null;

    // ---- helpers ----

    function momentOf(value) {
        if (value === null || value === undefined || value === '') return NaN;
        return new Date(value).getTime();
    }

    function amountOf(sale) {
        const n = Number(sale.totalAmount);
        return Number.isFinite(n) ? n : 0;
    }

    function numberOr(value, fallback) {
        if (value === null || value === undefined || value === '') return fallback;
        const n = Number(value);
        return Number.isFinite(n) ? n : fallback;
    }

    function periodBounds(period, now) {
        const end = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 23, 59, 59, 999);
        let start;
        if (period === 'last_30_days') start = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 30);
        else if (period === 'this_year') start = new Date(now.getFullYear(), 0, 1);
        else start = new Date(now.getFullYear(), now.getMonth(), 1);
        return { start: start.getTime(), end: end.getTime() };
    }

    // A refunded sale's money went back to the client and a cancelled one was never received:
    // the profit leaves both out.
    function isUndone(sale) {
        const status = salePaymentStatus(sale);
        return status === 'Devolvido' || status === 'Cancelado';
    }

    // The period's records with their moments. `counts`: the first record met of its sale, so
    // that a sale counts once. `kept`: neither refunded nor cancelled, so its amount counts in
    // the profit. `lines`: the sale's lines, only on the first kept record of an installment
    // group, so that they count once while any of its records is kept, and not at all after.
    function periodRecords(sales, bounds) {
        const out = [];
        const met = new Set();
        const costed = new Set();
        for (const sale of sales) {
            const time = momentOf(sale.saleDate);
            if (!(time >= bounds.start && time <= bounds.end)) continue;
            const group = sale.saleGroupId === undefined || sale.saleGroupId === null || sale.saleGroupId === '' ? null : sale.saleGroupId;
            const counts = group === null || !met.has(group);
            if (group !== null) met.add(group);
            const kept = !isUndone(sale);
            let lines = [];
            if (kept && (group === null || !costed.has(group))) {
                if (Array.isArray(sale.products)) lines = sale.products;
                if (group !== null) costed.add(group);
            }
            out.push({ sale, time, amount: amountOf(sale), kept, lines, counts });
        }
        return out;
    }

    function linesCost(lines) {
        let cost = 0;
        for (const line of lines) {
            if (!line) continue;
            cost += numberOr(line.costPrice, 0) * numberOr(line.quantity, 1);
        }
        return cost;
    }

    // Gross revenue and ticket over every record; profit and margin over the kept ones.
    function calculateFinancials(records) {
        let revenue = 0;
        let keptRevenue = 0;
        let cost = 0;
        let count = 0;
        for (const r of records) {
            revenue += r.amount;
            if (r.kept) keptRevenue += r.amount;
            cost += linesCost(r.lines);
            if (r.counts) count += 1;
        }
        revenue = roundMoney(revenue);
        keptRevenue = roundMoney(keptRevenue);
        cost = roundMoney(cost);
        const profit = roundMoney(keptRevenue - cost);
        return {
            revenue,
            profit,
            margin: keptRevenue > 0 ? (profit / keptRevenue) * 100 : 0,
            ticket: count > 0 ? revenue / count : 0,
        };
    }

    // The first `size` items of `list` by `before`, in a single pass; ties keep list order.
    function firstBy(list, size, before) {
        const best = [];
        for (const item of list) {
            if (best.length === size && !before(item, best[size - 1])) continue;
            let i = best.length;
            while (i > 0 && before(item, best[i - 1])) i -= 1;
            best.splice(i, 0, item);
            if (best.length > size) best.pop();
        }
        return best;
    }

    function clientNames() {
        const names = new Map();
        for (const c of cache.clients) names.set(c.id, c.name);
        return names;
    }

    function textOf(value) {
        return value === null || value === undefined ? '' : String(value);
    }

    function element(tag, className, text) {
        const el = document.createElement(tag);
        if (className) el.className = className;
        if (text !== undefined) el.textContent = text;
        return el;
    }

    // A centred block: the emoji, a small heading (when given) and a line of text.
    function emptyState(emoji, title, text) {
        const box = element('div', 'dashboard-empty-state');
        box.appendChild(element('div', 'dashboard-empty-emoji', emoji));
        if (title) box.appendChild(element('h4', '', title));
        box.appendChild(element('p', '', text));
        return box;
    }

    // Marks the page's timeline when the next frame is painted ("dashboard-frame",
    // "dashboard-figures"), for start-up measurements; only the latest mark of a name is kept.
    function markPainted(name) {
        if (typeof performance === 'undefined' || typeof performance.mark !== 'function') return;
        requestAnimationFrame(() => {
            performance.clearMarks(name);
            performance.mark(name);
        });
    }

    // ---- frame ----

    function modeCardsHtml(tech) {
        if (tech) {
            return `
                <div class="kpi-card kpi-card-tech-open">
                    <div class="kpi-title">O.S. em Aberto</div>
                    <div class="kpi-value" id="kpi-tech-open">...</div>
                    <div class="kpi-helper-text" id="kpi-tech-open-estimate"></div>
                </div>
                <div class="kpi-card kpi-card-tech-waiting">
                    <div class="kpi-title">Aguardando Peça</div>
                    <div class="kpi-value" id="kpi-tech-waiting">...</div>
                    <div class="kpi-helper-text" id="kpi-tech-waiting-estimate"></div>
                </div>`;
        }
        return `
            <div class="kpi-card">
                <div class="kpi-title">Novos Clientes</div>
                <div class="kpi-value" id="kpi-new-clients">...</div>
            </div>
            <div class="kpi-card" id="kpi-prediction-card" title="Previsão baseada em IA">
                <div class="kpi-title">Previsão (Próx. Semana)</div>
                <div class="kpi-value" id="kpi-prediction">...</div>
            </div>`;
    }

    function bottomHeaderHtml(tech) {
        if (!tech) return '<h3>Próximos Recebimentos (A Receber)</h3>';
        return `
            <div class="dashboard-tabs">
                <button type="button" class="tab-btn active" id="tab-timeline">📋 Timeline (Log)</button>
                <button type="button" class="tab-btn" id="tab-finance">💰 A Receber</button>
            </div>`;
    }

    function frameHtml(tech) {
        const buttons = PERIODS.map(([value, label]) =>
            `<button type="button" class="filter-tab-btn${value === activePeriod ? ' active' : ''}" data-period="${value}">${label}</button>`).join('');
        return `
            <div class="view-header">
                <div>
                    <h2>Visão Geral</h2>
                    <p class="insights-subtitle">Resumo de desempenho e atividades.</p>
                </div>
                <div class="dashboard-filters" id="dashboard-period-filters">${buttons}</div>
            </div>
            <div class="dashboard-grid" style="gap: 20px;">
                <div class="kpi-card">
                    <div class="kpi-title">Faturamento Bruto</div>
                    <div class="kpi-value" id="kpi-revenue">...</div>
                    <div class="kpi-helper-text" id="kpi-ticket-avg">Ticket Médio: ...</div>
                </div>
                <div class="kpi-card">
                    <div class="kpi-title">Lucro Líquido Real</div>
                    <div class="kpi-value" id="kpi-profit">...</div>
                    <div><span class="kpi-margin-badge" id="kpi-margin-badge">Margem: ...%</span></div>
                </div>
                ${modeCardsHtml(tech)}
                <div class="dashboard-card" id="chart-card" style="grid-column: span 2; grid-row: span 2;">
                    <div class="dashboard-card-header">
                        <h3>Desempenho Financeiro</h3>
                        <span class="dashboard-card-caption">Receita vs Lucro</span>
                    </div>
                    <div class="chart-container" style="height: 250px;"><canvas id="salesChart"></canvas></div>
                </div>
                <div class="dashboard-card" id="top-products-card" style="grid-column: span 1;">
                    <div class="dashboard-card-header">
                        <h3 id="top-products-title">Top Lucrativos</h3>
                        <a href="#" id="view-products-report-link">Ver Relatório →</a>
                    </div>
                    <div class="top-products-list" id="top-products-list">Carregando...</div>
                </div>
                <div class="dashboard-card" id="payment-method-card" style="grid-column: span 1;">
                    <h3>Meios de Pagamento</h3>
                    <div class="chart-container" id="payment-chart-container" style="height: 200px;"><canvas id="paymentMethodChart"></canvas></div>
                </div>
                <div class="dashboard-card" id="bottom-activity-card" style="grid-column: span 2; min-height: 350px;">
                    <div class="dashboard-card-header bottom-activity-header">${bottomHeaderHtml(tech)}</div>
                    <div class="recent-activity-scroll">
                        <div class="recent-activity-list" id="recent-activity-list">Carregando dados...</div>
                    </div>
                </div>
            </div>`;
    }

    // Draws the frame into `v.root` in the given mode and attaches its listeners.
    function paintFrame(v, tech) {
        v.tech = tech;
        v.root.innerHTML = frameHtml(tech);
        const $ = (id) => v.root.querySelector('#' + id);
        Object.assign(v, {
            revenue: $('kpi-revenue'), ticket: $('kpi-ticket-avg'), profit: $('kpi-profit'), margin: $('kpi-margin-badge'),
            newClients: $('kpi-new-clients'), prediction: $('kpi-prediction'), predictionCard: $('kpi-prediction-card'),
            techOpen: $('kpi-tech-open'), techOpenEstimate: $('kpi-tech-open-estimate'),
            techWaiting: $('kpi-tech-waiting'), techWaitingEstimate: $('kpi-tech-waiting-estimate'),
            profitCanvas: $('salesChart'), paymentContainer: $('payment-chart-container'),
            topTitle: $('top-products-title'), topList: $('top-products-list'),
            activity: $('recent-activity-list'), periodButtons: v.root.querySelectorAll('#dashboard-period-filters .filter-tab-btn'),
        });
        v.activeTab = 'timeline';

        $('view-products-report-link').addEventListener('click', (event) => {
            event.preventDefault();
            renderView('products-report');
        });
        v.periodButtons.forEach((button) => {
            button.addEventListener('click', () => {
                if (button.dataset.period === activePeriod) return;
                activePeriod = button.dataset.period;
                loadAndRenderDashboardData();
            });
        });
        v.activity.addEventListener('click', (event) => {
            if (event.target.closest('.receivable-charge')) renderView('finances');
        });
        if (tech) {
            const tabs = { timeline: $('tab-timeline'), finance: $('tab-finance') };
            for (const [name, button] of Object.entries(tabs)) {
                button.addEventListener('click', () => {
                    v.activeTab = name;
                    tabs.timeline.classList.toggle('active', name === 'timeline');
                    tabs.finance.classList.toggle('active', name === 'finance');
                    if (name === 'timeline') renderSmartTimeline(v);
                    else renderReceivablesList(v);
                });
            }
        }
    }

    // ---- drawing the figures ----

    function updateFinancialKPIs(v, f) {
        v.revenue.textContent = formatCurrency(f.revenue);
        v.ticket.textContent = 'Ticket Médio: ' + formatCurrency(f.ticket);
        v.profit.textContent = formatCurrency(f.profit);
        v.profit.style.color = f.profit < 0 ? 'var(--danger-color)' : 'var(--success-color)';
        v.margin.textContent = 'Margem: ' + f.margin.toFixed(1) + '%';
        const level = f.margin < 20 ? 'margin-low' : f.margin > 50 ? 'margin-high' : 'margin-mid';
        v.margin.className = 'kpi-margin-badge ' + level;
    }

    function updateTopProductsByProfit(v, records, products) {
        const names = new Map();
        for (const p of products) names.set(p.id, p.name);
        const profits = new Map();
        for (const r of records) {
            for (const line of r.lines) {
                if (!line) continue;
                const key = line.productId === undefined || line.productId === null || line.productId === '' ? null : line.productId;
                const profit = (numberOr(line.price, 0) - numberOr(line.costPrice, 0)) * numberOr(line.quantity, 1);
                profits.set(key, (profits.get(key) || 0) + profit);
            }
        }
        if (!profits.size) {
            v.topList.replaceChildren(emptyState('📉', 'Sem dados', 'Nenhuma venda no período.'));
            return;
        }
        const top = Array.from(profits).sort((a, b) => b[1] - a[1]).slice(0, 5);
        v.topList.replaceChildren(...top.map(([productId, profit], i) => {
            const item = element('div', 'top-products-item');
            const name = element('span', 'top-products-name');
            name.append(element('strong', '', '#' + (i + 1)), ' ',
                textOf(productId !== null && names.has(productId) ? names.get(productId) : 'Serviço/Avulso'));
            const value = element('span', 'top-products-value', formatCurrency(profit));
            value.style.color = 'var(--success-color)';
            item.append(name, value);
            return item;
        }));
    }

    // The chart library is read when the dashboard first loads its figures, not with the
    // page: the frame shows without waiting for it, and it loads while the stores are read.
    let chartLibrary = null;
    function loadChartLibrary() {
        if (typeof Chart !== 'undefined') return Promise.resolve();
        if (!chartLibrary) {
            chartLibrary = new Promise((resolve, reject) => {
                const script = document.createElement('script');
                script.src = 'js/libs/chart.umd.js';
                script.onload = () => resolve();
                script.onerror = () => {
                    chartLibrary = null;
                    script.remove();
                    reject(new Error('não foi possível carregar os gráficos'));
                };
                document.head.appendChild(script);
            });
        }
        return chartLibrary;
    }

    function bindChart(key, canvas, config) {
        if (charts[key]) {
            charts[key].destroy();
            charts[key] = null;
        }
        const bound = Chart.getChart(canvas);
        if (bound) bound.destroy();
        charts[key] = new Chart(canvas.getContext('2d'), config);
    }

    function destroyCharts() {
        for (const key of Object.keys(charts)) {
            if (charts[key]) charts[key].destroy();
            charts[key] = null;
        }
    }

    // Gross revenue and the profit of the kept records per day (or per month for spans above
    // 40 days), in time order.
    function renderProfitChart(v, records, bounds) {
        const byMonth = (bounds.end - bounds.start) / DAY_MS > 40;
        const buckets = new Map();
        for (const r of records) {
            const d = new Date(r.time);
            const key = byMonth
                ? d.getFullYear() * 100 + d.getMonth()
                : d.getFullYear() * 10000 + d.getMonth() * 100 + d.getDate();
            let b = buckets.get(key);
            if (!b) {
                const label = byMonth
                    ? d.toLocaleDateString('pt-BR', { month: 'short' })
                    : String(d.getDate()).padStart(2, '0') + '/' + String(d.getMonth() + 1).padStart(2, '0');
                b = { key, label, revenue: 0, kept: 0, cost: 0 };
                buckets.set(key, b);
            }
            b.revenue += r.amount;
            if (r.kept) b.kept += r.amount;
            b.cost += linesCost(r.lines);
        }
        const ordered = Array.from(buckets.values()).sort((a, b) => a.key - b.key);
        bindChart('profit', v.profitCanvas, {
            type: 'bar',
            data: {
                labels: ordered.map((b) => b.label),
                datasets: [
                    { label: 'Lucro', data: ordered.map((b) => roundMoney(b.kept - b.cost)), backgroundColor: '#22c55e', borderRadius: 4 },
                    { label: 'Receita', data: ordered.map((b) => roundMoney(b.revenue)), backgroundColor: '#e2e8f0', borderRadius: 4, hidden: true },
                ],
            },
            options: {
                responsive: true,
                maintainAspectRatio: false,
                plugins: { legend: { display: false } },
                scales: { y: { beginAtZero: true }, x: { grid: { display: false } } },
            },
        });
    }

    function renderPaymentMethodChart(v, records) {
        const sums = new Map();
        for (const r of records) {
            const method = r.sale.paymentMethod ? String(r.sale.paymentMethod) : 'Outros';
            sums.set(method, (sums.get(method) || 0) + r.amount);
        }
        if (!records.length) {
            if (charts.payment) {
                charts.payment.destroy();
                charts.payment = null;
            }
            v.paymentContainer.replaceChildren(emptyState('🍩', '', 'Sem dados'));
            return;
        }
        let canvas = v.paymentContainer.querySelector('canvas');
        if (!canvas) {
            canvas = document.createElement('canvas');
            canvas.id = 'paymentMethodChart';
            v.paymentContainer.replaceChildren(canvas);
        }
        const methods = Array.from(sums.keys());
        bindChart('payment', canvas, {
            type: 'doughnut',
            data: {
                labels: methods,
                datasets: [{
                    data: methods.map((m) => roundMoney(sums.get(m))),
                    backgroundColor: methods.map((_m, i) => PAYMENT_COLOURS[i % PAYMENT_COLOURS.length]),
                    borderWidth: 0,
                }],
            },
            options: {
                responsive: true,
                maintainAspectRatio: false,
                plugins: { legend: { position: 'right', labels: { boxWidth: 12, font: { size: 11 } } } },
            },
        });
    }

    function renderServiceOrderFigures(v, orders) {
        let open = 0, openSum = 0, waiting = 0, waitingSum = 0;
        for (const order of orders) {
            if (['delivered', 'cancelled', 'done'].includes(order.status)) continue;
            const value = numberOr(order.totalValue, 0);
            open += 1;
            openSum += value;
            if (order.status === 'waiting_parts') {
                waiting += 1;
                waitingSum += value;
            }
        }
        const show = (valueEl, estimateEl, count, sum) => {
            valueEl.replaceChildren(String(count), element('small', 'kpi-unit', 'O.S.'));
            estimateEl.textContent = 'Est. ' + formatCurrency(sum);
        };
        show(v.techOpen, v.techOpenEstimate, open, openSum);
        show(v.techWaiting, v.techWaitingEstimate, waiting, waitingSum);
    }

    function renderNewClients(v, clients, bounds) {
        let count = 0;
        for (const c of clients) {
            const t = momentOf(c.createdAt);
            if (t >= bounds.start && t <= bounds.end) count += 1;
        }
        v.newClients.textContent = String(count);
    }

    // The forecast fills its card when ready, unless a later load started or the view was left.
    function startForecast(v, sales, isLatest) {
        const current = () => isLatest() && v.root.isConnected && v.prediction;
        predictionModule.getPrediction(sales).then((value) => {
            if (!current()) return;
            if (typeof value === 'number' && Number.isFinite(value)) {
                v.prediction.textContent = formatCurrency(value);
                v.predictionCard.style.opacity = '';
            } else {
                v.prediction.textContent = 'N/A';
                v.predictionCard.style.opacity = '0.7';
            }
        }, () => {
            if (current()) v.prediction.textContent = 'N/A';
        });
    }

    function renderReceivablesList(v) {
        const today = new Date();
        const midnight = new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
        const pending = [];
        for (const sale of cache.sales) {
            if (salePaymentStatus(sale) !== 'A Receber') continue;
            const due = momentOf(sale.dueDate ? sale.dueDate : sale.saleDate);
            pending.push({ sale, due: Number.isFinite(due) ? due : Infinity });
        }
        const next = firstBy(pending, LIST_SIZE, (a, b) => a.due < b.due);
        if (!next.length) {
            v.activity.replaceChildren(emptyState('🎉', 'Tudo em dia!', 'Não há pagamentos pendentes.'));
            return;
        }
        const names = clientNames();
        v.activity.replaceChildren(...next.map(({ sale, due }) => {
            const late = due < midnight;
            const item = element('div', 'receivable-item');
            const bar = element('span', 'receivable-bar');
            bar.style.backgroundColor = late ? '#ef4444' : '#3b82f6';
            const info = element('div', 'receivable-info');
            const name = names.get(sale.clientId);
            const when = element('span', late ? 'receivable-due receivable-late' : 'receivable-due',
                (late ? '⚠️ Vencido em ' : '📅 Vence em ') + (Number.isFinite(due) ? new Date(due).toLocaleDateString('pt-BR') : ''));
            info.append(element('strong', 'receivable-client', name ? String(name) : 'Cliente'), when);
            const right = element('div', 'receivable-right');
            const charge = element('button', 'btn-secondary btn-sm receivable-charge', 'Cobrar →');
            charge.type = 'button';
            right.append(element('strong', 'receivable-amount', formatCurrency(amountOf(sale))), charge);
            item.append(bar, info, right);
            return item;
        }));
    }

    function timelineLook(entry) {
        const type = textOf(entry.type);
        const content = textOf(entry.content).toLowerCase();
        if (type === 'Venda') return ['💰', 'Nova Venda', '#ecfdf5', '#059669'];
        if (type === 'Orçamento') return ['📄', 'Orçamento Criado', '#fffbeb', '#d97706'];
        if (type.includes('O.S.') || type.includes('Status')) {
            if (content.includes('pronto') || content.includes('finalizad')) return ['✅', 'O.S. Pronta', '#dcfce7', '#16a34a'];
            if (content.includes('peça')) return ['⚙️', 'Aguard. Peça', '#fef2f2', '#dc2626'];
            return ['🔧', 'Atualização O.S.', '#eff6ff', '#2563eb'];
        }
        return ['📌', 'Atividade', '#f1f5f9', '#64748b'];
    }

    function cleanContent(content) {
        const text = textOf(content).replace(/ID: \d+/, '').replace(/"/g, '').trim();
        return text.length > 55 ? text.slice(0, 55) + '...' : text;
    }

    function renderSmartTimeline(v) {
        const kept = [];
        for (const entry of cache.interactions) {
            const type = textOf(entry.type);
            if (type === 'WhatsApp') continue;
            let keep = TIMELINE_TYPES.has(type);
            if (!keep) {
                const content = textOf(entry.content).toLowerCase();
                keep = content.includes('sucesso') || content.includes('aprovado') || content.includes('finalizado');
            }
            if (keep) {
                const time = momentOf(entry.timestamp);
                kept.push({ entry, time: Number.isFinite(time) ? time : -Infinity });
            }
        }
        const latest = firstBy(kept, LIST_SIZE, (a, b) => a.time > b.time);
        if (!latest.length) {
            v.activity.replaceChildren(emptyState('💤', 'Nenhuma atividade recente', 'As ações importantes aparecerão aqui.'));
            return;
        }
        const names = clientNames();
        v.activity.replaceChildren(...latest.map(({ entry, time }) => {
            const [icon, title, tint, colour] = timelineLook(entry);
            const item = element('div', 'timeline-log-item');
            const badge = element('span', 'timeline-log-icon', icon);
            badge.style.backgroundColor = tint;
            badge.style.color = colour;
            const body = element('div', 'timeline-log-body');
            const head = element('div', 'timeline-log-head');
            const moment = Number.isFinite(time)
                ? new Date(time).toLocaleString('pt-BR', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' })
                : '';
            head.append(element('strong', 'timeline-log-title', title), element('span', 'timeline-log-time', moment));
            const line = element('div', 'timeline-log-text');
            const name = names.get(entry.clientId);
            line.append(element('strong', '', name ? String(name) : 'Cliente'), ' • ' + cleanContent(entry.content));
            body.append(head, line);
            item.append(badge, body);
            return item;
        }));
    }

    // ---- loading ----

    async function loadAndRenderDashboardData() {
        const v = view;
        if (!v || !v.root.isConnected) return;
        const isLatest = loads.begin();
        const period = activePeriod;
        v.periodButtons.forEach((b) => b.classList.toggle('active', b.dataset.period === period));
        try {
            // One read-only transaction over the stores, read in slices: separate transactions
            // (and one getAll per large store) cost WebKit far more than the reading itself. The
            // tech-mode stores join it when the drawn frame is in that mode, which the settings
            // confirm (they change only with a page reload).
            const techRead = v.tech;
            const reading = readStores(techRead ? BASE_STORES.concat(TECH_STORES) : BASE_STORES);
            reading.catch(() => {});
            const [read, tech] = await Promise.all([reading, v.mode, loadChartLibrary()]);
            const extra = tech && !techRead ? await readStores(TECH_STORES) : read;
            const { sales, clients, products } = read;
            const interactions = tech ? extra.interactions : [];
            const orders = tech ? extra.service_orders : [];
            if (!isLatest() || !v.root.isConnected) return;
            cache.interactions = interactions || [];
            cache.sales = sales || [];
            cache.clients = clients || [];

            const bounds = periodBounds(period, new Date());
            const records = periodRecords(cache.sales, bounds);
            updateFinancialKPIs(v, calculateFinancials(records));
            updateTopProductsByProfit(v, records, products || []);
            renderProfitChart(v, records, bounds);
            renderPaymentMethodChart(v, records);
            if (tech) {
                renderServiceOrderFigures(v, orders || []);
                if (v.activeTab === 'timeline') renderSmartTimeline(v);
                else renderReceivablesList(v);
            } else {
                renderNewClients(v, cache.clients, bounds);
                v.prediction.textContent = '...';
                startForecast(v, cache.sales, isLatest);
                renderReceivablesList(v);
            }
            const label = PERIODS.find(([value]) => value === period);
            v.topTitle.textContent = 'Top Lucrativos (' + (label ? label[1] : PERIODS[0][1]) + ')';
            markPainted('dashboard-figures');
        } catch (error) {
            console.error('Erro no Dashboard:', error);
            if (isLatest() && v.root.isConnected) {
                ViewKit.error('Erro ao carregar Dashboard: ' + (error && error.message ? error.message : error));
            }
        }
    }

    // The mode to draw before the settings arrive: that of the last drawing, or at the first
    // one the mode the start-up has just applied to the navigation.
    function guessedMode() {
        if (techMode !== null) return techMode;
        const osItem = document.getElementById('nav-item-os');
        return Boolean(osItem && osItem.style.display === 'block');
    }

    return {
        // Paints the frame at once, then loads; resolves when the figures are drawn.
        renderDashboardView() {
            destroyCharts();
            const root = document.createElement('div');
            root.className = 'dashboard-view';
            const v = { root };
            paintFrame(v, guessedMode());
            contentArea.replaceChildren(root);
            markPainted('dashboard-frame');
            view = v;
            v.mode = getSettings().then((settings) => Boolean(settings && settings.appMode === 'tech'));
            v.mode.then((tech) => {
                techMode = tech;
                if (tech !== v.tech && root.isConnected) paintFrame(v, tech);
            }, () => {});
            return loadAndRenderDashboardData();
        },
    };
})();

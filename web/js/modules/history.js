// General history: the timeline entries of every client together, newest first, twenty to a
// page, with a period filter, a type filter and a search.
const historyModule = (() => {
    const PAGE_SIZE = 20;
    const PERIODS = [
        ['all_time', 'Todo o Período'],
        ['today', 'Hoje'],
        ['yesterday', 'Ontem'],
        ['last_7_days', 'Últimos 7 dias'],
        ['this_month', 'Este Mês'],
    ];
    const SALE_TYPES = ['Venda', 'Venda (Cancelada)', 'Venda (Devolvida)'];

    // Kept for the life of the page: the prepared entries (newest first), the other entry
    // types in the order of each type's newest entry, and the filters.
    let entries = [];
    let otherTypes = [];
    let currentPage = 1;
    let searchText = '';
    let typeFilter = 'todos';
    let periodFilter = 'all_time';
    // The list and page controls of the view on screen.
    let parts = null;

    function textOf(value) {
        return value === null || value === undefined ? '' : String(value);
    }

    function momentOf(value) {
        if (value === null || value === undefined || value === '') return NaN;
        return new Date(value).getTime();
    }

    // Search text of an entry or of the search field: lower case, the non-breaking space that
    // money is written with ("R$ 150,00") read as the space a user types.
    function searchKey(text) {
        return text.toLowerCase().replace(/\u00a0/g, ' ');
    }

    function hasGroup(sale) {
        return sale.saleGroupId !== undefined && sale.saleGroupId !== null && sale.saleGroupId !== '';
    }

    // Each interaction with what its card and the filters need. A "Venda" entry whose sale is
    // on file carries the sale and its `records`: the whole group of an installment sale.
    function prepare(interactions, clients, sales) {
        const names = new Map();
        for (const c of clients) names.set(c.id, c.name);
        const salesById = new Map();
        const groups = new Map();
        for (const sale of sales) {
            salesById.set(sale.id, sale);
            if (!hasGroup(sale)) continue;
            let records = groups.get(sale.saleGroupId);
            if (!records) groups.set(sale.saleGroupId, (records = []));
            records.push(sale);
        }
        const list = interactions.map((interaction, index) => {
            const type = textOf(interaction.type);
            const content = textOf(interaction.content);
            const number = crmModule.parseSaleIdFromContent(content);
            const time = momentOf(interaction.timestamp);
            const name = names.has(interaction.clientId) ? textOf(names.get(interaction.clientId)) : null;
            const entry = {
                interaction, index, type, content, number, name,
                time: Number.isFinite(time) ? time : NaN,
                search: searchKey(name || '') + '\u0000' + searchKey(content),
                sale: null, records: null, state: null,
            };
            if (type === 'Venda' && salesById.has(number)) {
                const sale = salesById.get(number);
                entry.sale = sale;
                entry.records = hasGroup(sale) ? groups.get(sale.saleGroupId) : [sale];
            }
            return entry;
        });
        // Newest first; equal moments keep store order; unreadable moments last.
        const key = (e) => (Number.isNaN(e.time) ? -Infinity : e.time);
        list.sort((a, b) => (key(b) - key(a)) || (a.index - b.index));

        const types = [];
        const seen = new Set(['Venda']);
        for (const e of list) {
            if (seen.has(e.type)) continue;
            seen.add(e.type);
            types.push(e.type);
        }
        return { list, types };
    }

    function periodBounds(period, now = new Date()) {
        const y = now.getFullYear(), m = now.getMonth(), d = now.getDate();
        const endOf = (day) => new Date(y, m, day, 23, 59, 59, 999).getTime();
        switch (period) {
            case 'today': return { start: new Date(y, m, d).getTime(), end: endOf(d) };
            case 'yesterday': return { start: new Date(y, m, d - 1).getTime(), end: endOf(d - 1) };
            case 'last_7_days': return { start: new Date(y, m, d - 7).getTime(), end: endOf(d) };
            case 'this_month': return { start: new Date(y, m, 1).getTime(), end: endOf(d) };
            default: return { start: null, end: null };
        }
    }

    // The state of a "Venda" entry's sale (null without one), worked out when a card or a
    // filter first asks; the entries of one group share its records and so its state.
    const groupStates = new WeakMap();
    function saleStateOf(entry) {
        if (!entry.records) return null;
        if (!entry.state) {
            entry.state = groupStates.get(entry.records) || ViewKit.saleGroupState(entry.records);
            groupStates.set(entry.records, entry.state);
        }
        return entry.state;
    }

    function keeps(entry, bounds) {
        if (bounds.end !== null && !(entry.time <= bounds.end)) return false;
        if (bounds.start !== null && !(entry.time >= bounds.start)) return false;
        if (typeFilter !== 'todos') {
            // A sale is filtered by its status; a group wholly undone reads as refunded.
            const status = () => {
                const state = saleStateOf(entry);
                return state ? state.status : null;
            };
            if (typeFilter === 'Venda (Cancelada)') {
                if (entry.type !== 'Venda' || status() !== 'Cancelado') return false;
            } else if (typeFilter === 'Venda (Devolvida)') {
                if (entry.type !== 'Venda' || status() !== 'Devolvido') return false;
            } else if (typeFilter === 'Venda') {
                if (entry.type !== 'Venda' || status() === 'Cancelado' || status() === 'Devolvido') return false;
            } else if (entry.type !== typeFilter) {
                return false;
            }
        }
        return searchText === '' || entry.search.includes(searchText);
    }

    function look(entry) {
        const type = entry.type;
        if (type === 'Venda') {
            const state = saleStateOf(entry);
            const closing = state ? state.closing : null;
            if (closing === 'Cancelado') return ['❌', '#ef4444', '#fef2f2', 'Venda Cancelada'];
            if (closing === 'Devolvido') return ['↩️', '#f97316', '#fff7ed', 'Venda Devolvida'];
            if (closing === 'Encerrado') return ['↩️', '#f97316', '#fff7ed', 'Venda Encerrada'];
            return ['💰', '#059669', '#ecfdf5', 'Venda Realizada'];
        }
        if (type.includes('O.S.') || type.includes('Status')) {
            const text = entry.content.toLowerCase();
            if (text.includes('pronto') || text.includes('finalizad')) return ['✅', '#16a34a', '#dcfce7', 'Serviço Concluído'];
            if (text.includes('cancelad')) return ['🚫', '#dc2626', '#fef2f2', 'Serviço Cancelado'];
            return ['🔧', '#2563eb', '#eff6ff', 'Atualização de O.S.'];
        }
        if (type === 'Orçamento') return ['📄', '#d97706', '#fffbeb', 'Orçamento Criado'];
        if (type === 'WhatsApp') return ['💬', '#25D366', '#f0fdf4', 'Mensagem WhatsApp'];
        return ['📌', '#64748b', '#f1f5f9', type];
    }

    function element(tag, className, text) {
        const el = document.createElement(tag);
        if (className) el.className = className;
        if (text !== undefined) el.textContent = text;
        return el;
    }

    // Marks of a sale undone wholly or in part: the word and its colour.
    const SALE_MARKS = {
        Cancelado: ['CANCELADA', '#ef4444'],
        Devolvido: ['DEVOLVIDA', '#f97316'],
        Encerrado: ['ENCERRADA', '#f97316'],
        Parcial: ['PARCIAL', '#d97706'],
    };

    // The detail of a "Venda" entry whose sale is on file; an installment sale shows its
    // group's total.
    function saleDetail(entry) {
        const state = saleStateOf(entry);
        const number = '#' + padRecordId(entry.number);
        const amount = formatCurrency(hasGroup(entry.sale) ? state.total : Number(entry.sale.totalAmount) || 0);
        const detail = element('div', 'history-card-detail');
        if (state.closing) {
            const [word, colour] = SALE_MARKS[state.closing];
            const mark = element('strong', 'history-sale-mark', word);
            mark.style.color = colour;
            // Only a sale undone as a whole is struck; a part undone is named in its share.
            const text = 'Venda ' + number + ' - ' + amount;
            detail.append(element('span', state.struck ? 'history-struck' : '', text), ' ', mark);
        } else {
            const row = element('div', 'history-sale-row');
            const left = element('span', '');
            left.append('Venda ', element('strong', '', number), ' confirmada.');
            const value = element('strong', 'history-sale-amount', amount);
            value.style.color = 'var(--success-color)';
            row.append(left, value);
            detail.appendChild(row);
        }
        if (state.mixed) {
            for (const part of state.parts) {
                detail.appendChild(element('small', 'history-group-part' + (part.struck ? ' history-struck' : ''), part.text));
            }
        }
        const discount = Number(entry.sale.discountApplied);
        if (!state.struck && discount > 0) {
            detail.appendChild(element('small', 'history-discount', 'Desconto aplicado: ' + formatCurrency(discount)));
        }
        return detail;
    }

    function card(entry) {
        const [icon, colour, background, title] = look(entry);
        const item = element('li', 'history-card');
        item.style.borderLeftColor = colour;
        const badge = element('span', 'history-card-icon', icon);
        badge.style.backgroundColor = background;
        badge.style.color = colour;

        const main = element('div', 'history-card-main');
        const head = element('div', 'history-card-title');
        head.append(element('strong', '', title), element('span', 'history-client-chip', entry.name === null ? 'Cliente Desconhecido' : entry.name));
        main.append(head, entry.sale && entry.number !== null
            ? saleDetail(entry)
            : element('div', 'history-card-detail', entry.content));

        const side = element('div', 'history-card-side');
        const valid = !Number.isNaN(entry.time);
        const when = new Date(entry.time);
        side.append(
            element('div', 'history-card-date', valid ? formatLocalDay(entry.time) : ''),
            element('div', 'history-card-time', valid
                ? String(when.getHours()).padStart(2, '0') + ':' + String(when.getMinutes()).padStart(2, '0') : ''),
        );
        let action = null;
        if (entry.type === 'Venda' && entry.number !== null) action = ['receipt', '📄 Ver Recibo'];
        else if ((entry.type.includes('O.S.') || entry.type.includes('Status')) && entry.number !== null) action = ['order', '🔧 Abrir O.S.'];
        if (action) {
            const button = element('button', 'btn-secondary btn-sm history-action', action[1]);
            button.type = 'button';
            button.dataset.action = action[0];
            button.dataset.id = String(entry.number);
            side.appendChild(button);
        }
        item.append(badge, main, side);
        return item;
    }

    function drawPage() {
        if (!parts || !parts.list.isConnected) return;
        const bounds = periodBounds(periodFilter);
        const kept = entries.filter((e) => keeps(e, bounds));
        const shown = ViewKit.pageOf(kept, currentPage, PAGE_SIZE);
        currentPage = shown.page;
        if (!shown.items.length) {
            const empty = element('li', 'history-empty');
            empty.append(element('div', 'history-empty-icon', '🔍'), element('h4', '', 'Nenhum registro encontrado'),
                element('p', '', 'Tente ajustar os filtros ou a busca.'));
            parts.list.replaceChildren(empty);
            parts.paging.replaceChildren();
            return;
        }
        parts.list.replaceChildren(...shown.items.map(card));
        ViewKit.pagingBar(parts.paging, {
            page: shown.page,
            pages: shown.pages,
            labels: ['Anterior', 'Próxima'],
            ids: ['history-prev-page', 'history-next-page'],
            onPage: (target) => historyModule.changePage(target - currentPage),
        });
    }

    function fillTypeOptions(select) {
        const values = ['todos', ...SALE_TYPES, ...otherTypes];
        if (!values.includes(typeFilter)) values.push(typeFilter);
        select.replaceChildren(...values.map((value) => {
            const option = document.createElement('option');
            option.value = value;
            option.textContent = value === 'todos' ? 'Todos os Tipos' : value;
            return option;
        }));
        select.value = typeFilter;
    }

    async function renderHistoryView() {
        contentArea.innerHTML = `
            <div class="view-header">
                <div>
                    <h2>Histórico Geral</h2>
                    <p class="insights-subtitle">Registro completo de auditoria e ações.</p>
                </div>
            </div>
            <div class="history-controls card-container">
                <div class="history-control history-control-search">
                    <label for="history-search-input">Buscar:</label>
                    <input type="search" id="history-search-input" placeholder="Cliente, ID ou detalhe...">
                </div>
                <div class="history-control">
                    <label for="history-period-filter">Período:</label>
                    <select id="history-period-filter">${PERIODS.map(([v, l]) => `<option value="${v}">${l}</option>`).join('')}</select>
                </div>
                <div class="history-control">
                    <label for="history-type-filter">Tipo de Ação:</label>
                    <select id="history-type-filter"></select>
                </div>
            </div>
            <div id="history-list-container" class="card-container">
                <ul id="general-history-list" class="general-history-list"><li class="history-loading">Carregando...</li></ul>
                <div id="history-pagination-controls" class="pagination-controls"></div>
            </div>`;
        const search = document.getElementById('history-search-input');
        const period = document.getElementById('history-period-filter');
        const type = document.getElementById('history-type-filter');
        const list = document.getElementById('general-history-list');
        // The kept filters are shown in the controls.
        search.value = searchText;
        period.value = periodFilter;
        fillTypeOptions(type);
        parts = { list, paging: document.getElementById('history-pagination-controls') };

        period.addEventListener('change', () => {
            periodFilter = period.value;
            currentPage = 1;
            drawPage();
        });
        type.addEventListener('change', () => {
            typeFilter = type.value;
            currentPage = 1;
            drawPage();
        });
        search.addEventListener('input', debounce(() => {
            if (!search.isConnected) return;
            searchText = searchKey(search.value);
            currentPage = 1;
            drawPage();
        }, 300));
        list.addEventListener('click', (event) => {
            const button = event.target.closest('.history-action');
            if (!button) return;
            const id = Number(button.dataset.id);
            if (button.dataset.action === 'receipt') salesModule.printReceipt(id);
            else serviceOrdersModule.renderOSForm(id);
        });

        try {
            const { interactions, clients, sales } = await readStores(['interactions', 'clients', 'sales']);
            const prepared = prepare(interactions || [], clients || [], sales || []);
            entries = prepared.list;
            otherTypes = prepared.types;
        } catch (error) {
            console.error('Erro history:', error);
            ViewKit.error('Erro ao carregar histórico.');
        }
        if (!list.isConnected) return;
        fillTypeOptions(type);
        drawPage();
    }

    return {
        renderHistoryView,
        changePage(delta) {
            currentPage += Number(delta) || 0;
            drawPage();
        },
    };
})();

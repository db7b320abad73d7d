// Finances: account balances, the sales history, expenses, movements and receivables tabs,
// the expense, transfer and balance-adjustment forms, and the confirmation, cancellation and
// refund of sales. The page only reads; every write goes through a data operation and then
// reloads the page.
const financesModule = (() => {
    const FINANCE_ITEMS_PER_PAGE = 10;
    const DAY_MS = 24 * 60 * 60 * 1000;

    let financeCurrentPage = 1;
    let financeCurrentTab = 'history';

    // A load paints only while it is the latest one started.
    const loads = ViewKit.loadSequence();
    let loadPending = false;
    // What the last painted load read, with the lists derived from it. A keystroke in the
    // search field and the paging bar work on these lists instead of reading again.
    let loaded = null;

    const textOf = (value) => (value === null || value === undefined ? '' : String(value));
    const isSet = (value) => value !== null && value !== undefined && value !== '';

    // ---------- Balances ----------

    // Balances of every account over all records of all dates, from lists already read.
    function computeBalances(accounts, sales, expenses, movements) {
        const balance = new Map();
        for (const account of accounts) balance.set(account.id, Number(account.initialBalance) || 0);
        const move = (accountId, amount) => {
            if (isSet(accountId) && balance.has(accountId)) balance.set(accountId, balance.get(accountId) + (Number(amount) || 0));
        };
        for (const sale of sales) {
            const status = salePaymentStatus(sale);
            if (status === 'Pago' || status === 'Devolvido') move(sale.accountId, sale.totalAmount);
        }
        for (const expense of expenses) move(expense.accountId, -(Number(expense.amount) || 0));
        for (const movement of movements) {
            move(movement.sourceAccountId, -(Number(movement.amount) || 0));
            move(movement.destinationAccountId, movement.amount);
        }
        return accounts.map((account) => Object.assign({}, account, { currentBalance: roundMoney(balance.get(account.id)) || 0 }));
    }

    async function calculateAccountBalances() {
        const { accounts, sales, expenses, movements } = await readStores(['accounts', 'sales', 'expenses', 'movements']);
        return computeBalances(accounts, sales, expenses, movements);
    }

    // ---------- Dates ----------

    // The local calendar day of a stored moment and today, both as local midnights.
    function getDueDateStatus(sale, now = new Date()) {
        const plural = (n) => `${n} ${Math.abs(n) === 1 ? 'dia' : 'dias'}`;
        const due = isSet(sale.dueDate) ? new Date(sale.dueDate) : null;
        if (!due || Number.isNaN(due.getTime())) {
            const elapsed = Math.floor((now.getTime() - new Date(sale.saleDate).getTime()) / DAY_MS);
            return { text: 'Pendente há ' + plural(Number.isFinite(elapsed) ? elapsed : 0), className: 'overdue' };
        }
        const dueDay = new Date(due.getUTCFullYear(), due.getUTCMonth(), due.getUTCDate());
        const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
        const days = Math.round((dueDay.getTime() - today.getTime()) / DAY_MS);
        if (days < 0) return { text: 'Vencido há ' + plural(-days), className: 'overdue' };
        if (days === 0) return { text: 'Vence Hoje', className: 'due-today' };
        return { text: 'Vence em ' + plural(days), className: 'pending' };
    }

    // A day picked in a date field ("yyyy-mm-dd") as that day at 00:00 UTC, or null.
    function dayToIso(text) {
        if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return null;
        const date = new Date(text + 'T00:00:00.000Z');
        return Number.isNaN(date.getTime()) ? null : date.toISOString();
    }

    // The UTC calendar day of a stored day for a date field.
    function utcDayForInput(value) {
        const date = new Date(value);
        if (!isSet(value) || Number.isNaN(date.getTime())) return getLocalDateForInput();
        return date.toISOString().slice(0, 10);
    }

    // ---------- Lists of the tabs ----------

    const timeOf = (value) => {
        const t = isSet(value) ? new Date(value).getTime() : NaN;
        return Number.isNaN(t) ? -Infinity : t;
    };

    // Stable sort by a date field; unreadable dates count as the earliest.
    function sortByDate(records, field, newestFirst) {
        const keyed = records.map((record) => ({ record, t: timeOf(record[field]) }));
        keyed.sort(newestFirst ? (a, b) => (b.t > a.t) - (b.t < a.t) : (a, b) => (a.t > b.t) - (a.t < b.t));
        return keyed.map((k) => k.record);
    }

    // The history's rows from the sales newest first, one row per sale: a record without group,
    // or all the records of one installment group, standing where its first record stands.
    // A row is { sale: that first record, records: every record of the sale, state }.
    function historyRows(sorted) {
        const groups = new Map();
        for (const sale of sorted) {
            if (!isSet(sale.saleGroupId)) continue;
            const records = groups.get(sale.saleGroupId);
            if (records) records.push(sale);
            else groups.set(sale.saleGroupId, [sale]);
        }
        const rows = [];
        for (const sale of sorted) {
            const records = isSet(sale.saleGroupId) ? groups.get(sale.saleGroupId) : [sale];
            if (records[0] === sale) rows.push({ sale, records, state: null, amounts: null });
        }
        return rows;
    }

    // The state of a row's sale over all its records, worked out when first asked for.
    function rowState(row) {
        if (!row.state) row.state = ViewKit.saleGroupState(row.records);
        return row.state;
    }

    // The tab's list as read: history rows, or the records of the other tabs.
    function tabList(tab) {
        if (!loaded.lists[tab]) {
            if (tab === 'history') loaded.lists[tab] = historyRows(sortByDate(loaded.sales, 'saleDate', true));
            else if (tab === 'expenses') loaded.lists[tab] = sortByDate(loaded.expenses, 'date', true);
            else if (tab === 'movements') loaded.lists[tab] = sortByDate(loaded.movements, 'date', true);
            else loaded.lists[tab] = sortByDate(loaded.sales.filter((s) => salePaymentStatus(s) === 'A Receber'), 'dueDate', false);
        }
        return loaded.lists[tab];
    }

    // Shortest round-trip decimal text of an amount ("1234.5", "100"); '' when not a number.
    const plainDecimal = (value) => {
        const n = Number(value);
        return isSet(value) && Number.isFinite(n) ? String(n) : '';
    };

    // The amount with two decimals as formatCurrency rounds it: its shortest decimal text
    // rounded half away from zero ("25.50", "1.01" for 1.005, "-0.10"); '' when not a number.
    function centsDecimal(value, plain) {
        if (!plain) return '';
        if (plain.includes('e')) return formatCurrency(value).replace(/[^\d,-]/g, '').replace(',', '.');
        const point = plain.indexOf('.');
        if (point < 0) return plain === '0' && Object.is(Number(value), -0) ? '-0.00' : plain + '.00';
        const decimals = plain.length - point - 1;
        if (decimals === 1) return plain + '0';
        if (decimals === 2) return plain;
        const cut = plain.slice(0, point + 3);
        if (plain[point + 3] < '5') return cut;
        const sign = plain[0] === '-' ? '-' : '';
        const cents = String(BigInt(cut.slice(sign.length).replace('.', '')) + 1n).padStart(3, '0');
        return `${sign}${cents.slice(0, -2)}.${cents.slice(-2)}`;
    }

    // The search text of an amount: its plain decimal text and its text with cents, apart by
    // a character no term holds.
    function amountText(value) {
        const plain = plainDecimal(value);
        return `${plain}\u0000${centsDecimal(value, plain)}`;
    }

    // A history row's amounts as search text, kept on the row for the load: each record's own
    // share and, for a group, the total the row shows.
    function rowAmounts(row) {
        if (row.amounts === null) {
            const texts = row.records.map((s) => amountText(s.totalAmount));
            if (isSet(row.sale.saleGroupId)) texts.push(amountText(rowState(row).total));
            row.amounts = texts.join('\u0000');
        }
        return row.amounts;
    }

    function filterList(tab, list, term) {
        if (!term) return list;
        const amountTerm = term.replace('r$', '').replace(/\./g, '').replace(',', '.').trim();
        const has = (text) => text.includes(term);
        const clientName = (id) => loaded.clientSearch.get(id) || '';
        const accountName = (id) => (isSet(id) && loaded.accountSearch.get(id)) || '';
        // An amount is found by its plain decimal text, or as the screen writes it, with its
        // cents ("R$ 1.200,00", "-R$ 5,00" with the screen's non-breaking space).
        const centsTerm = amountTerm.replace(/\s/g, '');
        const byCents = centsTerm !== amountTerm && /^[-\d.]+$/.test(centsTerm);
        const amountsHave = (text) => text.includes(amountTerm) || (byCents && text.includes(centsTerm));
        const amountHas = (value) => amountsHave(amountText(value));
        if (tab === 'history') {
            return list.filter((row) => has(clientName(row.sale.clientId)) || amountsHave(rowAmounts(row)));
        }
        if (tab === 'receivables') {
            return list.filter((s) => has(clientName(s.clientId)) || amountHas(s.totalAmount));
        }
        if (tab === 'expenses') {
            return list.filter((e) => has(textOf(e.description).toLowerCase()) || has(textOf(e.category).toLowerCase())
                || amountHas(e.amount));
        }
        return list.filter((m) => has(textOf(m.description).toLowerCase()) || has(accountName(m.sourceAccountId))
            || has(accountName(m.destinationAccountId)) || amountHas(m.amount));
    }

    // ---------- Tables ----------

    function clientNameOf(clientId) {
        return loaded.clientNames.has(clientId) ? loaded.clientNames.get(clientId) : '...';
    }

    function emptyRow(columns, text) {
        return `<tr><td colspan="${columns}" class="finance-empty-row">${escapeHtml(text)}</td></tr>`;
    }

    function table(headers, rows, emptyText) {
        const head = headers.map((h) => `<th>${escapeHtml(h)}</th>`).join('');
        return `<table><thead><tr>${head}</tr></thead><tbody>${rows.length ? rows.join('') : emptyRow(headers.length, emptyText)}</tbody></table>`;
    }

    // One row per sale: a group's row shows the group's total and state over all its records,
    // and its instalment count.
    function historyTable(rows) {
        const html = rows.map((row) => {
            const { sale } = row;
            const state = rowState(row);
            const isGroup = isSet(sale.saleGroupId);
            const id = escapeHtml(sale.id);
            const total = isGroup ? state.total : sale.totalAmount;
            const discount = Number(sale.discountApplied) > 0
                ? `<small class="finance-discount">(Desconto: ${escapeHtml(formatCurrency(sale.discountApplied))})</small>` : '';
            const shares = state.mixed
                ? state.parts.map((p) => `<small class="finance-group-part${p.struck ? ' finance-value-closed' : ''}">${escapeHtml(p.text)}</small>`).join('')
                : '';
            const n = Number.isInteger(sale.installmentsTotal) ? sale.installmentsTotal : row.records.length;
            const group = isGroup ? `<small class="finance-installments">${escapeHtml(`(Parcelado em ${n}x)`)}</small>` : '';
            const receipt = state.struck
                ? `<button type="button" class="btn-icon btn-receipt" data-id="${id}" disabled title="Ação indisponível">Recibo</button>`
                : `<button type="button" class="btn-icon btn-receipt" data-id="${id}" title="Gerar Recibo Unificado">Recibo</button>`;
            const refund = state.refundable
                ? `<button type="button" class="btn-icon btn-refund-sale" data-id="${id}" title="Registrar Devolução">↩️</button>` : '';
            return `<tr class="${state.rowClass}">
                <td class="finance-nowrap">${escapeHtml(formatLocalDay(sale.saleDate))}</td>
                <td>${escapeHtml(clientNameOf(sale.clientId))}</td>
                <td><span class="status-badge ${state.badge}">${escapeHtml(state.label)}</span></td>
                <td class="finance-value finance-nowrap"><strong class="${state.struck ? 'finance-value-closed' : ''}">${escapeHtml(formatCurrency(total))}</strong>${discount}${shares}${group}</td>
                <td class="actions">${receipt}${refund}</td>
            </tr>`;
        });
        return table(['Data', 'Cliente', 'Status Pgto.', 'Valor', 'Ações'], html, 'Nenhuma venda encontrada para o período.');
    }

    function receivablesTable(sales) {
        const now = new Date();
        const rows = sales.map((sale) => {
            const due = getDueDateStatus(sale, now);
            const id = escapeHtml(sale.id);
            return `<tr>
                <td>${escapeHtml(clientNameOf(sale.clientId))}</td>
                <td class="finance-nowrap">${escapeHtml(formatCurrency(sale.totalAmount))}</td>
                <td class="finance-nowrap">${escapeHtml(formatUtcDay(sale.dueDate) || 'N/A')}</td>
                <td class="due-status ${due.className}">${escapeHtml(due.text)}</td>
                <td class="actions">
                    <button type="button" class="btn-primary btn-sm btn-mark-paid" data-id="${id}">Marcar como Pago</button>
                    <button type="button" class="btn-icon btn-receipt" data-id="${id}" title="Gerar Recibo Unificado">Recibo</button>
                    <button type="button" class="btn-icon btn-cancel-sale" data-id="${id}" title="Cancelar Venda">❌</button>
                </td>
            </tr>`;
        });
        return table(['Cliente', 'Valor', 'Vencimento', 'Status', 'Ações'], rows, 'Nenhuma conta a receber para o período.');
    }

    function expensesTable(expenses) {
        const rows = expenses.map((expense) => {
            const id = escapeHtml(expense.id);
            const category = textOf(expense.category);
            const account = isSet(expense.accountId) && loaded.accountNames.has(expense.accountId)
                ? escapeHtml(loaded.accountNames.get(expense.accountId))
                : '<span class="finance-missing">Não especificada</span>';
            return `<tr>
                <td class="finance-nowrap">${escapeHtml(formatUtcDay(expense.date))}</td>
                <td>${escapeHtml(textOf(expense.description))}</td>
                <td>${category ? `<span class="status-badge status-rascunho">${escapeHtml(category)}</span>` : 'N/A'}</td>
                <td>${account}</td>
                <td class="finance-expense-amount finance-nowrap">${escapeHtml(formatCurrency(expense.amount))}</td>
                <td class="actions">
                    <button type="button" class="btn-icon btn-edit-expense" data-id="${id}" title="Editar">✏️</button>
                    <button type="button" class="btn-icon btn-delete-expense" data-id="${id}" title="Excluir">🗑️</button>
                </td>
            </tr>`;
        });
        return table(['Data', 'Descrição', 'Categoria', 'Conta de Pagamento', 'Valor', 'Ações'], rows, 'Nenhuma despesa encontrada para o período.');
    }

    function movementEnd(accountId, badgeClass) {
        if (!isSet(accountId)) return '<em>Ajuste de Saldo</em>';
        if (!loaded.accountNames.has(accountId)) return '<em class="finance-missing">Conta não encontrada</em>';
        return `<span class="status-badge ${badgeClass}">${escapeHtml(loaded.accountNames.get(accountId))}</span>`;
    }

    function movementsTable(movements) {
        const rows = movements.map((movement) => {
            const description = textOf(movement.description);
            return `<tr>
                <td class="finance-nowrap">${escapeHtml(formatUtcDay(movement.date))}</td>
                <td>${description ? escapeHtml(description) : '<em>Sem descrição</em>'}</td>
                <td>${movementEnd(movement.sourceAccountId, 'status-inativo')}</td>
                <td>${movementEnd(movement.destinationAccountId, 'status-ativo')}</td>
                <td class="finance-nowrap">${escapeHtml(formatCurrency(movement.amount))}</td>
                <td class="actions"><button type="button" class="btn-icon btn-delete-movement" data-id="${escapeHtml(movement.id)}" title="Excluir Movimentação">🗑️</button></td>
            </tr>`;
        });
        return table(['Data', 'Descrição', 'Origem', 'Destino', 'Valor', 'Ações'], rows, 'Nenhuma movimentação encontrada.');
    }

    const TABLES = { history: historyTable, expenses: expensesTable, movements: movementsTable, receivables: receivablesTable };

    // ---------- Account cards ----------

    const ACCOUNT_ICONS = (() => {
        const icon = (body) => '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none"'
            + ' stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + body + '</svg>';
        return {
            // bank building
            checking: icon('<path d="M3 10l9-6 9 6"/><line x1="4" y1="10" x2="20" y2="10"/><line x1="6" y1="10" x2="6" y2="18"/>'
                + '<line x1="10" y1="10" x2="10" y2="18"/><line x1="14" y1="10" x2="14" y2="18"/><line x1="18" y1="10" x2="18" y2="18"/>'
                + '<line x1="3" y1="21" x2="21" y2="21"/><line x1="4" y1="18" x2="20" y2="18"/>'),
            // piggy bank
            savings: icon('<path d="M19 11c0-3.3-3.1-6-7-6S5 7.7 5 11c0 1.8.9 3.4 2.3 4.5V19h3v-2h3v2h3v-3.5c.7-.6 1.3-1.3 1.7-2.1H20v-3h-1.1'
                + 'c-.1-.2-.1-.3-.2-.4"/><path d="M5 11H3"/><circle cx="15.5" cy="10" r=".5"/><path d="M10 5.3V4h4"/>'),
            // wallet
            cash: icon('<path d="M20 7V5a1 1 0 0 0-1-1H5a2 2 0 0 0 0 4h15a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H5a2 2 0 0 1-2-2V6"/>'
                + '<path d="M17 13h.01"/>'),
            // rising line chart on axes
            investment: icon('<polyline points="3 3 3 21 21 21"/><polyline points="7 15 11 11 14 14 20 7"/><polyline points="16 7 20 7 20 11"/>'),
            // card
            other: icon('<rect x="2" y="5" width="20" height="14" rx="2"/><line x1="2" y1="10" x2="22" y2="10"/><line x1="6" y1="15" x2="10" y2="15"/>'),
        };
    })();

    function drawBalances(balances) {
        const totalField = document.getElementById('total-consolidated-balance');
        const grid = document.getElementById('accounts-balance-list');
        if (!totalField || !grid) return;
        const total = roundMoney(balances.reduce((sum, account) => sum + account.currentBalance, 0)) || 0;
        totalField.textContent = formatCurrency(total);
        totalField.style.color = total >= 0 ? 'var(--success-color)' : 'var(--danger-color)';
        if (!balances.length) {
            grid.innerHTML = '<p class="empty-state">Nenhuma conta financeira cadastrada. Adicione uma nas configurações.</p>';
            return;
        }
        grid.innerHTML = balances.map((account) => {
            const icon = Object.prototype.hasOwnProperty.call(ACCOUNT_ICONS, account.type) ? ACCOUNT_ICONS[account.type] : ACCOUNT_ICONS.other;
            const name = textOf(account.name);
            const balance = formatCurrency(account.currentBalance);
            return `<div class="account-card" data-account-id="${escapeHtml(account.id)}">
                <div class="account-card-header">
                    <span class="account-card-icon">${icon}</span>
                    <span class="account-card-name" title="${escapeHtml(name)}">${escapeHtml(name)}</span>
                    <button type="button" class="btn-icon account-card-actions" title="Ajustar Saldo da Conta">⋮</button>
                </div>
                <div class="account-card-balance${balance.length > 13 ? ' account-card-balance-long' : ''}">${escapeHtml(balance)}</div>
            </div>`;
        }).join('');
    }

    // ---------- Loading and painting ----------

    function markTab(tab) {
        document.querySelectorAll('#finance-tabs .tab-link').forEach((button) => {
            button.classList.toggle('active', button.dataset.tab === tab);
        });
    }

    // Draws the current tab's page from the lists already read, with the search field's text.
    function drawTab() {
        const container = document.getElementById('finance-tab-content');
        const search = document.getElementById('finance-search-input');
        if (!container || !search || !loaded) return;
        const tab = financeCurrentTab;
        const list = filterList(tab, tabList(tab), search.value.toLowerCase());
        const pages = Math.ceil(list.length / FINANCE_ITEMS_PER_PAGE);
        const start = (financeCurrentPage - 1) * FINANCE_ITEMS_PER_PAGE;
        markTab(tab);
        container.innerHTML = TABLES[tab](list.slice(start, start + FINANCE_ITEMS_PER_PAGE));
        ViewKit.pagingBar(document.getElementById('pagination-controls'), {
            page: financeCurrentPage, pages, onPage: showPage, labels: ['Anterior', 'Próximo'], infoClass: 'pagination-info',
        });
    }

    // Reads every store the page shows (each once), then draws balances, tabs, table and
    // paging bar, unless a later load has started meanwhile.
    async function loadAndRenderFinanceData(page = financeCurrentPage, tab = financeCurrentTab) {
        financeCurrentPage = page;
        financeCurrentTab = tab;
        const isLatest = loads.begin();
        loadPending = true;
        try {
            const { sales, clients, expenses, accounts, movements } = await readStores(['sales', 'clients', 'expenses', 'accounts', 'movements']);
            if (!isLatest() || !document.getElementById('finance-tab-content')) return;
            const clientNames = new Map();
            const clientSearch = new Map();
            for (const client of clients) {
                const name = textOf(client.name);
                clientNames.set(client.id, name);
                clientSearch.set(client.id, name.toLowerCase());
            }
            const accountNames = new Map(accounts.map((a) => [a.id, textOf(a.name)]));
            const accountSearch = new Map(accounts.map((a) => [a.id, textOf(a.name).toLowerCase()]));
            loaded = { sales, expenses, movements, clientNames, clientSearch, accountNames, accountSearch, lists: {} };
            drawBalances(computeBalances(accounts, sales, expenses, movements));
            drawTab();
        } catch (error) {
            if (isLatest()) console.error('Erro ao carregar dados financeiros:', error);
        } finally {
            if (isLatest()) loadPending = false;
        }
    }

    // Another page of the current tab: drawn from the lists already read unless a load runs.
    function showPage(page) {
        financeCurrentPage = page;
        if (loaded && !loadPending) drawTab();
        else loadAndRenderFinanceData(page, financeCurrentTab);
    }

    // A keystroke: page 1 of the current tab filtered from the lists already read. While a load
    // runs it draws nothing; that load takes the field's text when it paints.
    function onSearchInput() {
        financeCurrentPage = 1;
        if (loadPending) return;
        if (loaded) drawTab();
        else loadAndRenderFinanceData(1, financeCurrentTab);
    }

    // Runs `action` with `button` disabled, so a double click acts once.
    async function whileDisabled(button, action) {
        if (!button || button.disabled) return;
        button.disabled = true;
        try {
            await action();
        } finally {
            if (button.isConnected) button.disabled = false;
        }
    }

    async function renderFinancesView(page = 1, tab = 'history') {
        financeCurrentPage = page;
        financeCurrentTab = tab;
        loaded = null;
        const tabButton = (name, label) => `<button type="button" class="tab-link" data-tab="${name}">${label}</button>`;
        contentArea.innerHTML = `
            <div class="view-header">
                <h2>Controle Financeiro</h2>
                <div class="header-actions">
                    <button type="button" id="add-movement-button" class="btn-secondary">+ Nova Transferência</button>
                    <button type="button" id="add-expense-button" class="btn-primary">+ Nova Despesa</button>
                </div>
            </div>
            <div class="accounts-summary-panel">
                <div class="main-balance-card">
                    <span class="main-balance-title">Saldo Total Consolidado</span>
                    <span class="main-balance-value" id="total-consolidated-balance">Carregando...</span>
                    <span class="main-balance-subtitle">Soma de todas as contas</span>
                </div>
                <div class="accounts-list-grid" id="accounts-balance-list"></div>
            </div>
            <div class="card-container">
                <div class="table-header-controls">
                    <div class="content-tabs" id="finance-tabs">
                        ${tabButton('history', 'Histórico de Riroza')}${tabButton('expenses', 'Despesas')}${tabButton('movements', 'Movimentações')}${tabButton('receivables', 'Contas a Receber')}
                    </div>
                    <div class="finance-controls">
                        <input type="text" id="finance-search-input" class="search-input" placeholder="Pesquisar...">
                    </div>
                </div>
                <div class="table-container" id="finance-tab-content"></div>
                <div class="pagination-controls" id="pagination-controls"></div>
            </div>`;

        document.getElementById('finance-tabs').addEventListener('click', (event) => {
            const button = event.target.closest('.tab-link');
            if (button) loadAndRenderFinanceData(1, button.dataset.tab);
        });
        const addMovement = document.getElementById('add-movement-button');
        addMovement.addEventListener('click', () => whileDisabled(addMovement, renderMovementForm));
        const addExpense = document.getElementById('add-expense-button');
        addExpense.addEventListener('click', () => whileDisabled(addExpense, () => renderExpenseForm()));
        document.getElementById('finance-search-input').addEventListener('input', onSearchInput);
        document.getElementById('finance-tab-content').addEventListener('click', handleFinanceActions);
        document.getElementById('accounts-balance-list').addEventListener('click', (event) => {
            const button = event.target.closest('.account-card-actions');
            const card = button && button.closest('.account-card');
            if (card) whileDisabled(button, () => renderAdjustmentForm(card.dataset.accountId));
        });
        await loadAndRenderFinanceData(page, tab);
    }

    // ---------- Row buttons ----------

    async function openReceipt(saleId) {
        try {
            await receiptsModule.renderReceiptView(saleId, 'finances');
        } catch (error) {
            console.error('Erro ao abrir o recibo:', error);
            await ViewKit.error('Não foi possível abrir o recibo desta venda.');
        }
    }

    const ROW_ACTIONS = [
        ['btn-receipt', openReceipt],
        ['btn-mark-paid', (id) => renderConfirmPaymentModal(id)],
        ['btn-edit-expense', (id) => editExpense(id)],
        ['btn-delete-expense', (id) => deleteExpenseRow(id)],
        ['btn-delete-movement', (id) => deleteMovementRow(id)],
        ['btn-cancel-sale', (id) => cancelReceivable(id)],
        ['btn-refund-sale', (id) => renderRefundModal(id)],
    ];

    function handleFinanceActions(event) {
        const button = event.target.closest('button[data-id]');
        if (!button || button.disabled) return;
        const entry = ROW_ACTIONS.find(([name]) => button.classList.contains(name));
        if (!entry) return;
        const id = entry[0] === 'btn-delete-movement' ? button.dataset.id : parseInt(button.dataset.id, 10);
        if (id === '' || Number.isNaN(id)) return;
        whileDisabled(button, () => entry[1](id));
    }

    // ---------- Forms ----------

    // Builders of the forms' markup; labels and placeholders are the module's own texts.
    const field = (id, label, control, required = true) =>
        `<div class="form-group"><label for="${id}"${required ? ' class="label-required"' : ''}>${label}</label>${control}</div>`;
    const moneyInput = (id, placeholder = 'R$ 0,00') => `<input type="text" id="${id}" required placeholder="${placeholder}" inputmode="numeric">`;
    const dateInput = (id) => `<input type="date" id="${id}" required>`;
    const select = (id, options) => `<select id="${id}" required>${options}</select>`;
    const row = (...fields) => `<div class="form-row">${fields.join('')}</div>`;

    // Opens a form overlay: `formId`, its heading and body, "Cancelar" (id `cancelId`) and the
    // submit button. Money fields get their mask and date fields today's date; `save` runs on
    // submit with the submit button disabled, so a double click saves once. Returns the
    // overlay with `$(id)` to find its fields.
    function openForm({ formId, heading, body, cancelId, submitLabel, save }) {
        const form = ViewKit.openOverlay(`
            <form id="${formId}" class="styled-form">
                <h3>${heading}</h3>
                ${body}
                <div class="form-actions">
                    <button type="button" id="${cancelId}" class="btn-secondary">Cancelar</button>
                    <button type="submit" class="btn-primary">${submitLabel}</button>
                </div>
            </form>`, { boxClass: 'finance-modal' });
        form.$ = (id) => form.box.querySelector('#' + id);
        form.$(cancelId).addEventListener('click', form.close);
        form.box.querySelectorAll('input[inputmode="numeric"]').forEach(maskCurrencyOnInput);
        form.box.querySelectorAll('input[type="date"]').forEach((input) => { input.value = getLocalDateForInput(); });
        const formElement = form.$(formId);
        formElement.addEventListener('submit', (event) => {
            event.preventDefault();
            whileDisabled(formElement.querySelector('button[type="submit"]'), () => save(form));
        });
        return form;
    }

    const accountOptions = (accounts, firstLabel, label = (a) => textOf(a.name)) => `<option value="">${escapeHtml(firstLabel)}</option>`
        + accounts.map((a) => `<option value="${escapeHtml(a.id)}">${escapeHtml(label(a))}</option>`).join('');

    const statusRefusal = (error) => error && error.code === 'status';

    // Runs the write of a form. A failure is logged with `logText` and shown with `failureText`,
    // and the form stays open with what was typed; a write refused because the sale's status
    // changed meanwhile shows `refusal`, closes the form and reloads the page. After a success
    // the message (text, or a function of the write's result) is shown, the form closes and
    // the page reloads at (`page`, `tab`).
    async function writeFromForm(form, { write, logText, failureText, refusal = null, success, page = financeCurrentPage, tab = financeCurrentTab }) {
        let result;
        try {
            result = await write();
        } catch (error) {
            if (refusal && statusRefusal(error)) {
                await ViewKit.warn(refusal, 'Ação Inválida');
                form.close();
                loadAndRenderFinanceData();
                return;
            }
            console.error(logText, error);
            await ViewKit.error(failureText);
            return;
        }
        await ViewKit.info(typeof success === 'function' ? success(result) : success);
        form.close();
        loadAndRenderFinanceData(page, tab);
    }

    // ---- Expenses ----

    async function renderExpenseForm(expense = null) {
        let categories;
        let accounts;
        try {
            categories = await getAllExpenseCategories();
            accounts = await getAllAccounts();
        } catch (error) {
            console.error('Erro ao abrir o formulário de despesa:', error);
            await ViewKit.error('Não foi possível abrir o formulário de despesa.');
            return;
        }
        if (!categories.length) {
            const go = await hostBridge.showConfirmDialog(
                'Nenhuma categoria de despesa foi encontrada. É necessário cadastrar pelo menos uma categoria antes de lançar uma despesa.',
                { title: 'Nenhuma Categoria Encontrada', kind: 'info', okLabel: 'Cadastrar Categorias', cancelLabel: 'Cancelar' });
            if (go) settingsModule.renderSettingsView('categories');
            return;
        }
        if (!accounts.length) {
            const go = await hostBridge.showConfirmDialog(
                'Nenhuma conta financeira foi encontrada. É necessário cadastrar pelo menos uma conta antes de lançar uma despesa.',
                { title: 'Nenhuma Conta Encontrada', kind: 'info', okLabel: 'Cadastrar Contas', cancelLabel: 'Cancelar' });
            if (go) settingsModule.renderSettingsView('accounts');
            return;
        }
        // A stored category that is not registered (a refund's "Reembolso", a deleted one) stays offered.
        const names = categories.map((c) => textOf(c.name));
        const stored = expense ? textOf(expense.category) : '';
        if (stored && !names.includes(stored)) names.unshift(stored);

        const form = openForm({
            formId: 'expense-form',
            heading: expense ? 'Editar Despesa' : 'Nova Despesa',
            body: `<input type="hidden" id="expenseId">
                ${field('expense-description', 'Descrição:', '<input type="text" id="expense-description" required placeholder="Ex: Pagamento de conta de luz, Compra de material, etc.">')}
                ${row(field('expense-amount', 'Valor:', moneyInput('expense-amount')), field('expense-date', 'Data:', dateInput('expense-date')))}
                ${row(field('expense-category', 'Categoria:', select('expense-category', names.map((n) => `<option value="${escapeHtml(n)}">${escapeHtml(n)}</option>`).join(''))),
                    field('expense-account', 'Pagar com a Conta:', select('expense-account', accountOptions(accounts, '-- Selecione uma conta --'))))}`,
            cancelId: 'cancel-expense-btn',
            submitLabel: 'Salvar',
            save: (f) => handleSaveExpense(f, expense),
        });
        if (expense) {
            const $ = form.$;
            $('expenseId').value = textOf(expense.id);
            $('expense-description').value = textOf(expense.description);
            $('expense-amount').value = formatCurrency(expense.amount);
            $('expense-date').value = utcDayForInput(expense.date);
            if (stored) $('expense-category').value = stored;
            $('expense-account').value = accounts.some((a) => a.id === expense.accountId) ? expense.accountId : '';
        }
    }

    async function handleSaveExpense(form, expense) {
        const { $ } = form;
        const description = $('expense-description').value;
        const amount = unmaskCurrency($('expense-amount').value);
        const date = dayToIso($('expense-date').value);
        const category = $('expense-category').value;
        const accountId = $('expense-account').value;
        if (!description.trim() || !(amount > 0) || !Number.isFinite(amount) || !accountId || !date) {
            await ViewKit.error('Todos os campos, incluindo a conta de pagamento, são obrigatórios.', 'Erro de Validação');
            return;
        }
        const fields = { description, amount: roundMoney(amount), date, category, accountId };
        await writeFromForm(form, {
            write: () => (expense && $('expenseId').value ? updateExpense(Object.assign({}, expense, fields)) : addExpense(fields)),
            logText: 'Erro ao salvar despesa:',
            failureText: 'Ocorreu um erro ao salvar a despesa.',
            success: 'Despesa salva com sucesso!',
            page: 1,
            tab: 'expenses',
        });
    }

    async function editExpense(id) {
        let expense;
        try {
            expense = await getExpenseById(id);
        } catch (error) {
            console.error('Erro ao carregar despesa:', error);
        }
        if (!expense) {
            await ViewKit.error('Despesa não encontrada.');
            loadAndRenderFinanceData();
            return;
        }
        await renderExpenseForm(expense);
    }

    async function deleteExpenseRow(id) {
        try {
            const expense = await getExpenseById(id);
            if (!expense) throw new Error('Despesa não encontrada: ' + id);
            const linked = isSet(expense.sourceMovementId);
            const ok = linked
                ? await hostBridge.showConfirmDialog(
                    'ATENÇÃO: Esta despesa está vinculada a uma entrada de estoque.\n\n'
                    + 'Excluí-la também irá reverter a entrada do produto no inventário (o estoque será diminuído).\n\nDeseja continuar?',
                    { title: 'Excluir Despesa Vinculada', kind: 'warning' })
                : await hostBridge.showConfirmDialog('Tem certeza que deseja excluir esta despesa?', { title: 'Confirmar Exclusão', kind: 'warning' });
            if (ok) {
                const result = await deleteExpenseWithStockReversal(id);
                await hostBridge.showMessageDialog(result.linked
                    ? 'Despesa e entrada de estoque revertidas com sucesso.' : 'Despesa excluída com sucesso.', { kind: 'info' });
            }
        } catch (error) {
            console.error('Erro no processo de exclusão de despesa:', error);
            await ViewKit.error('Ocorreu um erro ao tentar excluir a despesa.');
        }
        loadAndRenderFinanceData();
    }

    // ---- Transfers and adjustments ----

    async function renderMovementForm() {
        let accounts;
        try {
            accounts = await getAllAccounts();
        } catch (error) {
            console.error('Erro ao abrir o formulário de transferência:', error);
            await ViewKit.error('Não foi possível abrir o formulário de transferência.');
            return;
        }
        if (accounts.length < 2) {
            await ViewKit.warn('Você precisa de pelo menos duas contas cadastradas para realizar uma transferência.', 'Contas Insuficientes');
            return;
        }
        const options = accountOptions(accounts, '-- Selecione uma conta --');
        openForm({
            formId: 'movement-form',
            heading: 'Nova Transferência',
            body: `${field('movement-description', 'Descrição (Opcional):', '<input type="text" id="movement-description" placeholder="Ex: Transferência para cobrir despesas">', false)}
                ${row(field('movement-amount', 'Valor:', moneyInput('movement-amount')), field('movement-date', 'Data:', dateInput('movement-date')))}
                ${row(field('source-account', 'De (Origem):', select('source-account', options)), field('destination-account', 'Para (Destino):', select('destination-account', options)))}`,
            cancelId: 'cancel-movement-btn',
            submitLabel: 'Salvar Transferência',
            save: handleSaveMovement,
        });
    }

    async function handleSaveMovement(form) {
        const { $ } = form;
        const amount = unmaskCurrency($('movement-amount').value);
        const sourceAccountId = $('source-account').value;
        const destinationAccountId = $('destination-account').value;
        const date = dayToIso($('movement-date').value);
        let problem = null;
        if (!(amount > 0) || !Number.isFinite(amount)) problem = 'O valor da transferência deve ser maior que zero.';
        else if (!sourceAccountId || !destinationAccountId) problem = 'Você deve selecionar uma conta de origem e uma de destino.';
        else if (sourceAccountId === destinationAccountId) problem = 'A conta de origem não pode ser a mesma que a de destino.';
        else if (!date) problem = 'Escolha a data da transferência.';
        if (problem) {
            await ViewKit.error(problem, 'Erro de Validação');
            return;
        }
        await writeFromForm(form, {
            write: () => addMovementWithFreeId({
                id: 'mov-' + Date.now(), sourceAccountId, destinationAccountId, amount: roundMoney(amount), date,
                description: $('movement-description').value.trim(),
            }),
            logText: 'Erro ao salvar transferência:',
            failureText: 'Ocorreu um erro ao salvar a transferência.',
            success: 'Transferência registrada com sucesso!',
        });
    }

    async function deleteMovementRow(id) {
        const ok = await hostBridge.showConfirmDialog(
            'Tem certeza que deseja excluir esta movimentação? Esta ação irá recalcular os saldos das contas envolvidas.',
            { title: 'Confirmar Exclusão', kind: 'warning' });
        if (!ok) return;
        try {
            await deleteMovement(id);
        } catch (error) {
            console.error('Erro ao excluir movimentação:', error);
            await ViewKit.error('Ocorreu um erro ao excluir a movimentação.');
            return;
        }
        await hostBridge.showMessageDialog('Movimentação excluída com sucesso.', { kind: 'info' });
        loadAndRenderFinanceData();
    }

    async function renderAdjustmentForm(accountId) {
        let balances;
        try {
            balances = await calculateAccountBalances();
        } catch (error) {
            console.error('Erro ao calcular saldos:', error);
            await ViewKit.error('Não foi possível calcular o saldo da conta.');
            return;
        }
        const account = balances.find((a) => a.id === accountId);
        if (!account) {
            console.error('Conta não encontrada para ajuste:', accountId);
            return;
        }
        const currentSystemBalance = account.currentBalance;
        const form = openForm({
            formId: 'adjustment-form',
            heading: 'Ajustar Saldo da Conta',
            body: `<p class="form-description">Conta: <strong>${escapeHtml(textOf(account.name))}</strong></p>
                ${field('system-balance', 'Saldo Atual no Sistema', `<input type="text" id="system-balance" disabled value="${escapeHtml(formatCurrency(currentSystemBalance))}">`, false)}
                ${row(field('correct-balance', 'Novo Saldo Correto (R$):', moneyInput('correct-balance', 'Digite o saldo que está no seu banco')),
                    field('adjustment-date', 'Data do Ajuste:', dateInput('adjustment-date')))}`,
            cancelId: 'cancel-adjustment-btn',
            submitLabel: 'Salvar Ajuste',
            save: (f) => handleSaveAdjustment(f, account.id, currentSystemBalance),
        });
        form.$('correct-balance').focus();
    }

    async function handleSaveAdjustment(form, accountId, currentSystemBalance) {
        const { $ } = form;
        const newBalance = unmaskCurrency($('correct-balance').value);
        const date = dayToIso($('adjustment-date').value);
        if (!Number.isFinite(newBalance) || !date) {
            await ViewKit.error('Por favor, insira um valor de saldo válido.', 'Erro de Validação');
            return;
        }
        const difference = roundMoney(newBalance - currentSystemBalance);
        if (Math.abs(difference) < 0.01) {
            form.close();
            return;
        }
        await writeFromForm(form, {
            write: () => addMovementWithFreeId({
                id: 'mov-' + Date.now(),
                sourceAccountId: difference > 0 ? null : accountId,
                destinationAccountId: difference > 0 ? accountId : null,
                amount: Math.abs(difference),
                date,
                description: 'Ajuste de saldo para ' + formatCurrency(newBalance),
            }),
            logText: 'Erro ao salvar ajuste:',
            failureText: 'Ocorreu um erro ao salvar o ajuste.',
            success: 'Saldo ajustado com sucesso!',
        });
    }

    // ---- Receivables and refunds ----

    async function clientNameById(clientId, missing) {
        if (!isSet(clientId)) return missing;
        const client = await getClientById(clientId);
        return client ? textOf(client.name) : missing;
    }

    async function renderConfirmPaymentModal(saleId) {
        let sale;
        let balances;
        let clientName;
        try {
            [sale, balances] = await Promise.all([getSaleById(saleId), calculateAccountBalances()]);
            if (!sale) throw new Error('Venda não encontrada: ' + saleId);
            clientName = await clientNameById(sale.clientId, 'Cliente não encontrado');
        } catch (error) {
            console.error('Erro ao renderizar modal de confirmação de pagamento:', error);
            await ViewKit.error('Não foi possível carregar os dados para confirmar o pagamento.');
            return;
        }
        if (!balances.length) {
            await ViewKit.warn('Nenhuma conta financeira foi encontrada. Cadastre uma conta em "Configurações" antes de confirmar um recebimento.',
                'Nenhuma Conta Encontrada');
            return;
        }
        openForm({
            formId: 'confirm-payment-form',
            heading: 'Confirmar Recebimento',
            body: `<p class="form-description">Você está confirmando o pagamento de <strong>${escapeHtml(formatCurrency(sale.totalAmount))}</strong>
                    referente à venda para <strong>${escapeHtml(clientName)}</strong>.</p>
                <input type="hidden" id="saleId" value="${escapeHtml(sale.id)}">
                ${field('payment-account', 'Creditar na conta:', select('payment-account', accountOptions(balances, '-- Selecione a conta de destino --',
                    (a) => `${textOf(a.name)} (${formatCurrency(a.currentBalance)})`)))}
                ${field('payment-date', 'Data do Recebimento:', dateInput('payment-date'))}`,
            cancelId: 'cancel-payment-btn',
            submitLabel: 'Confirmar Recebimento',
            save: (f) => handleSavePaymentConfirmation(f, sale.id),
        });
    }

    async function handleSavePaymentConfirmation(form, saleId) {
        const { $ } = form;
        const accountId = $('payment-account').value;
        const paymentDate = dayToIso($('payment-date').value);
        if (!accountId) {
            await ViewKit.warn('Por favor, selecione a conta onde o valor foi creditado.', 'Campo Obrigatório');
            return;
        }
        if (!paymentDate) {
            await ViewKit.warn('Por favor, informe a data do recebimento.', 'Campo Obrigatório');
            return;
        }
        await writeFromForm(form, {
            write: () => confirmReceivableSale(saleId, accountId, paymentDate),
            logText: 'Erro ao salvar confirmação de pagamento:',
            failureText: 'Ocorreu um erro ao salvar as informações do pagamento.',
            refusal: 'Apenas vendas com status "A Receber" podem ser confirmadas.',
            success: 'Pagamento confirmado e saldo da conta atualizado com sucesso!',
            page: 1,
            tab: 'history',
        });
    }

    async function cancelReceivable(saleId) {
        const refuse = () => ViewKit.warn('Apenas vendas com status "A Receber" podem ser canceladas.', 'Ação Inválida');
        try {
            const sale = await getSaleById(saleId);
            if (!sale) throw new Error('Venda não encontrada: ' + saleId);
            if (salePaymentStatus(sale) !== 'A Receber') {
                await refuse();
                return;
            }
            const ok = await hostBridge.showConfirmDialog(
                `Tem certeza que deseja cancelar esta venda (ID: #${sale.id})?\n\n`
                + "O status será alterado para 'Cancelado' e ela sairá do Contas a Receber. O registro será mantido no histórico para referência.",
                { title: 'Confirmar Cancelamento', kind: 'warning', okLabel: 'Sim, Cancelar', cancelLabel: 'Não' });
            if (!ok) return;
            await cancelReceivableSale(sale.id);
        } catch (error) {
            if (statusRefusal(error)) {
                await refuse();
                loadAndRenderFinanceData();
                return;
            }
            console.error('Erro ao cancelar venda:', error);
            await ViewKit.error('Ocorreu um erro ao tentar cancelar a venda.');
            return;
        }
        await hostBridge.showMessageDialog('Venda cancelada com sucesso!', { kind: 'info' });
        loadAndRenderFinanceData(financeCurrentPage, 'receivables');
    }

    // "1", "1 e 2", "1, 2 e 3".
    function listText(items) {
        return items.length > 1 ? items.slice(0, -1).join(', ') + ' e ' + items[items.length - 1] : items.join('');
    }

    // What refunding the group of `records` does, as the form says it: the paid records it
    // refunds, the receivable ones it cancels, and those closed before.
    function groupRefundPlan(records) {
        const n = Number.isInteger(records[0].installmentsTotal) ? records[0].installmentsTotal : records.length;
        const numbers = (list) => list.map((s) => (isSet(s.installmentNumber) ? s.installmentNumber : records.indexOf(s) + 1));
        const sum = (list) => roundMoney(list.reduce((total, s) => total + (Number(s.totalAmount) || 0), 0));
        const withStatus = (status) => records.filter((s) => salePaymentStatus(s) === status);
        const paid = withStatus('Pago');
        const pending = withStatus('A Receber');
        const refundedBefore = withStatus('Devolvido');
        const cancelledBefore = withStatus('Cancelado');
        // "Parcela 1 (de 3) será devolvida" / "Parcelas 2 e 3 (de 3) serão canceladas"
        const sentence = (list, one, many) => (list.length === 1
            ? `Parcela ${numbers(list)[0]} (de ${n})${one}`
            : `Parcelas ${listText(numbers(list))} (de ${n})${many}`);
        const lines = [];
        if (paid.length) lines.push(sentence(paid, ' será devolvida', ' serão devolvidas') + ': ' + formatCurrency(sum(paid)) + '.');
        if (pending.length) lines.push(sentence(pending, ', ainda a receber, será cancelada', ', ainda a receber, serão canceladas') + ': ' + formatCurrency(sum(pending)) + '.');
        if (refundedBefore.length) lines.push(sentence(refundedBefore, ' já foi devolvida antes', ' já foram devolvidas antes') + '; o estoque e o pacote não voltam de novo.');
        if (cancelledBefore.length) lines.push(sentence(cancelledBefore, ' já estava cancelada', ' já estavam canceladas') + '.');
        return {
            n, lines, amount: sum(paid), refundedBefore: refundedBefore.length > 0,
            expected: { refundIds: paid.map((s) => s.id), cancelIds: pending.map((s) => s.id) },
            accountIds: new Set(paid.map((s) => s.accountId)),
        };
    }

    async function renderRefundModal(saleId) {
        let sale;
        let accounts;
        let clientName;
        let records = [];
        try {
            [sale, accounts] = await Promise.all([getSaleById(saleId), getAllAccounts()]);
            clientName = sale ? await clientNameById(sale.clientId, 'Cliente Desconhecido') : '';
            if (sale && isSet(sale.saleGroupId)) records = await getSaleGroup(sale.id);
        } catch (error) {
            console.error('Erro ao renderizar modal de devolução:', error);
            await ViewKit.error('Não foi possível iniciar o processo de devolução.');
            return;
        }
        if (!sale) {
            await ViewKit.error('Venda não encontrada.');
            return;
        }
        // A group is refunded as a whole: it needs one paid record, whichever row was pressed.
        const group = records.length > 1 ? groupRefundPlan(records) : null;
        if (group ? !group.expected.refundIds.length : salePaymentStatus(sale) !== 'Pago') {
            await ViewKit.warn('Apenas vendas com status "Pago" podem ser devolvidas/reembolsadas.', 'Ação Inválida');
            return;
        }
        if (!accounts.length) {
            await ViewKit.warn('Nenhuma conta financeira encontrada. Cadastre uma conta antes de registrar um reembolso.', 'Nenhuma Conta');
            return;
        }
        const target = group ? records[0] : sale;
        const lines = Array.isArray(target.products) ? target.products : [];
        const stockOption = lines.some((line) => line && (line.type === 'physical' || line.type === 'product')) && !(group && group.refundedBefore);
        const description = group
            ? `<p class="form-description">Venda #${escapeHtml(target.id)} (parcelada em ${escapeHtml(group.n)}x) para <strong>${escapeHtml(clientName)}</strong>:
                    devolução de <strong>${escapeHtml(formatCurrency(group.amount))}</strong>.</p>
                <ul class="refund-group-plan">${group.lines.map((text) => `<li>${escapeHtml(text)}</li>`).join('')}</ul>`
            : `<p class="form-description">Venda #${escapeHtml(sale.id)} para <strong>${escapeHtml(clientName)}</strong>
                    no valor de <strong>${escapeHtml(formatCurrency(sale.totalAmount))}</strong>.</p>`;
        const form = openForm({
            formId: 'refund-form',
            heading: 'Registrar Devolução / Reembolso',
            body: `${description}
                <input type="hidden" id="refund-sale-id" value="${escapeHtml(target.id)}">
                ${row(field('refund-date', 'Data da Devolução:', dateInput('refund-date')),
                    field('refund-account', 'Debitar da Conta (Origem do Reembolso):', select('refund-account', accountOptions(accounts, '-- Selecione a conta --'))))}
                ${stockOption ? `<div class="form-group refund-stock-option">
                    <label class="refund-stock-label"><input type="checkbox" id="return-stock-checkbox" checked> Retornar itens ao estoque?</label>
                </div>` : ''}
                ${field('refund-reason', 'Motivo / Observação (Opcional):',
                    '<textarea id="refund-reason" rows="2" placeholder="Ex: Produto devolvido por defeito, Desistência do serviço..."></textarea>', false)}`,
            cancelId: 'cancel-refund-btn',
            submitLabel: 'Confirmar Devolução',
            save: (f) => handleSaveRefund(f, target.id, group),
        });
        // The account the money came into, when the refunded records share one.
        const own = group ? (group.accountIds.size === 1 ? Array.from(group.accountIds)[0] : null) : sale.accountId;
        form.$('refund-account').value = accounts.some((a) => a.id === own) ? own : '';
    }

    async function handleSaveRefund(form, saleId, group = null) {
        const { $ } = form;
        const date = dayToIso($('refund-date').value);
        const accountId = $('refund-account').value;
        const reason = $('refund-reason').value.trim();
        const restockBox = $('return-stock-checkbox');
        if (!accountId) {
            await ViewKit.warn('Selecione a conta de onde o dinheiro do reembolso saiu.', 'Erro de Validação');
            return;
        }
        if (!date) {
            await ViewKit.warn('Informe a data da devolução.', 'Erro de Validação');
            return;
        }
        const fields = { accountId, date, reason, restock: Boolean(restockBox && restockBox.checked) };
        const packageLine = (result) => (result.packageRefunded ? '\nO pacote de serviços vinculado também foi marcado como estornado.' : '');
        await writeFromForm(form, group ? {
            write: () => refundSaleGroup(saleId, Object.assign({ expected: group.expected }, fields)),
            logText: 'Erro ao salvar devolução/reembolso:',
            failureText: 'Ocorreu um erro ao processar a devolução.',
            refusal: 'As parcelas desta venda mudaram de situação enquanto o formulário estava aberto. Nada foi registrado; abra a devolução de novo.',
            success: (result) => 'Devolução/Reembolso registrado com sucesso!' + packageLine(result)
                + (result.cancelledIds.length === 1 ? '\n1 parcela a receber foi cancelada.' : '')
                + (result.cancelledIds.length > 1 ? `\n${result.cancelledIds.length} parcelas a receber foram canceladas.` : ''),
            tab: 'history',
        } : {
            write: () => refundPaidSale(saleId, fields),
            logText: 'Erro ao salvar devolução/reembolso:',
            failureText: 'Ocorreu um erro ao processar a devolução.',
            refusal: 'Apenas vendas com status "Pago" podem ser devolvidas/reembolsadas.',
            success: (result) => 'Devolução/Reembolso registrado com sucesso!' + packageLine(result),
            tab: 'history',
        });
    }

    return { renderFinancesView };
})();

// Supplier registry: status tabs, search, pages of ten, overlay form and the delete rule.

const {
    renderSuppliersView, displaySuppliers, populateSuppliersTable, renderSuppliersPagination, renderSupplierForm,
    handleSaveSupplier, handleEditSupplier, handleSmartDelete, handleReactivateSupplier, getSupplierStatusBadge,
} = (() => {
    let allSuppliers = [];
    let suppliersCurrentPage = 1;
    const SUPPLIERS_ITEMS_PER_PAGE = 10;
    let supplierStatusFilter = 'ativo';

    const SUPPLIER_TABLE_HTML = `
        <table>
            <thead><tr><th>Nome / Empresa</th><th>Contato</th><th>Telefone</th><th>Status</th><th>Ações</th></tr></thead>
            <tbody id="suppliers-table-body"></tbody>
        </table>`;

    function supplierStatusOf(supplier) {
        return (supplier && supplier.status) || 'ativo';
    }

    function getSupplierStatusBadge(status) {
        return status === 'ativo'
            ? '<span class="status-badge status-ativo">Ativo</span>'
            : '<span class="status-badge status-inativo">Inativo</span>';
    }

    async function renderSuppliersView() {
        const tab = (filter, text) =>
            `<button type="button" class="filter-tab-btn${supplierStatusFilter === filter ? ' active' : ''}" data-status-filter="${filter}">${text}</button>`;
        contentArea.innerHTML = `
            <div class="view-header">
                <h2>Fornecedores</h2>
                <div class="header-actions">
                    <input type="search" id="supplier-search" placeholder="Buscar por nome, contato, email...">
                    <button type="button" id="add-supplier-btn" class="btn-primary">+ Adicionar Fornecedor</button>
                </div>
            </div>
            <div id="supplier-filter-tabs" class="filter-tabs">
                ${tab('ativo', 'Ativos')}${tab('inativo', 'Inativos')}${tab('todos', 'Todos')}
            </div>
            <div class="card-container">
                <div id="suppliers-table-wrapper" class="table-container">${SUPPLIER_TABLE_HTML}</div>
                <div id="suppliers-pagination-controls" class="pagination-controls"></div>
            </div>`;

        document.getElementById('add-supplier-btn').addEventListener('click', () => renderSupplierForm());
        document.getElementById('supplier-search').addEventListener('input', debounce(() => displaySuppliers(1), 300));
        document.querySelectorAll('#supplier-filter-tabs .filter-tab-btn').forEach((btn) => {
            btn.addEventListener('click', () => {
                supplierStatusFilter = btn.dataset.statusFilter;
                document.querySelectorAll('#supplier-filter-tabs .filter-tab-btn').forEach((b) => b.classList.remove('active'));
                btn.classList.add('active');
                displaySuppliers(1);
            });
        });
        document.getElementById('suppliers-table-wrapper').addEventListener('click', supplierTableClick);

        try {
            allSuppliers = await getAllSuppliers();
        } catch (error) {
            console.error('Erro ao carregar fornecedores:', error);
            allSuppliers = [];
            await hostBridge.showMessageDialog('Ocorreu um erro ao carregar os fornecedores.', { title: 'Erro', kind: 'error' });
        }
        displaySuppliers(suppliersCurrentPage);
    }

    // One listener on the wrapper serves the rows in every state of the table.
    async function supplierTableClick(event) {
        const button = event.target.closest('button');
        if (!button) return;
        if (button.id === 'add-supplier-empty-state-btn') {
            renderSupplierForm();
            return;
        }
        const row = button.closest('tr[data-supplier-id]');
        if (!row) return;
        const id = parseInt(row.dataset.supplierId, 10);
        if (!Number.isInteger(id) || button.disabled) return;
        let action = null;
        if (button.classList.contains('btn-edit-supplier')) action = handleEditSupplier;
        else if (button.classList.contains('btn-delete-supplier')) action = handleSmartDelete;
        else if (button.classList.contains('btn-reactivate-supplier')) action = handleReactivateSupplier;
        if (!action) return;
        button.disabled = true;
        try {
            await action(id);
        } finally {
            button.disabled = false;
        }
    }

    function displaySuppliers(page = suppliersCurrentPage) {
        suppliersCurrentPage = page;
        const search = document.getElementById('supplier-search');
        if (!search) return;
        const term = search.value.toLowerCase();
        const filtered = allSuppliers.filter((s) => {
            if (supplierStatusFilter !== 'todos' && supplierStatusOf(s) !== supplierStatusFilter) return false;
            if (!term) return true;
            return [s.name, s.contactPerson, s.email].some((v) => String(v || '').toLowerCase().includes(term));
        });
        const shown = ViewKit.pageOf(filtered, suppliersCurrentPage, SUPPLIERS_ITEMS_PER_PAGE);
        suppliersCurrentPage = shown.page;
        populateSuppliersTable(shown.items);
        renderSuppliersPagination(shown.pages);
    }

    function populateSuppliersTable(suppliers) {
        const wrapper = document.getElementById('suppliers-table-wrapper');
        if (!wrapper) return;
        const tabs = document.getElementById('supplier-filter-tabs');
        const search = document.getElementById('supplier-search');
        const paging = document.getElementById('suppliers-pagination-controls');
        const setShown = (el, shown) => { if (el) el.style.display = shown ? '' : 'none'; };

        if (allSuppliers.length === 0) {
            wrapper.innerHTML = `
                <div class="empty-state-container">
                    <div class="empty-state-icon">${UiIcons.personAdd}</div>
                    <h3 class="empty-state-title">Nenhum fornecedor cadastrado</h3>
                    <p class="empty-state-text">Mantenha seus contatos comerciais organizados. Adicione fornecedores para vincular suas despesas e controlar suas compras.</p>
                    <button type="button" id="add-supplier-empty-state-btn" class="btn-primary">+ Adicionar Primeiro Fornecedor</button>
                </div>`;
            setShown(tabs, false);
            setShown(search, false);
            setShown(paging, false);
            return;
        }
        setShown(tabs, true);
        setShown(search, true);
        setShown(paging, true);
        if (!wrapper.querySelector('table')) wrapper.innerHTML = SUPPLIER_TABLE_HTML;
        const body = document.getElementById('suppliers-table-body');

        if (suppliers.length === 0) {
            body.innerHTML = '<tr><td colspan="5" class="empty-list-message">Nenhum fornecedor encontrado para os filtros aplicados.</td></tr>';
            return;
        }
        body.innerHTML = suppliers.map((s) => {
            const status = supplierStatusOf(s);
            const email = s.email ? `<small class="client-list-email">${ViewKit.emailHtml(s.email)}</small>` : '';
            const actions = status === 'inativo'
                ? `<button type="button" class="btn-icon btn-reactivate-supplier" title="Reativar Fornecedor">🔄</button>
                   <button type="button" class="btn-icon btn-delete-supplier" title="Excluir Permanentemente">🗑️</button>`
                : `<button type="button" class="btn-icon btn-edit-supplier" title="Editar Fornecedor">✏️</button>
                   <button type="button" class="btn-icon btn-delete-supplier" title="Inativar / Excluir">🗑️</button>`;
            return `
                <tr data-supplier-id="${escapeHtml(s.id)}">
                    <td><div class="client-name-details"><strong class="supplier-name">${escapeHtml(s.name)}</strong>${email}</div></td>
                    <td class="supplier-contact">${escapeHtml(s.contactPerson || '---')}</td>
                    <td class="supplier-phone">${s.phone ? ViewKit.phoneHtml(formatPhoneNumber(s.phone)) : '---'}</td>
                    <td>${getSupplierStatusBadge(status)}</td>
                    <td class="actions">${actions}</td>
                </tr>`;
        }).join('');
    }

    function renderSuppliersPagination(totalPages) {
        ViewKit.pagingBar(document.getElementById('suppliers-pagination-controls'), {
            page: suppliersCurrentPage,
            pages: totalPages,
            onPage: (page) => displaySuppliers(page),
            infoClass: 'pagination-info',
        });
    }

    async function supplierReloadAndShow() {
        allSuppliers = await getAllSuppliers();
        displaySuppliers(suppliersCurrentPage);
    }

    function renderSupplierForm(supplier = null) {
        const editing = Boolean(supplier);
        const overlay = document.createElement('div');
        overlay.className = 'modal-overlay';
        overlay.innerHTML = `
            <div class="modal-content">
                <form id="supplier-form" class="styled-form" style="max-width: 600px;">
                    <h3>${editing ? 'Editar Fornecedor' : 'Novo Fornecedor'}</h3>
                    <input type="hidden" id="supplierId">
                    <div class="form-group">
                        <label for="supplier-name" class="label-required">Nome / Empresa:</label>
                        <input type="text" id="supplier-name" required placeholder="Nome da empresa ou pessoa">
                    </div>
                    <div class="form-group">
                        <label for="supplier-document">CNPJ / CPF:</label>
                        <input type="text" id="supplier-document" maxlength="18" placeholder="Ex: 00.000.000/0001-00">
                    </div>
                    <div class="form-group">
                        <label for="supplier-contact">Nome do Contato:</label>
                        <input type="text" id="supplier-contact" placeholder="Opcional">
                    </div>
                    <div class="form-group">
                        <label for="supplier-phone">Telefone:</label>
                        <input type="tel" id="supplier-phone" placeholder="(XX) XXXXX-XXXX">
                    </div>
                    <div class="form-group">
                        <label for="supplier-email">Email:</label>
                        <input type="email" id="supplier-email" placeholder="Opcional">
                    </div>
                    <div class="form-group">
                        <label for="supplier-address">Endereço:</label>
                        <input type="text" id="supplier-address" placeholder="Opcional">
                    </div>
                    <div class="form-actions">
                        <button type="button" id="cancel-supplier-btn" class="btn-secondary">Cancelar</button>
                        <button type="submit" class="btn-primary">${editing ? 'Salvar Alterações' : 'Salvar Fornecedor'}</button>
                    </div>
                </form>
            </div>`;
        document.body.appendChild(overlay);

        const field = (id) => overlay.querySelector('#' + id);
        if (editing) {
            field('supplierId').value = supplier.id;
            field('supplier-name').value = supplier.name || '';
            field('supplier-document').value = supplier.documentNumber || '';
            field('supplier-contact').value = supplier.contactPerson || '';
            field('supplier-phone').value = supplier.phone || '';
            field('supplier-email').value = supplier.email || '';
            field('supplier-address').value = supplier.address || '';
        }
        maskCpfCnpjOnInput(field('supplier-document'));
        maskPhoneOnInput(field('supplier-phone'));

        const close = () => overlay.remove();
        field('cancel-supplier-btn').addEventListener('click', close);
        overlay.addEventListener('click', (event) => {
            if (event.target === overlay) close();
        });
        field('supplier-form').addEventListener('submit', (event) => {
            event.preventDefault();
            handleSaveSupplier(close);
        });
        field('supplier-name').focus();
    }

    async function handleSaveSupplier(closeModalCallback) {
        const form = document.getElementById('supplier-form');
        if (!form) return;
        const submit = form.querySelector('button[type="submit"]');
        if (submit.disabled) return;
        const val = (id) => form.querySelector('#' + id).value.trim();

        const email = val('supplier-email');
        if (email && !isValidEmail(email)) {
            await hostBridge.showMessageDialog(
                'O endereço de e-mail do fornecedor não parece ser válido.\n\nPor favor, corrija-o ou deixe o campo em branco.',
                { title: 'E-mail Inválido', kind: 'warning' }
            );
            form.querySelector('#supplier-email').focus();
            return;
        }
        const record = {
            name: val('supplier-name'),
            documentNumber: val('supplier-document'),
            contactPerson: val('supplier-contact'),
            phone: val('supplier-phone'),
            email,
            address: val('supplier-address'),
        };
        if (!record.name) {
            await hostBridge.showMessageDialog('O nome do fornecedor é obrigatório.', { title: 'Erro de Validação', kind: 'error' });
            return;
        }

        const idText = val('supplierId');
        await ViewKit.confirmThenWrite({
            button: submit,
            write: async () => {
                if (idText) {
                    record.id = parseInt(idText, 10);
                    const stored = await getSupplierById(record.id);
                    record.status = supplierStatusOf(stored);
                    await updateSupplier(record);
                } else {
                    record.status = 'ativo';
                    await addSupplier(record);
                }
            },
            failure: 'Ocorreu um erro ao salvar o fornecedor.',
            reload: () => {
                closeModalCallback();
                return supplierReloadAndShow();
            },
        });
    }

    async function handleEditSupplier(supplierId) {
        try {
            const supplier = await getSupplierById(supplierId);
            if (!supplier) {
                await hostBridge.showMessageDialog('Fornecedor não encontrado.', { title: 'Erro' });
                return;
            }
            renderSupplierForm(supplier);
        } catch (error) {
            console.error('Erro ao carregar fornecedor:', error);
        }
    }

    function handleSmartDelete(supplierId) {
        return ViewKit.confirmThenWrite({
            prepare: async () => {
                const supplier = await getSupplierById(supplierId);
                if (!supplier) return null;
                const products = await getAllProducts();
                const inUse = products.some((p) => p && p.supplierId !== null && p.supplierId !== undefined
                    && p.supplierId !== '' && Number(p.supplierId) === Number(supplier.id));
                if (!inUse) {
                    return {
                        question: 'Este fornecedor não está vinculado a nenhum produto e será excluído PERMANENTEMENTE. Esta ação não pode ser desfeita.',
                        confirm: { title: 'Confirmar Exclusão Permanente', kind: 'warning', okLabel: 'Excluir', cancelLabel: 'Cancelar' },
                        write: () => deleteSupplier(supplier.id),
                    };
                }
                if (supplierStatusOf(supplier) === 'ativo') {
                    return {
                        question: 'Este fornecedor está vinculado a um ou mais produtos e não pode ser excluído.\n\n'
                            + 'Deseja INATIVAR este fornecedor? (Ele sumirá das listas de seleção, mas o histórico será mantido)',
                        confirm: { title: 'Não é possível excluir. Inativar?', kind: 'info', okLabel: 'Sim, Inativar', cancelLabel: 'Cancelar' },
                        write: () => updateSupplier(Object.assign(supplier, { status: 'inativo' })),
                    };
                }
                return {
                    question: 'ATENÇÃO: Este fornecedor já está inativo, mas ainda está vinculado a produtos.\n\n'
                        + 'A exclusão permanente irá CORROMPER o histórico desses produtos (eles podem exibir "Fornecedor Desconhecido"). '
                        + 'Esta ação NÃO é recomendada e não pode ser desfeita.\n\n'
                        + 'Deseja realmente excluir permanentemente?',
                    confirm: { title: 'Exclusão Permanente (Não Recomendado)', kind: 'error', okLabel: 'Sim, Excluir Mesmo Assim', cancelLabel: 'Cancelar' },
                    write: () => deleteSupplier(supplier.id),
                };
            },
            failure: 'Ocorreu um erro ao tentar excluir o fornecedor.',
            reload: supplierReloadAndShow,
        });
    }

    async function handleReactivateSupplier(supplierId) {
        await ViewKit.confirmThenWrite({
            question: 'Deseja reativar este fornecedor? Ele voltará a aparecer nas listas de seleção.',
            confirm: { title: 'Reativar Fornecedor', kind: 'info', okLabel: 'Sim, Reativar', cancelLabel: 'Cancelar' },
            write: async () => {
                const supplier = await getSupplierById(supplierId);
                if (!supplier) return;
                supplier.status = 'ativo';
                await updateSupplier(supplier);
            },
            failure: 'Ocorreu um erro ao reativar o fornecedor.',
            reload: supplierReloadAndShow,
        });
    }

    return {
        renderSuppliersView,
        displaySuppliers,
        populateSuppliersTable,
        renderSuppliersPagination,
        renderSupplierForm,
        handleSaveSupplier,
        handleEditSupplier,
        handleSmartDelete,
        handleReactivateSupplier,
        getSupplierStatusBadge,
    };
})();

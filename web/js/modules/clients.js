// Client register: list by status, search, paging, form, conversion and delete.
const clientsModule = (() => {
    const PAGE_SIZE = 10;

    const STATUS_LABELS = { ativo: "Ativo (Cliente)", prospecto: "Potencial (Lead)", inativo: "Inativo" };
    const KNOWN_STATUSES = ["ativo", "prospecto", "inativo"];

    const UF_LIST = [
        ["AC", "Acre"], ["AL", "Alagoas"], ["AP", "Amapá"], ["AM", "Amazonas"], ["BA", "Bahia"],
        ["CE", "Ceará"], ["DF", "Distrito Federal"], ["ES", "Espírito Santo"], ["GO", "Goiás"],
        ["MA", "Maranhão"], ["MT", "Mato Grosso"], ["MS", "Mato Grosso do Sul"], ["MG", "Minas Gerais"],
        ["PA", "Pará"], ["PB", "Paraíba"], ["PR", "Paraná"], ["PE", "Pernambuco"], ["PI", "Piauí"],
        ["RJ", "Rio de Janeiro"], ["RN", "Rio Grande do Norte"], ["RS", "Rio Grande do Sul"],
        ["RO", "Rondônia"], ["RR", "Roraima"], ["SC", "Santa Catarina"], ["SP", "São Paulo"],
        ["SE", "Sergipe"], ["TO", "Tocantins"],
    ];

    // Fields that an active client must fill, with the names the save message gives them.
    const ACTIVE_REQUIRED = ["document", "address_street", "address_number", "address_district", "address_city", "address_state"];
    const ACTIVE_REQUIRED_NAMES = {
        document: "CPF/CNPJ", address_street: "Logradouro", address_number: "Número",
        address_district: "Bairro", address_city: "Cidade", address_state: "UF",
    };

    // View state, kept for the life of the page.
    const state = {
        currentPage: 1,
        pageSize: PAGE_SIZE,
        searchTerm: "",
        statusFilter: "ativo",
        currentList: [],
        highlightId: null,
    };
    // The clients read on entering the view, sorted by name with their lower-cased names;
    // null until read. Every write made in this view draws the view again, which reads anew.
    let keptClients = null;
    const clientLoads = ViewKit.loadSequence();
    // Picture field of the form on screen.
    let avatarField = null;

    function avatarFor(client) {
        return isSafeImageDataUrl(client.avatarBase64) ? client.avatarBase64 : generateInitialsAvatar(client.name || "");
    }

    // Badge class only from the known statuses; a record without status reads "Ativo".
    function statusBadge(status) {
        if (status == null || status === "") return { cls: "status-ativo", text: "Ativo" };
        const key = String(status).toLowerCase().replace(" ", "-");
        return { cls: KNOWN_STATUSES.includes(key) ? "status-" + key : "", text: String(status) };
    }

    function tableMarkup() {
        return `
            <table>
                <thead><tr><th>Cliente</th><th>Telefone</th><th>Status</th><th>Ações</th></tr></thead>
                <tbody id="clients-table-body">
                    <tr><td colspan="4" style="text-align: center;">Carregando clientes...</td></tr>
                </tbody>
            </table>`;
    }

    // ---- list ----

    function setupClientsView() {
        contentArea.innerHTML = `
            <div class="view-header">
                <h2>Clientes</h2>
                <div class="header-actions">
                    <input type="search" id="client-search" placeholder="Buscar por nome..." autocomplete="off">
                    <button id="add-client-button" class="btn-primary">+ Novo Cliente</button>
                </div>
            </div>
            <div id="client-filter-tabs" class="filter-tabs">
                <button class="filter-tab-btn" data-status-filter="ativo">Ativos</button>
                <button class="filter-tab-btn" data-status-filter="prospecto">Potenciais</button>
                <button class="filter-tab-btn" data-status-filter="inativo">Inativos</button>
                <button class="filter-tab-btn" data-status-filter="todos">Todos</button>
            </div>
            <div class="card-container">
                <div id="client-list-wrapper" class="table-container">${tableMarkup()}</div>
                <div id="pagination-controls" class="pagination-controls"></div>
            </div>`;

        const search = document.getElementById("client-search");
        search.value = state.searchTerm;
        const tabs = document.getElementById("client-filter-tabs");
        tabs.querySelectorAll(".filter-tab-btn").forEach((btn) => {
            btn.classList.toggle("active", btn.dataset.statusFilter === state.statusFilter);
        });

        document.getElementById("add-client-button").addEventListener("click", () => renderClientForm());

        tabs.addEventListener("click", (e) => {
            const tab = e.target.closest(".filter-tab-btn");
            if (!tab) return;
            state.statusFilter = tab.dataset.statusFilter;
            state.searchTerm = "";
            search.value = "";
            state.currentPage = 1;
            tabs.querySelectorAll(".filter-tab-btn").forEach((b) => b.classList.toggle("active", b === tab));
            filterClients();
        });

        search.addEventListener("input", debounce(() => {
            if (!search.isConnected) return;
            state.searchTerm = search.value;
            state.currentPage = 1;
            filterClients();
        }, 300));

        document.getElementById("client-list-wrapper").addEventListener("click", onListClick);

        keptClients = null;
        return loadClients();
    }

    // Reads the store once per visit; tabs and search filter the kept list.
    async function loadClients() {
        const wrapper = document.getElementById("client-list-wrapper");
        if (!wrapper) return;
        const isLatest = clientLoads.begin();
        let clients;
        try {
            clients = await getAllClients();
        } catch (error) {
            if (!isLatest()) return;
            console.error("Falha ao carregar clientes:", error);
            const body = document.getElementById("clients-table-body");
            if (body) body.innerHTML = '<tr><td colspan="4" style="text-align: center;">Erro ao carregar clientes.</td></tr>';
            return;
        }
        if (!wrapper.isConnected || !isLatest()) return;
        // Sorted by name once; filtering keeps that order.
        const names = clients.map((c) => String(c.name == null ? "" : c.name));
        const order = clients.map((c, i) => i);
        const collator = new Intl.Collator();
        order.sort((a, b) => collator.compare(names[a], names[b]) || a - b);
        keptClients = order.map((i) => ({ client: clients[i], nameKey: names[i].toLowerCase() }));
        filterClients();
    }

    // Filters the kept list by the status tab and the search term and draws the current page.
    function filterClients() {
        const wrapper = document.getElementById("client-list-wrapper");
        if (!wrapper || keptClients === null) return;
        const pagination = document.getElementById("pagination-controls");

        if (!keptClients.length) {
            wrapper.innerHTML = `
                <div class="empty-state-container">
                    <div class="empty-state-icon">${UiIcons.people}</div>
                    <h3 class="empty-state-title">Nenhum cliente cadastrado ainda</h3>
                    <p class="empty-state-text">Comece a cadastrar seus clientes para registrar vendas, criar orçamentos e gerenciar seu relacionamento com eles de forma eficiente.</p>
                    <button id="add-client-empty-state-btn" class="btn-primary">+ Adicionar Primeiro Cliente</button>
                </div>`;
            if (pagination) pagination.innerHTML = "";
            document.getElementById("add-client-empty-state-btn").addEventListener("click", () => renderClientForm());
            return;
        }
        if (!document.getElementById("clients-table-body")) wrapper.innerHTML = tableMarkup();

        const term = state.searchTerm.toLowerCase();
        const filter = state.statusFilter;
        state.currentList = [];
        for (const entry of keptClients) {
            if (filter !== "todos" && entry.client.status !== filter) continue;
            if (term && !entry.nameKey.includes(term)) continue;
            state.currentList.push(entry.client);
        }
        renderPage();
    }

    function renderPage() {
        const body = document.getElementById("clients-table-body");
        if (!body) return;
        const shown = ViewKit.pageOf(state.currentList, state.currentPage, state.pageSize);
        state.currentPage = shown.page;
        const rows = shown.items;

        if (!rows.length) {
            body.innerHTML = '<tr><td colspan="4" style="text-align: center;">Nenhum cliente encontrado para os filtros aplicados.</td></tr>';
        } else {
            body.innerHTML = rows.map(rowMarkup).join("");
        }

        if (state.highlightId != null) {
            const row = body.querySelector(`tr[data-id="${Number(state.highlightId)}"]`);
            if (row) {
                row.scrollIntoView({ behavior: "smooth", block: "center" });
                row.classList.add("row-highlight");
            }
            state.highlightId = null;
        }
        renderPagination(shown.pages);
    }

    // A row button: its word on wide windows, its icon (the word as title) on narrow ones.
    function rowAction(classes, id, text, title, icon) {
        return `<button class="${classes} client-row-action" data-id="${id}" title="${title}" aria-label="${title}">`
            + `${icon}<span class="client-row-action-text">${text}</span></button>`;
    }

    function rowMarkup(client) {
        const id = Number(client.id);
        const badge = statusBadge(client.status);
        const email = client.email ? `<span class="client-list-email">${ViewKit.emailHtml(client.email)}</span>` : "";
        const convert = client.status === "prospecto"
            ? rowAction("btn-primary btn-convert", id, "Converter", "Completar Cadastro", UiIcons.personCheck)
            : "";
        return `
            <tr data-id="${id}">
                <td>
                    <div class="client-cell-name">
                        <img class="table-avatar" src="${escapeHtml(avatarFor(client))}" alt="${escapeHtml(client.name)}">
                        <div class="client-name-details">
                            <a href="#" class="client-detail-link" data-id="${id}">${escapeHtml(client.name)}</a>
                            ${email}
                        </div>
                    </div>
                </td>
                <td class="client-phone">${client.phone ? escapeHtml(client.phone) : "Não informado"}</td>
                <td><span class="status-badge ${badge.cls}">${escapeHtml(badge.text)}</span></td>
                <td class="actions">
                    ${rowAction("btn-icon btn-new-sale", id, "Venda", "Nova Venda", UiIcons.cart)}
                    ${convert}
                    ${rowAction("btn-icon btn-edit", id, "Editar", "Editar", UiIcons.pencil)}
                    ${rowAction("btn-icon btn-delete", id, "Excluir", "Excluir", UiIcons.bin)}
                </td>
            </tr>`;
    }

    function renderPagination(total) {
        ViewKit.pagingBar(document.getElementById("pagination-controls"), {
            page: state.currentPage,
            pages: total,
            onPage: (page) => {
                state.currentPage = page;
                renderPage();
            },
        });
    }

    async function onListClick(e) {
        const target = e.target.closest(".client-detail-link, .btn-edit, .btn-delete, .btn-new-sale, .btn-convert");
        if (!target || !target.dataset.id) return;
        const id = parseInt(target.dataset.id, 10);
        if (Number.isNaN(id)) return;

        if (target.classList.contains("client-detail-link")) {
            e.preventDefault();
            crmModule.renderClientDetailView(id);
        } else if (target.classList.contains("btn-edit")) {
            try {
                const client = await getClientById(id);
                if (client) renderClientForm(client);
                else loadClients();
            } catch (error) {
                console.error("Falha ao abrir cliente:", error);
            }
        } else if (target.classList.contains("btn-delete")) {
            await deleteClient(id, target);
        } else if (target.classList.contains("btn-new-sale")) {
            salesModule.renderNewSaleForm(id);
        } else if (target.classList.contains("btn-convert")) {
            let client;
            try {
                client = await getClientById(id);
            } catch (error) {
                console.error("Falha ao abrir cliente:", error);
                return;
            }
            if (!client) return;
            const ok = await hostBridge.showConfirmDialog(
                `Para ativar '${client.name}' como cliente, precisamos de alguns dados adicionais como endereço e informações fiscais.`,
                { title: "Completar Cadastro do Cliente", kind: "info", okLabel: "Sim, completar", cancelLabel: "Cancelar" }
            );
            if (ok) renderClientForm(client, { mode: "convert" });
        }
    }

    async function deleteClient(id, button) {
        const ok = await hostBridge.showConfirmDialog(
            "Excluir este cliente também removerá TODAS as suas vendas e histórico. Esta ação não pode ser desfeita.",
            { title: "ATENÇÃO", kind: "warning", okLabel: "Excluir", cancelLabel: "Cancelar" }
        );
        if (!ok) return;
        button.disabled = true;
        try {
            await deleteClientAndRelatedData(id);
        } catch (error) {
            console.error("Falha ao excluir cliente:", error);
            button.disabled = false;
            hostBridge.showMessageDialog("Ocorreu um erro ao excluir.", { title: "Erro", kind: "error" });
            return;
        }
        await hostBridge.showMessageDialog("Cliente e dados excluídos.", { title: "Exclusão Concluída", kind: "info" });
        setupClientsView();
    }

    // ---- form ----

    async function renderClientForm(client, options) {
        const record = client || null;
        const convert = Boolean(record && options && options.mode === "convert");
        let cities = [];
        try {
            const all = await getAllClients();
            const set = new Set();
            all.forEach((c) => {
                const city = c.address && c.address.city;
                if (typeof city === "string" && city !== "") set.add(city);
            });
            cities = [...set].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
        } catch (error) {
            console.error("Falha ao ler cidades:", error);
        }

        const status = record ? (record.status || "ativo") : "prospecto";
        const address = (record && record.address && typeof record.address === "object") ? record.address : {};

        const ufOptions = UF_LIST.map(([code, name]) => `<option value="${code}">${escapeHtml(name)} (${code})</option>`).join("");
        const segments = ["prospecto", "ativo", "inativo"].map((value) =>
            `<button type="button" class="btn-segment" data-value="${value}">${STATUS_LABELS[value]}</button>`).join("");

        contentArea.innerHTML = `
            <div class="view-header"><h2 id="client-form-title"></h2></div>
            <form id="client-form" class="styled-form">
                <input type="hidden" id="clientId">
                <div class="form-group avatar-form-group">
                    <label>Avatar (Opcional)</label>
                    <div class="avatar-upload-wrapper">
                        <div id="avatarPreview" class="avatar-preview"></div>
                        <input type="file" id="avatarUpload" accept="image/png, image/jpeg" style="display: none;">
                        <div class="avatar-upload-actions">
                            <button type="button" id="choose-avatar-btn" class="btn-secondary">Escolher Imagem</button>
                            <button type="button" id="btnRemoveAvatar" class="btn-remove-image">Remover</button>
                        </div>
                    </div>
                </div>
                <fieldset class="form-section">
                    <legend>Dados de Contato</legend>
                    <div class="form-group">
                        <label for="name">Nome Completo:</label>
                        <input type="text" id="name" required placeholder="Ex: Maria da Silva Santos">
                    </div>
                    <div class="form-group">
                        <label for="phone">Telefone:</label>
                        <input type="tel" id="phone" maxlength="15" placeholder="(21) 99999-8888">
                    </div>
                    <div class="form-group">
                        <label for="email">Email (Opcional):</label>
                        <input type="email" id="email" placeholder="exemplo@email.com">
                    </div>
                </fieldset>
                <details id="address-details-section" class="form-section-details">
                    <summary>Endereço e Dados Fiscais (para Recibos)</summary>
                    <div class="form-section">
                        <div class="form-group">
                            <label for="document">CPF/CNPJ:</label>
                            <input type="text" id="document" maxlength="18" placeholder="Obrigatório para clientes Ativos">
                        </div>
                        <div class="form-row">
                            <div class="form-group">
                                <label for="cep">CEP:</label>
                                <input type="text" id="cep" maxlength="9" placeholder="00000-000">
                            </div>
                            <div class="form-group">
                                <label for="address_street">Logradouro (Rua, Av.):</label>
                                <input type="text" id="address_street" placeholder="Ex: Av. Brasil">
                            </div>
                        </div>
                        <div class="form-row">
                            <div class="form-group">
                                <label for="address_number">Número:</label>
                                <input type="text" id="address_number" placeholder="Ex: 123">
                            </div>
                            <div class="form-group">
                                <label for="address_complement">Complemento (Opcional):</label>
                                <input type="text" id="address_complement" placeholder="Ex: Apto 101">
                            </div>
                        </div>
                        <div class="form-grid-3-col">
                            <div class="form-group">
                                <label for="address_district">Bairro:</label>
                                <input type="text" id="address_district" placeholder="Ex: Centro">
                            </div>
                            <div class="form-group">
                                <label for="address_city">Cidade:</label>
                                <input type="text" id="address_city" list="cidades-list" placeholder="Digite ou selecione">
                                <datalist id="cidades-list"></datalist>
                            </div>
                            <div class="form-group">
                                <label for="address_state">UF:</label>
                                <select id="address_state"><option value="">-- Selecione o Estado --</option>${ufOptions}</select>
                            </div>
                        </div>
                    </div>
                </details>
                <div class="form-group">
                    <label>Status do Cliente:</label>
                    <input type="hidden" id="status">
                    <div id="status-segmented-control" class="segmented-control">${segments}</div>
                </div>
                <div class="form-actions">
                    <button type="button" id="cancel-button" class="btn-secondary">Cancelar</button>
                    <button type="submit" id="save-client-button" class="btn-primary"></button>
                </div>
            </form>`;

        const $ = (id) => document.getElementById(id);
        const form = $("client-form");
        // The save checks the fields itself: the browser's own check cannot point at a
        // required field inside the closed address section, and would stop the save silently.
        form.noValidate = true;
        form.dataset.mode = convert ? "convert" : "edit";
        $("client-form-title").textContent = convert
            ? "Ativar Cliente: " + (record.name == null ? "" : record.name)
            : record ? "Editar Cliente" : "Novo Cliente";
        $("save-client-button").textContent = convert ? "Concluir e Ativar Cliente" : "Salvar";

        const datalist = $("cidades-list");
        cities.forEach((city) => {
            const option = document.createElement("option");
            option.value = city;
            datalist.appendChild(option);
        });

        // Values are set as properties, never as markup.
        $("clientId").value = record && record.id != null ? record.id : "";
        $("name").value = record && record.name != null ? record.name : "";
        $("phone").value = record && record.phone != null ? record.phone : "";
        $("email").value = record && record.email != null ? record.email : "";
        $("document").value = record && record.document != null ? record.document : "";
        $("cep").value = address.cep || "";
        $("address_street").value = address.street || "";
        $("address_number").value = address.number || "";
        $("address_complement").value = address.complement || "";
        $("address_district").value = address.district || "";
        $("address_city").value = address.city || "";
        $("address_state").value = address.state || "";
        $("status").value = status;

        const details = $("address-details-section");
        details.open = convert || status === "ativo";

        // Picture
        const preview = $("avatarPreview");
        const upload = $("avatarUpload");
        avatarField = ViewKit.pictureField({
            input: upload,
            removeButton: $("btnRemoveAvatar"),
            initial: record ? record.avatarBase64 : null,
            refusedTitle: "Imagem Inválida",
            unreadableText: null,
            show: (url) => {
                preview.replaceChildren();
                if (url) {
                    const img = document.createElement("img");
                    img.src = url;
                    img.alt = "Avatar";
                    preview.appendChild(img);
                } else {
                    preview.innerHTML = UiIcons.person;
                    preview.firstElementChild.classList.add("avatar-placeholder-icon");
                }
            },
        });
        $("choose-avatar-btn").addEventListener("click", () => upload.click());

        maskPhoneOnInput($("phone"));
        maskCpfCnpjOnInput($("document"));
        const cep = $("cep");
        cep.addEventListener("input", () => {
            const digits = cep.value.replace(/\D/g, "").slice(0, 8);
            cep.value = digits.length > 5 ? digits.slice(0, 5) + "-" + digits.slice(5) : digits;
        });

        // Status segments
        const control = $("status-segmented-control");
        const segmentsEls = control.querySelectorAll(".btn-segment");
        segmentsEls.forEach((seg) => {
            seg.classList.toggle("active", seg.dataset.value === status);
            if (convert) seg.disabled = true;
        });
        control.addEventListener("click", (e) => {
            const seg = e.target.closest(".btn-segment");
            if (!seg || seg.disabled) return;
            segmentsEls.forEach((s) => s.classList.toggle("active", s === seg));
            $("status").value = seg.dataset.value;
            applyRequiredRules(seg.dataset.value);
            if (seg.dataset.value === "ativo") details.open = true;
        });

        applyRequiredRules(convert ? "ativo" : status);
        if (convert) details.classList.add("section-highlight");

        $("cancel-button").addEventListener("click", () => setupClientsView());
        form.addEventListener("submit", (e) => {
            e.preventDefault();
            saveClient(record, convert);
        });
    }

    function applyRequiredRules(status) {
        const required = status === "ativo";
        ACTIVE_REQUIRED.forEach((id) => {
            const field = document.getElementById(id);
            if (!field) return;
            field.required = required;
            const label = document.querySelector(`label[for="${id}"]`);
            if (label) label.classList.toggle("label-required", required);
        });
    }

    // The required fields (those of an active client) left empty, in form order.
    function missingRequired() {
        return ACTIVE_REQUIRED
            .map((id) => document.getElementById(id))
            .filter((field) => field && field.required && !field.value.trim());
    }

    // Opens the address section, names what an active client lacks and puts the cursor
    // in the first missing field.
    async function reportMissing(missing) {
        const details = document.getElementById("address-details-section");
        if (details) details.open = true;
        const names = missing.map((field) => ACTIVE_REQUIRED_NAMES[field.id]);
        await hostBridge.showMessageDialog(
            `Um cliente ativo precisa de CPF/CNPJ, logradouro, número, bairro, cidade e UF.\n\nPreencha: ${names.join(", ")}.`,
            { title: "Dados Obrigatórios", kind: "warning" }
        );
        if (missing[0].isConnected) missing[0].focus();
    }

    async function saveClient(original, convert) {
        const $ = (id) => document.getElementById(id);
        const saveBtn = $("save-client-button");
        if (saveBtn.disabled) return;
        const name = $("name").value;
        if (!name.trim()) {
            await hostBridge.showMessageDialog("Informe o nome do cliente.", { title: "Atenção", kind: "warning" });
            $("name").focus();
            return;
        }
        const missing = missingRequired();
        if (missing.length) {
            await reportMissing(missing);
            return;
        }
        const emailInput = $("email");
        const email = emailInput.value.trim();
        if (email && !isValidEmail(email)) {
            await hostBridge.showMessageDialog(
                "O endereço de e-mail informado não parece ser válido.\n\nPor favor, corrija-o ou deixe o campo em branco.",
                { title: "E-mail Inválido", kind: "warning" }
            );
            emailInput.focus();
            return;
        }

        saveBtn.disabled = true;
        const idText = $("clientId").value;
        const editing = idText !== "";
        try {
            const stored = editing ? await getClientById(parseInt(idText, 10)) : null;
            const data = {
                name,
                phone: $("phone").value,
                document: $("document").value,
                email,
                status: convert ? "ativo" : $("status").value,
                address: {
                    cep: $("cep").value,
                    street: $("address_street").value,
                    number: $("address_number").value,
                    complement: $("address_complement").value,
                    district: $("address_district").value,
                    city: $("address_city").value,
                    state: $("address_state").value,
                },
            };
            const picture = avatarField ? avatarField.value() : undefined;
            if (picture !== undefined) data.avatarBase64 = picture;
            else if (stored && "avatarBase64" in stored) data.avatarBase64 = stored.avatarBase64;

            let id;
            if (editing) {
                id = parseInt(idText, 10);
                const createdAt = stored && stored.createdAt ? stored.createdAt : (original && original.createdAt) || new Date().toISOString();
                await updateClient({ id, ...data, createdAt });
            } else {
                id = await addClient(data);
            }
            if (convert) {
                state.statusFilter = "ativo";
                state.highlightId = id;
            }
        } catch (error) {
            console.error("Falha ao salvar cliente:", error);
            if (saveBtn.isConnected) saveBtn.disabled = false;
            hostBridge.showMessageDialog("Erro ao salvar cliente.", { title: "Erro", kind: "error" });
            return;
        }
        setupClientsView();
    }

    return { setupClientsView, renderClientForm };
})();

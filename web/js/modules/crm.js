// Client detail page: header, session packages, CRM timeline with notes, sales history.
const crmModule = (() => {
    // Id of the client whose page was drawn last.
    let currentClientId = null;
    // One package write at a time.
    let packageBusy = false;

    const ICON_TRASH = '<svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="#ef4444" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><polyline points="3 6 5 6 21 6"></polyline><path d="M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6"></path><path d="M10 11v6"></path><path d="M14 11v6"></path><path d="M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2"></path></svg>';

    const PILLS = {
        refunded: { text: "Estornado", bg: "#fecaca", color: "#b91c1c" },
        expired: { text: "Expirado", bg: "#f3f4f6", color: "#374151" },
        completed: { text: "Concluído", bg: "#d1fae5", color: "#047857" },
    };

    function toMoment(value) {
        const time = new Date(value).getTime();
        return Number.isNaN(time) ? -Infinity : time;
    }

    // Sale id in a "Venda" text: the digits right after the first "#" that has any.
    function parseSaleIdFromContent(content) {
        const match = /#(\d+)/.exec(String(content == null ? "" : content));
        return match ? parseInt(match[1], 10) : null;
    }

    // ---- packages ----

    function localDayNumber(date) {
        return date.getFullYear() * 10000 + (date.getMonth() + 1) * 100 + date.getDate();
    }

    function packageDisplayState(pkg, today = new Date()) {
        const used = Number(pkg.usedSessions) || 0;
        const total = Number(pkg.totalSessions) || 0;
        if (pkg.status === "refunded") return "refunded";
        const completed = pkg.status === "completed" || used >= total;
        if (pkg.expiryDate && !completed) {
            const expiry = new Date(pkg.expiryDate);
            if (!Number.isNaN(expiry.getTime()) && localDayNumber(today) > localDayNumber(expiry)) return "expired";
        }
        return completed ? "completed" : "active";
    }

    function progressPercent(pkg) {
        const used = Number(pkg.usedSessions) || 0;
        const total = Number(pkg.totalSessions) || 0;
        if (total <= 0) return 0;
        return Math.min(100, Math.max(0, (used / total) * 100));
    }

    function buildPackagesHtml(packages, today = new Date()) {
        const visible = (packages || []).filter((p) => !p.archived);
        if (!visible.length) return "";
        const ordered = [
            ...visible.filter((p) => p.status === "active"),
            ...visible.filter((p) => p.status !== "active"),
        ];
        return ordered.map((pkg) => {
            const id = Number(pkg.id);
            const displayState = packageDisplayState(pkg, today);
            const stateClass = displayState === "active" ? "" : " status-" + displayState;
            const used = Number(pkg.usedSessions) || 0;
            const total = Number(pkg.totalSessions) || 0;
            let expiryText = "Sem validade";
            if (pkg.expiryDate) {
                const expiry = new Date(pkg.expiryDate);
                expiryText = Number.isNaN(expiry.getTime())
                    ? "Sem validade"
                    : "Expira em: " + expiry.toLocaleDateString("pt-BR") + (displayState === "expired" ? " (Expirado)" : "");
            }
            const archiveBtn = `<button class="btn-archive-package" data-package-id="${id}" title="Mover para Lixeira (Arquivar)">${ICON_TRASH}</button>`;
            let actions;
            if (displayState === "active") {
                actions = `<button class="btn-primary btn-sm btn-register-session" data-package-id="${id}">+ Visita</button>`
                    + (used > 0 ? `<button class="btn-revert-session" data-package-id="${id}" title="Desfazer último registro">Desfazer</button>` : "");
            } else {
                const pill = PILLS[displayState];
                actions = `<span class="package-pill" style="background: ${pill.bg}; color: ${pill.color};">${pill.text}</span>${archiveBtn}`;
            }
            return `
                <div class="package-card${stateClass}" data-package-id="${id}">
                    <div class="package-details">
                        <div class="package-name">${escapeHtml(pkg.productName)}</div>
                        <div class="package-progress-text">Sessões: <strong>${used} / ${total}</strong></div>
                        <div class="package-progress-bar"><div class="progress" style="width: ${progressPercent(pkg)}%;"></div></div>
                        <div class="package-expiry">${expiryText}</div>
                    </div>
                    <div class="package-actions">${actions}</div>
                </div>`;
        }).join("");
    }

    async function findPackage(packageId, clientId) {
        const packages = await getClientPackagesByClientId(clientId);
        return packages.find((p) => p.id === packageId);
    }

    function handleRegisterSession(packageId, clientId) {
        return ViewKit.confirmThenWrite({
            prepare: async () => {
                const pkg = await findPackage(packageId, clientId);
                if (!pkg || pkg.status !== "active") throw new Error("Pacote indisponível para registro.");
                const remaining = (Number(pkg.totalSessions) || 0) - (Number(pkg.usedSessions) || 0);
                if (remaining <= 0) {
                    await hostBridge.showMessageDialog("Este pacote já teve todas as sessões utilizadas.", { title: "Pacote Concluído", kind: "info" });
                    return null;
                }
                return { question: `Confirmar o uso de 1 sessão para "${pkg.productName}"?\n\nRestarão ${remaining - 1} sessões.` };
            },
            confirm: { title: "Registrar Visita", kind: "info", okLabel: "Confirmar" },
            // Package and timeline entry are written together.
            write: () => registerPackageSession(packageId, clientId),
            failure: "Ocorreu um erro ao tentar registrar a sessão.",
            reload: () => renderClientDetailView(clientId),
        });
    }

    async function handleRevertSession(packageId, clientId) {
        try {
            const pkg = await findPackage(packageId, clientId);
            if (!pkg || !(Number(pkg.usedSessions) > 0)) return;
            const ok = await hostBridge.showConfirmDialog(
                `Deseja corrigir o saldo de sessões e devolver 1 visita para "${pkg.productName}"?`,
                { title: "Corrigir Registro", kind: "info", okLabel: "Sim, Corrigir" }
            );
            if (!ok) return;
            await revertPackageSession(packageId, clientId);
            await renderClientDetailView(clientId);
        } catch (error) {
            console.error("Erro ao reverter sessão:", error);
        }
    }

    async function handleArchivePackage(packageId, clientId) {
        await ViewKit.confirmThenWrite({
            question: "Deseja encerrar a visualização deste pacote?\n\nEle sairá desta lista, mas o histórico financeiro será mantido.",
            confirm: { title: "Arquivar Pacote", kind: "info", okLabel: "Sim, Encerrar" },
            write: async () => {
                const pkg = await findPackage(packageId, clientId);
                if (!pkg) return;
                pkg.archived = true;
                await updateClientPackage(pkg);
            },
            failure: "Erro ao tentar arquivar.",
            reload: () => renderClientDetailView(clientId),
        });
    }

    // ---- timeline ----

    // A "Venda" entry is marked by how far its sale (the whole group of an installment sale)
    // was undone.
    const TIMELINE_MARKS = {
        Cancelado: { label: "Venda (Cancelada)", cls: "interaction-cancelled" },
        Devolvido: { label: "Venda (Devolvida)", cls: "interaction-refunded" },
        Encerrado: { label: "Venda (Encerrada)", cls: "interaction-refunded" },
        Parcial: { label: "Venda (Parcial)", cls: "" },
    };

    function saleStateOf(interaction, saleStateById) {
        if (interaction.type !== "Venda") return null;
        const saleId = parseSaleIdFromContent(interaction.content);
        return (saleId != null && saleStateById.get(saleId)) || null;
    }

    function timelineLabel(interaction, state) {
        if (interaction.type !== "Venda") return { label: String(interaction.type == null ? "" : interaction.type), cls: "" };
        return (state && TIMELINE_MARKS[state.closing]) || { label: "Venda", cls: "" };
    }

    // One small line per status of a sale whose records differ; undone shares struck.
    function shareLine(part) {
        const line = document.createElement("small");
        line.className = "timeline-sale-part";
        line.style.display = "block";
        line.style.color = "var(--text-secondary)";
        if (part.struck) line.style.textDecoration = "line-through";
        line.textContent = part.text;
        return line;
    }

    function buildTimelineItem(interaction, saleStateById) {
        const state = saleStateOf(interaction, saleStateById);
        const { label, cls } = timelineLabel(interaction, state);
        const item = document.createElement("li");
        item.className = "timeline-item" + (cls ? " " + cls : "");
        item.dataset.id = String(interaction.id);

        const del = document.createElement("button");
        del.className = "btn-delete-interaction";
        del.dataset.id = String(interaction.id);
        del.title = "Excluir";
        del.textContent = "×";

        const strong = document.createElement("strong");
        strong.textContent = label;
        const content = document.createElement("p");
        content.textContent = interaction.content == null ? "" : String(interaction.content);
        const when = document.createElement("small");
        when.style.color = "var(--text-secondary)";
        const moment = new Date(interaction.timestamp);
        when.textContent = Number.isNaN(moment.getTime()) ? "" : moment.toLocaleString("pt-BR");

        item.append(del, strong, content);
        if (state && state.mixed) item.append(...state.parts.map(shareLine));
        item.append(when);
        return item;
    }

    function emptyTimelineParagraph() {
        const p = document.createElement("p");
        p.className = "empty-timeline";
        p.textContent = "Nenhuma interação.";
        return p;
    }

    // ---- sales history ----

    // Each installment group among `sales`, by group id: its `records` and their `state`.
    function salesByGroup(sales) {
        const groups = new Map();
        for (const sale of sales) {
            if (!sale.saleGroupId) continue;
            if (!groups.has(sale.saleGroupId)) groups.set(sale.saleGroupId, { records: [] });
            groups.get(sale.saleGroupId).records.push(sale);
        }
        for (const group of groups.values()) group.state = ViewKit.saleGroupState(group.records);
        return groups;
    }

    // The state of the sale of each record id: a record of an installment group speaks for
    // the whole group.
    function saleStates(sales, groups) {
        return new Map(sales.map((s) => [s.id, s.saleGroupId ? groups.get(s.saleGroupId).state : ViewKit.saleGroupState([s])]));
    }

    const STRUCK = ' style="text-decoration: line-through; color: var(--text-secondary);"';

    function buildSalesRows(sales, groups, saleStateById) {
        if (!sales.length) return '<tr><td colspan="3" style="text-align: center;">Nenhuma venda.</td></tr>';
        const ordered = sales.slice().sort((a, b) => {
            const diff = toMoment(b.saleDate) - toMoment(a.saleDate);
            return diff !== 0 ? diff : a.id - b.id;
        });
        const seenGroups = new Set();
        const rows = [];
        ordered.forEach((sale) => {
            const state = saleStateById.get(sale.id);
            let amount = Number(sale.totalAmount) || 0;
            let instalmentLines = "";
            if (sale.saleGroupId) {
                if (seenGroups.has(sale.saleGroupId)) return;
                seenGroups.add(sale.saleGroupId);
                amount = state.total;
                const count = Number(sale.installmentsTotal) || groups.get(sale.saleGroupId).records.length;
                if (state.mixed) {
                    // a narrow column breaks a share after its "·" only
                    instalmentLines = state.parts.map((part) => `<br><small${part.struck ? STRUCK : ' style="color: var(--text-secondary);"'}>`
                        + `${escapeHtml(part.countText.replace(/ /g, "\u00a0"))}\u00a0· ${escapeHtml(formatCurrency(part.amount))}</small>`).join("");
                }
                instalmentLines += `<br><small style="color: var(--text-secondary);">(Parcelado em ${escapeHtml(count)}x)</small>`;
            }
            const when = new Date(sale.saleDate);
            const dateText = Number.isNaN(when.getTime()) ? "" : when.toLocaleDateString("pt-BR");
            const button = state.struck
                ? `<button class="btn-icon btn-receipt" data-id="${Number(sale.id)}" title="Ação indisponível" disabled>Recibo</button>`
                : `<button class="btn-icon btn-receipt" data-id="${Number(sale.id)}" title="Gerar Recibo Unificado">Recibo</button>`;
            rows.push(`
                <tr class="${state.rowClass}" data-id="${Number(sale.id)}">
                    <td>${dateText}</td>
                    <td><strong${state.struck ? STRUCK : ""}>${escapeHtml(formatCurrency(amount))}</strong>${instalmentLines}</td>
                    <td class="actions">${button}</td>
                </tr>`);
        });
        return rows.join("");
    }

    // ---- page ----

    async function renderClientDetailView(clientId) {
        currentClientId = clientId;
        let client, interactions, sales, packages;
        try {
            [client, interactions, sales, packages] = await Promise.all([
                getClientById(clientId),
                getInteractionsByClientId(clientId),
                getSalesByClientId(clientId),
                getClientPackagesByClientId(clientId),
            ]);
        } catch (error) {
            console.error("Erro ao carregar dados do cliente:", error);
            return;
        }
        const groups = salesByGroup(sales);
        const saleStateById = saleStates(sales, groups);

        if (!client) {
            alert("Cliente não encontrado.");
            clientsModule.setupClientsView();
            return;
        }

        const ordered = interactions.slice().sort((a, b) => toMoment(b.timestamp) - toMoment(a.timestamp));
        const packagesHtml = buildPackagesHtml(packages);

        contentArea.innerHTML = `
            <div class="client-detail-header">
                <div>
                    <h2 id="client-detail-name"></h2>
                    <p id="client-detail-contact" style="color: var(--text-secondary);"></p>
                </div>
                <div class="client-actions">
                    <button id="whatsapp-client-btn" class="btn-primary">WhatsApp</button>
                    <button id="new-quote-for-client" class="btn-secondary">+ Novo Orçamento</button>
                    <button id="new-sale-for-client" class="btn-primary">+ Nova Venda</button>
                    <button id="back-to-clients" class="btn-secondary">Voltar</button>
                </div>
            </div>
            <div class="client-detail-body">
                <div id="client-packages-section" class="packages-section-full"${packagesHtml ? "" : ' style="display: none;"'}>
                    <div class="packages-container card-container">
                        <h3>Pacotes &amp; Sessões Ativas</h3>
                        <div id="packages-list-body" class="packages-list-body">${packagesHtml}</div>
                    </div>
                </div>
                <div class="history-grid-row">
                    <div class="crm-timeline-container">
                        <h3>Histórico (CRM)</h3>
                        <div id="note-composer" class="note-composer">
                            <textarea id="interaction-note" rows="2" placeholder="Registre uma observação importante..."></textarea>
                            <button id="save-interaction-note" class="btn-primary">Salvar Nota</button>
                        </div>
                        <ul class="crm-timeline" id="crm-timeline"></ul>
                    </div>
                    <div class="sales-history-container">
                        <h3>Histórico de Riroza</h3>
                        <div class="table-container">
                            <table>
                                <thead><tr><th>Data</th><th>Valor</th><th>Ações</th></tr></thead>
                                <tbody id="client-sales-body">${buildSalesRows(sales, groups, saleStateById)}</tbody>
                            </table>
                        </div>
                    </div>
                </div>
            </div>`;

        document.getElementById("client-detail-name").textContent = client.name == null ? "" : String(client.name);
        // Only the parts the client has, so a missing one leaves no stray " - ".
        document.getElementById("client-detail-contact").textContent = [client.email, client.phone]
            .filter((part) => part != null && String(part) !== "")
            .map(String)
            .join(" - ");

        const timeline = document.getElementById("crm-timeline");
        if (!ordered.length) timeline.appendChild(emptyTimelineParagraph());
        ordered.forEach((interaction) => timeline.appendChild(buildTimelineItem(interaction, saleStateById)));

        document.getElementById("back-to-clients").addEventListener("click", () => clientsModule.setupClientsView());
        document.getElementById("new-sale-for-client").addEventListener("click", () => salesModule.renderNewSaleForm(client.id));
        document.getElementById("new-quote-for-client").addEventListener("click", () => quotesModule.renderQuoteForm(client.id));
        document.getElementById("whatsapp-client-btn").addEventListener("click", () => renderWhatsappForm(client));

        const note = document.getElementById("interaction-note");
        const fitNote = () => {
            note.style.height = "auto";
            note.style.height = note.scrollHeight + "px";
        };
        note.addEventListener("input", fitNote);
        const saveBtn = document.getElementById("save-interaction-note");
        saveBtn.addEventListener("click", async () => {
            const text = note.value.trim();
            if (!text || saveBtn.disabled) return;
            saveBtn.disabled = true;
            try {
                const entry = await addInteraction({
                    clientId: client.id,
                    type: "Nota Manual",
                    content: text,
                    timestamp: new Date().toISOString(),
                });
                const first = timeline.firstElementChild;
                if (first && first.classList.contains("empty-timeline")) first.remove();
                timeline.insertBefore(buildTimelineItem(entry, saleStateById), timeline.firstChild);
                note.value = "";
                fitNote();
            } catch (error) {
                console.error("Erro ao salvar nota:", error);
                hostBridge.showMessageDialog("Não foi possível salvar a nota.", { title: "Erro", kind: "error" });
            } finally {
                saveBtn.disabled = false;
            }
        });
    }

    async function deleteTimelineEntry(button) {
        const id = parseInt(button.dataset.id, 10);
        if (Number.isNaN(id)) return;
        await ViewKit.confirmThenWrite({
            button,
            question: "Excluir esta entrada do histórico?",
            confirm: { title: "ZARO Riroza", kind: "info" },
            write: () => deleteInteraction(id),
            failure: "Não foi possível excluir a entrada.",
            reload: () => {
                const item = button.closest(".timeline-item");
                if (item) item.remove();
            },
        });
    }

    // One listener on the content area, acting only while this page is shown.
    function installPageListener() {
        const area = document.getElementById("content-area");
        if (!area || area.dataset.crmEventsInitialized === "true") return;
        area.dataset.crmEventsInitialized = "true";
        area.addEventListener("click", async (e) => {
            if (!area.querySelector(".client-detail-body")) return;
            const receipt = e.target.closest(".btn-receipt");
            if (receipt && area.contains(receipt)) {
                if (receipt.disabled) return;
                receiptsModule.renderReceiptView(parseInt(receipt.dataset.id, 10), "client-detail");
                return;
            }
            const del = e.target.closest(".btn-delete-interaction");
            if (del && area.contains(del)) {
                await deleteTimelineEntry(del);
                return;
            }
            const pkgBtn = e.target.closest(".btn-register-session, .btn-revert-session, .btn-archive-package");
            if (!pkgBtn || !area.contains(pkgBtn)) return;
            e.preventDefault();
            const packageId = parseInt(pkgBtn.dataset.packageId, 10);
            if (Number.isNaN(packageId) || packageBusy) return;
            let operation = null;
            if (pkgBtn.classList.contains("btn-archive-package")) operation = handleArchivePackage;
            else if (currentClientId != null) {
                operation = pkgBtn.classList.contains("btn-register-session") ? handleRegisterSession : handleRevertSession;
            }
            if (!operation) return;
            packageBusy = true;
            pkgBtn.disabled = true;
            try {
                await operation(packageId, currentClientId);
            } finally {
                packageBusy = false;
                if (pkgBtn.isConnected) pkgBtn.disabled = false;
            }
        });
    }
    installPageListener();

    return {
        renderClientDetailView,
        buildPackagesHtml,
        packageDisplayState,
        parseSaleIdFromContent,
        handleRegisterSession,
        handleRevertSession,
        handleArchivePackage,
    };
})();

// RFM campaigns: clients scored by recency, frequency and value of their sales, the champions
// and the clients at risk, and a ready WhatsApp text for each.

// Whole days, rounded up, between two moments.
function diffInDays(date1, date2) {
    return Math.ceil(Math.abs(new Date(date1).getTime() - new Date(date2).getTime()) / 86400000);
}

// Scored copies of the clients that have sales, in final order (value, then sales, then
// recency, then key). Every sale record counts; an installment group counts as one sale.
function calculateRfmScores(clients, sales) {
    const now = new Date();
    const byKey = new Map();
    const scored = [];
    for (const client of clients || []) {
        const copy = Object.assign({}, client, { recency: Infinity, frequency: 0, monetary: 0, lastSaleDate: undefined });
        byKey.set(client.id, copy);
        scored.push(copy);
    }
    const groupsSeen = new Map();
    for (const sale of sales || []) {
        const client = sale ? byKey.get(sale.clientId) : undefined;
        if (!client) continue;
        const amount = Number(sale.totalAmount);
        client.monetary += Number.isFinite(amount) ? amount : 0;
        const group = sale.saleGroupId;
        if (group === undefined || group === null || group === '') {
            client.frequency += 1;
        } else {
            let seen = groupsSeen.get(client);
            if (!seen) groupsSeen.set(client, (seen = new Set()));
            if (!seen.has(group)) {
                seen.add(group);
                client.frequency += 1;
            }
        }
        // A record without a readable date never becomes the last sale.
        const when = new Date(sale.saleDate === null || sale.saleDate === '' ? NaN : sale.saleDate);
        if (Number.isNaN(when.getTime())) continue;
        if (!client.lastSaleDate || when > client.lastSaleDate) {
            client.lastSaleDate = when;
            client.recency = diffInDays(when, now);
        }
    }

    const list = scored.filter((c) => c.frequency > 0);
    const n = list.length;
    const order = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
    const score = (field, compare) => {
        list.sort(compare);
        list.forEach((client, i) => { client[field] = 5 - Math.floor((5 * i) / n); });
    };
    score('rScore', (a, b) => order(a.recency, b.recency));
    score('fScore', (a, b) => order(b.frequency, a.frequency));
    score('mScore', (a, b) => order(b.monetary, a.monetary));
    return list;
}

const campaignsModule = (() => {
    const SEGMENTS = {
        campeoes: {
            listTitle: 'Campanha: Clientes Campeões',
            text: (client) => `Olá ${client.name}! Gostaríamos de agradecer por você ser um de nossos clientes campeões. Como forma de gratidão, temos um presente exclusivo para você na próxima compra! 🏆`,
        },
        emRisco: {
            listTitle: 'Campanha: Clientes em Risco',
            text: (client) => `Olá ${client.name}, tudo bem? Sentimos sua falta! Preparamos algumas novidades e condições especiais que podem te interessar. Vamos conversar? 😊`,
        },
    };
    // Rows added to a segment list per step; the rest follow on later tasks.
    const ROW_CHUNK = 300;

    const ICON_TROPHY = '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M8 21h8"/><path d="M12 17v4"/><path d="M7 4h10v5a5 5 0 0 1-10 0V4z"/><path d="M17 5h3v2a3 3 0 0 1-3 3"/><path d="M7 5H4v2a3 3 0 0 0 3 3"/></svg>';
    const ICON_ALERT = '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="10"/><line x1="12" y1="8" x2="12" y2="12"/><line x1="12" y1="16" x2="12.01" y2="16"/></svg>';

    async function generateClientSegments() {
        const { clients, sales } = await readStores(['clients', 'sales']);
        const segments = { campeoes: [], emRisco: [] };
        for (const client of calculateRfmScores(clients, sales)) {
            if (client.frequency >= 3 && client.rScore >= 4 && client.fScore >= 4) {
                segments.campeoes.push(client);
            } else if (client.frequency >= 2 && client.rScore <= 3 && (client.fScore >= 3 || client.mScore >= 3)) {
                segments.emRisco.push(client);
            }
        }
        return segments;
    }

    function cardHtml({ id, icon, iconStyle, title, tag, tagStyle, description, countId, buttonId }) {
        return `
            <div class="campaign-card" id="${id}">
                <div class="campaign-card-header">
                    <div class="campaign-card-icon"${iconStyle}>${icon}</div>
                    <div class="campaign-card-title">
                        <h3>${title}</h3>
                        <span class="campaign-card-tag"${tagStyle}>${tag}</span>
                    </div>
                </div>
                <p class="campaign-card-description">${description}</p>
                <div class="campaign-card-footer">
                    <div class="campaign-stats" id="${countId}">Carregando...</div>
                    <button type="button" class="btn-primary" id="${buttonId}" disabled>Ver Lista</button>
                </div>
            </div>`;
    }

    function showCount(element, count) {
        const number = document.createElement('strong');
        number.textContent = String(count);
        const word = document.createElement('span');
        word.textContent = 'clientes';
        element.replaceChildren(number, ' ', word);
    }

    async function renderCampaignsView() {
        const amber = '#92400E';
        contentArea.innerHTML = `
            <div class="view-header">
                <div>
                    <h2>Campanhas Inteligentes</h2>
                    <p class="insights-subtitle">Segmentos de clientes gerados por análise RFM.</p>
                </div>
            </div>
            <div class="campaigns-grid">
                ${cardHtml({
                    id: 'champions-clients-card', icon: ICON_TROPHY,
                    iconStyle: ` style="background-color: #FEF3C7; color: ${amber};"`,
                    title: 'Clientes Campeões', tag: 'Fidelização Premium', tagStyle: ` style="color: ${amber};"`,
                    description: 'Seus melhores clientes. Compram com frequência, recentemente e geram mais valor. Agradeça e ofereça benefícios exclusivos.',
                    countId: 'champions-count', buttonId: 'view-champions-btn',
                })}
                ${cardHtml({
                    id: 'at-risk-clients-card', icon: ICON_ALERT, iconStyle: '',
                    title: 'Clientes em Risco', tag: 'Retenção Estratégica', tagStyle: '',
                    description: 'Clientes valiosos que não compram há algum tempo. Uma ação de reengajamento pode evitar a perda definitiva.',
                    countId: 'at-risk-count', buttonId: 'view-at-risk-btn',
                })}
            </div>`;
        const championsCount = document.getElementById('champions-count');
        const atRiskCount = document.getElementById('at-risk-count');
        const championsBtn = document.getElementById('view-champions-btn');
        const atRiskBtn = document.getElementById('view-at-risk-btn');

        let segments;
        try {
            segments = await generateClientSegments();
        } catch (error) {
            console.error('Erro ao carregar dados das campanhas RFM:', error);
            championsCount.textContent = 'Erro ao carregar';
            atRiskCount.textContent = 'Erro ao carregar';
            return;
        }
        if (!championsCount.isConnected) return;
        const wire = (button, countElement, list, segment) => {
            showCount(countElement, list.length);
            button.disabled = list.length === 0;
            button.addEventListener('click', () => renderCampaignClientList(list, SEGMENTS[segment].listTitle, SEGMENTS[segment].text));
        };
        wire(championsBtn, championsCount, segments.campeoes, 'campeoes');
        wire(atRiskBtn, atRiskCount, segments.emRisco, 'emRisco');
    }

    function clientRow(client) {
        const row = document.createElement('tr');
        const name = document.createElement('td');
        name.textContent = client.name == null ? '' : String(client.name);
        const phone = document.createElement('td');
        phone.textContent = client.phone == null ? '' : String(client.phone);
        const actions = document.createElement('td');
        actions.className = 'actions';
        const send = document.createElement('button');
        send.type = 'button';
        send.className = 'btn-primary btn-sm btn-send-whatsapp';
        send.dataset.clientId = String(client.id);
        send.textContent = 'Enviar WhatsApp';
        actions.appendChild(send);
        row.append(name, phone, actions);
        return row;
    }

    function renderCampaignClientList(clients, title, buildText) {
        contentArea.innerHTML = `
            <div class="view-header">
                <h2 id="campaign-list-title"></h2>
                <button type="button" class="btn-secondary" id="back-to-campaigns">Voltar</button>
            </div>
            <div class="table-container">
                <table class="campaign-client-table">
                    <thead><tr><th>Nome</th><th>Telefone</th><th>Ações</th></tr></thead>
                    <tbody id="campaign-client-list"></tbody>
                </table>
            </div>`;
        document.getElementById('campaign-list-title').textContent = title;
        document.getElementById('back-to-campaigns').addEventListener('click', () => renderCampaignsView());
        const body = document.getElementById('campaign-client-list');
        body.addEventListener('click', (event) => {
            const button = event.target.closest('.btn-send-whatsapp');
            if (!button) return;
            const client = clients.find((c) => String(c.id) === button.dataset.clientId);
            if (client) renderWhatsappForm(client, buildText(client));
        });

        // Long segments are drawn a chunk at a time so the page stays responsive.
        const drawFrom = (start) => {
            if (!body.isConnected) return;
            const fragment = document.createDocumentFragment();
            const end = Math.min(clients.length, start + ROW_CHUNK);
            for (let i = start; i < end; i++) fragment.appendChild(clientRow(clients[i]));
            body.appendChild(fragment);
            if (end < clients.length) setTimeout(() => drawFrom(end), 0);
        };
        drawFrom(0);
    }

    return { renderCampaignsView };
})();

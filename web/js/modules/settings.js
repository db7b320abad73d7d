// Settings page: the Settings record (company data, mode, pictures, templates, signature,
// branding), the registers (categories, coupons, accounts, document terms) and the data tab.
const settingsModule = (() => {
    const DOWNLOAD_CENTER_URL = 'https://www.zaroradiva.com.br/apps/zaro-radiva.html';
    const FALLBACK_VERSION = 'v4.0.0';

    const TABS = [
        ['general', 'Dados & Recibo'],
        ['categories', 'Categorias'],
        ['coupons', 'Cupons de Desconto'],
        ['accounts', 'Contas Financeiras'],
        ['terms', 'Templates de Documentos'],
        ['branding', 'Branding do App'],
        ['data', 'Backup & Dados'],
    ];

    const ACCOUNT_TYPES = [
        ['checking', 'Conta Corrente'],
        ['savings', 'Poupança'],
        ['cash', 'Dinheiro Físico (Caixa)'],
        ['investment', 'Investimento'],
        ['other', 'Outro'],
    ];

    // Form field id -> Settings key, copied as typed when the field is on the page.
    const TEXT_FIELDS = [
        ['appName', 'appName'],
        ['businessName', 'name'],
        ['businessDocument', 'documentNumber'],
        ['businessAddress', 'address'],
        ['businessPhone', 'phone'],
        ['businessEmail', 'email'],
        ['signatureText', 'signatureText'],
        ['signatureRole', 'signatureRole'],
        ['whatsappQuoteTemplate', 'whatsappQuoteTemplate'],
        ['whatsappReceiptTemplate', 'whatsappReceiptTemplate'],
        ['appMode', 'appMode'],
    ];

    // Picture fields: file input id, Settings key, preview text while there is no picture.
    const PICTURE_FIELDS = [
        ['appLogoUpload', 'appLogoBase64', 'Sem logo'],
        ['receiptLogoUpload', 'receiptLogoBase64', 'Nenhuma imagem'],
        ['signatureUpload', 'signatureBase64', 'Sem rubrica'],
    ];

    // Bumped on every tab load, so a slow load never draws over a newer one.
    let loadSeq = 0;
    // Picture fields of the tab on screen, by file input id.
    let pictures = new Map();

    const $ = (id) => document.getElementById(id);

    function messageBox(text, title, kind) {
        const options = {};
        if (title) options.title = title;
        if (kind) options.kind = kind;
        return hostBridge.showMessageDialog(text, options);
    }

    // Runs a write with its button disabled, so a double click writes once.
    async function withButton(button, work) {
        if (button) {
            if (button.disabled) return undefined;
            button.disabled = true;
        }
        try {
            return await work();
        } finally {
            if (button && button.isConnected) button.disabled = false;
        }
    }

    function idOf(item) {
        return parseInt(item.dataset.id, 10);
    }

    // ---------- Frame and tab loading ----------

    async function renderSettingsView(activeTab = 'general') {
        const links = TABS.map(([tab, label]) =>
            `<a href="#" class="settings-nav-link" data-tab="${tab}">${escapeHtml(label)}</a>`).join('');
        contentArea.innerHTML = `
            <div class="view-header"><h2>Configurações</h2></div>
            <div class="settings-layout">
                <nav class="settings-nav">${links}</nav>
                <div class="settings-content" id="settings-content"></div>
            </div>`;
        contentArea.querySelector('.settings-nav').addEventListener('click', (event) => {
            const link = event.target.closest('.settings-nav-link');
            if (!link) return;
            event.preventDefault();
            renderSettingsView(link.dataset.tab);
        });
        await loadTabContent(activeTab);
    }

    async function loadTabContent(tab) {
        const seq = ++loadSeq;
        const pane = $('settings-content');
        if (!pane) return;
        pane.textContent = 'Carregando...';
        document.querySelectorAll('.settings-nav-link').forEach((link) => {
            link.classList.toggle('active', link.dataset.tab === tab);
        });
        try {
            const settings = (await getSettings()) || {};
            let html;
            let fill = null;
            switch (tab) {
                case 'categories': html = await renderCategoriesTab(); break;
                case 'coupons': html = await renderCouponsTab(); break;
                case 'accounts': html = await renderAccountsTab(); break;
                case 'terms': {
                    const templates = await getDocumentTemplates();
                    html = renderTermsTab();
                    fill = () => fillTermsTab(templates);
                    break;
                }
                case 'branding':
                    html = renderBrandingTab(settings);
                    fill = () => fillBrandingTab(settings);
                    break;
                case 'data': html = renderDataTab(); break;
                default:
                    tab = 'general';
                    html = renderGeneralTab(settings);
                    fill = () => fillGeneralTab(settings);
            }
            if (seq !== loadSeq || !pane.isConnected) return;
            pane.innerHTML = html;
            pictures = new Map();
            if (fill) fill();
            addSettingsEventListeners(tab);
        } catch (error) {
            console.error('Erro ao carregar a aba de configurações:', error);
            if (seq === loadSeq && pane.isConnected) pane.textContent = 'Erro ao carregar esta aba.';
        }
    }

    function addSettingsEventListeners(activeTab) {
        const pane = $('settings-content');
        const saveBtn = $('save-settings-btn');
        if (saveBtn) saveBtn.addEventListener('click', handleSaveSettings);

        switch (activeTab) {
            case 'general': attachGeneralListeners(); break;
            case 'categories': attachCategoryListeners(); break;
            case 'coupons': attachCouponListeners(); break;
            case 'accounts': attachAccountListeners(); break;
            case 'terms': $('save-templates-btn').addEventListener('click', handleSaveDocumentTemplates); break;
            case 'data': attachDataListeners(); break;
            default: break;
        }
    }

    // ---------- Pictures ----------

    function showPreview(preview, url, emptyText, maxHeight) {
        if (!preview) return;
        preview.textContent = '';
        if (isSafeImageDataUrl(url)) {
            const img = document.createElement('img');
            img.src = url;
            img.alt = '';
            img.style.maxWidth = '100%';
            img.style.maxHeight = maxHeight || '100%';
            img.style.objectFit = 'contain';
            preview.appendChild(img);
        } else {
            preview.textContent = emptyText;
        }
    }

    // Wires the picture fields present in the tab; the preview shows the stored picture, or
    // the field's own text until a removal, then "Sem imagem".
    function attachPictureFields(settings) {
        for (const [fieldId, key, emptyText] of PICTURE_FIELDS) {
            const input = $(fieldId);
            if (!input) continue;
            const target = fieldId.replace('Upload', '');
            const preview = $(target + 'Preview');
            let drawn = false;
            pictures.set(fieldId, ViewKit.pictureField({
                input,
                removeButton: document.querySelector(`.btn-remove-image[data-target="${target}"]`),
                initial: settings[key],
                unreadableText: 'Não foi possível ler a imagem.',
                toggleRemove: false,
                show: (url) => {
                    showPreview(preview, url, drawn ? 'Sem imagem' : emptyText, fieldId === 'receiptLogoUpload' ? '100px' : '100%');
                    drawn = true;
                },
            }));
        }
    }

    // ---------- Tab "Dados & Recibo" ----------

    function renderGeneralTab() {
        return `
            <nav class="settings-sub-nav">
                <a href="#" class="settings-sub-nav-link active" data-subtab="company">Dados da Empresa</a>
                <a href="#" class="settings-sub-nav-link" data-subtab="whatsapp">Mensagens (WhatsApp)</a>
                <a href="#" class="settings-sub-nav-link" data-subtab="signature">Assinatura</a>
            </nav>

            <div id="sub-content-company" class="sub-tab-content">
                <div class="settings-general-layout">
                    <div class="settings-general-main">
                        <div class="styled-form">
                            <h3>Informações Cadastrais</h3>
                            <p class="form-description">Dados que aparecerão no cabeçalho dos seus documentos.</p>
                            <div class="form-group">
                                <label for="businessName">Nome Fantasia / Razão Social:</label>
                                <input type="text" id="businessName" placeholder="Ex: Minha Empresa LTDA">
                            </div>
                            <div class="form-group">
                                <label for="businessDocument">CPF ou CNPJ:</label>
                                <input type="text" id="businessDocument" maxlength="18" placeholder="00.000.000/0001-00">
                            </div>
                            <div class="form-group">
                                <label for="businessAddress">Endereço Completo:</label>
                                <input type="text" id="businessAddress" placeholder="Rua, Número, Bairro, Cidade - UF">
                            </div>
                            <div class="form-group">
                                <label for="businessPhone">Telefone / WhatsApp:</label>
                                <input type="text" id="businessPhone" placeholder="(11) 99999-9999">
                            </div>
                            <div class="form-group">
                                <label for="businessEmail">E-mail de Contato:</label>
                                <input type="email" id="businessEmail" placeholder="contato@suaempresa.com.br">
                            </div>
                        </div>
                    </div>
                    <div class="settings-general-aside">
                        <div class="styled-form settings-mode-box">
                            <h4>⚙️ Modo de Operação</h4>
                            <div class="form-group">
                                <label for="appMode">Adapte o menu para seu negócio:</label>
                                <select id="appMode">
                                    <option value="service">Gestão de Riroza e Serviços (Consultores, Freelancers)</option>
                                    <option value="tech">Gestão de Reparos e O.S. (Assistências, Oficinas)</option>
                                </select>
                                <small class="settings-note">O sistema será recarregado ao salvar.</small>
                            </div>
                            <h4>🖼️ Logotipo</h4>
                            <div class="form-group">
                                <label>Exibido em Recibos e Orçamentos:</label>
                                <div class="image-preview-wrapper">
                                    <div id="receiptLogoPreview" class="image-preview"></div>
                                    <label for="receiptLogoUpload" class="btn-secondary settings-upload-label">Carregar</label>
                                    <input type="file" id="receiptLogoUpload" class="file-input" accept="image/png, image/jpeg" style="display: none;">
                                    <button type="button" class="btn-remove-image" data-target="receiptLogo" title="Remover">🗑️</button>
                                </div>
                            </div>
                        </div>
                    </div>
                </div>
            </div>

            <div id="sub-content-whatsapp" class="sub-tab-content" style="display: none;">
                <div class="styled-form">
                    <h3>Templates de Mensagem (WhatsApp)</h3>
                    <p class="form-description">Personalize as mensagens enviadas.</p>
                    <div class="form-group">
                        <label for="whatsappQuoteTemplate">Orçamentos:</label>
                        <textarea id="whatsappQuoteTemplate" rows="4" placeholder="Ex: Olá {client_name}..."></textarea>
                    </div>
                    <div class="form-group">
                        <label for="whatsappReceiptTemplate">Recibos:</label>
                        <textarea id="whatsappReceiptTemplate" rows="4" placeholder="Ex: Olá {client_name}..."></textarea>
                    </div>
                </div>
            </div>

            <div id="sub-content-signature" class="sub-tab-content" style="display: none;">
                <div class="styled-form">
                    <h3>Assinatura no Recibo</h3>
                    <div class="form-group">
                        <label>Tipo:</label>
                        <div class="radio-group">
                            <label><input type="radio" name="signatureType" value="text"> Texto</label>
                            <label><input type="radio" name="signatureType" value="image"> Imagem</label>
                        </div>
                    </div>
                    <div class="form-group" id="signature-text-group">
                        <label for="signatureText">Nome:</label>
                        <input type="text" id="signatureText">
                    </div>
                    <div class="form-group" id="signature-image-group">
                        <label for="signatureUpload">Imagem:</label>
                        <input type="file" id="signatureUpload" class="file-input" accept="image/png, image/jpeg">
                        <div class="image-preview-wrapper">
                            <div id="signaturePreview" class="image-preview"></div>
                            <button type="button" class="btn-remove-image" data-target="signature">Remover</button>
                        </div>
                    </div>
                    <div class="form-group">
                        <label for="signatureRole">Cargo:</label>
                        <input type="text" id="signatureRole" placeholder="Ex: Gerente">
                    </div>
                </div>
            </div>

            <div class="form-actions settings-save-row">
                <button type="button" id="save-settings-btn" class="btn-primary">Salvar Todas as Alterações</button>
            </div>`;
    }

    // Stored values go into the fields as values, never as markup.
    function fillGeneralTab(settings) {
        const text = (v) => (v === undefined || v === null ? '' : String(v));
        $('businessName').value = text(settings.name);
        $('businessDocument').value = text(settings.documentNumber);
        $('businessAddress').value = text(settings.address);
        $('businessPhone').value = text(settings.phone);
        $('businessEmail').value = text(settings.email);
        $('appMode').value = settings.appMode === 'tech' ? 'tech' : 'service';
        $('whatsappQuoteTemplate').value = text(settings.whatsappQuoteTemplate);
        $('whatsappReceiptTemplate').value = text(settings.whatsappReceiptTemplate);
        const type = settings.signatureType === 'image' ? 'image' : 'text';
        document.querySelector(`input[name="signatureType"][value="${type}"]`).checked = true;
        $('signatureText').value = text(settings.signatureText || settings.name || '');
        $('signatureRole').value = text(settings.signatureRole);
        attachPictureFields(settings);
    }

    function attachGeneralListeners() {
        const subNav = document.querySelector('.settings-sub-nav');
        subNav.addEventListener('click', (event) => {
            const link = event.target.closest('.settings-sub-nav-link');
            if (!link) return;
            event.preventDefault();
            subNav.querySelectorAll('.settings-sub-nav-link').forEach((l) => l.classList.toggle('active', l === link));
            document.querySelectorAll('.sub-tab-content').forEach((pane) => {
                pane.style.display = pane.id === 'sub-content-' + link.dataset.subtab ? '' : 'none';
            });
        });
        maskCpfCnpjOnInput($('businessDocument'));
        maskPhoneOnInput($('businessPhone'));
        const syncSignature = () => {
            const chosen = document.querySelector('input[name="signatureType"]:checked');
            $('signature-image-group').style.display = chosen && chosen.value === 'image' ? '' : 'none';
        };
        document.querySelectorAll('input[name="signatureType"]').forEach((r) => r.addEventListener('change', syncSignature));
        syncSignature();
    }

    // ---------- Tab "Branding do App" ----------

    function renderBrandingTab() {
        return `
            <div class="styled-form">
                <h3>Branding do Aplicativo</h3>
                <p class="form-description">Personalize o topo do menu lateral.</p>
                <div class="form-group">
                    <label for="appName">Nome de Exibição no App (se não houver logo):</label>
                    <input type="text" id="appName" placeholder="Nome do seu App">
                </div>
                <div class="form-group">
                    <label for="appLogoUpload">Logo do Aplicativo (substitui o nome):</label>
                    <input type="file" id="appLogoUpload" class="file-input" accept="image/png, image/jpeg">
                    <div class="image-preview-wrapper">
                        <div id="appLogoPreview" class="image-preview"></div>
                        <button type="button" class="btn-remove-image" data-target="appLogo">Remover</button>
                    </div>
                </div>
                <div class="form-actions">
                    <button type="button" id="save-settings-btn" class="btn-primary">Salvar Alterações</button>
                </div>
            </div>`;
    }

    function fillBrandingTab(settings) {
        $('appName').value = settings.appName ? String(settings.appName) : 'ZARO Riroza';
        attachPictureFields(settings);
    }

    // ---------- Save of the Settings record ----------

    async function handleSaveSettings(event) {
        const button = event && event.currentTarget;
        await withButton(button, async () => {
            let stored;
            try {
                stored = (await getSettings()) || {};
            } catch (error) {
                console.error('Erro ao ler as configurações:', error);
                await messageBox('Erro ao salvar.', 'Erro', 'error');
                return;
            }

            const emailField = $('businessEmail');
            if (emailField) {
                const email = emailField.value.trim();
                if (email !== '' && !isValidEmail(email)) {
                    await messageBox('Email inválido.', 'Atenção', 'warning');
                    const companyLink = document.querySelector('.settings-sub-nav-link[data-subtab="company"]');
                    if (companyLink && !companyLink.classList.contains('active')) companyLink.click();
                    emailField.focus();
                    return;
                }
            }

            const record = { ...stored };
            for (const [fieldId, key] of TEXT_FIELDS) {
                const field = $(fieldId);
                if (field) record[key] = field.value;
            }
            const signatureRadios = document.querySelectorAll('input[name="signatureType"]');
            if (signatureRadios.length) {
                const chosen = document.querySelector('input[name="signatureType"]:checked');
                if (chosen) record.signatureType = chosen.value;
            }
            for (const [fieldId, key] of PICTURE_FIELDS) {
                const field = pictures.get(fieldId);
                const value = field && $(fieldId) ? field.value() : undefined;
                if (value !== undefined) record[key] = value;
            }

            try {
                await saveSettings(record);
            } catch (error) {
                console.error('Erro ao salvar configurações:', error);
                await messageBox('Erro ao salvar.', 'Erro', 'error');
                return;
            }

            // The record is stored; the reload below redraws the brand anyway.
            try {
                if (typeof updateAppBranding === 'function') await updateAppBranding();
            } catch (error) {
                console.error('Erro ao atualizar a marca do aplicativo:', error);
            }

            try {
                await messageBox('Configurações salvas! O sistema será recarregado.', 'Sucesso');
            } catch (error) {
                console.error('Erro ao exibir a mensagem de sucesso:', error);
            }
            window.location.reload();
        });
    }

    // ---------- Tab "Backup & Dados" ----------

    function renderDataTab() {
        const refreshIcon = '<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><polyline points="23 4 23 10 17 10"></polyline><polyline points="1 20 1 14 7 14"></polyline><path d="M3.51 9a9 9 0 0 1 14.85-3.36L23 10M1 14l4.64 4.36A9 9 0 0 0 20.49 15"></path></svg>';
        return `
            <div class="styled-form">
                <h3>Gerenciamento de Dados</h3>
                <p>Exporte ou importe um backup de segurança com todos os dados do aplicativo.</p>
                <div class="data-actions">
                    <button type="button" id="export-data-btn" class="btn-primary">Criar Backup (.json)</button>
                    <button type="button" id="import-data-btn" class="btn-secondary">Restaurar de um Backup</button>
                </div>
                <hr class="form-divider">
                <h3>Atualização do Sistema</h3>
                <p>Verifique novidades na Central de Downloads.</p>
                <div class="settings-version-box">
                    <div>
                        <div class="settings-version-caption">Versão Instalada:</div>
                        <span id="app-current-version" class="settings-version-label">${FALLBACK_VERSION}</span>
                    </div>
                    <button type="button" id="btn-check-updates" class="btn-secondary">${refreshIcon} Acessar Central</button>
                </div>
                <p class="settings-note">É altamente recomendável criar backups regularmente e salvá-los em um local seguro.</p>
            </div>`;
    }

    function attachDataListeners() {
        const exportBtn = $('export-data-btn');
        const importBtn = $('import-data-btn');
        exportBtn.addEventListener('click', () => withButton(exportBtn, () => createBackup()));
        importBtn.addEventListener('click', () => withButton(importBtn, () => restoreBackup()));

        const label = $('app-current-version');
        if (typeof hostBridge !== 'undefined' && hostBridge && typeof hostBridge.getAppVersion === 'function') {
            Promise.resolve()
                .then(() => hostBridge.getAppVersion())
                .then((version) => { label.textContent = 'v' + version; })
                .catch(() => { label.textContent = FALLBACK_VERSION; });
        }

        $('btn-check-updates').addEventListener('click', async () => {
            try {
                await hostBridge.openExternalLink(DOWNLOAD_CENTER_URL);
            } catch (error) {
                console.error('Erro ao abrir a Central de Downloads:', error);
                hostBridge.showMessageDialog('Não foi possível abrir o link. Acesse: ' + DOWNLOAD_CENTER_URL);
            }
        });
    }

    // ---------- Tab "Categorias" ----------

    async function renderCategoriesTab() {
        const categories = await getAllExpenseCategories();
        const items = categories.length
            ? categories.map((c) => `
                <li data-id="${escapeHtml(c.id)}">
                    <span class="category-name">${escapeHtml(c.name)}</span>
                    <div class="category-actions">
                        <button type="button" class="btn-icon btn-delete-category" title="Excluir Categoria">🗑️</button>
                    </div>
                </li>`).join('')
            : '<li>Nenhuma categoria personalizada.</li>';
        return `
            <div class="category-manager">
                <h3>Categorias de Despesa</h3>
                <p class="form-description">Gerencie as categorias usadas para classificar suas despesas.</p>
                <ul class="category-list" id="expense-category-list">${items}</ul>
                <div class="add-category-form">
                    <input type="text" id="new-category-name" placeholder="Nome da nova categoria">
                    <button type="button" id="add-category-btn" class="btn-primary">Adicionar</button>
                </div>
            </div>`;
    }

    function attachCategoryListeners() {
        const input = $('new-category-name');
        const addBtn = $('add-category-btn');
        const add = () => withButton(addBtn, async () => {
            const name = input.value.trim();
            if (!name) return;
            await ViewKit.confirmThenWrite({
                write: () => addExpenseCategory({ name }),
                failure: 'Esta categoria já existe ou ocorreu um erro.',
                reload: () => loadTabContent('categories'),
            });
        });
        addBtn.addEventListener('click', add);
        input.addEventListener('keydown', (event) => {
            if (event.key === 'Enter') {
                event.preventDefault();
                add();
            }
        });
        $('expense-category-list').addEventListener('click', async (event) => {
            const button = event.target.closest('.btn-delete-category');
            const item = button && button.closest('li[data-id]');
            if (!item) return;
            await ViewKit.confirmThenWrite({
                button,
                question: 'Tem certeza que deseja excluir esta categoria?',
                confirm: { title: 'Confirmar Exclusão' },
                write: () => deleteExpenseCategory(idOf(item)),
                failure: 'Erro ao excluir categoria.',
                reload: () => loadTabContent('categories'),
            });
        });
    }

    // ---------- Tab "Cupons de Desconto" ----------

    function couponValueText(coupon) {
        const value = Number(coupon.value);
        if (coupon.type === 'percentage') {
            return value.toLocaleString('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 2 }) + '%';
        }
        if (coupon.type === 'fixed') return formatCurrency(coupon.value);
        return String(coupon.value);
    }

    function couponDayText(expiry) {
        if (!expiry) return 'Sem validade';
        const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(expiry));
        return m ? `${m[3]}/${m[2]}/${m[1]}` : String(expiry);
    }

    // The expiry is the last valid day, compared with today's local calendar day.
    function couponState(coupon) {
        if (coupon.expiry && String(coupon.expiry) < getLocalDateForInput()) {
            return { label: 'Expirado', cls: 'coupon-expired' };
        }
        if (coupon.status === 'inactive') return { label: 'Inativo', cls: 'coupon-inactive' };
        return { label: 'Ativo', cls: '' };
    }

    async function renderCouponsTab() {
        const coupons = await getAllCoupons();
        const items = coupons.length
            ? coupons.map((c) => {
                const state = couponState(c);
                const active = c.status === 'active';
                const details = `Valor: ${couponValueText(c)} | Expira em: ${couponDayText(c.expiry)}`
                    + ` | Status: ${state.label} | Usos: ${c.uses || 0}`;
                return `
                    <li class="coupon-item${state.cls ? ' ' + state.cls : ''}" data-id="${escapeHtml(c.id)}">
                        <div class="coupon-info">
                            <span class="coupon-code">${escapeHtml(String(c.code || '').toUpperCase())}</span>
                            <span class="coupon-details">${escapeHtml(details)}</span>
                        </div>
                        <div class="coupon-actions">
                            <button type="button" class="btn-icon btn-toggle-coupon-status" title="${active ? 'Desativar' : 'Ativar'}">${active ? '⏸️' : '▶️'}</button>
                            <button type="button" class="btn-icon btn-delete-coupon" title="Excluir Cupom">🗑️</button>
                        </div>
                    </li>`;
            }).join('')
            : '<li>Nenhum cupom cadastrado.</li>';
        return `
            <div class="settings-tab-header">
                <h4>Gerenciador de Cupons de Desconto</h4>
                <p class="form-description">Crie e gerencie cupons para aplicar descontos nas suas vendas.</p>
            </div>
            <div class="settings-2col-layout">
                <div class="settings-col-main">
                    <div class="styled-form" id="coupon-form-container">
                        <h4>Adicionar Novo Cupom</h4>
                        <div class="form-grid-2">
                            <div class="form-group">
                                <label for="coupon-code">Código do Cupom:</label>
                                <input type="text" id="coupon-code" placeholder="Ex: PROMO10, NATAL2025" autocomplete="off">
                            </div>
                            <div class="form-group">
                                <label for="coupon-type">Tipo de Desconto:</label>
                                <select id="coupon-type">
                                    <option value="percentage" selected>Percentual (%)</option>
                                    <option value="fixed">Valor Fixo (R$)</option>
                                </select>
                            </div>
                        </div>
                        <div class="form-grid-2">
                            <div class="form-group">
                                <label for="coupon-value">Valor:</label>
                                <input type="text" id="coupon-value" inputmode="decimal" placeholder="10,00%">
                            </div>
                            <div class="form-group">
                                <label for="coupon-expiry">Data de Validade (Opcional):</label>
                                <input type="date" id="coupon-expiry">
                            </div>
                        </div>
                        <div class="form-actions">
                            <button type="button" id="save-coupon-btn" class="btn-primary">Salvar Cupom</button>
                        </div>
                    </div>
                </div>
                <div class="settings-col-aside">
                    <div class="styled-form">
                        <h4>Cupons Cadastrados</h4>
                        <div class="category-manager coupon-list-container">
                            <ul class="category-list" id="coupons-list">${items}</ul>
                        </div>
                    </div>
                </div>
            </div>`;
    }

    // A mask cannot be taken off a field, so a type change swaps in a fresh field
    // that carries only the new mask.
    function installCouponValueMask(type) {
        const old = $('coupon-value');
        const field = old.cloneNode(false);
        field.value = '';
        if (type === 'fixed') {
            field.placeholder = 'R$ 50,00';
            old.replaceWith(field);
            maskCurrencyOnInput(field);
        } else {
            field.placeholder = '10,00%';
            old.replaceWith(field);
            maskPercentageOnInput(field);
        }
    }

    function attachCouponListeners() {
        const codeField = $('coupon-code');
        codeField.addEventListener('input', () => {
            const upper = codeField.value.toUpperCase();
            if (upper !== codeField.value) {
                const pos = codeField.selectionStart;
                codeField.value = upper;
                codeField.setSelectionRange(pos, pos);
            }
        });
        maskPercentageOnInput($('coupon-value'));
        $('coupon-type').addEventListener('change', (event) => installCouponValueMask(event.target.value));

        const saveBtn = $('save-coupon-btn');
        saveBtn.addEventListener('click', () => withButton(saveBtn, async () => {
            const code = $('coupon-code').value.trim().toUpperCase();
            const type = $('coupon-type').value;
            const expiry = $('coupon-expiry').value || null;
            const raw = $('coupon-value').value;
            const value = type === 'fixed' ? unmaskCurrency(raw) : unmaskPercentage(raw);
            if (!code || typeof value !== 'number' || Number.isNaN(value) || !(value > 0)) {
                await messageBox('Dados obrigatórios inválidos.', 'Atenção', 'warning');
                return;
            }
            await ViewKit.confirmThenWrite({
                write: () => addCoupon({ code, type, value, status: 'active', expiry, uses: 0 }),
                failure: 'Erro ao salvar cupom.',
                reload: () => loadTabContent('coupons'),
            });
        }));

        $('coupons-list').addEventListener('click', async (event) => {
            const button = event.target.closest('button');
            const item = button && button.closest('li[data-id]');
            if (!item) return;
            const id = idOf(item);
            if (button.classList.contains('btn-toggle-coupon-status')) {
                await withButton(button, async () => {
                    try {
                        const coupon = await getCouponById(id);
                        if (!coupon) return;
                        coupon.status = coupon.status === 'active' ? 'inactive' : 'active';
                        await updateCoupon(coupon);
                    } catch (error) {
                        console.error('Erro ao alterar o status do cupom:', error);
                        return;
                    }
                    await loadTabContent('coupons');
                });
            } else if (button.classList.contains('btn-delete-coupon')) {
                await ViewKit.confirmThenWrite({
                    button,
                    question: 'Excluir cupom?',
                    write: () => deleteCoupon(id),
                    failure: 'Erro ao excluir cupom.',
                    reload: () => loadTabContent('coupons'),
                });
            }
        });
    }

    // ---------- Tab "Contas Financeiras" ----------

    function accountTypeLabel(code) {
        const found = ACCOUNT_TYPES.find(([c]) => c === code);
        return found ? found[1] : String(code === undefined || code === null ? '' : code);
    }

    async function renderAccountsTab() {
        const accounts = await getAllAccounts();
        const items = accounts.length
            ? accounts.map((a) => `
                <li data-id="${escapeHtml(a.id)}">
                    <div class="account-info">
                        <span class="account-name">${escapeHtml(a.name)}</span>
                        <span class="account-details">${escapeHtml(`${accountTypeLabel(a.type)} - Saldo Inicial: ${formatCurrency(a.initialBalance)}`)}</span>
                    </div>
                    <div class="account-actions">
                        <button type="button" class="btn-icon btn-edit-account" title="Editar Conta">✏️</button>
                        <button type="button" class="btn-icon btn-delete-account" title="Excluir Conta">🗑️</button>
                    </div>
                </li>`).join('')
            : '<li>Nenhuma conta cadastrada.</li>';
        const options = ACCOUNT_TYPES.map(([code, label]) =>
            `<option value="${code}"${code === 'checking' ? ' selected' : ''}>${escapeHtml(label)}</option>`).join('');
        return `
            <div class="category-manager">
                <h3>Contas Financeiras</h3>
                <p class="form-description">Gerencie as contas onde seu dinheiro transita (contas bancárias, caixa, etc.).</p>
                <ul class="category-list" id="accounts-list">${items}</ul>
            </div>
            <hr class="form-divider">
            <div class="styled-form" id="account-form-container">
                <h4 id="account-form-title">Adicionar Nova Conta</h4>
                <input type="hidden" id="account-id">
                <div class="form-grid-2">
                    <div class="form-group">
                        <label for="account-name">Nome da Conta:</label>
                        <input type="text" id="account-name" placeholder="Ex: Conta Corrente BB, Caixa">
                    </div>
                    <div class="form-group">
                        <label for="account-initial-balance">Saldo Inicial (R$):</label>
                        <input type="text" id="account-initial-balance" inputmode="decimal" placeholder="1000,00">
                    </div>
                </div>
                <div class="form-group">
                    <label for="account-type">Tipo de Conta:</label>
                    <select id="account-type">${options}</select>
                </div>
                <div class="form-actions">
                    <button type="button" id="cancel-edit-account-btn" class="btn-secondary" style="display: none;">Cancelar Edição</button>
                    <button type="button" id="save-account-btn" class="btn-primary">Salvar Conta</button>
                </div>
            </div>`;
    }

    function resetAccountForm() {
        $('account-form-title').textContent = 'Adicionar Nova Conta';
        $('account-id').value = '';
        $('account-name').value = '';
        $('account-initial-balance').value = '';
        $('account-type').value = 'checking';
        $('cancel-edit-account-btn').style.display = 'none';
    }

    // Counts the records that name the account (their money is counted through it).
    async function countAccountReferences(accountId) {
        const [sales, expenses, movements] = await Promise.all([getAllSales(), getAllExpenses(), getAllMovements()]);
        return {
            sales: sales.filter((s) => s.accountId === accountId).length,
            expenses: expenses.filter((e) => e.accountId === accountId).length,
            movements: movements.filter((m) => m.sourceAccountId === accountId || m.destinationAccountId === accountId).length,
        };
    }

    function deleteAccountText(refs) {
        const total = refs.sales + refs.expenses + refs.movements;
        if (!total) return 'Tem certeza que deseja excluir esta conta?';
        return `Tem certeza que deseja excluir esta conta?\n\n`
            + `${total} registro(s) usam esta conta: ${refs.sales} venda(s), ${refs.expenses} despesa(s) `
            + `e ${refs.movements} movimentação(ões). Ao excluí-la, os valores desses registros `
            + `deixarão de contar em todos os saldos.`;
    }

    function attachAccountListeners() {
        maskCurrencyOnInput($('account-initial-balance'));
        $('cancel-edit-account-btn').addEventListener('click', resetAccountForm);

        const saveBtn = $('save-account-btn');
        saveBtn.addEventListener('click', () => withButton(saveBtn, async () => {
            const editingId = $('account-id').value;
            const name = $('account-name').value.trim();
            const initialBalance = unmaskCurrency($('account-initial-balance').value);
            const type = $('account-type').value;
            if (!name || typeof initialBalance !== 'number' || Number.isNaN(initialBalance)) {
                await messageBox('O nome da conta e um saldo válido são obrigatórios.', 'Atenção', 'warning');
                return;
            }
            const account = { id: editingId || 'acc-' + Date.now(), name, initialBalance, type };
            await ViewKit.confirmThenWrite({
                write: () => (editingId ? updateAccount(account) : addAccount(account)),
                failure: 'Erro ao salvar conta.',
                reload: () => loadTabContent('accounts'),
            });
        }));

        $('accounts-list').addEventListener('click', async (event) => {
            const button = event.target.closest('button');
            const item = button && button.closest('li[data-id]');
            if (!item) return;
            const id = item.dataset.id;
            if (button.classList.contains('btn-edit-account')) {
                try {
                    const accounts = await getAllAccounts();
                    const account = accounts.find((a) => a.id === id);
                    if (!account) return;
                    $('account-form-title').textContent = 'Editar Conta';
                    $('account-id').value = account.id;
                    $('account-name').value = account.name || '';
                    $('account-initial-balance').value = formatCurrency(account.initialBalance);
                    $('account-type').value = account.type;
                    $('cancel-edit-account-btn').style.display = '';
                    $('account-name').focus();
                } catch (error) {
                    console.error('Erro ao carregar conta:', error);
                }
            } else if (button.classList.contains('btn-delete-account')) {
                await ViewKit.confirmThenWrite({
                    button,
                    prepare: async () => ({ question: deleteAccountText(await countAccountReferences(id)) }),
                    confirm: { title: 'Confirmar Exclusão' },
                    write: () => deleteAccount(id),
                    failure: 'Erro ao excluir conta.',
                    reload: () => loadTabContent('accounts'),
                });
            }
        });
    }

    // ---------- Tab "Templates de Documentos" ----------

    function renderTermsTab() {
        const field = (id, kind, rows) => `
            <div class="form-group">
                <label for="${id}">Termos para <strong>${kind}</strong>:</label>
                <textarea id="${id}" rows="${rows}"></textarea>
            </div>`;
        return `
            <div class="styled-form settings-terms-form">
                <h3>Templates de Orçamento</h3>
                <p class="form-description">Textos padrão que aparecerão no rodapé dos seus orçamentos.</p>
                ${field('template-quote-service', 'Serviços', 4)}
                ${field('template-quote-product', 'Produtos', 4)}
                <hr class="form-divider">
                <h3>Templates de Recibo / Comprovante de Venda</h3>
                <p class="form-description">Textos padrão de garantia e termos que aparecerão no rodapé dos seus recibos.</p>
                ${field('template-receipt-physical', 'Produtos Físicos', 5)}
                ${field('template-receipt-digital', 'Produtos Digitais', 5)}
                <div class="form-actions">
                    <button type="button" id="save-templates-btn" class="btn-primary">Salvar Todos os Templates</button>
                </div>
            </div>`;
    }

    function fillTermsTab(templates) {
        const quote = (templates && templates.quote) || {};
        const receipt = (templates && templates.receipt) || {};
        const text = (v) => (typeof v === 'string' ? v : '');
        $('template-quote-service').value = text(quote.service);
        $('template-quote-product').value = text(quote.product);
        $('template-receipt-physical').value = text(receipt.physicalProduct);
        $('template-receipt-digital').value = text(receipt.digitalProduct);
    }

    async function handleSaveDocumentTemplates(event) {
        const button = event && event.currentTarget;
        await withButton(button, async () => {
            const templates = {
                quote: {
                    service: $('template-quote-service').value,
                    product: $('template-quote-product').value,
                },
                receipt: {
                    physicalProduct: $('template-receipt-physical').value,
                    digitalProduct: $('template-receipt-digital').value,
                },
            };
            try {
                await saveDocumentTemplates(templates);
            } catch (error) {
                console.error('Erro ao salvar templates:', error);
                await messageBox('Erro ao salvar templates.', 'Erro', 'error');
                return;
            }
            await messageBox('Templates salvos!', 'Sucesso');
        });
    }

    return { renderSettingsView };
})();

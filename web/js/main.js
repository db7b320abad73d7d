// Router, navigation icons, business mode, navigation commands and the page's start-up.

// Shows the named view; does not wait for it.
function renderView(viewName) {
    // View name -> entry point. Looked up as own properties only, so names such as
    // "constructor" or "toString" are unknown views.
    const routes = {
        dashboard: () => dashboardModule.renderDashboardView(),
        clients: () => clientsModule.setupClientsView(),
        campaigns: () => campaignsModule.renderCampaignsView(),
        quotes: () => quotesModule.setupQuotesView(),
        products: () => renderProductsView(),
        suppliers: () => renderSuppliersView(),
        finances: () => financesModule.renderFinancesView(),
        history: () => historyModule.renderHistoryView(),
        settings: () => settingsModule.renderSettingsView(),
        manual: () => manualModule.renderManualView(),
        os: () => serviceOrdersModule.renderServiceOrdersView(),
        'products-report': () => renderProductsReportView(),
    };
    const nav = document.getElementById('main-nav');
    if (nav) {
        nav.querySelectorAll('.nav-link').forEach((link) => {
            link.classList.toggle('active', link.dataset.view === viewName);
        });
    }
    if (Object.prototype.hasOwnProperty.call(routes, viewName)) {
        routes[viewName]();
        return;
    }
    const heading = document.createElement('h2');
    heading.textContent = 'Página não encontrada';
    contentArea.replaceChildren(heading);
}

function loadNavIcons() {
    document.querySelectorAll('.nav-link').forEach((link) => {
        const view = link.dataset.view;
        if (!view || !Object.prototype.hasOwnProperty.call(AppIcons, view)) return;
        const wrapper = link.querySelector('.nav-icon-wrapper');
        if (wrapper) wrapper.innerHTML = AppIcons[view];
    });
}

// Shows the service-orders entry only in the "tech" business mode.
async function applyAppMode() {
    const osItem = document.getElementById('nav-item-os');
    if (osItem) osItem.style.display = 'none';
    try {
        const settings = (await getSettings()) || {};
        const mode = settings.appMode || 'service';
        if (osItem && mode === 'tech') osItem.style.display = 'block';
    } catch (error) {
        console.error('Erro ao aplicar modo de operação:', error);
    }
}

function registerInitialCommands() {
    const commands = [
        ['nav-dashboard', 'Ir para o Dashboard', 'dashboard'],
        ['nav-clients', 'Ver Clientes', 'clients'],
        ['nav-campaigns', 'Ver Campanhas', 'campaigns'],
        ['nav-quotes', 'Ver Orçamentos', 'quotes'],
        ['nav-products', 'Ver Produtos & Serviços', 'products'],
        ['nav-suppliers', 'Ver Fornecedores', 'suppliers'],
        ['nav-finances', 'Ver Financeiro', 'finances'],
        ['nav-history', 'Ver Histórico Geral', 'history'],
        ['nav-settings', 'Abrir Configurações', 'settings'],
        ['nav-manual', 'Abrir Manual de Ajuda', 'manual'],
    ];
    for (const [id, title, view] of commands) {
        Commander.registerCommand({ id, title, category: 'Navegação', action: () => renderView(view) });
    }
}

// Start-up: the navigation listener first, then the database and the steps that need it.
(() => {
    function showStartupFailure() {
        const heading = document.createElement('h2');
        heading.textContent = 'Erro Crítico';
        const text = document.createElement('p');
        text.textContent = 'Não foi possível iniciar o banco de dados.';
        contentArea.replaceChildren(heading, text);
    }

    // The database connection was lost and could not be opened again: only a new page gets a
    // new one. Offered again by the next operation that fails, one box at a time.
    let reloadOffered = false;
    async function offerReload() {
        if (reloadOffered) return;
        reloadOffered = true;
        let reload = false;
        try {
            reload = await hostBridge.showConfirmDialog(
                'A conexão com o banco de dados foi interrompida. Os dados já salvos estão preservados, '
                + 'mas a página precisa ser recarregada para continuar.\n\n'
                + 'Recarregar agora? O que foi digitado e ainda não foi salvo será perdido.',
                { title: 'Atenção', kind: 'warning', okLabel: 'Recarregar', cancelLabel: 'Agora não' });
        } catch (error) {
            console.error('Erro ao oferecer o recarregamento:', error);
        }
        reloadOffered = false;
        if (reload) location.reload();
    }

    async function startApplication() {
        window.addEventListener(DB_LOST_EVENT, offerReload);
        // The navigation works from the first moment, before the database is open.
        document.getElementById('main-nav').addEventListener('click', (event) => {
            const link = event.target instanceof Element ? event.target.closest('.nav-link') : null;
            if (!link || !link.dataset.view) return;
            event.preventDefault();
            renderView(link.dataset.view);
        });

        try {
            await initDB();
            Commander.init();
            await updateAppBranding();
            loadNavIcons();
            await applyAppMode();
            registerInitialCommands();
            renderView('dashboard');
        } catch (error) {
            console.error('Erro fatal na inicialização do DB:', error);
            showStartupFailure();
        }
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', startApplication);
    } else {
        startApplication();
    }
})();

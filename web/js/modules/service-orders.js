// placeholder view
const serviceOrdersModule = {
    async renderServiceOrdersView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Ordens de Serviço</h2></div>";
    },
    async renderOSForm() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Ordem de Serviço</h2></div>";
    }
};

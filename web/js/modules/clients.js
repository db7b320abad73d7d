// placeholder view
const clientsModule = {
    async setupClientsView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Clientes</h2></div>";
    },
    async renderClientForm() {}
};

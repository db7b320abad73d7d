// placeholder view
const contractsModule = {
    async openContractModal() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Contrato de Serviço</h2></div>";
    }
};

// placeholder view
const salesModule = {
    async renderNewSaleForm() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Nova Venda</h2></div>";
    },
    async printReceipt() {}
};

// placeholder view
const receiptsModule = {
    async renderReceiptView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Recibo</h2></div>";
    }
};

// placeholder view
async function renderProductsReportView() {
    contentArea.innerHTML = "<div class=\"view-header\"><h2>Relatório de Vendas por Produto</h2></div>";
}

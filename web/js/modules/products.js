// placeholder view
async function renderProductsView() {
    contentArea.innerHTML = "<div class=\"view-header\"><h2>Produtos &amp; Serviços</h2></div>";
}

// placeholder view
async function renderSuppliersView() {
    contentArea.innerHTML = "<div class=\"view-header\"><h2>Fornecedores</h2></div>";
}

// placeholder view
const financesModule = {
    async renderFinancesView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Financeiro</h2></div>";
    }
};

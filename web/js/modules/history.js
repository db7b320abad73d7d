// placeholder view
const historyModule = {
    async renderHistoryView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Histórico Geral</h2></div>";
    },
    changePage() {
        this.renderHistoryView();
    }
};

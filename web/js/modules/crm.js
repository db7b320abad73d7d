// placeholder view
const crmModule = {
    async renderClientDetailView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Cliente</h2></div>";
    }
};

// placeholder view
const dashboardModule = {
    async renderDashboardView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Dashboard</h2></div>";
    }
};

// placeholder view
const campaignsModule = {
    async renderCampaignsView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Campanhas</h2></div>";
    }
};

// placeholder view
const settingsModule = {
    async renderSettingsView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Configurações</h2></div>";
    }
};

// placeholder view
const manualModule = {
    renderManualView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Ajuda &amp; Manual</h2></div>";
    }
};

// placeholder view
const quotesModule = {
    async setupQuotesView() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Orçamentos</h2></div>";
    },
    async renderQuoteForm() {
        contentArea.innerHTML = "<div class=\"view-header\"><h2>Novo Orçamento</h2></div>";
    }
};

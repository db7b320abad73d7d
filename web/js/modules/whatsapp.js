// placeholder view
function renderWhatsappForm() {}

// WhatsApp composer, template filling and click-to-chat links.

// Every character that is not a decimal digit removed; a missing phone gives ''.
function whatsappPhoneDigits(phone) {
    return String(phone == null ? "" : phone).replace(/\D/g, "");
}

// Short click-to-chat link: /55<digits>?text=<message>
function buildWhatsappShortLink(digits, message) {
    return `https://wa.me/55${digits}?text=${encodeURIComponent(message)}`;
}

// Web send link: /send?phone=55<digits>&text=<message>
function buildWhatsappWebSendLink(digits, message) {
    return `https://web.whatsapp.com/send?phone=55${digits}&text=${encodeURIComponent(message)}`;
}

// Fills the placeholders in one pass, so text coming from the values
// ("$&", or a placeholder inside a client's name) is never expanded again.
function buildWhatsappMessage(template, client, documentData, settings) {
    if (!template) return "";
    const doc = documentData || {};
    const amount = Number(doc.totalAmount);
    const values = {
        client_name: client && client.name != null ? String(client.name) : "",
        doc_number: doc.id == null ? "" : String(doc.id).padStart(5, "0"),
        doc_value: formatCurrency(Number.isFinite(amount) ? amount : 0),
        company_name: (settings && settings.name) ? String(settings.name) : "sua empresa",
    };
    return String(template).replace(
        /\{(client_name|doc_number|doc_value|company_name)\}/g,
        (_match, key) => values[key]
    );
}

function renderWhatsappForm(client, customMessage) {
    const recipient = client || {};
    const name = recipient.name == null ? "" : recipient.name;
    const message = customMessage ? String(customMessage) : `Olá ${name}, tudo bem? Entramos em contato referente aos nossos serviços.`;

    const overlay = document.createElement("div");
    overlay.className = "modal-overlay whatsapp-composer-overlay";

    const box = document.createElement("div");
    box.className = "modal-content styled-form";

    const title = document.createElement("h3");
    title.textContent = "Enviar WhatsApp para " + (recipient.name == null ? "" : recipient.name);

    const number = document.createElement("p");
    number.style.color = "var(--text-secondary)";
    number.style.marginBottom = "15px";
    number.textContent = "Número: " + (recipient.phone == null ? "" : recipient.phone);

    const group = document.createElement("div");
    group.className = "form-group";
    const label = document.createElement("label");
    label.htmlFor = "whatsapp-message";
    label.textContent = "Mensagem:";
    const textarea = document.createElement("textarea");
    textarea.id = "whatsapp-message";
    textarea.rows = 6;
    textarea.value = message;
    group.append(label, textarea);

    const actions = document.createElement("div");
    actions.className = "form-actions";
    const sendBtn = document.createElement("button");
    sendBtn.type = "button";
    sendBtn.id = "send-whatsapp-btn";
    sendBtn.className = "btn-primary";
    sendBtn.textContent = "Enviar";
    const closeBtn = document.createElement("button");
    closeBtn.type = "button";
    closeBtn.id = "close-modal-btn";
    closeBtn.className = "btn-secondary";
    closeBtn.textContent = "Fechar";
    actions.append(closeBtn, sendBtn);

    box.append(title, number, group, actions);
    overlay.appendChild(box);
    document.body.appendChild(overlay);

    closeBtn.addEventListener("click", () => overlay.remove());
    overlay.addEventListener("click", (e) => {
        if (e.target === overlay) overlay.remove();
    });
    sendBtn.addEventListener("click", async () => {
        if (sendBtn.disabled) return;
        sendBtn.disabled = true;
        try {
            await handleSendMessage(recipient.phone, recipient.id);
        } finally {
            sendBtn.disabled = false;
        }
    });
    textarea.focus();
}

async function handleSendMessage(phone, clientId) {
    const textarea = document.getElementById("whatsapp-message");
    const message = textarea ? textarea.value : "";
    const digits = whatsappPhoneDigits(phone);
    if (!digits) {
        alert("O cliente selecionado não possui um número de telefone válido para envio via WhatsApp.");
        return;
    }
    const link = buildWhatsappShortLink(digits, message);

    try {
        await addInteraction({
            clientId,
            type: "WhatsApp",
            content: `Tentativa de envio: "${message}"`,
            timestamp: new Date(),
        });
    } catch (error) {
        console.error("Erro ao registrar interação de WhatsApp:", error);
    }

    const overlay = textarea ? textarea.closest(".modal-overlay") : null;
    if (overlay) overlay.remove();

    try {
        await hostBridge.showMessageDialog(
            "Preparando para abrir o WhatsApp. A conversa aparecerá em seu navegador ou no aplicativo WhatsApp Desktop.",
            { title: "Aguarde", kind: "info" }
        );
    } catch (error) {
        console.warn("Aviso do WhatsApp não exibido:", error);
    }

    try {
        if (typeof hostBridge !== "undefined" && hostBridge && typeof hostBridge.openExternalLink === "function") {
            await hostBridge.openExternalLink(link);
        } else {
            window.open(link, "_blank");
        }
    } catch (error) {
        console.warn("Não foi possível abrir o WhatsApp:", error);
    }
}

// Service contract of a service order: filled from a fixed template and printed from a
// window of its own.
const contractsModule = (() => {
    const DEFAULT_CONTRACT_TEMPLATE = `
<h3 style="text-align: center; text-transform: uppercase; margin-top: 0; margin-bottom: 10px;">Contrato de Prestação de Serviços</h3>
<p><strong>1. IDENTIFICAÇÃO:</strong><br><strong>CONTRATADA:</strong> {{NOME_EMPRESA}}, inscrita no Doc./CNPJ {{DOC_EMPRESA}}.<br><strong>CONTRATANTE:</strong> {{NOME_CLIENTE}}, Doc./CPF {{DOC_CLIENTE}}, endereço: {{ENDERECO_CLIENTE}}.</p>
<p><strong>2. OBJETO:</strong><br>Execução de serviços técnicos e/ou fornecimento de materiais conforme listado abaixo:</p>
{{LISTA_ITENS}}
<p><strong>3. VALORES E PAGAMENTO:</strong><br>O valor total acordado é de <strong>{{VALOR_TOTAL}}</strong>. O pagamento segue as condições definidas no ato da aprovação (Orçamento/O.S.), sendo que a inadimplência poderá acarretar suspensão da garantia e cobrança judicial.</p>
<p><strong>4. GARANTIA LEGAL:</strong><br>A CONTRATADA oferece garantia de {{PRAZO_GARANTIA}} sobre a mão de obra e peças fornecidas, a contar da data de entrega ({{DATA_ENTREGA}}).<br><span style="font-style: italic; font-size: 0.9em; color: #444;">*A garantia perde validade em casos de: mau uso, danos acidentais (quedas, líquidos), ou intervenção de terceiros alheios à CONTRATADA.</span></p>
<p><strong>5. ABANDONO DE BENS (Art. 1.275 CC):</strong><br>Os itens deixados para serviço devem ser retirados em até 90 dias após o aviso de conclusão. Após este prazo, serão considerados abandonados, autorizando a CONTRATADA a descartar ou vender o item para custear despesas de armazenamento e serviços.</p>
<p><strong>6. FORO:</strong><br>As partes elegem o foro da comarca local da CONTRATADA para dirimir dúvidas deste contrato.</p>
<p style="text-align: right; margin-top: 10px;">{{DATA_ATUAL}}</p>`;

    // Rules of the contract window, after the application's sheet.
    const WINDOW_STYLE = `
        body { background: #525659; padding: 20px; height: auto; overflow-y: auto; overflow-x: hidden;
            display: flex; flex-direction: column; align-items: center;
            font-family: 'Segoe UI', Tahoma, sans-serif; }
        .page-container { background: #fff; width: 100%; max-width: 800px; padding: 40px; margin-bottom: 20px;
            box-shadow: 0 0 15px rgba(0, 0, 0, 0.5); color: #000; min-height: 900px; }
        .danfe-header { display: flex; align-items: center; justify-content: space-between;
            border-bottom: 2px solid #000; padding-bottom: 15px; margin-bottom: 20px; }
        .danfe-header-left { flex: 1; display: flex; align-items: center; gap: 15px; }
        .danfe-logo { max-height: 70px; max-width: 150px; }
        .danfe-header-right { text-align: right; }
        .contract-body { font-size: 12pt; line-height: 1.5; text-align: justify; margin-top: 20px; }
        .contract-body ul { margin: 5px 0; padding-left: 20px; font-size: 0.95em; }
        .contract-body li { margin-bottom: 2px; }
        .contract-signatures { margin-top: 50px; display: flex; justify-content: space-between; }
        @media print {
            @page { size: auto; margin: 10mm 15mm; }
            body { background: #fff; height: auto; overflow: visible; padding: 0; margin: 0; display: block; }
            .page-container { width: 100%; max-width: none; box-shadow: none; padding: 0; margin: 0; min-height: 0; }
            .danfe-header { border-bottom-width: 1px; padding-bottom: 5px; margin-bottom: 10px; }
            .danfe-logo { max-height: 50px; }
            .danfe-business-info p { margin: 0; font-size: 10pt; }
            .danfe-title-box h2 { font-size: 12pt; margin: 0; }
            .contract-body { margin-top: 5px; font-size: 10.5pt; line-height: 1.3; }
            .contract-body p { margin-bottom: 5px; }
            /* an item's name breaks inside the margins even within a word */
            .contract-body li { overflow-wrap: anywhere; }
            .contract-signatures { margin-top: 30px; break-inside: avoid; page-break-inside: avoid; }
        }`;

    // Only what the contract shows is taken from the source (never the device password).
    function contractData(source, client, business) {
        const lines = Array.isArray(source.items) ? source.items : (Array.isArray(source.products) ? source.products : []);
        // a restored record may hold null or other values among its lines: they carry nothing
        const items = lines.filter(isPlainRecord);
        const total = source.totalValue !== undefined && source.totalValue !== null ? source.totalValue : source.totalAmount;
        return {
            id: source.id,
            totalValue: Number(total) || 0,
            items: items.map((line) => ({
                quantity: line.quantity,
                name: line.name,
                price: line.price !== undefined && line.price !== null ? line.price : line.unitPrice,
            })),
            deadline: source.deadline || null,
            client,
            business,
        };
    }

    function windowHtml(source, client, business) {
        const header = documentBuilder.createDocumentHeader(
            { title: 'CONTRATO DE SERVIÇO', id: source.id, createdAt: new Date().toISOString() }, business, 'CONTRATO');
        const body = documentBuilder.createContractBody(DEFAULT_CONTRACT_TEMPLATE, contractData(source, client, business));
        const sheet = new URL('css/styles.css', document.baseURI).href;
        return `<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="UTF-8">
<title>Contrato #${escapeHtml(source.id)}</title>
<link rel="stylesheet" href="${escapeHtml(sheet)}">
<style>${WINDOW_STYLE}</style>
</head>
<body>
<div class="page-container">${header}${body}</div>
</body>
</html>`;
    }

    // `type` names the source ("os"); every source gets the same document.
    async function openContractModal(sourceData, type = 'os') {
        const source = sourceData || {};
        if (source.id === null || source.id === undefined || source.id === '') {
            await ViewKit.warn('Salve a ordem de serviço antes de gerar o contrato.');
            return;
        }
        let settings;
        let client;
        try {
            const hasClient = source.clientId !== null && source.clientId !== undefined && source.clientId !== '';
            [settings, client] = await Promise.all([getSettings(), hasClient ? getClientById(source.clientId) : null]);
        } catch (error) {
            console.error('Erro ao gerar contrato:', error);
            await ViewKit.error('Não foi possível gerar o contrato.');
            return;
        }
        if (!client) {
            await ViewKit.warn('O contrato não pode ser gerado: o cliente desta ordem de serviço não foi encontrado.');
            return;
        }
        try {
            await ViewKit.openPrintWindow(windowHtml(source, client, settings || {}), 'width=950,height=750,scrollbars=yes');
        } catch (error) {
            console.error('Erro ao abrir o contrato:', error);
            await ViewKit.error(error && error.message ? error.message : 'Não foi possível abrir a janela do contrato.');
        }
    }

    return { openContractModal };
})();

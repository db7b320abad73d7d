// Help centre: the built-in manual, with a topic list, topic cards, a search and one article per topic.
const manualModule = (() => {
    const STYLE_ID = 'manual-styles-injected';

    // The help centre carries its own look, added to the page the first time it is shown.
    const STYLES = `
.wiki-version-badge,
.wiki-title-badge {
    display: inline-block;
    padding: 2px 8px;
    border-radius: 999px;
    font-size: 0.8rem;
    font-weight: 700;
    line-height: 1.5;
    vertical-align: middle;
}
.wiki-version-badge { margin-left: 8px; background: #e7f1ff; color: #2563eb; }
.wiki-title-badge { background: #f59e0b; color: #fff; font-size: 0.85rem; }

.wiki-container {
    display: grid;
    grid-template-columns: 260px minmax(0, 1fr);
    grid-template-rows: minmax(0, 1fr);
    gap: 30px;
    /* the window less the content area's padding and the view header, so both columns end on screen */
    height: calc(100vh - 150px);
    overflow: hidden;
}
@media (max-width: 1100px) {
    .wiki-container { grid-template-columns: 240px minmax(0, 1fr); gap: 20px; }
    .wiki-sidebar { padding: 16px; }
}

.wiki-sidebar {
    background: #f8f9fa;
    border-right: 1px solid #e9ecef;
    padding: 20px;
    border-radius: 8px;
    overflow-y: auto;
}
.wiki-search-box { margin-bottom: 20px; }
.wiki-search-box input {
    width: 100%;
    padding: 8px 12px;
    border: 1px solid #ced4da;
    border-radius: 6px;
    font-size: 0.9rem;
    font-family: inherit;
}
.wiki-search-box input:focus {
    outline: none;
    border-color: #2563eb;
    box-shadow: 0 0 0 3px rgba(37, 99, 235, 0.15);
}
.wiki-nav-heading {
    margin: 0 0 8px 12px;
    font-size: 0.75rem;
    font-weight: 700;
    letter-spacing: 0.5px;
    text-transform: uppercase;
    color: #6b7280;
}
.wiki-nav-separator {
    border: 0;
    border-top: 1px solid #e9ecef;
    margin: 14px 0;
}
.wiki-nav-item {
    display: flex;
    align-items: center;
    gap: 10px;
    padding: 10px 12px;
    margin-bottom: 4px;
    border-radius: 6px;
    cursor: pointer;
    color: #495057;
    font-weight: 500;
    font-size: 0.9rem;
    line-height: 1.35;
    text-decoration: none;
    transition: all 0.2s;
}
.wiki-nav-item:hover {
    background: #e9ecef;
    color: #2563eb;
    transform: translateX(3px);
}
.wiki-nav-item.active {
    background: #e7f1ff;
    color: #2563eb;
    font-weight: 600;
}
.wiki-nav-icon { flex-shrink: 0; }
.new-badge {
    flex-shrink: 0;
    width: 8px;
    height: 8px;
    margin-left: auto;
    border-radius: 50%;
    background: #f59e0b;
}
.wiki-nav-item.active .new-badge { background: #ea580c; }

.wiki-content {
    padding: 0 20px 40px 0;
    overflow-y: auto;
    scroll-behavior: smooth;
}
.wiki-section-title {
    margin: 0 0 16px;
    font-size: 1.2rem;
    font-weight: 700;
    color: #1f2937;
}
.wiki-grid + .wiki-section-title { margin-top: 32px; }
.wiki-grid {
    display: grid;
    grid-template-columns: repeat(auto-fill, minmax(min(280px, 100%), 1fr));
    gap: 20px;
}
.wiki-card {
    position: relative;
    display: flex;
    flex-direction: column;
    gap: 10px;
    padding: 20px;
    background: #fff;
    border: 1px solid #e9ecef;
    border-radius: 10px;
    cursor: pointer;
    overflow: hidden;
    color: inherit;
    text-decoration: none;
    transition: transform 0.2s, box-shadow 0.2s, border-color 0.2s;
}
.wiki-card:hover {
    transform: translateY(-3px);
    box-shadow: 0 10px 20px rgba(0, 0, 0, 0.05);
    border-color: #2563eb;
}
.wiki-card.new-topic { background: #fff7ed; border-color: #fdba74; }
.wiki-card.new-topic:hover { border-color: #f59e0b; }
.new-topic-tag {
    position: absolute;
    top: 10px;
    right: 10px;
    padding: 2px 6px;
    border-radius: 4px;
    background: #f59e0b;
    color: #fff;
    font-size: 0.7rem;
    font-weight: 700;
}
.wiki-card-icon {
    display: flex;
    align-items: center;
    justify-content: center;
    width: 50px;
    height: 50px;
    border-radius: 10px;
    background: #f1f5f9;
    font-size: 2rem;
    line-height: 1;
}
.wiki-card.new-topic .wiki-card-icon { background: #ffedd5; }
.wiki-card h3 {
    display: flex;
    align-items: center;
    gap: 8px;
    font-size: 1.1rem;
    line-height: 1.35;
    color: #1f2937;
}
.wiki-card p {
    font-size: 0.85rem;
    line-height: 1.4;
    color: #6b7280;
}
.wiki-no-results {
    padding: 60px 20px;
    text-align: center;
    color: #6b7280;
}

.wiki-article {
    max-width: 800px;
    margin: 0 auto;
    animation: wiki-article-enter 0.3s ease;
}
@keyframes wiki-article-enter {
    from { opacity: 0; transform: translateY(10px); }
    to { opacity: 1; transform: translateY(0); }
}
.wiki-article-header {
    padding-bottom: 20px;
    border-bottom: 1px solid #e9ecef;
    margin-bottom: 30px;
}
.wiki-article-header h1 {
    display: flex;
    flex-wrap: wrap;
    align-items: center;
    gap: 6px 12px;
    font-size: 1.75rem;
    line-height: 1.25;
    color: #1f2937;
}
.wiki-article-icon { font-size: 2.5rem; line-height: 1; }
.wiki-article-title { flex: 1 1 12rem; min-width: 0; }
.wiki-article-description { margin-top: 8px; color: #6b7280; }
.btn-wiki-back {
    display: inline-flex;
    align-items: center;
    gap: 5px;
    margin-bottom: 15px;
    color: #6b7280;
    font-size: 0.9rem;
    text-decoration: none;
    cursor: pointer;
}
.btn-wiki-back:hover { color: #2563eb; }

.manual-content-body h4 {
    margin: 25px 0 10px;
    padding-bottom: 5px;
    border-bottom: 1px solid #e5e7eb;
    font-size: 1.2rem;
    color: #1e40af;
}
.manual-content-body h5 {
    margin: 20px 0 8px;
    font-size: 1.1rem;
    font-weight: 600;
    color: #374151;
}
.manual-content-body p {
    margin-bottom: 15px;
    line-height: 1.6;
    color: #374151;
}
.manual-content-body ul,
.manual-content-body ol {
    padding-left: 20px;
    margin-bottom: 20px;
    color: #374151;
}
.manual-content-body li {
    margin-bottom: 8px;
    line-height: 1.5;
}
.manual-content-body li > ul,
.manual-content-body li > ol { margin: 8px 0 0; }
.callout-dica,
.callout-atencao {
    padding: 15px;
    margin: 20px 0;
    border-radius: 4px;
    font-size: 0.95rem;
    line-height: 1.5;
    color: #374151;
}
.callout-dica { background: #eff6ff; border-left: 4px solid #2563eb; }
.callout-atencao { background: #fff7ed; border-left: 4px solid #f97316; }
.callout-dica p:last-child,
.callout-atencao p:last-child { margin-bottom: 0; }

.wiki-sidebar::-webkit-scrollbar,
.wiki-content::-webkit-scrollbar { width: 6px; }
.wiki-sidebar::-webkit-scrollbar-thumb,
.wiki-content::-webkit-scrollbar-thumb { background: #cbd5e1; border-radius: 3px; }
`;

    // The topics, in the order of the side list and of the cards. `content` is this module's
    // own markup; nothing typed by the user ever goes into it.
    const manualTopicsData = [
        {
            id: 'modo-hibrido',
            title: 'Modo Híbrido (Serviços ou O.S.)',
            description: 'Configure o sistema para Prestador de Serviços ou Assistência Técnica.',
            icon: '🛠️',
            isNew: true,
            content: `
<p>O ZARO Riroza trabalha de dois jeitos, conforme o tipo do seu negócio. Você escolhe o modo uma vez e o menu se adapta a ele.</p>
<h4>Os dois modos de operação</h4>
<ul>
    <li><b>Prestador de Serviços</b> (o modo padrão): para consultores, freelancers, estúdios e lojas. Você trabalha com <b>orçamentos</b>, <b>vendas</b>, recibos e o financeiro.</li>
    <li><b>Assistência Técnica</b>: para assistências, oficinas e bancadas de conserto. Tudo o que existe no outro modo continua disponível, e o menu ganha o módulo <b>Ordens de Serviço</b>: entrada do aparelho, orçamento de peças e mão de obra, status da bancada, contrato e faturamento. A Dashboard passa a mostrar as O.S. em aberto e as que aguardam peça.</li>
</ul>
<h4>Como escolher o modo</h4>
<ol>
    <li>No menu lateral, abra <b>Configurações</b>.</li>
    <li>Na aba <b>Dados &amp; Recibo</b>, fique na seção <b>Dados da Empresa</b>.</li>
    <li>No quadro <b>⚙️ Modo de Operação</b>, escolha no seletor <b>Gestão de Riroza e Serviços (Consultores, Freelancers)</b> ou <b>Gestão de Reparos e O.S. (Assistências, Oficinas)</b>.</li>
    <li>Clique em <b>Salvar Todas as Alterações</b>. O sistema é recarregado e já abre no modo escolhido.</li>
</ol>
<div class="callout-atencao"><b>Atenção:</b> esta é a configuração mais importante do sistema. Faça a escolha logo depois de instalar, antes de começar os cadastros. Se precisar trocar depois, nada é apagado: muda só o que aparece no menu e na Dashboard.</div>`,
        },
        {
            id: 'ordens-servico',
            title: 'Gerenciando Ordens de Serviço (O.S.)',
            description: 'Guia completo para abrir, gerenciar status e fechar O.S. na bancada.',
            icon: '🛠️',
            isNew: true,
            content: `
<p>O módulo <b>Ordens de Serviço</b> aparece no menu apenas no modo <b>Assistência Técnica</b> (veja o tópico Modo Híbrido). Ele acompanha o aparelho do cliente da chegada à bancada até a entrega, em quatro passos.</p>
<h4>1. Abrir a O.S. (entrada do aparelho)</h4>
<ol>
    <li>Em <b>Ordens de Serviço</b>, clique em <b>+ Nova O.S.</b>.</li>
    <li>Escolha o <b>Cliente</b>. Clientes potenciais também aparecem na lista, então dá para atender quem ainda não tem CPF cadastrado.</li>
    <li>Preencha <b>Aparelho / Veículo</b> e <b>Defeito Relatado</b> (obrigatórios) e, se tiver, <b>Modelo / Serial / Placa</b>, a <b>Senha / PIN</b> do aparelho e <b>Acessórios / Observações</b> (carregador, capa, cabos...).</li>
    <li>Clique em <b>Salvar O.S.</b>. A ordem recebe um número, por exemplo <b>#0007</b>.</li>
</ol>
<p>Para o cliente assinar ao deixar o aparelho, clique no <b>🖨️</b> da O.S. na lista e escolha <b>Check-in de Entrada</b>.</p>
<h4>2. Montar o orçamento: peças e mão de obra</h4>
<p>Na seção <b>📋 Peças e Serviços (Orçamento)</b> da O.S.:</p>
<ul>
    <li><b>Peças do estoque:</b> escolha o item em <b>Produtos/Peças Cadastradas</b> (cada um mostra o estoque atual), ajuste a quantidade e o preço e clique em <b>Adicionar</b>. O preço de custo cadastrado da peça entra no cálculo do <b>Lucro Real</b>.</li>
    <li><b>Mão de obra:</b> escolha <b>+ Mão de Obra / Serviço Avulso (Digitar)</b>, descreva o serviço (ex.: Troca de tela, Formatação), informe o valor e clique em <b>Adicionar</b>.</li>
</ul>
<p>O <b>VALOR TOTAL DA O.S.</b> é somado sozinho. Depois de mexer nos itens, clique em <b>Salvar O.S.</b>.</p>
<h4>3. Manter o status da bancada em dia</h4>
<p>No campo <b>Status</b> da O.S., acompanhe cada etapa: <b>Aberto / Triagem</b>, <b>Em Análise</b>, <b>Aguardando Aprovação</b>, <b>Aprovado</b>, <b>Aguardando Peças</b>, <b>Em Execução</b> e <b>Pronto (Aguardando Retirada)</b>. Na lista, os filtros <b>Pendentes</b>, <b>Finalizadas</b> e <b>Todas</b> e a busca por número, cliente ou aparelho ajudam a achar cada ordem.</p>
<h4>4. Finalizar e faturar</h4>
<ol>
    <li>Quando o cliente vier buscar e pagar, clique no botão <b>💲 Finalizar e Faturar</b> da O.S. na lista.</li>
    <li>Escolha a <b>Forma de Pagamento</b>: Pix, Dinheiro e Cartão de Débito pedem a <b>Conta de Destino</b>; Cartão de Crédito pede as <b>Parcelas</b> e a <b>Taxa Juros %</b> e fica como valor a receber. Cada parcela precisa ser de pelo menos R$ 0,01: se o valor não alcança as parcelas escolhidas, o formulário avisa quantas ele comporta.</li>
    <li>Clique em <b>Confirmar Recebimento</b>.</li>
</ol>
<p>Ao confirmar, o sistema lança o valor no <b>Financeiro</b> como uma venda, baixa do estoque as peças usadas e marca a O.S. como <b>Finalizado / Entregue</b>. Em seguida, ele oferece a impressão do <b>Recibo de Garantia</b>.</p>
<div class="callout-atencao"><b>Atenção:</b> só o botão <b>💲 Finalizar e Faturar</b> lança o valor no Financeiro e baixa o estoque. Escolher <b>Finalizado / Entregue</b> no campo Status e salvar apenas encerra a O.S.: nada entra no caixa, o estoque não muda e o botão de faturar some da lista. Se isso acontecer, volte o status para <b>Pronto (Aguardando Retirada)</b>, salve e fature pela lista.</div>
<div class="callout-dica"><b>Dica:</b> uma O.S. finalizada não pode ser excluída. Se o conserto não for feito, use o status <b>Cancelado</b>.</div>`,
        },
        {
            id: 'smart-whatsapp',
            title: 'Smart WhatsApp na O.S.',
            description: 'Envie mensagens prontas para clientes com um clique, diretamente da O.S.',
            icon: '📱',
            isNew: true,
            content: `
<p>Avise o cliente sobre o conserto sem digitar tudo de novo: a O.S. tem mensagens prontas com o primeiro nome do cliente, o aparelho e o valor.</p>
<h4>Como enviar</h4>
<ol>
    <li>Em <b>Ordens de Serviço</b>, abra uma O.S. já salva pelo botão <b>✏️</b> (Ver/Editar).</li>
    <li>No topo da O.S., clique no botão <b>WhatsApp</b>.</li>
    <li>Escolha uma das mensagens prontas:
        <ul>
            <li><b>📢 Enviar Orçamento</b>: informa o valor do conserto e pede a aprovação;</li>
            <li><b>✅ Avisar que está Pronto</b>: libera a retirada e informa o valor total;</li>
            <li><b>⏳ Aguardando Peça</b>: avisa que a peça ainda está a caminho.</li>
        </ul>
    </li>
    <li>Confira o texto na janela de envio, ajuste o que quiser e envie. O WhatsApp abre na conversa do cliente com a mensagem já escrita; é só apertar enviar lá.</li>
</ol>
<p>Prefere escrever do seu jeito? Use <b>✍️ Escrever mensagem personalizada...</b>. Cada envio fica registrado no histórico do cliente.</p>
<div class="callout-atencao"><b>Atenção:</b> o cliente precisa ter telefone no cadastro. As mensagens usam os dados da O.S. como estão salvos: se você mudou o aparelho ou os itens, clique em <b>Salvar O.S.</b> antes de enviar.</div>
<div class="callout-dica"><b>Dica:</b> os textos destas três mensagens da O.S. são fixos; para mudar um deles, edite-o na janela de envio antes de mandar. Os modelos editáveis ficam em <b>Configurações › Dados &amp; Recibo › Mensagens (WhatsApp)</b> e valem para o envio de orçamentos e de recibos de venda.</div>`,
        },
        {
            id: 'lucro-real',
            title: 'Dashboard de Lucro Real',
            description: 'Entenda a nova Dashboard financeira e o cálculo do Lucro Líquido.',
            icon: '📈',
            isNew: true,
            content: `
<p>O card <b>Lucro Líquido Real</b> da Dashboard mostra quanto sobrou de verdade das suas vendas, já descontado o que você pagou pelas peças e pelos produtos vendidos.</p>
<h4>Como o lucro é calculado</h4>
<div class="callout-dica"><b>Lucro Líquido Real</b> = Vendas e O.S. faturadas, sem as devolvidas e as canceladas − Custo das peças e produtos dessas vendas</div>
<p>Vendas com status <b>Devolvido</b> e contas com status <b>Cancelado</b> ficam fora do lucro e da margem: o dinheiro da devolução voltou para o cliente e a conta cancelada nunca foi recebida. Numa venda parcelada, entram as parcelas que não foram devolvidas nem canceladas, e o custo dos itens conta uma vez enquanto sobrar alguma delas. O <b>Faturamento Bruto</b> e o <b>Ticket Médio</b> continuam contando todas as vendas do período, inclusive as devolvidas e as canceladas.</p>
<p>A <b>Margem</b>, ao lado do lucro, mostra quanto das vendas que entram no lucro virou lucro: vermelha abaixo de 20%, azul de 20% a 50% e verde acima de 50%. A mão de obra não tem custo, então entra inteira no lucro.</p>
<p>As despesas lançadas no Financeiro (aluguel, contas, compras de estoque) não entram nesta conta: o card mostra o lucro sobre o custo do que foi vendido.</p>
<h4>Cadastre o preço de custo</h4>
<p>O cálculo depende do <b>Preço de Custo (R$)</b> de cada item em <b>Produtos &amp; Serviços</b>. Um item sem custo conta como custo zero e deixa o lucro maior do que ele é. A <b>📥 Entrada Estoque</b> atualiza o custo sozinha a cada compra registrada.</p>
<p>O custo é guardado no momento da venda: mudar o custo de um item depois não altera o lucro das vendas antigas.</p>
<h4>Estoque sempre certo</h4>
<ul>
    <li>Ao clicar em <b>Finalizar Venda</b> no caixa, os produtos físicos vendidos saem do estoque.</li>
    <li>Ao faturar uma O.S. pelo botão <b>💲 Finalizar e Faturar</b>, as peças usadas saem do estoque e o valor entra no faturamento.</li>
</ul>
<div class="callout-atencao"><b>Atenção:</b> mudar à mão o status de uma O.S. para Finalizado / Entregue não gera venda nem baixa as peças, e por isso a O.S. não aparece no lucro. Fature sempre pelo botão <b>💲</b>.</div>`,
        },
        {
            id: 'templates-inteligentes',
            title: 'Templates Inteligentes',
            description: 'Automatize termos e condições em seus documentos (Garantias, Contratos).',
            icon: '📄',
            content: `
<p>Termos de garantia, condições e avisos se repetem em todo documento. Cadastre esses textos uma vez e o sistema coloca o texto certo no rodapé de cada documento, conforme o que ele contém.</p>
<h4>Onde cadastrar</h4>
<p>Em <b>Configurações</b>, aba <b>Templates de Documentos</b>, há quatro textos:</p>
<ul>
    <li>em <b>Templates de Orçamento</b>: os termos para <b>Serviços</b> e os termos para <b>Produtos</b>;</li>
    <li>em <b>Templates de Recibo / Comprovante de Venda</b>: os termos para <b>Produtos Físicos</b> e os termos para <b>Produtos Digitais</b>.</li>
</ul>
<p>Depois de editar, clique em <b>Salvar Todos os Templates</b>.</p>
<h4>Como o sistema escolhe o texto</h4>
<ul>
    <li><b>Orçamentos:</b> se o orçamento tem pelo menos um serviço, recebe os termos de serviços; senão, os termos de produtos. O texto aparece no quadro <b>TERMOS E CONDIÇÕES</b>.</li>
    <li><b>Recibos de venda de produtos:</b> com algum produto físico na venda, saem os termos de produtos físicos; só com produtos digitais, os termos de produtos digitais. O texto aparece no quadro <b>TERMOS DE VENDA / GARANTIA</b>.</li>
    <li><b>Recibos de serviços</b> (e de vendas que misturam serviços e produtos): no lugar dos termos vem o quadro de assinatura do prestador, configurado em <b>Configurações › Dados &amp; Recibo › Assinatura</b>.</li>
    <li><b>Documentos da O.S.</b> (Check-in de Entrada e Recibo e Garantia): já trazem textos próprios e fixos, a declaração de entrega do aparelho e a garantia de 90 dias sobre o serviço e as peças trocadas.</li>
</ul>
<div class="callout-dica"><b>Dica:</b> o orçamento guarda os termos no momento em que é salvo. Um template alterado vale para os próximos orçamentos e para os que você editar e salvar de novo; os recibos sempre mostram o texto atual.</div>`,
        },
        {
            id: 'sales',
            title: 'Realizando uma Venda (PDV)',
            description: 'Checkout fluido para venda direta de produtos ou serviços rápidos.',
            icon: '🛒',
            content: `
<p>Use o caixa (PDV) para vendas diretas de produtos e de serviços rápidos, sem abrir uma O.S.</p>
<h4>Como começar uma venda</h4>
<ul>
    <li>Em <b>Clientes</b>, clique em <b>Venda</b> na linha do cliente, ou abra a página do cliente e clique em <b>+ Nova Venda</b>.</li>
    <li>Em <b>Orçamentos</b>, clique no carrinho <b>🛒</b> (Converter em Venda) de um orçamento aprovado pelo cliente: o caixa já abre com os itens do orçamento.</li>
</ul>
<h4>Montando o pedido</h4>
<ol>
    <li>Busque o produto ou serviço pelo nome ou pelo código (SKU) e clique no card para colocá-lo no <b>Resumo do Pedido</b>. Use <b>+</b> e <b>-</b> para mudar a quantidade.</li>
    <li>Se o cliente tiver um cupom, digite-o em <b>Cupom de desconto</b> e clique em <b>Aplicar</b>.</li>
    <li>Confira a <b>Data da Venda</b> e escolha a <b>Forma de Pagamento</b>.</li>
    <li>Clique em <b>Finalizar Venda</b>.</li>
</ol>
<h4>O que cada forma de pagamento faz</h4>
<ul>
    <li><b>Pix</b>, <b>Dinheiro</b> e <b>Débito</b>: a venda fica como <b>Pago no ato</b> e você escolhe em <b>Creditar na Conta</b> a conta que recebeu o dinheiro. O saldo dessa conta sobe na hora.</li>
    <li><b>Crédito</b>: a venda fica <b>A Receber</b>. Em <b>Opções de Parcelamento</b>, escolha de 1x a 12x e, se houver, a <b>Taxa/Juros %</b>. Cada parcela ganha a sua data futura, uma por mês (em 1x, o recebimento fica para daqui a 30 dias), e aparece em <b>Financeiro › Contas a Receber</b>. Cada parcela precisa ser de pelo menos R$ 0,01: se o total não alcança as parcelas escolhidas, a prévia avisa quantas ele comporta (um total de R$ 0,00 só em 1x).</li>
    <li><b>Boleto</b>: a venda fica <b>A Receber</b> com uma <b>Data de Vencimento</b> (os atalhos +7d, +15d e +30d ajudam).</li>
</ul>
<div class="callout-dica"><b>Dica:</b> vendeu para pagar depois no Pix ou no dinheiro? Marque <b>A Receber</b> em Status do Pagamento e informe o vencimento. Quando o dinheiro chegar, confirme em <b>Financeiro › Contas a Receber</b>.</div>
<div class="callout-atencao"><b>Atenção:</b> para vendas pagas na hora, cadastre antes pelo menos uma conta em <b>Configurações › Contas Financeiras</b> (por exemplo, Caixa da Loja ou Conta do Banco).</div>`,
        },
        {
            id: 'receipts',
            title: 'Recibos e Documentos',
            description: 'Comprovantes fiscais, pedidos de venda, check-in e etiquetas de O.S.',
            icon: '🧾',
            content: `
<p>O sistema monta os documentos com o logotipo e os dados da sua empresa. Veja qual usar em cada situação.</p>
<h4>Recibo completo</h4>
<p>Quando o cliente tem <b>CPF/CNPJ</b> e <b>endereço</b> no cadastro, como os clientes ativos, o recibo sai completo: <b>RECIBO DE SERVIÇOS</b> para serviços ou <b>COMPROVANTE DE VENDA</b> para produtos, com os dados do cliente, os itens, a forma de pagamento e o carimbo da situação (PAGO, A RECEBER, APROVADO...).</p>
<h4>Pedido simplificado</h4>
<p>Para quem não informou CPF e endereço, como os clientes potenciais, o mesmo recibo sai como <b>ORDEM DE SERVIÇO / PEDIDO</b> ou <b>PEDIDO DE VENDA</b>, com a nota de venda simplificada. No próprio documento, o botão <b>Editar / Completar</b> permite escolher outro cliente ou digitar os dados que faltam.</p>
<h4>Onde abrir o recibo de uma venda</h4>
<ul>
    <li>na página do cliente, em <b>Histórico de Riroza</b>, botão <b>Recibo</b>;</li>
    <li>em <b>Financeiro</b>, botão <b>Recibo</b> da venda.</li>
</ul>
<p>Use <b>Imprimir / Salvar PDF</b> para imprimir ou gerar o PDF. Vendas canceladas ou devolvidas podem ser vistas, mas não impressas.</p>
<h4>Documentos da O.S. (modo Assistência Técnica)</h4>
<p>Na lista de <b>Ordens de Serviço</b>, o botão <b>🖨️</b> oferece:</p>
<ul>
    <li><b>Check-in de Entrada</b>: o comprovante de recebimento do aparelho, com o defeito relatado e os acessórios, para o cliente assinar;</li>
    <li><b>Etiqueta de Identificação</b>: uma etiqueta pequena com o número da O.S., o cliente e o aparelho, para colar no aparelho;</li>
    <li><b>Recibo e Garantia</b>: o documento final de entrega, com o serviço realizado, o total pago e a garantia.</li>
</ul>
<div class="callout-atencao"><b>Atenção:</b> estes documentos são comprovantes do seu negócio e não substituem a nota fiscal.</div>`,
        },
        {
            id: 'clients',
            title: 'Clientes e CRM',
            description: 'Gerencie Ativos, Potenciais e Histórico de O.S. e Riroza.',
            icon: '👥',
            content: `
<p>Em <b>Clientes</b> você guarda quem já compra de você e quem ainda pode comprar.</p>
<h4>Ativos e Potenciais</h4>
<ul>
    <li><b>Potencial (Lead)</b>: cadastro rápido, só com o nome e o telefone (o telefone é opcional, mas ajuda no contato). Ideal para quem pediu um orçamento ou apareceu pela primeira vez.</li>
    <li><b>Ativo (Cliente)</b>: cadastro completo, com CPF/CNPJ e endereço, que saem nos recibos completos.</li>
    <li><b>Inativo</b>: quem não compra mais. O cadastro e o histórico continuam guardados.</li>
</ul>
<p>As abas <b>Ativos</b>, <b>Potenciais</b>, <b>Inativos</b> e <b>Todos</b> separam a lista, e a busca encontra pelo nome. Para cadastrar, clique em <b>+ Novo Cliente</b>. Quando um potencial fechar negócio, clique em <b>Converter</b> na linha dele e complete o cadastro.</p>
<h4>Atender sem CPF</h4>
<p>Você pode vender, fazer um orçamento ou abrir uma O.S. para um cliente potencial que ainda não tem CPF cadastrado. O recibo sai no formato simplificado (pedido), e os dados podem ser completados quando o cliente quiser. Num novo orçamento, o botão <b>Criar para um Novo Cliente (Rápido)</b> cadastra o potencial ali mesmo.</p>
<h4>A página do cliente</h4>
<p>Clique no nome do cliente para abrir a página dele, com:</p>
<ul>
    <li><b>Histórico (CRM)</b>: a linha do tempo com as vendas, os orçamentos criados, as mensagens enviadas, as sessões e as suas anotações (<b>Salvar Nota</b>);</li>
    <li><b>Histórico de Riroza</b>: as vendas do cliente, cada uma com o seu <b>Recibo</b>;</li>
    <li><b>Pacotes &amp; Sessões Ativas</b>: os pacotes de sessões comprados, com <b>+ Visita</b> para registrar cada sessão;</li>
    <li>os botões <b>+ Nova Venda</b> e <b>+ Novo Orçamento</b>.</li>
</ul>
<p>As O.S. do cliente não entram nessa linha do tempo: elas ficam na tela <b>Ordens de Serviço</b>, onde basta digitar o nome dele na busca.</p>
<div class="callout-atencao"><b>Atenção:</b> <b>Excluir</b> um cliente apaga também as vendas, os orçamentos, as O.S., os pacotes e o histórico dele. Para só tirar o cliente de circulação, mude o status para <b>Inativo</b>.</div>`,
        },
        {
            id: 'dashboard',
            title: 'Visão Geral da Dashboard',
            description: 'KPIs financeiros, Lucro Real, Margem e previsão de vendas com IA.',
            icon: '📊',
            content: `
<p>A <b>Dashboard</b> (Visão Geral) é a primeira tela do sistema e resume o desempenho do período escolhido.</p>
<h4>Os números principais</h4>
<ul>
    <li><b>Faturamento Bruto</b>: a soma das vendas do período, O.S. faturadas incluídas, com o <b>Ticket Médio</b> por venda logo abaixo.</li>
    <li><b>Lucro Líquido Real</b>: o faturamento das vendas não devolvidas nem canceladas menos o custo das peças e dos produtos delas (veja o tópico Dashboard de Lucro Real).</li>
    <li><b>Margem</b>: quanto desse faturamento virou lucro, em porcentagem.</li>
    <li>No modo Prestador de Serviços: os <b>Novos Clientes</b> cadastrados no período e a <b>Previsão (Próx. Semana)</b>.</li>
    <li>No modo Assistência Técnica: as <b>O.S. em Aberto</b> e as que estão <b>Aguardando Peça</b>, com a quantidade de ordens e o valor estimado delas.</li>
</ul>
<h4>Previsão de faturamento</h4>
<p>A previsão é um cálculo estatístico: ela olha o faturamento de cada uma das últimas oito semanas, até a semana da última venda, e projeta a tendência para a semana seguinte. Se você vende toda semana, é a previsão da próxima semana. Quanto mais vendas registradas, mais confiável ela fica; sem vendas, o card mostra <b>N/A</b>.</p>
<h4>Filtros de período</h4>
<p>No topo, escolha <b>Este Mês</b>, <b>Últimos 30d</b> ou <b>Este Ano</b>. Os números, os gráficos e o <b>Top Lucrativos</b> passam a mostrar o período escolhido, e a Dashboard lembra dessa escolha enquanto o sistema estiver aberto.</p>
<h4>Gráficos e listas</h4>
<ul>
    <li><b>Desempenho Financeiro</b>: o lucro dia a dia (mês a mês ao longo do ano);</li>
    <li><b>Meios de Pagamento</b>: quanto entrou por Pix, cartão, dinheiro e boleto;</li>
    <li><b>Top Lucrativos</b>: os cinco itens que mais deram lucro; <b>Ver Relatório</b> abre o relatório completo por produto;</li>
    <li><b>Próximos Recebimentos (A Receber)</b>: as próximas parcelas e boletos, com o botão <b>Cobrar</b>, que leva ao Financeiro. No modo Assistência Técnica, a aba <b>📋 Timeline (Log)</b> mostra as últimas atividades e a aba <b>💰 A Receber</b>, os recebimentos.</li>
</ul>`,
        },
        {
            id: 'products',
            title: 'Produtos & Serviços Inteligentes',
            description: 'Catálogo com cálculo de margem e controle de estoque real.',
            icon: '📦',
            content: `
<p>Em <b>Produtos &amp; Serviços</b> fica o seu catálogo: tudo o que você vende, com preço, custo e estoque.</p>
<h4>Tipos de item</h4>
<ul>
    <li><b>📦 Produto Físico</b>: tem estoque. Informe a <b>Qtd. Atual em Estoque</b> e o <b>Estoque Mínimo (Alerta)</b>: a barra de estoque muda de cor quando o item chega ao mínimo. Deixe a quantidade em branco se não quiser controlar o estoque do item.</li>
    <li><b>💻 Produto Digital</b>: cursos, arquivos e licenças, sem estoque.</li>
    <li><b>🛠️ Serviço</b>: atendimentos e mão de obra. Um serviço pode ser um pacote de várias sessões: marque a opção em <b>Gerenciamento de Pacote (Opcional)</b> e informe o número de sessões e a validade.</li>
</ul>
<h4>Preço de custo e margem</h4>
<p>Preencha o <b>Preço de Custo (R$)</b> de cada item. Com ele, a lista mostra a margem de cada um (por exemplo, <b>38% mg.</b>) e a Dashboard calcula o <b>Lucro Líquido Real</b> das vendas. Sem custo, a lista mostra <b>Custo: N/D</b>.</p>
<h4>Entrada de estoque (compra de mercadoria)</h4>
<p>Comprou mercadoria? Em vez de mudar a quantidade à mão, use <b>📥 Entrada Estoque</b>. Em um só passo, o sistema:</p>
<ul>
    <li>soma a quantidade comprada ao estoque do produto;</li>
    <li>atualiza o preço de custo com o <b>Custo por Unidade</b> da compra;</li>
    <li>lança a despesa da compra no <b>Financeiro</b>, na categoria Fornecedores, saindo da conta escolhida em <b>Pagar com a Conta</b>.</li>
</ul>
<ol>
    <li>Clique em <b>📥 Entrada Estoque</b>.</li>
    <li>Escolha o <b>Fornecedor</b> e depois o <b>Produto</b> (aparecem os produtos físicos ligados a esse fornecedor).</li>
    <li>Informe a <b>Quantidade</b>, o <b>Custo por Unidade</b>, a <b>Data da Compra</b> e a conta.</li>
    <li>Clique em <b>Registrar Entrada</b>.</li>
</ol>
<div class="callout-dica"><b>Dica:</b> lançou uma compra errada? Exclua a despesa dela em <b>Financeiro › Despesas</b>: a entrada é desfeita e a quantidade comprada sai do estoque.</div>
<div class="callout-atencao"><b>Atenção:</b> para registrar uma entrada, é preciso ter pelo menos um fornecedor, um produto físico e uma conta financeira cadastrados.</div>`,
        },
        {
            id: 'finances',
            title: 'Financeiro Completo',
            description: 'Controle de Caixa, Contas a Pagar/Receber e Fluxo de Parcelas.',
            icon: '💳',
            content: `
<p>Em <b>Financeiro</b> (Controle Financeiro) você vê quanto tem em cada conta e tudo o que entrou e saiu.</p>
<h4>Visão geral: entradas e saídas</h4>
<p>No topo, o <b>Saldo Total Consolidado</b> soma todas as contas, e cada conta tem um card com o seu saldo atual: o saldo inicial, mais as vendas recebidas nela, menos as despesas pagas por ela, mais ou menos as transferências e os ajustes.</p>
<ul>
    <li><b>+ Nova Despesa</b>: lança um gasto (aluguel, luz, material), com a categoria e a conta que pagou;</li>
    <li><b>+ Nova Transferência</b>: passa dinheiro de uma conta para outra, por exemplo do caixa para o banco;</li>
    <li>o botão de três pontinhos no card da conta ajusta o saldo quando ele não bate com o valor real.</li>
</ul>
<p>As abas <b>Despesas</b> e <b>Movimentações</b> listam os gastos e as transferências, para conferir, corrigir ou excluir.</p>
<h4>Histórico de Riroza: a venda parcelada numa linha só</h4>
<p>A aba <b>Histórico de Riroza</b> lista as vendas, da mais nova para a mais antiga. Uma venda em 10x no cartão aparece numa única linha, com o valor total e a indicação <b>(Parcelado em 10x)</b>. Se as parcelas ficarem divididas entre duas páginas da lista, cada página mostra a soma das parcelas que estão nela. Na linha, o botão <b>Recibo</b> abre o recibo e o <b>↩️</b> registra a devolução de uma venda paga.</p>
<h4>Contas a Receber: cada parcela é uma linha</h4>
<p>Na aba <b>Contas a Receber</b>, cada parcela do cartão, cada boleto e cada venda para pagar depois aparece numa linha própria, com o vencimento e a situação (<b>Vence Hoje</b>, <b>Vence em</b>..., <b>Vencido há</b>...). Quando o dinheiro cair:</p>
<ol>
    <li>clique em <b>Marcar como Pago</b> na linha da parcela;</li>
    <li>escolha em <b>Creditar na conta</b> onde o valor entrou e informe a <b>Data do Recebimento</b>;</li>
    <li>clique em <b>Confirmar Recebimento</b>. O saldo da conta sobe e a parcela sai da lista.</li>
</ol>
<p>O <b>❌</b> cancela uma conta a receber que não vai mais ser paga; o registro continua no histórico.</p>
<div class="callout-dica"><b>Dica:</b> a busca encontra pelo nome do cliente ou pelo valor (por exemplo, 150 ou 1.234).</div>`,
        },
        {
            id: 'suppliers',
            title: 'Fornecedores',
            description: 'Cadastro de parceiros para agilizar a entrada de estoque de peças.',
            icon: '🚚',
            content: `
<p>Cadastre as empresas de quem você compra mercadorias e peças.</p>
<h4>Para que servem</h4>
<p>A <b>📥 Entrada Estoque</b>, em Produtos &amp; Serviços, pede o fornecedor da compra e depois mostra só os produtos ligados a ele. Com os fornecedores cadastrados, você escolhe tudo numa lista, sem digitar, e cada compra fica registrada com quem vendeu.</p>
<h4>Como fazer</h4>
<ol>
    <li>Em <b>Fornecedores</b>, clique em <b>+ Adicionar Fornecedor</b> e preencha nome, CNPJ/CPF, contato, telefone, e-mail e endereço.</li>
    <li>No cadastro de cada produto físico, escolha o fornecedor no campo <b>Fornecedor</b>.</li>
    <li>Na hora da compra, use <b>📥 Entrada Estoque</b>: escolha o fornecedor e o produto e informe a quantidade e o custo.</li>
</ol>
<div class="callout-dica"><b>Dica:</b> parou de comprar de um fornecedor? Inative-o em vez de excluir. Ele deixa de aparecer nas escolhas, mas os produtos e as compras antigas continuam ligados a ele.</div>`,
        },
        {
            id: 'quotes',
            title: 'Orçamentos (Riroza & Serviços)',
            description: 'Crie propostas profissionais e converta em Venda ou O.S.',
            icon: '💰',
            content: `
<p>Em <b>Orçamentos</b> você monta propostas com a cara da sua empresa e acompanha cada uma até virar venda.</p>
<h4>Criar um orçamento</h4>
<ol>
    <li>Clique em <b>+ Novo Orçamento</b> e escolha o cliente, ou use <b>Criar para um Novo Cliente (Rápido)</b> para cadastrar um potencial só com o nome. Também dá para começar pela página do cliente, em <b>+ Novo Orçamento</b>.</li>
    <li>Clique nos produtos e serviços do catálogo para incluí-los. No <b>✏️</b> de cada item você muda o nome, a descrição e o preço só para este orçamento.</li>
    <li>Ajuste o <b>Título do Documento</b>, a validade em <b>Válido Até</b> (atalhos +7d, +15d e +30d) e as <b>Notas e Observações</b>.</li>
    <li>Clique em <b>Salvar Orçamento</b>. Ele entra na aba <b>Abertos</b> como Rascunho.</li>
</ol>
<h4>Enviar ao cliente</h4>
<p>No <b>📄</b> (Visualizar/Imprimir), o orçamento aparece como documento profissional, com o logotipo e os dados da sua empresa, os itens, as observações e os termos:</p>
<ul>
    <li><b>Imprimir / Salvar PDF</b>: imprime ou, na janela de impressão, salva em PDF para mandar por e-mail ou anexar numa conversa;</li>
    <li><b>Enviar via WhatsApp</b>: abre a conversa com o cliente com uma mensagem pronta, com o número e o valor do orçamento. O texto dessa mensagem pode ser mudado em <b>Configurações › Dados &amp; Recibo › Mensagens (WhatsApp)</b>.</li>
</ul>
<p>Marque o andamento no <b>🏷️</b> (Atualizar Status): <b>Enviado</b>, <b>Aprovado</b> ou <b>Rejeitado</b>. Orçamentos em Rascunho ou Enviado ainda podem ser editados no <b>✏️</b> da lista.</p>
<h4>Converter em venda</h4>
<p>O cliente aprovou? Clique no carrinho <b>🛒</b> (Converter em Venda) na lista. O caixa abre com os itens do orçamento; confira a forma de pagamento e clique em <b>Finalizar Venda</b>. O orçamento passa a <b>Convertido</b> e vai para a aba <b>Convertidos</b>.</p>
<div class="callout-atencao"><b>Atenção:</b> o orçamento se converte apenas em venda. No modo Assistência Técnica, o conserto é aberto à parte, em <b>Ordens de Serviço › + Nova O.S.</b>, com as peças e a mão de obra combinadas.</div>`,
        },
        {
            id: 'settings',
            title: 'Configurações Gerais',
            description: 'Dados da empresa, Modo de Operação, Backup e Personalização.',
            icon: '⚙️',
            content: `
<p>Em <b>Configurações</b> você deixa o sistema com os dados e o jeito da sua empresa.</p>
<h4>As abas principais</h4>
<ul>
    <li><b>Dados &amp; Recibo</b>:
        <ul>
            <li><b>Dados da Empresa</b>: nome, CPF/CNPJ, endereço, telefone e e-mail que saem nos documentos; o <b>⚙️ Modo de Operação</b> (Prestador de Serviços ou Assistência Técnica); e o <b>🖼️ Logotipo</b> dos recibos e orçamentos;</li>
            <li><b>Mensagens (WhatsApp)</b>: os textos enviados com os orçamentos e os recibos. Escreva {client_name} (nome do cliente), {doc_number} (número do documento), {doc_value} (valor) e {company_name} (nome da sua empresa), que o sistema troca pelos dados reais;</li>
            <li><b>Assinatura</b>: a assinatura dos recibos de serviço, digitada ou em imagem, e o cargo.</li>
        </ul>
        Clique em <b>Salvar Todas as Alterações</b>: o sistema é recarregado com os novos dados.
    </li>
    <li><b>Contas Financeiras</b>: as contas por onde o dinheiro entra e sai (caixa, banco, poupança), com o saldo inicial de cada uma. Cadastre pelo menos uma antes de vender.</li>
    <li><b>Categorias</b>, <b>Cupons de Desconto</b> e <b>Templates de Documentos</b>: as categorias das despesas, os cupons aceitos no caixa e os termos dos documentos.</li>
    <li><b>Branding do App</b>: o nome ou o logotipo no alto do menu.</li>
    <li><b>Backup &amp; Dados</b>: <b>Criar Backup (.json)</b> salva todos os dados num arquivo; <b>Restaurar de um Backup</b> traz os dados de volta a partir de um arquivo.</li>
</ul>
<div class="callout-atencao"><b>Atenção:</b> o sistema funciona totalmente offline e guarda os dados só neste computador; não existe cópia na internet. Crie um backup <b>toda semana</b> e guarde o arquivo em lugar seguro, fora do computador (pen drive, HD externo ou nuvem). Se o computador quebrar, é esse arquivo que salva o seu histórico.</div>
<div class="callout-dica"><b>Dica:</b> <b>Restaurar de um Backup</b> substitui todos os dados atuais pelos do arquivo. Antes de restaurar, crie um backup do que você tem hoje.</div>`,
        },
    ];

    const NEWS_HEADING = 'Novidades V5.0';
    const GENERAL_HEADING = 'Manuais Gerais';

    // Lower-case title, description and visible article text of each topic, built on the
    // first search. The search looks at what the reader sees, never at the markup.
    let searchTexts = null;

    function injectStyles() {
        if (document.getElementById(STYLE_ID)) return;
        const style = document.createElement('style');
        style.id = STYLE_ID;
        style.textContent = STYLES;
        document.head.appendChild(style);
    }

    function visibleText(html) {
        const template = document.createElement('template');
        template.innerHTML = html;
        // Blocks end a word, as they do on screen; inline tags such as <b> do not.
        template.content.querySelectorAll('p, li, ul, ol, div, h4, h5, br').forEach((el) => el.after(' '));
        return template.content.textContent.replace(/\s+/g, ' ').trim();
    }

    function searchTextOf(topic) {
        if (!searchTexts) {
            searchTexts = new Map(manualTopicsData.map((t) => [
                t.id,
                [t.title, t.description, visibleText(t.content)].join('\n').toLowerCase(),
            ]));
        }
        return searchTexts.get(topic.id);
    }

    function topicById(id) {
        return manualTopicsData.find((topic) => topic.id === id) || null;
    }

    function mainArea() {
        return document.getElementById('wiki-main-area');
    }

    function scrollMainToTop() {
        const main = mainArea();
        if (!main) return;
        // Jump, not glide: the new page starts at its top.
        main.style.scrollBehavior = 'auto';
        main.scrollTop = 0;
        main.style.scrollBehavior = '';
    }

    // ---- Side list ----

    function navItem(topic, activeId) {
        const active = topic.id === activeId ? ' active' : '';
        const dot = topic.isNew ? '<span class="new-badge" aria-hidden="true"></span>' : '';
        return `<a href="#" class="wiki-nav-item${active}" data-id="${escapeHtml(topic.id)}">`
            + `<span class="wiki-nav-icon">${topic.icon}</span>`
            + `<span class="wiki-nav-title">${escapeHtml(topic.title)}</span>${dot}</a>`;
    }

    function renderSideList(activeId) {
        const list = document.getElementById('wiki-nav-list');
        if (!list) return;
        const news = manualTopicsData.filter((t) => t.isNew);
        const others = manualTopicsData.filter((t) => !t.isNew);
        const groups = [];
        if (news.length) {
            groups.push(`<div class="wiki-nav-heading">${NEWS_HEADING}</div>`
                + news.map((t) => navItem(t, activeId)).join(''));
        }
        if (others.length) {
            groups.push(`<div class="wiki-nav-heading">${GENERAL_HEADING}</div>`
                + others.map((t) => navItem(t, activeId)).join(''));
        }
        list.innerHTML = groups.join('<hr class="wiki-nav-separator">');
    }

    // ---- Home page and search results ----

    function card(topic) {
        const tag = topic.isNew ? '<span class="new-topic-tag">Novo V5.0</span>' : '';
        return `<a href="#" class="wiki-card${topic.isNew ? ' new-topic' : ''}" data-id="${escapeHtml(topic.id)}">${tag}`
            + `<div class="wiki-card-icon">${topic.icon}</div>`
            + `<h3>${escapeHtml(topic.title)}</h3>`
            + `<p>${escapeHtml(topic.description)}</p></a>`;
    }

    function section(heading, topics) {
        if (!topics.length) return '';
        return `<h3 class="wiki-section-title">${heading}</h3>`
            + `<div class="wiki-grid">${topics.map(card).join('')}</div>`;
    }

    function renderHome() {
        const main = mainArea();
        if (!main) return;
        main.innerHTML = section('🚀 Destaques da Nova Versão 5.0', manualTopicsData.filter((t) => t.isNew))
            + section('📚 Tópicos Gerais', manualTopicsData.filter((t) => !t.isNew));
        scrollMainToTop();
    }

    function renderSearch(rawText) {
        const term = rawText.toLowerCase();
        if (term === '') {
            renderHome();
            return;
        }
        const main = mainArea();
        if (!main) return;
        const matches = manualTopicsData.filter((topic) => searchTextOf(topic).includes(term));
        const shown = `<strong>${escapeHtml(term)}</strong>`;
        main.innerHTML = matches.length
            ? `<h3 class="wiki-section-title">Resultados para ${shown}:</h3>`
                + `<div class="wiki-grid">${matches.map(card).join('')}</div>`
            : `<div class="wiki-no-results"><p>Nenhum tópico encontrado para ${shown}.</p></div>`;
        scrollMainToTop();
    }

    // ---- Article ----

    function renderArticle(topic) {
        const main = mainArea();
        if (!main) return;
        const badge = topic.isNew ? ' <span class="wiki-title-badge">V5.0</span>' : '';
        main.innerHTML = `
            <article class="wiki-article">
                <a href="#" class="btn-wiki-back" id="btn-back-home">← Voltar para a Central de Ajuda</a>
                <header class="wiki-article-header">
                    <h1><span class="wiki-article-icon">${topic.icon}</span><span class="wiki-article-title">${escapeHtml(topic.title)}${badge}</span></h1>
                    <p class="wiki-article-description">${escapeHtml(topic.description)}</p>
                </header>
                <div class="manual-content-body">${topic.content}</div>
            </article>`;
        scrollMainToTop();
    }

    function openTopic(id) {
        const topic = topicById(id);
        if (!topic) {
            renderSideList(null);
            renderHome();
            return;
        }
        renderSideList(topic.id);
        renderArticle(topic);
    }

    // ---- The view ----

    function renderManualView(topicId) {
        injectStyles();
        contentArea.innerHTML = `
            <div class="view-header">
                <h2>Manual do Usuário <span class="wiki-version-badge">V5.0</span></h2>
            </div>
            <div class="wiki-container">
                <aside class="wiki-sidebar">
                    <div class="wiki-search-box">
                        <input type="search" id="wiki-search" placeholder="🔍 Buscar no manual..." autocomplete="off" spellcheck="false" aria-label="Buscar no manual">
                    </div>
                    <nav class="wiki-nav-list" id="wiki-nav-list"></nav>
                </aside>
                <div class="wiki-content" id="wiki-main-area"></div>
            </div>`;

        openTopic(topicId);

        const search = document.getElementById('wiki-search');
        search.addEventListener('input', () => renderSearch(search.value));

        const onTopicClick = (event) => {
            const target = event.target instanceof Element
                ? event.target.closest('.wiki-nav-item, .wiki-card, #btn-back-home')
                : null;
            if (!target) return;
            event.preventDefault();
            if (target.id === 'btn-back-home') {
                search.value = '';
                renderSideList(null);
                renderHome();
                return;
            }
            openTopic(target.dataset.id);
        };
        document.getElementById('wiki-nav-list').addEventListener('click', onTopicClick);
        mainArea().addEventListener('click', onTopicClick);
    }

    return { renderManualView };
})();

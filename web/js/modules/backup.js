// JSON backup of the whole database and its restore, through the host's file dialogs.
const backupModule = {
    FILTERS: [{ name: 'Arquivo de Backup JSON', extensions: ['json'] }],
    INVALID_FILE: 'O arquivo selecionado não parece ser um backup válido do zaro-vendas.',

    // Members in ascending name order, whatever order the export gave them.
    sortedMembers(data) {
        const out = {};
        for (const name of Object.keys(data).sort()) out[name] = data[name];
        return out;
    },

    // A backup is an object (not an array) with at least one member naming a store, and every
    // such member missing, null or an array of records. Checked before anything is cleared;
    // the restore then checks the records' ids.
    isValidBackup(data) {
        const result = inspectImportData(data, { keys: false });
        return result.problem === null && result.stores.length > 0;
    },

    // Store names as the user knows them, for the restore's summary of skipped records.
    STORE_LABELS: {
        accounts: 'Contas financeiras', client_packages: 'Pacotes de sessões', clients: 'Clientes',
        coupons: 'Cupons de desconto', document_templates: 'Templates de documentos',
        expense_categories: 'Categorias de despesa', expenses: 'Despesas', interactions: 'Histórico de interações',
        movements: 'Movimentações', products: 'Produtos e serviços', quotes: 'Orçamentos', sales: 'Vendas',
        service_orders: 'Ordens de serviço', settings: 'Configurações', stock_movements: 'Entradas de estoque',
        suppliers: 'Fornecedores', terms_templates: 'Termos',
    },

    // The box that ends a restore: plain success, or, when records were skipped, how many
    // of which stores (the import's { skipped: { store: n } }).
    restoreNotice(result) {
        const reload = 'A aplicação será recarregada para aplicar as alterações.';
        const skipped = (result && result.skipped) || {};
        const lines = [];
        let total = 0;
        for (const [store, count] of Object.entries(skipped)) {
            const n = Number(count) || 0;
            if (n <= 0) continue;
            total += n;
            lines.push(`• ${backupModule.STORE_LABELS[store] || store}: ${n}`);
        }
        if (!total) {
            return { text: `Restauração concluída com sucesso! ${reload}`, options: { title: 'Restauração Concluída' } };
        }
        return {
            text: `Restauração concluída, mas ${total} registro(s) do arquivo não puderam ser importados `
                + `(chave ou valor único repetido) e foram ignorados:\n${lines.join('\n')}\n\n${reload}`,
            options: { title: 'Restauração Concluída', kind: 'warning' },
        };
    },

    failureText(error) {
        if (typeof error === 'string') return error;
        if (error && error.message) return error.message;
        return String(error);
    },
};

function getBackupFileName() {
    return `backup-zaro-vendas-${getLocalDateForInput()}.json`;
}

async function createBackup() {
    console.log('Iniciando processo de backup...');
    const busy = ViewKit.busy('Lendo os dados para o backup...');
    try {
        await busy.painted();
        let data = await exportAllData();
        busy.update('Montando o arquivo de backup...');
        await busy.painted();
        // The one whole copy of the file: the records are let go as soon as it exists.
        let text = JSON.stringify(backupModule.sortedMembers(data), null, 2);
        data = null;
        busy.update('Escolha onde salvar o arquivo de backup.');
        const path = await hostBridge.showSaveDialog({
            title: 'Salvar Backup',
            defaultPath: getBackupFileName(),
            filters: backupModule.FILTERS,
        });
        if (!path) {
            console.log('Processo de backup cancelado pelo usuário.');
            return;
        }
        busy.update('Gravando o arquivo de backup...');
        await busy.painted();
        await hostBridge.writeTextToPath(path, text);
        text = null;
        console.log('Backup concluído com sucesso.');
        hostBridge.showMessageDialog('Backup salvo com sucesso em:\n' + path, {
            title: 'Backup Concluído',
            kind: 'info',
        });
    } catch (error) {
        console.error('Erro ao criar o backup:', error);
        hostBridge.showMessageDialog('Ocorreu um erro grave ao criar o backup:\n' + backupModule.failureText(error), {
            title: 'Erro de Backup',
            kind: 'error',
        });
    } finally {
        busy.close();
    }
}

async function restoreBackup() {
    console.log('Iniciando processo de restauração...');
    let busy = null;
    try {
        const path = await hostBridge.showOpenDialog({
            title: 'Abrir Arquivo de Backup',
            multiple: false,
            filters: backupModule.FILTERS,
        });
        if (typeof path !== 'string' || path === '') {
            console.log('Nenhum arquivo de backup selecionado.');
            return;
        }
        const confirmed = await hostBridge.showConfirmDialog(
            'Você tem certeza que deseja restaurar este backup?\n\n'
            + 'ATENÇÃO: Todos os dados atuais serão apagados e substituídos pelos dados do arquivo de backup. '
            + 'Esta ação não pode ser desfeita.',
            { title: 'Confirmar Restauração', kind: 'warning', okLabel: 'Sim, Restaurar', cancelLabel: 'Cancelar' },
        );
        if (confirmed !== true) {
            console.log('Restauração cancelada pelo usuário.');
            return;
        }
        busy = ViewKit.busy('Lendo o arquivo de backup...');
        await busy.painted();
        let text = await hostBridge.readTextFromPath(path);
        busy.update('Conferindo o arquivo de backup...');
        await busy.painted();
        const data = JSON.parse(text);
        text = null;
        if (!backupModule.isValidBackup(data)) throw new Error(backupModule.INVALID_FILE);

        // One transaction: on any failure the previous data stays.
        busy.update('Restaurando os registros...', { done: 0, total: 1 });
        const result = await restoreAllData(data, {
            onProgress: (done, total) => busy.update('Restaurando os registros...', { done, total }),
        });
        busy.update('Restauração concluída. Recarregando...');
        // The data is replaced: whatever the box does, the page reloads with it.
        try {
            const notice = backupModule.restoreNotice(result);
            await hostBridge.showMessageDialog(notice.text, notice.options);
        } catch (boxError) {
            console.error('Erro ao exibir a mensagem de restauração:', boxError);
        }
        window.location.reload();
    } catch (error) {
        if (busy) busy.close();
        console.error('Erro ao restaurar o backup:', error);
        hostBridge.showMessageDialog('Ocorreu um erro grave ao restaurar o backup:\n' + backupModule.failureText(error), {
            title: 'Erro de Restauração',
            kind: 'error',
        });
    }
}

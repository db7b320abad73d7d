// placeholder view
const documentBuilder = {
    createDocumentHeader() { return ""; },
    createClientInfoBlock() { return ""; },
    createContractBody() { return ""; }
};

function createDocumentHeader(...args) { return documentBuilder.createDocumentHeader(...args); }
function createClientInfoBlock(...args) { return documentBuilder.createClientInfoBlock(...args); }

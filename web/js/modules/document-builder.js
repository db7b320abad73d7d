// placeholder view
const documentBuilder = {
    createDocumentHeader() { return ""; },
    createClientInfoBlock() { return ""; }
};

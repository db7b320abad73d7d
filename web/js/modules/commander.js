// placeholder view
const Commander = { init() {}, registerCommand() {} };

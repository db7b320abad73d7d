// placeholder view
async function createBackup() {}
async function restoreBackup() {}

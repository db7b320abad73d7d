'use strict';
// The services the host offers the page, end to end in the real test host:
// hostBridge in the page, the command channel, the checks, and the native side
// (scripted dialogs, files, the default link handler, printing to PDF, one real GTK box).
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const h = require('./harness');

const execFileP = promisify(execFile);

// A temporary desktop: user folders, and a handler for https links that writes each
// link it gets into a file.
function makeDesktop() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-services-'));
  const d = {
    dir,
    documents: path.join(dir, 'Documentos'),
    outside: path.join(dir, 'outside'),
    config: path.join(dir, 'config'),
    share: path.join(dir, 'share'),
    links: path.join(dir, 'links.txt'),
    answers: path.join(dir, 'answers.jsonl'),
  };
  for (const f of [d.documents, d.outside, d.config, path.join(d.share, 'applications')]) {
    fs.mkdirSync(f, { recursive: true });
  }
  fs.writeFileSync(path.join(d.config, 'user-dirs.dirs'),
    `XDG_DOCUMENTS_DIR="${d.documents}"\nXDG_DESKTOP_DIR="${path.join(dir, 'Desktop')}"\n` +
    `XDG_DOWNLOAD_DIR="${path.join(dir, 'Downloads')}"\n`);
  fs.writeFileSync(path.join(d.share, 'applications', 'zaro-test-browser.desktop'),
    '[Desktop Entry]\nType=Application\nName=Test browser\n' +
    `Exec=sh -c 'printf "%%s\\\\n" "$1" >> ${d.links}' sh %u\n` +
    'MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n');
  fs.writeFileSync(path.join(d.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=zaro-test-browser.desktop\n' +
    'x-scheme-handler/http=zaro-test-browser.desktop\n');
  fs.writeFileSync(d.answers, '');
  d.env = {
    XDG_CONFIG_HOME: d.config,
    XDG_DATA_DIRS: `${d.share}:/usr/share`,
  };
  d.answer = (...values) => fs.appendFileSync(d.answers, values.map((v) => JSON.stringify(v) + '\n').join(''));
  d.shown = () => (fs.existsSync(d.answers + '.shown')
    ? fs.readFileSync(d.answers + '.shown', 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l))
    : []);
  d.cleanup = () => fs.rmSync(dir, { recursive: true, force: true });
  return d;
}

// Runs an async function in the page; resolves with { value } or { rejected } (the rejection text).
async function inPage(session, fn, ...args) {
  const body = `const done = arguments[arguments.length - 1];
    (${fn}).apply(null, ${JSON.stringify(args)}).then(
      (value) => done({ value: value === undefined ? '(undefined)' : value }),
      (e) => done({ rejected: typeof e === 'string' ? e : 'not a text: ' + String(e) }));`;
  return session.executeAsync(body);
}

describe('page services through the scripted dialog service', () => {
  let desktop;
  let session;
  before(async () => {
    desktop = makeDesktop();
    session = await h.startDriverSession({ args: ['--test-dialogs', desktop.answers], env: desktop.env });
    await session.waitForApp();
  });
  after(async () => {
    if (session) await session.deleteSession();
    if (desktop) desktop.cleanup();
  });

  test('boxes show their title, kind and labels and answer the choice', async () => {
    desktop.answer('ok', 'cancel', 'ok');
    const before = desktop.shown().length;
    assert.deepEqual(await inPage(session, () => hostBridge.showMessageDialog('Venda registrada!')),
      { value: '(undefined)' });
    assert.deepEqual(await inPage(session, () => hostBridge.showConfirmDialog('Excluir o cliente?',
      { title: 'Confirmar', kind: 'Warning', okLabel: 'Confirmar' })), { value: false });
    assert.deepEqual(await inPage(session, () => hostBridge.showConfirmDialog('Restaurar?',
      { title: 'Restaurar', kind: 'danger', okLabel: 'Sim, Restaurar', cancelLabel: 'Cancelar' })), { value: true });
    const shown = desktop.shown().slice(before);
    // buttons the page names no label for carry GTK's own Portuguese labels
    assert.deepEqual(shown.map((b) => [b.type, b.title, b.kind, b.okLabel, b.cancelLabel, b.message]), [
      ['message', 'ZARO Riroza', 'info', 'OK', '', 'Venda registrada!'],
      ['confirm', 'Confirmar', 'warning', 'Confirmar', 'Cancelar', 'Excluir o cliente?'],
      ['confirm', 'Restaurar', 'info', 'Sim, Restaurar', 'Cancelar', 'Restaurar?'],
    ]);
  });

  test('the package boxes of the client page offer "Cancelar" beside their own button', async () => {
    await session.waitForStart();
    const seeded = await inPage(session, async () => {
      const clientId = await addClient({ name: 'Bia Rocha', status: 'ativo', phone: '', document: '' });
      const pkg = (fields) => addClientPackage({ clientId, productId: 1, productName: 'Pacote Pele', totalSessions: 5,
        purchaseDate: new Date().toISOString(), expiryDate: null, ...fields });
      await pkg({ saleId: 901, usedSessions: 1, status: 'active' });
      await pkg({ saleId: 902, usedSessions: 5, status: 'completed' });
      await crmModule.renderClientDetailView(clientId);
      return document.querySelectorAll('.package-card').length;
    });
    assert.deepEqual(seeded, { value: 2 });
    const buttons = ['.btn-register-session', '.btn-revert-session', '.btn-archive-package'];
    desktop.answer(...buttons.map(() => 'cancel'));
    const before = desktop.shown().length;
    for (const [i, button] of buttons.entries()) {
      await session.execute('document.querySelector(arguments[0]).click(); return true;', [button]);
      await h.waitFor(`box ${i + 1}`, () => desktop.shown().length > before + i, { timeout: 10000 });
      // the button is given back once the cancelled box has answered
      await h.waitFor(`${button} again`, () => session.execute('return !document.querySelector(arguments[0]).disabled;', [button]),
        { timeout: 10000 });
    }
    assert.deepEqual(desktop.shown().slice(before).map((b) => [b.type, b.title, b.okLabel, b.cancelLabel]), [
      ['confirm', 'Registrar Visita', 'Confirmar', 'Cancelar'],
      ['confirm', 'Corrigir Registro', 'Sim, Corrigir', 'Cancelar'],
      ['confirm', 'Arquivar Pacote', 'Sim, Encerrar', 'Cancelar'],
    ]);
  });

  test('alert does not wait for its box and confirm returns a promise', async () => {
    desktop.answer('ok', 'cancel');
    const before = desktop.shown().length;
    const r = await inPage(session, async () => {
      const a = alert('Atenção: estoque baixo');
      const c = confirm('Continuar?');
      return { alert: a === undefined, promise: c instanceof Promise, answer: await c };
    });
    assert.deepEqual(r, { value: { alert: true, promise: true, answer: false } });
    await h.waitFor('both boxes', () => desktop.shown().length >= before + 2, { timeout: 10000 });
    const texts = desktop.shown().slice(before).map((b) => b.message).sort();
    assert.deepEqual(texts, ['Atenção: estoque baixo', 'Continuar?']);
  });

  test('half of a character (an emoji cut by slice) in a box, a file name or a text is taken as U+FFFD', async () => {
    desktop.answer('ok');
    const before = desktop.shown().length;
    const r = await inPage(session, async (dir) => {
      const half = '😀'.slice(0, 1);
      await hostBridge.showMessageDialog(`Cliente ${half}`, { title: `Aviso ${half}`, kind: 'warning' });
      const file = `${dir}/nota-${half}.txt`;
      await hostBridge.writeTextToPath(file, `texto ${half}`);
      return hostBridge.readTextFromPath(file);
    }, desktop.documents);
    assert.deepEqual(r, { value: 'texto \ufffd' });
    assert.deepEqual(desktop.shown().slice(before).map((b) => [b.type, b.title, b.message]),
      [['message', 'Aviso \ufffd', 'Cliente \ufffd']]);
    assert.deepEqual(fs.readdirSync(desktop.documents).filter((n) => n.startsWith('nota-')), ['nota-\ufffd.txt']);
  });

  test('a path picked in the save dialog outside the user folders can be written and read back', async () => {
    const target = path.join(desktop.outside, 'Orçamentos 2026', 'backup-zaro-vendas-2026-01-31.json');
    fs.mkdirSync(path.dirname(target));
    desktop.answer(target);
    const saved = await inPage(session, () => hostBridge.showSaveDialog({
      title: 'Salvar Backup', defaultPath: 'backup-zaro-vendas-2026-01-31.json',
      filters: [{ name: 'Backup', extensions: ['json'] }],
    }));
    assert.deepEqual(saved, { value: target });
    const shown = desktop.shown().at(-1);
    assert.equal(shown.type, 'save');
    assert.equal(shown.defaultPath, 'backup-zaro-vendas-2026-01-31.json');
    assert.deepEqual(shown.filters, [{ name: 'Backup', extensions: ['json'] }]);

    const text = '{"clients":[{"name":"Orçamento nº 1 — ✓"}]}';
    assert.deepEqual(await inPage(session, (p, t) => hostBridge.writeTextToPath(p, t), target, text),
      { value: '(undefined)' });
    assert.equal(fs.readFileSync(target, 'utf8'), text);
    assert.deepEqual(await inPage(session, (p) => hostBridge.readTextFromPath(p), target), { value: text });

    // a neighbour of the picked file was never picked
    const neighbour = path.join(desktop.outside, 'other.json');
    assert.deepEqual(await inPage(session, (p) => hostBridge.writeTextToPath(p, 'x'), neighbour),
      { rejected: `forbidden path: ${neighbour}` });
    assert.equal(fs.existsSync(neighbour), false);
  });

  test('the open dialog answers one path, a list, or null, and reading drops a byte-order mark', async () => {
    const file = path.join(desktop.outside, 'com-bom.json');
    fs.writeFileSync(file, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('{"a":"ção"}')]));
    desktop.answer(file, [file, path.join(desktop.outside, 'b.json')], 'cancel');
    const r = await inPage(session, async () => ({
      one: await hostBridge.showOpenDialog({ title: 'Abrir', multiple: false }),
      many: await hostBridge.showOpenDialog({ title: 'Abrir', multiple: true }),
      none: await hostBridge.showOpenDialog({ title: 'Abrir' }),
    }));
    assert.deepEqual(r.value, { one: file, many: [file, path.join(desktop.outside, 'b.json')], none: null });
    assert.deepEqual(await inPage(session, (p) => hostBridge.readTextFromPath(p), file), { value: '{"a":"ção"}' });
  });

  test('the user folders are open; other paths, parent parts and other schemes are refused', async () => {
    const inDocs = path.join(desktop.documents, 'sub', 'notas.txt');
    fs.mkdirSync(path.dirname(inDocs));
    assert.deepEqual(await inPage(session, (p) => hostBridge.writeTextToPath(p, 'olá'), inDocs),
      { value: '(undefined)' });
    assert.equal(fs.readFileSync(inDocs, 'utf8'), 'olá');
    const missing = path.join(desktop.documents, 'nada.json');
    const cases = await inPage(session, async (docs, missingFile) => {
      const out = {};
      const run = async (name, fn) => { try { await fn(); out[name] = 'resolved'; } catch (e) { out[name] = e; } };
      await run('forbidden', () => hostBridge.readTextFromPath('/etc/hostname'));
      await run('parent', () => hostBridge.readTextFromPath(docs + '/sub/../sub/notas.txt'));
      await run('address', () => hostBridge.writeTextToPath('https://example.com/x.json', 'x'));
      await run('badEscape', () => hostBridge.readTextFromPath('file:///tmp/%FF'));
      await run('missing', () => hostBridge.readTextFromPath(missingFile));
      await run('ungranted', () => hostBridge.invoke('plugin:fs|remove', { path: docs + '/sub/notas.txt' }));
      out.exists = await hostBridge.invoke('plugin:fs|exists', { path: docs + '/sub/notas.txt' });
      await hostBridge.invoke('plugin:fs|mkdir', { path: docs + '/a/b', options: { recursive: true } });
      out.listing = (await hostBridge.invoke('plugin:fs|read_dir', { path: docs + '/a' })).map((e) => [e.name, e.isDirectory]);
      return out;
    }, desktop.documents, missing);
    assert.deepEqual(cases.value, {
      forbidden: 'forbidden path: /etc/hostname',
      parent: 'cannot traverse directory, rewrite the path without the use of `../`',
      address: 'Must be a file URL.',
      badEscape: 'Invalid file URL.',
      missing: cases.value.missing,
      ungranted: 'Command plugin:fs|remove not allowed by ACL',
      exists: true,
      listing: [['b', true]],
    });
    // the system's own words, in the program's language when the machine has them
    assert.match(cases.value.missing, new RegExp(`^failed to open file at path: ${missing} with error: .+ \\(os error 2\\)$`));
    assert.equal(fs.existsSync(inDocs), true);
  });

  test('links leading out of the user folders are refused; a link inside them still works', async () => {
    const secretDir = path.join(desktop.outside, 'etc');
    fs.mkdirSync(secretDir);
    const secret = path.join(secretDir, 'passwd');
    fs.writeFileSync(secret, 'root:x:0:0');
    const bashrc = path.join(desktop.outside, '.bashrc');
    fs.writeFileSync(bashrc, 'alias ls=ls');
    const docs = desktop.documents;
    fs.mkdirSync(path.join(docs, 'links', 'real'), { recursive: true });
    fs.writeFileSync(path.join(docs, 'links', 'real', 'nota.txt'), 'dentro');
    fs.symlinkSync(secretDir, path.join(docs, 'links', 'etclink'));
    fs.symlinkSync(bashrc, path.join(docs, 'links', 'notes.txt'));
    fs.symlinkSync(path.join(docs, 'links', 'real', 'nota.txt'), path.join(docs, 'links', 'inner.txt'));

    const viaFolder = path.join(docs, 'links', 'etclink', 'passwd');
    const viaFile = path.join(docs, 'links', 'notes.txt');
    const r = await inPage(session, async (folderLink, file, folder, fileLink, inner) => {
      const out = {};
      const run = async (name, fn) => { try { out[name] = await fn(); } catch (e) { out[name] = e; } };
      await run('readViaFolder', () => hostBridge.readTextFromPath(folderLink));
      await run('writeViaFolder', () => hostBridge.writeTextToPath(folderLink, 'pwned'));
      await run('listFolderLink', () => hostBridge.invoke('plugin:fs|read_dir', { path: folder }));
      await run('existsViaFolder', () => hostBridge.invoke('plugin:fs|exists', { path: folderLink }));
      await run('readViaFile', () => hostBridge.readTextFromPath(fileLink));
      await run('writeViaFile', () => hostBridge.writeTextToPath(fileLink, 'pwned'));
      await run('readInner', () => hostBridge.readTextFromPath(inner));
      await run('writeInner', () => hostBridge.writeTextToPath(inner, 'novo texto').then(() => 'written'));
      return out;
    }, viaFolder, viaFile, path.join(docs, 'links', 'etclink'), viaFile, path.join(docs, 'links', 'inner.txt'));
    assert.deepEqual(r.value, {
      readViaFolder: `forbidden path: ${viaFolder}`,
      writeViaFolder: `forbidden path: ${viaFolder}`,
      listFolderLink: `forbidden path: ${path.join(docs, 'links', 'etclink')}`,
      existsViaFolder: `forbidden path: ${viaFolder}`,
      readViaFile: `forbidden path: ${viaFile}`,
      writeViaFile: `forbidden path: ${viaFile}`,
      readInner: 'dentro',
      writeInner: 'written',
    });
    assert.equal(fs.readFileSync(secret, 'utf8'), 'root:x:0:0');
    assert.equal(fs.readFileSync(bashrc, 'utf8'), 'alias ls=ls');
    assert.equal(fs.readFileSync(path.join(docs, 'links', 'real', 'nota.txt'), 'utf8'), 'novo texto');
    assert.equal(fs.lstatSync(path.join(docs, 'links', 'inner.txt')).isSymbolicLink(), true);
  });

  test('links go to the default handler only when they pass the pattern; _blank links are routed', async () => {
    const link = 'https://wa.me/5511999998888?text=Ol%C3%A1';
    assert.deepEqual(await inPage(session, (l) => hostBridge.openExternalLink(l), link), { value: '(undefined)' });
    const refused = await inPage(session, (l) => hostBridge.openExternalLink(l), 'ftp://files.example.com/x');
    assert.match(refused.rejected, /was found, but failed regex validation/);
    await session.execute(`
      const a = document.createElement('a');
      a.href = 'https://example.com/central'; a.target = '_blank'; a.textContent = 'Central';
      document.body.appendChild(a); a.click(); a.remove();`);
    await h.waitFor('the links at the handler', () => fs.existsSync(desktop.links)
      && fs.readFileSync(desktop.links, 'utf8').trim().split('\n').length >= 2, { timeout: 20000 });
    assert.deepEqual(fs.readFileSync(desktop.links, 'utf8').trim().split('\n'), [link, 'https://example.com/central']);
    assert.equal(await session.url(), 'app://localhost/index.html');
  });

  test('names and paths that are not UTF-8 are answered as text, and the host goes on', async () => {
    const folder = path.join(desktop.documents, 'latin1');
    fs.mkdirSync(folder);
    fs.writeFileSync(Buffer.from(path.join(folder, 'backup-mar\xe7o.json'), 'latin1'), '{}');
    const r = await inPage(session, async (dir) => {
      const out = {};
      const run = async (name, fn) => { try { out[name] = await fn(); } catch (e) { out[name] = e; } };
      await run('badUrl', () => hostBridge.invoke('plugin:fs|read_text_file', { path: 'file:///tmp/%FF' }));
      await run('listing', async () => (await hostBridge.invoke('plugin:fs|read_dir', { path: dir })).map((e) => e.name));
      await run('missing', () => hostBridge.invoke('plugin:fs|read_text_file', { path: `file://${dir}/falta-%E7.json` }));
      // the path header is decoded once: an escaped percent sign stays one
      const text = new TextEncoder().encode('x');
      await run('twiceEncoded', () => hostBridge.invoke('plugin:fs|write_text_file', text,
        { headers: { path: `file://${dir}/dupla%25FF.txt` } }));
      await run('percentName', () => hostBridge.writeTextToPath(`file://${dir}/nome%25FF.txt`, 'x').then(() => 'written'));
      await run('version', () => hostBridge.getAppVersion());
      return out;
    }, folder);
    assert.equal(r.value.twiceEncoded, `forbidden path: file://${folder}/dupla%FF.txt`);
    assert.equal(r.value.percentName, 'written');
    assert.deepEqual(fs.readdirSync(folder, { encoding: 'buffer' }).map((b) => b.toString('latin1')).sort(),
      ['backup-mar\xe7o.json', 'nome%FF.txt']);
    // a file URL's escapes that are not UTF-8 make no path
    assert.equal(r.value.badUrl, 'path is not a valid UTF-8');
    assert.deepEqual(r.value.listing, ['backup-mar\ufffdo.json']);
    assert.equal(r.value.missing, 'path is not a valid UTF-8');
    assert.equal(r.value.version, '5.0.0');
  });

  test('traps a page script sets on Object.prototype, Headers and fetch never see the invoke key', async () => {
    const file = path.join(desktop.documents, 'trap.txt');
    fs.writeFileSync(file, 'antes');
    const r = await inPage(session, async (target) => {
      const seen = [];
      // every text in an object a trap is handed, one level into nested objects
      const texts = (o, depth = 0) => {
        if (typeof o === 'string') return [o];
        if (!o || (typeof o !== 'object' && typeof o !== 'function') || depth > 1) return [];
        const out = [];
        for (const k of Reflect.ownKeys(o)) {
          if (typeof k === 'string') out.push(k);
          const d = Reflect.getOwnPropertyDescriptor(o, k);
          if (d && 'value' in d) out.push(...texts(d.value, depth + 1));
        }
        return out;
      };
      const names = ['Zaro-Invoke-Key', 'invokeKey', 'Zaro-Callback', 'Content-Type', 'body', 'cache',
        'credentials', 'duplex', 'headers', 'integrity', 'keepalive', 'method', 'mode', 'priority', 'redirect',
        'referrer', 'referrerPolicy', 'signal', 'window', Symbol.iterator];
      const undo = [];
      for (const name of names) {
        Object.defineProperty(Object.prototype, name, {
          configurable: true,
          get() { seen.push(...texts(this)); return undefined; },
          set(v) {
            seen.push(...texts(this), ...texts(v));
            Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true });
          },
        });
        undo.push(() => delete Object.prototype[name]);
      }
      for (const method of ['append', 'set']) {
        const original = Headers.prototype[method];
        Headers.prototype[method] = function (...args) { seen.push(...args.map(String)); return original.apply(this, args); };
        undo.push(() => { Headers.prototype[method] = original; });
      }
      const originalFetch = window.fetch;
      window.fetch = (...args) => { seen.push(...args.flatMap((a) => texts(a))); return originalFetch(...args); };
      undo.push(() => { window.fetch = originalFetch; });
      let results;
      try {
        results = [
          await hostBridge.getAppVersion(),
          await hostBridge.writeTextToPath(target, 'depois').then(() => 'written'),
          await hostBridge.readTextFromPath(target),
        ];
      } finally {
        for (const u of undo.reverse()) u();
      }
      const keyLike = seen.filter((t) => /^[0-9a-f]{32}$/i.test(t) || /invoke-?key/i.test(t));
      // the calls went by fetch, not by the message port: only fetch refuses a header it cannot carry
      const channel = await hostBridge.invoke('plugin:app|version', {}, { headers: { probe: '\u20ac' } })
        .then(() => 'message port', (e) => (/type ?error/i.test(e) ? 'fetch' : e));
      return { results, keyLike, channel };
    }, file);
    assert.deepEqual(r.value, { results: ['5.0.0', 'written', 'depois'], keyLike: [], channel: 'fetch' });
    assert.equal(fs.readFileSync(file, 'utf8'), 'depois');
  });

  test('the headers that steer the transport are the bridge\'s: the page\'s are dropped in any letter case', async () => {
    const file = path.join(desktop.documents, 'cabecalhos.txt');
    const r = await inPage(session, async (target) => {
      const out = {};
      const run = async (name, fn) => { try { out[name] = await fn(); } catch (e) { out[name] = e; } };
      await run('length', () => hostBridge.invoke('plugin:app|version', {}, { headers: { 'Zaro-Body-Length': '1073741824' } }));
      await run('mixedCase', () => hostBridge.invoke('plugin:app|version', {}, { headers: {
        'zaro-invoke-key': 'x', 'ZARO-CALLBACK': '1', 'Zaro-error': '2', 'content-TYPE': 'application/octet-stream',
        'zaro-BODY-length': '1073741824' } }));
      const text = new TextEncoder().encode('ç'.repeat(100000));
      await run('raw', () => hostBridge.invoke('plugin:fs|write_text_file', text, { headers: {
        path: encodeURIComponent(target), 'Zaro-Body-Length': '1', 'Content-Type': 'application/json' } })
        .then(() => 'written'));
      return out;
    }, file);
    assert.deepEqual(r.value, { length: '5.0.0', mixedCase: '5.0.0', raw: 'written' });
    assert.equal(fs.readFileSync(file, 'utf8'), 'ç'.repeat(100000));
    // the message port reads the key first: a large message without it is refused on that alone
    const port = await inPage(session, () => window.webkit.messageHandlers.zaroIpc.postMessage(
      { cmd: 'plugin:app|version', callback: 1, error: 2, payload: 'x'.repeat(50e6) }));
    assert.deepEqual(port, { value: { ok: false, error: 'received ipc message without a valid invoke key' } });
  });

  test('version, the message port and a second injection of the bridge', async () => {
    assert.deepEqual(await inPage(session, () => hostBridge.getAppVersion()), { value: '5.0.0' });
    // the fallback channel answers too, and checks the invoke key like the first
    const port = await inPage(session, () => window.webkit.messageHandlers.zaroIpc.postMessage(
      { cmd: 'plugin:app|version', invokeKey: 'guessed', callback: 1, error: 2, payload: {} }));
    assert.deepEqual(port, { value: { ok: false, error: 'received ipc message without a valid invoke key' } });
    // a request without the key is refused before its body is read, whatever length it announces
    const stranger = await inPage(session, async () => {
      const res = await fetch('ipc://localhost/plugin%3Afs%7Cwrite_text_file', {
        method: 'POST',
        headers: { 'Zaro-Body-Length': '1073741824', 'Content-Type': 'application/octet-stream', path: '%2Ftmp%2Fx' },
        body: new Uint8Array(16),
      });
      return { status: res.status, text: await res.json() };
    });
    assert.deepEqual(stranger, { value: { status: 403, text: 'received ipc message without a valid invoke key' } });
    // a page script that replaces fetch never sees a call (nor the invoke key)
    const seen = await inPage(session, async () => {
      const original = window.fetch;
      const calls = [];
      window.fetch = (...args) => { calls.push(args); return original(...args); };
      try {
        await hostBridge.getAppVersion();
      } finally {
        window.fetch = original;
      }
      return calls.length;
    });
    assert.deepEqual(seen, { value: 0 });
    const r = await session.execute(`
      const before = window.hostBridge;
      window.hostBridge = null;
      return { same: window.hostBridge === before, frozen: Object.isFrozen(before) };`);
    assert.deepEqual(r, { same: true, frozen: true });
  });

  test('line readers: read line by line, closed by their resource, and gone with the page that opened them', async () => {
    const file = path.join(desktop.documents, 'linhas.txt');
    fs.writeFileSync(file, 'primeira\r\nsegunda\n');
    const r = await inPage(session, async (p) => {
      const open = () => hostBridge.invoke('plugin:fs|read_text_file_lines', { path: p });
      const next = (rid) => hostBridge.invoke('plugin:fs|read_text_file_lines_next', { rid });
      const out = {};
      const run = async (name, fn) => { try { out[name] = await fn(); } catch (e) { out[name] = e; } };
      const read = await open();
      out.lines = [await next(read), await next(read), await next(read)];
      await run('afterEnd', () => next(read));
      const closed = await open();
      await run('close', () => hostBridge.invoke('plugin:resources|close', { rid: closed }));
      await run('afterClose', () => next(closed));
      out.ids = { read, closed, left: await open() };
      return out;
    }, file);
    const { read, closed, left } = r.value.ids;
    assert.deepEqual(r.value.lines, [{ line: 'primeira', done: false }, { line: 'segunda', done: false },
      { line: null, done: true }]);
    assert.equal(r.value.afterEnd, `resource id ${read} is invalid`);
    assert.equal(r.value.close, null);
    assert.equal(r.value.afterClose, `resource id ${closed} is invalid`);

    // a reader left open goes with the page when the page is loaded again
    await session.execute('window.oldPage = true; setTimeout(() => location.reload(), 0); return true;');
    await h.waitFor('the reloaded page', () => session.execute(
      "return !window.oldPage && document.readyState === 'complete' && !!window.hostBridge;"));
    assert.deepEqual(await inPage(session, (rid) => hostBridge.invoke('plugin:fs|read_text_file_lines_next', { rid }), left),
      { rejected: `resource id ${left} is invalid` });
  });
});

describe('a later run', () => {
  test('starts from the three folders again: the path picked before is forbidden', async () => {
    const desktop = makeDesktop();
    const target = path.join(desktop.outside, 'b.json');
    const first = await h.startDriverSession({ args: ['--test-dialogs', desktop.answers], env: desktop.env });
    try {
      await first.waitForApp();
      desktop.answer(target);
      await inPage(first, () => hostBridge.showSaveDialog({ title: 'Salvar' }));
      assert.deepEqual(await inPage(first, (p) => hostBridge.writeTextToPath(p, '1'), target), { value: '(undefined)' });
    } finally {
      await first.deleteSession();
    }
    const second = await h.startDriverSession({ args: ['--test-dialogs', desktop.answers], env: desktop.env });
    try {
      await second.waitForApp();
      assert.deepEqual(await inPage(second, (p) => hostBridge.writeTextToPath(p, '2'), target),
        { rejected: `forbidden path: ${target}` });
      assert.equal(fs.readFileSync(target, 'utf8'), '1');
    } finally {
      await second.deleteSession();
      desktop.cleanup();
    }
  });
});

// WebDriver sessions cannot print, so these runs drive the page with a test script.
describe('without automation', () => {
  test('a print window written by the page prints to PDF and refuses navigation', async () => {
    const desktop = makeDesktop();
    const pdfDir = path.join(desktop.dir, 'pdf');
    fs.mkdirSync(pdfDir);
    const script = path.join(desktop.dir, 'print.js');
    fs.writeFileSync(script, `if (!window.opener) window.addEventListener('load', () => setTimeout(() => {
      const w = window.open('');
      w.document.open();
      w.document.write('<!doctype html><html><head><title>Recibo</title></head><body>' +
        '<h1>Recibo de venda #00042</h1><p>Total: R$ 1.234,56 — Orçamento</p></body></html>');
      w.document.close();
      w.location.href = 'https://example.com/';
      w.print();
    }, 300));`);
    const run = h.launchHost({ binary: 'test', args: ['--print-to-pdf', pdfDir, '--test-script', script],
      env: desktop.env });
    try {
      const pdf = path.join(pdfDir, 'print-1.pdf');
      await h.waitFor('the PDF', () => /printed/.test(run.stderr()) && fs.existsSync(pdf), { timeout: 60000 });
      const { stdout } = await execFileP('pdftotext', [pdf, '-']);
      assert.match(stdout, /Recibo de venda #00042/);
      assert.match(stdout, /Total: R\$ 1\.234,56 — Orçamento/);
    } finally {
      await run.stop();
      desktop.cleanup();
    }
  });

  test('a real GTK confirm box: Escape answers false, Return answers true', async () => {
    const desktop = makeDesktop();
    const out = path.join(desktop.documents, 'answers.txt');
    const script = path.join(desktop.dir, 'box.js');
    fs.writeFileSync(script, `window.addEventListener('load', async () => {
      const answers = [];
      for (const title of ['Primeira Caixa', 'Segunda Caixa']) {
        answers.push(await hostBridge.showConfirmDialog('Excluir o registro?',
          { title, kind: 'warning', okLabel: 'Excluir', cancelLabel: 'Não' }));
      }
      await hostBridge.writeTextToPath(${JSON.stringify(out)}, JSON.stringify(answers));
    });`);
    const run = h.launchHost({ binary: 'test', args: ['--test-script', script], env: desktop.env });
    try {
      for (const [title, key] of [['Primeira Caixa', 'Escape'], ['Segunda Caixa', 'Return']]) {
        const id = await h.waitFor(`the box ${title}`, async () => {
          const { stdout } = await execFileP('xdotool', ['search', '--name', `^${title}$`]).catch(() => ({ stdout: '' }));
          return stdout.trim().split('\n').filter(Boolean)[0];
        }, { timeout: 60000 });
        await h.sleep(300);
        await execFileP('xdotool', ['windowfocus', '--sync', id]).catch(() => {});
        await execFileP('xdotool', ['key', key]);
      }
      await h.waitFor('the answers file', () => fs.existsSync(out), { timeout: 20000 });
      assert.deepEqual(JSON.parse(fs.readFileSync(out, 'utf8')), [false, true]);
    } finally {
      await run.stop();
      desktop.cleanup();
    }
  });
});

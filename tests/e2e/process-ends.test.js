'use strict';
// The real host when one of WebKit's processes is killed under it: the web process (the page
// is loaded again; a page that keeps ending makes the host ask; print windows, which share
// that process, go without taking the host with them) and the network process (the page finds
// its database connection closed and offers a reload). Nothing written before is lost. A print
// dialog open meanwhile takes the host with it neither; it keeps the main window from clicks,
// and prints only on "Imprimir" for a document still shown. GTK's real print dialog is used here.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const h = require('./harness');

const execFileP = promisify(execFile);

// A script for every page the main view loads (not its print windows): once the application has
// started, runs `body` with `area` (the content area), `say(what, data)`, which reports
// "zaro-e2e: WHAT PAGE DATA" on the console for this page (an error is reported as "failed"),
// and `fileMade(path)`, which resolves once the test has made that file (a `signalFile`).
function onStart(body) {
  return `if (!window.opener) window.addEventListener('load', () => {
  const page = Math.random().toString(36).slice(2, 10);
  const say = (what, data) => console.log('zaro-e2e: ' + what + ' ' + page + ' ' + JSON.stringify(data));
  const fileMade = async (path) => {
    while (!(await hostBridge.invoke('plugin:fs|exists', { path }))) await new Promise((r) => setTimeout(r, 100));
  };
  const poll = setInterval(async () => {
    const area = document.getElementById('content-area');
    if (typeof db === 'undefined' || !db || !area || area.childElementCount === 0) return;
    clearInterval(poll);
    try {
${body}    } catch (error) {
      say('failed', String(error));
    }
  }, 100);
});`;
}

// Runs in every page the main view loads. Each page reports itself once the application has
// started ("page ID {names, link}"), writes "Gravado antes" on the first page and "Gravado
// depois" on a later one, and reports when the client list shows what was written.
const PAGE_SCRIPT = onStart(`
      const before = (await getAllClients()).map((c) => c.name);
      await addClient({ name: before.length ? 'Gravado depois' : 'Gravado antes', status: 'ativo' });
      const names = (await getAllClients()).map((c) => c.name);
      new MutationObserver(() => {
        const body = document.getElementById('clients-table-body');
        if (body && body.textContent.includes('Gravado antes')) say('clients-shown', body.textContent.includes('Gravado depois'));
      }).observe(area, { childList: true, subtree: true });
      const r = document.querySelector('#nav-item-clients .nav-link').getBoundingClientRect();
      say('page', { names, link: { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } });
`);

// pageScript: the page script, or a function of `signalFile(name)`, the path of a file that
// `signal(name)` makes (in the desktop folder, which the page may look into).
function launch(pageScript = PAGE_SCRIPT) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-ends-'));
  const script = path.join(dir, 'page.js');
  const answers = path.join(dir, 'answers.jsonl');
  const home = h.makeHome();
  const signalFile = (name) => path.join(home.dir, 'Desktop', name);
  fs.mkdirSync(path.join(home.dir, 'Desktop'));
  fs.writeFileSync(script, typeof pageScript === 'function' ? pageScript(signalFile) : pageScript);
  fs.writeFileSync(answers, '');
  const run = h.launchHost({ binary: 'test', args: ['--test-script', script, '--test-dialogs', answers], cwd: dir, home });
  const reports = (what) => [...run.stderr().matchAll(new RegExp(`zaro-e2e: ${what} (\\w+) (.*)$`, 'gm'))]
    .map((m) => ({ page: m[1], data: JSON.parse(m[2]) }));
  const shown = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse) : []);
  return {
    run,
    dir,
    answers,
    // what the pages reported as WHAT, in order: [{page, data}]
    reports,
    // the pages that have started, in order
    pages: () => reports('page'),
    // waits for a page other than those already seen
    async nextPage(seen) {
      return h.waitFor('a new page', () => {
        assert.deepEqual(reports('failed'), []);
        assert.deepEqual([run.proc.exitCode, run.proc.signalCode], [null, null], 'the host runs');
        return reports('page').find((p) => !seen.some((s) => s.page === p.page));
      });
    },
    clientsShown: (page) => reports('clients-shown').find((r) => r.page === page.page),
    signal: (name) => fs.writeFileSync(signalFile(name), ''),
    pageBoxes: () => shown(`${answers}.shown`),
    hostBoxes: () => shown(`${answers}.host.shown`),
    kill(name) {
      const child = h.childProcesses(run.proc.pid).find((c) => c.name.startsWith(name));
      assert.ok(child, `${name} is running: ${JSON.stringify(h.childProcesses(run.proc.pid))}`);
      process.kill(child.pid, 'SIGKILL');
      return child.pid;
    },
    async stop() {
      await run.stop();
      home.cleanup();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

const RELOAD_BOX = {
  type: 'confirm',
  title: 'ZARO Riroza',
  message: 'A página do programa parou de funcionar de novo logo depois de ser recarregada.\n\n'
    + 'Os dados já salvos estão preservados. Recarregar a página mais uma vez ou fechar o programa?',
  kind: 'error',
  okLabel: 'Recarregar',
  cancelLabel: 'Fechar o programa',
};

test('a killed web process: the page comes back with its data and takes clicks; ending again soon asks, and the answer is followed', { timeout: 240000 }, async () => {
  const host = launch();
  try {
    // the second end is answered "Recarregar", the third "Fechar o programa"
    fs.writeFileSync(`${host.answers}.host`, '"ok"\n"cancel"\n');
    const first = await host.nextPage([]);
    assert.deepEqual(first.data.names, ['Gravado antes']);

    const killed = host.kill('WebKitWebProces');
    const second = await host.nextPage([first]);
    assert.deepEqual(second.data.names, ['Gravado antes', 'Gravado depois']);
    assert.match(host.run.stderr(), /the page's web process crashed; loading the page again/);
    assert.ok(!h.childProcesses(host.run.proc.pid).some((c) => c.pid === killed));
    assert.deepEqual(host.hostBoxes(), [], 'the first end asks nothing');

    // a real click on the navigation draws the client list of the new page
    const id = await h.findWindow(host.run);
    const g = await h.windowGeometry(id);
    await h.xdotool('mousemove', '--sync', String(g.x + second.data.link.x), String(g.y + second.data.link.y));
    await h.xdotool('click', '1');
    const list = await h.waitFor('the client list', () => host.clientsShown(second), { timeout: 20000 });
    assert.equal(list.data, true, 'both clients are listed');

    // ending again within a minute: the host asks; "Recarregar" loads the page once more
    host.kill('WebKitWebProces');
    const third = await host.nextPage([first, second]);
    assert.deepEqual(host.hostBoxes(), [RELOAD_BOX]);
    assert.match(host.run.stderr(), /the page's web process crashed again; asking the user/);
    assert.equal(third.data.names.filter((n) => n === 'Gravado antes').length, 1);

    // and "Fechar o programa" closes the window: a normal end
    host.kill('WebKitWebProces');
    const { code, signal } = await host.run.wait(30000);
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    assert.deepEqual(host.hostBoxes(), [RELOAD_BOX, RELOAD_BOX]);
    assert.equal(host.pages().length, 3);
    assert.deepEqual(host.pageBoxes(), []);
  } finally {
    await host.stop();
  }
});

test('a killed network process: the page offers a reload, and the new page reads what was written before and writes again', { timeout: 180000 }, async () => {
  const host = launch();
  try {
    const first = await host.nextPage([]);
    assert.deepEqual(first.data.names, ['Gravado antes']);

    host.kill('WebKitNetworkPr');
    // the page's own box (answered "Recarregar" by default)
    const second = await host.nextPage([first]);
    assert.deepEqual(host.pageBoxes().map((b) => [b.type, b.title, b.kind, b.okLabel, b.cancelLabel]),
      [['confirm', 'Atenção', 'warning', 'Recarregar', 'Agora não']]);
    assert.match(host.pageBoxes()[0].message, /^A conexão com o banco de dados foi interrompida\. Os dados já salvos estão preservados/);
    assert.deepEqual(second.data.names, ['Gravado antes', 'Gravado depois']);
    assert.ok(h.childProcesses(host.run.proc.pid).some((c) => c.name.startsWith('WebKitNetworkPr')), 'a new network process');
    assert.deepEqual(host.hostBoxes(), []);
    assert.equal(host.run.proc.exitCode, null);
  } finally {
    await host.stop();
  }
});

// Runs in every page the main view loads. On the first page it records a sale and presses
// "Ver Recibo" in Histórico Geral `count` times: each opens a print window whose print()
// shows GTK's print dialog. Every page reports itself ("page ID {opened}").
const RECEIPTS_SCRIPT = (count) => onStart(`
      if ((await getAllSales()).length) return say('page', { opened: 0 });
      const clientId = await addClient({ name: 'Cliente do Recibo', status: 'ativo' });
      await recordSale({ clientId, documentType: 'product', paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1,
        saleDate: '2026-02-10T12:00:00.000Z', subtotal: 10, discountApplied: 0, totalAmount: 10, accountId: null,
        products: [{ productId: 1, name: 'Caneta', price: 10, quantity: 1, type: 'physical', costPrice: 0 }] });
      renderView('history');
      const button = await new Promise((resolve) => {
        const wait = setInterval(() => {
          const b = document.querySelector('.history-action[data-action="receipt"]');
          if (b) { clearInterval(wait); resolve(b); }
        }, 100);
      });
      for (let i = 0; i < ${count}; i++) button.click();
      say('page', { opened: ${count} });
`);

// The visible windows of the host named `title` (a pattern).
async function windowsNamed(run, title, { visible = true } = {}) {
  const out = await h.xdotool('search', '--all', ...(visible ? ['--onlyvisible'] : []), '--pid', String(run.proc.pid),
    '--name', title).catch(() => '');
  return out.split('\n').filter(Boolean);
}
const PRINT_DIALOG = '^Imprimir$';
// The PDF files in a folder (GTK's file printer writes into the host's working folder).
const pdfsIn = (dir) => fs.readdirSync(dir).filter((f) => f.endsWith('.pdf')).map((f) => path.join(dir, f));
const PRINT_WINDOWS = '^(Recibo|Impressão|Imprimir)';

// Presses keys in a window of the host.
async function keys(id, ...names) {
  await h.xdotool('windowfocus', '--sync', id).catch(() => {});
  await h.xdotool('key', ...names);
}

test('print windows open when the web process ends: the host lives on, they go, and the page is loaded again', { timeout: 300000 }, async (t) => {
  const cases = [
    // each print dialog closed with Escape: the receipt windows stay open
    { name: 'one window', count: 1, dialog: 'closed' },
    { name: 'three windows', count: 3, dialog: 'closed' },
    // the first window's print dialog still open; once the page is back, the dialog is
    // cancelled, or "Imprimir" is pressed on the file printer
    { name: 'a dialog open, then cancelled', count: 1, dialog: 'Escape' },
    { name: 'two windows, a dialog open, then printed', count: 2, dialog: 'print' },
  ];
  for (const c of cases) await t.test(c.name, async () => {
    const host = launch(RECEIPTS_SCRIPT(c.count));
    try {
      const first = await host.nextPage([]);
      assert.equal(first.data.opened, c.count);
      const dialog = await h.waitFor('the print dialog', async () => (await windowsNamed(host.run, PRINT_DIALOG))[0]);
      if (c.dialog === 'closed') {
        for (let i = 0; i < c.count; i++) {
          const open = await h.waitFor('a print dialog', async () => (await windowsNamed(host.run, PRINT_DIALOG))[0]);
          await keys(open, 'Escape');
          await h.waitFor('the dialog to close', async () => !(await windowsNamed(host.run, PRINT_DIALOG)).includes(open));
        }
        await h.waitFor(`${c.count} receipt windows`, async () => (await windowsNamed(host.run, '^Recibo #1$')).length === c.count);
      } else {
        await h.waitFor('the receipt window', async () => (await windowsNamed(host.run, '^(Recibo|Impressão)')).length > 0);
      }

      host.kill('WebKitWebProces');
      const second = await host.nextPage([first]);
      assert.equal(second.data.opened, 0);
      assert.match(host.run.stderr(), /the page's web process crashed; loading the page again/);
      assert.equal(host.run.proc.exitCode, null);
      assert.equal(host.run.proc.signalCode, null);

      if (c.dialog === 'closed') {
        assert.deepEqual(await windowsNamed(host.run, PRINT_DIALOG), []);
      } else {
        // the dialog stays until answered; its window has gone from view
        assert.deepEqual(await windowsNamed(host.run, PRINT_DIALOG), [dialog]);
        assert.deepEqual(await windowsNamed(host.run, '^(Recibo|Impressão)'), []);
        if (c.dialog === 'print') await keys(dialog, 'Down', 'Return');
        else await keys(dialog, 'Escape');
      }
      // every print window and dialog is gone, not only hidden
      await h.waitFor('the print windows to go', async () => (await windowsNamed(host.run, PRINT_WINDOWS, { visible: false })).length === 0,
        { timeout: 20000 });
      assert.deepEqual(host.hostBoxes(), []);

      // the program goes on as usual, and ends normally when its window is closed
      await h.closeWindow(await h.findWindow(host.run));
      const { code, signal } = await host.run.wait(30000);
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, host.run.stderr());
    } finally {
      await host.stop();
    }
  });
});

// Runs in every page the main view loads. Each page draws the receipt of its one sale, where it
// prints from: the receipt view with its print button in the main window ('main'), or Histórico
// Geral with its "Ver Recibo" button, which prints in a pop-up ('popup'). The first page records
// the sale and presses the button; with `replaceFlag` (a signal file), once that file is made, it
// replaces the document that asked to print: it loads itself again ('main'), or shows another
// document, titled "Outro Documento", in the print window ('popup'). Every page reports itself
// and the button's centre ("page ID {first, button}"), and each click of a user on the button
// ("click ID true").
const PRINT_SCRIPT = (where, replaceFlag) => onStart(`
      let sales = await getAllSales();
      const first = sales.length === 0;
      if (first) {
        const clientId = await addClient({ name: 'Cliente do Recibo', status: 'ativo' });
        await recordSale({ clientId, documentType: 'product', paymentMethod: 'Pix', paymentStatus: 'Pago', installments: 1,
          saleDate: '2026-02-10T12:00:00.000Z', subtotal: 10, discountApplied: 0, totalAmount: 10, accountId: null,
          products: [{ productId: 1, name: 'Caneta Azul', price: 10, quantity: 1, type: 'physical', costPrice: 0 }] });
        sales = await getAllSales();
      }
      let button;
      let printWindow = null;
      if (first && ${JSON.stringify(where)} === 'popup') {
        const open = window.open;
        window.open = (...args) => (printWindow = open.apply(window, args));
      }
      if (${JSON.stringify(where)} === 'main') {
        await receiptsModule.renderReceiptView(sales[0].id, 'finances');
        button = document.getElementById('print-pdf-btn');
      } else {
        renderView('history');
        button = await new Promise((resolve) => {
          const wait = setInterval(() => {
            const b = document.querySelector('.history-action[data-action="receipt"]');
            if (b) { clearInterval(wait); resolve(b); }
          }, 100);
        });
      }
      button.addEventListener('click', (event) => { if (event.isTrusted) say('click', true); });
      if (first) button.click();
      const replaceFlag = ${JSON.stringify(replaceFlag || null)};
      if (first && replaceFlag) {
        (async () => {
          await fileMade(replaceFlag);
          if (!printWindow) return location.reload();
          const receipt = printWindow.document;
          printWindow.location.href = 'about:blank';
          while (printWindow.document === receipt) await new Promise((r) => setTimeout(r, 100));
          printWindow.document.write('<!doctype html><title>Outro Documento</title><p>Outro documento</p>');
          printWindow.document.close();
        })().catch((error) => say('failed', String(error)));
      }
      const r = button.getBoundingClientRect();
      say('page', { first, button: { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } });
`);

test('a print dialog open while the page\'s processes end, the document that asked is replaced or the main window is clicked: the host lives on, only "Imprimir" for the document still shown prints, and a later print works', { timeout: 600000 }, async (t) => {
  const cases = [
    // where the print is; what happens while its dialog is open: a process is ended first and
    // then the other, the document that asked is replaced (the page reloads itself, or writes
    // another document into the print window), or nothing; how the dialog is answered (each
    // after choosing a printer: "Imprimir", Escape or the window manager's close), and whether
    // once the page is back or at once
    { where: 'main', end: 'WebKitWebProces', answer: 'Escape', when: 'after the reload' },
    { where: 'main', end: 'WebKitNetworkPr', answer: 'print', when: 'at once' },
    { where: 'popup', end: 'WebKitWebProces', answer: 'print', when: 'after the reload' },
    { where: 'popup', end: 'WebKitNetworkPr', answer: 'Escape', when: 'at once' },
    { where: 'main', end: 'replaced', answer: 'print', when: 'after the reload' },
    { where: 'popup', end: 'replaced', answer: 'print', when: 'after that' },
    // nothing ends: only "Imprimir" prints, and the dialog is modal (a click on the page's
    // print button while it is open is not taken)
    { where: 'main', end: null, answer: 'Escape', when: 'at once' },
    { where: 'popup', end: null, answer: 'close', when: 'at once' },
    { where: 'main', end: null, answer: 'close', when: 'at once', click: true },
  ];
  const press = async (dialog, answer) => {
    if (answer === 'print') return keys(dialog, 'Down', 'Return');
    if (answer === 'Escape') return keys(dialog, 'Down', 'Escape');
    await keys(dialog, 'Down');
    return h.closeWindow(dialog);
  };
  const clickAt = async (id, point) => {
    const g = await h.windowGeometry(id);
    await h.xdotool('mousemove', '--sync', String(g.x + point.x), String(g.y + point.y));
    await h.xdotool('click', '1');
  };
  const replaced = { main: 'the page reloads itself', popup: 'its page shows another document in it' };
  const named = (c) => `${c.where}: ${c.end === 'replaced' ? replaced[c.where]
    : c.end ? `${c.end} first` : `nothing ends${c.click ? ', a click on the page' : ''}`}, ${c.answer} ${c.end ? c.when : ''}`.trim();
  for (const c of cases) await t.test(named(c), async () => {
    const host = launch((signalFile) => PRINT_SCRIPT(c.where, c.end === 'replaced' && signalFile('substituir')));
    // the page is loaded again: its processes ended, or it reloaded itself
    const reloads = c.end && !(c.end === 'replaced' && c.where === 'popup');
    try {
      const first = await host.nextPage([]);
      assert.equal(first.data.first, true);
      const dialog = await h.waitFor('the print dialog', async () => (await windowsNamed(host.run, PRINT_DIALOG))[0]);
      if (c.where === 'popup') await h.waitFor('the receipt window', async () => (await windowsNamed(host.run, '^(Recibo|Impressão)')).length === 1);
      const id = await h.findWindow(host.run);

      if (c.end === 'replaced') {
        host.signal('substituir');
        if (c.where === 'popup') await h.waitFor('the other document', async () => (await windowsNamed(host.run, '^Outro Documento$')).length === 1);
      } else if (c.end) {
        const children = h.childProcesses(host.run.proc.pid);
        const processes = (name) => children.filter((p) => p.name === name);
        const order = c.end === 'WebKitWebProces' ? ['WebKitWebProces', 'WebKitNetworkPr'] : ['WebKitNetworkPr', 'WebKitWebProces'];
        for (const name of order) {
          assert.equal(processes(name).length, 1, `one ${name}: ${JSON.stringify(children)}`);
          process.kill(processes(name)[0].pid, 'SIGKILL');
        }
      }
      if (c.click) {
        // the dialog moved below the button, which it would cover
        const g = await h.windowGeometry(id);
        const [x, y] = [g.x + first.data.button.x, g.y + first.data.button.y];
        await h.xdotool('windowmove', '--sync', dialog, String(g.x), String(y + 40));
        const d = await h.windowGeometry(dialog);
        assert.ok(x < d.x || x >= d.x + d.width || y < d.y || y >= d.y + d.height, `${x},${y} outside ${JSON.stringify(d)}`);
        await clickAt(id, first.data.button);
      }
      if (c.when === 'at once') await press(dialog, c.answer);
      if (reloads) {
        const second = await host.nextPage([first]);
        assert.equal(second.data.first, false);
      }
      if (c.when !== 'at once') {
        // the dialog stays until answered; a print window has gone from view with its page
        assert.deepEqual(await windowsNamed(host.run, PRINT_DIALOG), [dialog]);
        if (reloads) assert.deepEqual(await windowsNamed(host.run, '^(Recibo|Impressão)'), []);
        await press(dialog, c.answer);
      }
      // the dialog goes, and with the page, the print windows (otherwise a pop-up stays open)
      await h.waitFor(reloads ? 'the print windows and the dialog to go' : 'the dialog to go', async () => {
        assert.deepEqual(host.reports('click'), [], 'the page took no click while the dialog was open');
        return (await windowsNamed(host.run, reloads ? PRINT_WINDOWS : PRINT_DIALOG, { visible: false })).length === 0;
      }, { timeout: 20000 });
      if (c.end && c.end !== 'replaced') assert.match(host.run.stderr(), /the page's web process crashed; loading the page again/);
      else assert.doesNotMatch(host.run.stderr(), /web process crashed/);
      if (c.end && c.when === 'at once') {
        // answered before the host may have learnt of the ends: a print may have begun (a file
        // may have been made) and come to nothing
        for (const file of pdfsIn(host.dir)) fs.rmSync(file);
      } else if (c.answer === 'print') {
        // the document whose print it was has gone: nothing is printed
        await h.waitFor('the print left out', () => {
          assert.deepEqual(pdfsIn(host.dir), [], 'nothing printed');
          return /zaro-riroza: not printing/.test(host.run.stderr());
        }, { timeout: 20000 });
      }

      // a later print, from the page now shown, prints its receipt
      const page = host.pages().at(-1);
      await clickAt(id, page.data.button);
      const later = await h.waitFor('the later print dialog', async () => (await windowsNamed(host.run, PRINT_DIALOG))[0]);
      // prints come one at a time: one begun by the first dialog has ended by now
      if (!(c.end && c.when === 'at once')) assert.deepEqual(pdfsIn(host.dir), [], 'the first dialog printed nothing');
      await press(later, 'print');
      const [pdf] = await h.waitFor('the printed file', () => pdfsIn(host.dir).length === 1 && pdfsIn(host.dir), { timeout: 30000 });
      const text = await h.waitFor('the receipt in the file', async () => {
        const { stdout } = await execFileP('pdftotext', [pdf, '-']);
        return stdout.includes('Caneta Azul') && stdout;
      }, { timeout: 30000 });
      assert.match(text, c.where === 'main' ? /PEDIDO DE VENDA/ : /Recibo/);
      // the one click the page took is the later one
      assert.deepEqual(host.reports('click').map((r) => r.page), [page.page]);
      assert.deepEqual(host.hostBoxes(), []);

      await h.closeWindow(id);
      const { code, signal } = await host.run.wait(30000);
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, host.run.stderr());
    } finally {
      await host.stop();
    }
  });
});

// print() now returns while its dialog is open: a page that closes its print window meanwhile
// must still get its print, and the window goes once that print has ended. (The page closes it
// once the dialog shows: WebKit holds back a print() asked while a new window's first load is
// still under way, and drops it if the window is closed before that load ends.)
test('a print window closed by its page while its print dialog is open is printed from that dialog, then goes', { timeout: 120000 }, async () => {
  const host = launch((signalFile) => onStart(`
      const w = window.open('', '_blank', 'width=400,height=600');
      w.document.open();
      w.document.write('<!doctype html><html><head><title>Recibo Fechado</title></head><body><h1>Recibo de teste 4321</h1></body></html>');
      w.document.close();
      w.print();
      say('page', {});
      await fileMade(${JSON.stringify(signalFile('fechar'))});
      w.close();
      say('closed', true);
`));
  try {
    await host.nextPage([]);
    const dialog = await h.waitFor('the print dialog', async () => (await windowsNamed(host.run, PRINT_DIALOG))[0]);
    host.signal('fechar');
    await h.waitFor('the page to close the window', () => host.reports('closed').length > 0);
    // out of view, but kept for its print
    await h.waitFor('the print window out of view', async () => (await windowsNamed(host.run, '^(Recibo|Impressão)')).length === 0);
    assert.equal((await windowsNamed(host.run, '^(Recibo|Impressão)', { visible: false })).length, 1);
    await keys(dialog, 'Down', 'Return');
    const [pdf] = await h.waitFor('the printed file', () => pdfsIn(host.dir).length === 1 && pdfsIn(host.dir), { timeout: 30000 });
    await h.waitFor('the receipt in the file', async () => (await execFileP('pdftotext', [pdf, '-'])).stdout.includes('Recibo de teste 4321'),
      { timeout: 30000 });
    await h.waitFor('the print window to go', async () => (await windowsNamed(host.run, PRINT_WINDOWS, { visible: false })).length === 0,
      { timeout: 20000 });

    await h.closeWindow(await h.findWindow(host.run));
    const { code, signal } = await host.run.wait(30000);
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, host.run.stderr());
  } finally {
    await host.stop();
  }
});

'use strict';
// The real host when one of WebKit's processes is killed under it: the web process (the page
// is loaded again; a page that keeps ending makes the host ask) and the network process (the
// page finds its database connection closed and offers a reload). Nothing written before is lost.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

// Runs in every page the main view loads. Each page reports itself once the application has
// started ("page ID {names, link}"), writes "Gravado antes" on the first page and "Gravado
// depois" on a later one, and reports when the client list shows what was written.
const PAGE_SCRIPT = `if (!window.opener) window.addEventListener('load', () => {
  const page = Math.random().toString(36).slice(2, 10);
  const say = (what, data) => console.log('zaro-e2e: ' + what + ' ' + page + ' ' + JSON.stringify(data));
  const poll = setInterval(async () => {
    const area = document.getElementById('content-area');
    if (typeof db === 'undefined' || !db || !area || area.childElementCount === 0) return;
    clearInterval(poll);
    try {
      const before = (await getAllClients()).map((c) => c.name);
      await addClient({ name: before.length ? 'Gravado depois' : 'Gravado antes', status: 'ativo' });
      const names = (await getAllClients()).map((c) => c.name);
      new MutationObserver(() => {
        const body = document.getElementById('clients-table-body');
        if (body && body.textContent.includes('Gravado antes')) say('clients-shown', body.textContent.includes('Gravado depois'));
      }).observe(area, { childList: true, subtree: true });
      const r = document.querySelector('#nav-item-clients .nav-link').getBoundingClientRect();
      say('page', { names, link: { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } });
    } catch (error) {
      say('failed', String(error));
    }
  }, 100);
});`;

function launch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-ends-'));
  const script = path.join(dir, 'page.js');
  const answers = path.join(dir, 'answers.jsonl');
  fs.writeFileSync(script, PAGE_SCRIPT);
  fs.writeFileSync(answers, '');
  const run = h.launchHost({ binary: 'test', args: ['--test-script', script, '--test-dialogs', answers] });
  const reports = (what) => [...run.stderr().matchAll(new RegExp(`zaro-e2e: ${what} (\\w+) (.*)$`, 'gm'))]
    .map((m) => ({ page: m[1], data: JSON.parse(m[2]) }));
  const shown = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse) : []);
  return {
    run,
    answers,
    // the pages that have started, in order
    pages: () => reports('page'),
    // waits for a page other than those already seen
    async nextPage(seen) {
      return h.waitFor('a new page', () => {
        assert.deepEqual(reports('failed'), []);
        return reports('page').find((p) => !seen.some((s) => s.page === p.page));
      });
    },
    clientsShown: (page) => reports('clients-shown').find((r) => r.page === page.page),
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

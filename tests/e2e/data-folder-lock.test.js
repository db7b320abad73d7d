'use strict';
// The real host refuses to run when it cannot make sure it is the only copy on its data
// folder: a lock that cannot be used, or a running copy that does not answer.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

// The test executable with scripted boxes; resolves with its end, its stderr and the boxes
// the host showed on its own behalf.
async function scriptedStart(home) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zaro-lock-'));
  const answers = path.join(dir, 'answers.jsonl');
  fs.writeFileSync(answers, '');
  const started = Date.now();
  const run = h.launchHost({ binary: 'test', home, args: ['--test-dialogs', answers] });
  try {
    const end = await run.wait(60000);
    const file = `${answers}.host.shown`;
    const boxes = fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').map(JSON.parse) : [];
    return { ...end, took: Date.now() - started, stderr: run.stderr(), boxes };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('a folder in place of the lock: the start refuses with a box naming the data folder and ends with 101', { timeout: 120000 }, async () => {
  const home = h.makeHome();
  try {
    const folder = path.join(home.dataHome, h.DATA_FOLDER);
    fs.mkdirSync(path.join(folder, 'instance.lock'), { recursive: true });

    const scripted = await scriptedStart(home);
    assert.deepEqual({ code: scripted.code, signal: scripted.signal }, { code: 101, signal: null });
    assert.equal(scripted.boxes.length, 1);
    const [box] = scripted.boxes;
    assert.deepEqual([box.type, box.title, box.kind], ['message', 'ZARO Riroza', 'error']);
    assert.match(box.message, /^O ZARO Riroza não pode ser aberto porque não consegue usar a trava da sua pasta de dados:/);
    assert.ok(box.message.includes(`\n\n${folder}\n\n`), box.message);
    assert.match(scripted.stderr, /cannot open instance\.lock: Is a directory; not starting/);
    // no page was ever loaded: the web view keeps nothing in the folder
    assert.deepEqual(fs.readdirSync(folder), ['instance.lock']);

    // the shipped program shows a real box, and ends once it is answered
    const shipped = h.launchHost({ home });
    try {
      const id = await h.waitFor('the box', async () => {
        if (shipped.proc.exitCode !== null) throw new Error(`ended with ${shipped.proc.exitCode}: ${shipped.stderr()}`);
        const out = await h.xdotool('search', '--all', '--pid', String(shipped.proc.pid), '--name', '^ZARO Riroza$').catch(() => '');
        return out.split('\n').filter(Boolean)[0];
      });
      await h.xdotool('windowfocus', '--sync', id).catch(() => {});
      await h.xdotool('key', 'Return');
      const { code } = await shipped.wait(30000);
      assert.equal(code, 101);
    } finally {
      await shipped.stop();
    }
  } finally {
    home.cleanup();
  }
});

test('a running copy that does not answer: the next start says so within seconds and ends with 101; once it runs again, it answers', { timeout: 180000 }, async () => {
  const first = h.launchHost();
  try {
    await h.findWindow(first);
    process.kill(first.proc.pid, 'SIGSTOP');
    let scripted;
    try {
      scripted = await scriptedStart(first.home);
    } finally {
      process.kill(first.proc.pid, 'SIGCONT');
    }
    assert.deepEqual({ code: scripted.code, signal: scripted.signal }, { code: 101, signal: null });
    assert.ok(scripted.took < 20000, `gave up after ${scripted.took} ms`);
    assert.equal(scripted.boxes.length, 1);
    const [box] = scripted.boxes;
    assert.deepEqual([box.type, box.title, box.kind], ['message', 'ZARO Riroza', 'error']);
    assert.match(box.message, /^O ZARO Riroza já está aberto com esta pasta de dados, mas não respondeu:/);
    assert.ok(box.message.includes(path.join(first.home.dataHome, h.DATA_FOLDER)), box.message);
    assert.match(scripted.stderr, /another copy of the program is running on .* and did not answer/);

    // running again, the first copy answers the next start as usual
    const again = h.launchHost({ home: first.home });
    const { code } = await again.wait(60000);
    assert.equal(code, 0, again.stderr());
    assert.equal(first.proc.exitCode, null);
  } finally {
    await first.stop();
  }
});

test('a folder in place of the socket: the first copy runs and says it cannot be called; a later start says so at once, without blaming a hang, and ends with 101', { timeout: 180000 }, async () => {
  const home = h.makeHome();
  const folder = path.join(home.dataHome, h.DATA_FOLDER);
  fs.mkdirSync(path.join(folder, 'instance.sock'), { recursive: true });
  const first = h.launchHost({ home });
  try {
    await h.findWindow(first);
    assert.match(first.stderr(), /^warning: .*com\.zaro-radiva\.pro: cannot replace instance\.sock: Is a directory; later starts cannot call this copy to bring its window to the front$/m);

    const scripted = await scriptedStart(home);
    assert.deepEqual({ code: scripted.code, signal: scripted.signal }, { code: 101, signal: null });
    // the running copy's patience (5 s) is not waited out
    assert.ok(scripted.took < 5000, `took ${scripted.took} ms`);
    assert.equal(scripted.boxes.length, 1);
    const [box] = scripted.boxes;
    assert.deepEqual([box.type, box.title, box.kind], ['message', 'ZARO Riroza', 'error']);
    assert.equal(box.message, 'O ZARO Riroza já está aberto com esta pasta de dados, mas não foi possível trazer a janela '
      + `dele para a frente:\n\n${folder}\n\nUse a janela do programa que já está aberta: ela não pode ser chamada, `
      + 'porque "instance.sock", nessa pasta, não é o canal do programa. Depois de fechá-la, verifique se '
      + '"instance.sock" não é uma pasta ou outro arquivo que tomou o lugar do canal.');
    assert.match(scripted.stderr, /another copy of the program is running on .* but cannot be called: instance\.sock is a folder/);
    assert.doesNotMatch(scripted.stderr, /did not answer/);

    // the first copy runs on
    assert.deepEqual([first.proc.exitCode, first.proc.signalCode], [null, null]);
    await h.findWindow(first);
  } finally {
    await first.stop();
    home.cleanup();
  }
});

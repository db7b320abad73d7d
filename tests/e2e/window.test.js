'use strict';
// The real host in its shipped form: window, page, exit statuses.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const h = require('./harness');

const execFileP = promisify(execFile);

test('main window: title, size, centring, minimum size, painted page, close ends with 0', { timeout: 180000 }, async () => {
  const run = h.launchHost();
  try {
    const id = await h.findWindow(run);
    assert.equal(await h.windowTitle(id), h.WINDOW_TITLE);
    const g = await h.windowGeometry(id);
    assert.deepEqual({ width: g.width, height: g.height }, { width: 1280, height: 720 });
    // Xvfb screen is 1920x1080: centred means at 320,180
    assert.deepEqual({ x: g.x, y: g.y }, { x: 320, y: 180 });
    assert.deepEqual(await h.minimumSize(id), { width: 940, height: 650 });
    assert.deepEqual(await h.windowIconSizes(id), ['16x16']);

    const shot = await h.waitForPaint(id);
    fs.rmSync(shot, { force: true });

    // Without a window manager GTK itself puts the window back to its minimum.
    await h.resizeWindow(id, 600, 400);
    await h.waitFor('the window to grow back to its minimum', async () => {
      const s = await h.windowGeometry(id);
      return s.width >= 940 && s.height >= 650;
    }, { timeout: 20000 });

    await h.closeWindow(id);
    const { code, signal } = await run.wait(30000);
    assert.equal(signal, null);
    assert.equal(code, 0);
  } finally {
    await run.stop();
  }
});

test('a second start on the same data folder brings the first window back and ends with 0; no session bus needed', { timeout: 180000 }, async () => {
  // the harness runs every host with DBUS_SESSION_BUS_ADDRESS=disabled:
  const first = h.launchHost();
  const other = h.launchHost();  // its own data folder: a program of its own
  try {
    const id = await h.findWindow(first);
    await h.findWindow(other);
    await h.xdotool('windowunmap', '--sync', id);  // out of sight, as if minimised
    const second = h.launchHost({ home: first.home });
    const { code, signal } = await second.wait(60000);
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, second.stderr());
    await h.waitFor('the first window shown again', async () =>
      (await execFileP('xwininfo', ['-id', id])).stdout.includes('Map State: IsViewable'), { timeout: 20000 });
    const windows = (await h.xdotool('search', '--all', '--onlyvisible', '--name', `^${h.WINDOW_TITLE}$`))
      .split('\n').filter(Boolean);
    assert.equal(windows.length, 2, 'the first copy and the one on its own folder');
    assert.equal(first.proc.exitCode, null);
  } finally {
    await first.stop();
    await other.stop();
  }
});

test('without a display the host says so and ends with 101', { timeout: 60000 }, async () => {
  const run = h.launchHost({ env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
  try {
    const { code } = await run.wait(30000);
    assert.equal(code, 101);
    assert.match(run.stderr(), /no display available/);
    assert.match(run.stderr(), /error while running application/);
  } finally {
    await run.stop();
  }
});

test('a failure while creating the context ends with 101 and the one-line notice, without a window', { timeout: 60000 }, async () => {
  const run = h.launchHost({ binary: 'test', args: ['--fail-context'] });
  try {
    const { code } = await run.wait(30000);
    assert.equal(code, 101);
    const lines = run.stderr().trimEnd().split('\n');
    assert.equal(lines.at(-1), 'error: the generated application context failed during creation');
    assert.match(run.stderr(), /^thread 'gen-app-context' failed at .+:\d+:\ncontext creation was told to fail$/m);
    // nothing else was built: the data folder was never created
    assert.equal(fs.existsSync(`${run.home.dataHome}/${h.DATA_FOLDER}`), false);
  } finally {
    await run.stop();
  }
});

test('a context thread that cannot be started ends with 101 and says why', { timeout: 60000 }, async () => {
  // 64 TiB of stack cannot be reserved
  const run = h.launchHost({ binary: 'test', args: ['--context-stack', String(2 ** 46)] });
  try {
    const { code } = await run.wait(30000);
    assert.equal(code, 101);
    assert.match(run.stderr(), /^thread 'main' failed at .+:\d+:\nunable to create thread with 8MiB stack: \S.*$/m);
  } finally {
    await run.stop();
  }
});

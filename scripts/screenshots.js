'use strict';
// Screenshots of views in the real host, at the minimum window size and at the default size.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node scripts/screenshots.js PLAN.js [OUT_DIR]
// PLAN.js exports { seed?: string, shots: [{ name, script }], sizes?: [[w, h], ...] }: `seed` and
// each `script` are bodies of async functions run in the page (e.g. "await renderView('finances');").
// The seed runs once per size; each shot runs at each size (by default 940x650 and 1280x720)
// and is saved as OUT_DIR/<name>-<w>x<h>.png.
const fs = require('node:fs');
const path = require('node:path');
const h = require('../tests/e2e/harness');

const SIZES = [[940, 650], [1280, 720]];

async function runAsync(session, body) {
  const script = `const done = arguments[arguments.length - 1];
    (async () => { ${body} })().then(() => done(null), (e) => done(String(e && e.stack || e)));`;
  const failure = await session.executeAsync(script);
  if (failure) throw new Error(failure);
}

async function main() {
  const planFile = process.argv[2];
  if (!planFile) throw new Error('usage: node scripts/screenshots.js PLAN.js [OUT_DIR]');
  const plan = require(path.resolve(planFile));
  const out = path.resolve(process.argv[3] || 'build/screenshots');
  fs.mkdirSync(out, { recursive: true });
  // One host per size: growing a window back under Xvfb could stall the next screenshot.
  for (const [w, hgt] of plan.sizes || SIZES) {
    const session = await h.startDriverSession();
    try {
      await session.waitForApp();
      await h.waitFor('start-up', () => session.execute(
        "return document.getElementById('content-area').childElementCount > 0;"));
      if (plan.seed) await runAsync(session, plan.seed);
      const id = (await h.xdotool('search', '--name', '^ZARO Riroza - ')).split('\n')[0];
      await h.resizeWindow(id, w, hgt);
      await h.waitFor('the new size', () => session.execute(
        `return window.innerWidth === ${w} && window.innerHeight === ${hgt};`));
      for (const shot of plan.shots) {
        await runAsync(session, shot.script);
        // let the page lay out and paint what the script drew
        await runAsync(session, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
        await h.sleep(300);
        // a page that paints nothing new can stall the driver's screenshot: keep one pixel changing
        await session.execute(`if (!document.getElementById('__shot-tick')) {
          const d = document.createElement('div'); d.id = '__shot-tick';
          d.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01';
          document.body.appendChild(d);
          const tick = () => { if (!d.isConnected) return; d.style.opacity = d.style.opacity === '0.01' ? '0.02' : '0.01'; requestAnimationFrame(tick); };
          requestAnimationFrame(tick);
        }`);
        const file = path.join(out, `${shot.name}-${w}x${hgt}.png`);
        fs.writeFileSync(file, await session.screenshot());
        const overflow = await session.execute(
          "const c = document.getElementById('content-area'); return c.scrollWidth - c.clientWidth;");
        console.log(`${file}${overflow > 0 ? `  (content area scrolls sideways by ${overflow} px)` : ''}`);
      }
    } finally {
      await session.deleteSession();
    }
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

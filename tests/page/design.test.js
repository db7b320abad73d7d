'use strict';
// The points of the style sheet that the cascade can break, read back as computed styles.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');

before(setup);
after(teardown);

test('shell, tokens and shared components resolve as designed', async () => {
  const app = await openApp();
  const { page } = app;
  await page.evaluate(() => document.fonts.ready);
  const s = await page.evaluate(async () => {
    const cs = (el, prop) => getComputedStyle(el).getPropertyValue(prop).trim();
    const root = document.documentElement;
    const area = document.getElementById('content-area');
    const add = (html) => { const d = document.createElement("div"); d.innerHTML = html; document.body.appendChild(d); return d; };
    const probe = add(`
      <button id="t-plain">Plano</button>
      <button id="t-secondary" class="btn-secondary">Sec</button>
      <form class="styled-form">
        <div class="form-row">
          <div class="form-group"><label>A</label><input id="t-left" type="text"></div>
          <div class="form-group"><label>B</label><input id="t-right" type="text"></div>
        </div>
        <div class="form-group"><label><input id="t-check" type="checkbox"> ok</label></div>
        <span id="t-badge" class="status-badge status-prospecto">prospecto</span>
      </form>`);
    const overlay = document.createElement('div');
    overlay.className = 'modal-overlay';
    document.body.appendChild(overlay);
    document.getElementById('t-left').focus();
    renderView('suppliers');
    const link = document.querySelector('.nav-link[data-view="suppliers"]');
    // jump the 0.2s colour transitions to their end
    document.getAnimations().forEach((a) => a.finish());
    const result = {
      accent: cs(root, '--accent-color'),
      textSecondary: cs(root, '--text-secondary'),
      navActiveBg: getComputedStyle(link).backgroundColor,
      navActiveWeight: getComputedStyle(link).fontWeight,
      navWidth: document.getElementById('main-nav').getBoundingClientRect().width,
      areaBg: getComputedStyle(area).backgroundColor,
      areaOverflowY: getComputedStyle(area).overflowY,
      bodyFont: getComputedStyle(document.body).fontFamily,
      plainBg: getComputedStyle(document.getElementById('t-plain')).backgroundColor,
      plainColor: getComputedStyle(document.getElementById('t-plain')).color,
      secondaryBg: getComputedStyle(document.getElementById('t-secondary')).backgroundColor,
      focusShadow: getComputedStyle(document.getElementById('t-left')).boxShadow,
      focusBorder: getComputedStyle(document.getElementById('t-left')).borderTopColor,
      leftGroupMargin: getComputedStyle(document.getElementById('t-left').parentElement).marginBottom,
      rightGroupMargin: getComputedStyle(document.getElementById('t-right').parentElement).marginBottom,
      inputHeight: document.getElementById('t-left').getBoundingClientRect().height,
      checkWidth: document.getElementById('t-check').getBoundingClientRect().width,
      badgeBg: getComputedStyle(document.getElementById('t-badge')).backgroundColor,
      badgeTransform: getComputedStyle(document.getElementById('t-badge')).textTransform,
      overlayZ: getComputedStyle(overlay).zIndex,
      overlayPosition: getComputedStyle(overlay).position,
    };
    overlay.remove();
    probe.remove();
    return result;
  });
  assert.equal(s.accent, '#2563EB');
  assert.equal(s.textSecondary, '#6B7280');
  assert.equal(s.navActiveBg, 'rgb(37, 99, 235)');
  assert.equal(s.navActiveWeight, '600');
  assert.equal(s.navWidth, 260);
  assert.equal(s.areaBg, 'rgb(243, 244, 246)');
  assert.equal(s.areaOverflowY, 'auto');
  assert.match(s.bodyFont, /^Inter, sans-serif$|^"Inter", sans-serif$/);
  assert.equal(s.plainBg, 'rgb(37, 99, 235)', 'a plain button has the primary look');
  assert.equal(s.plainColor, 'rgb(255, 255, 255)');
  assert.equal(s.secondaryBg, 'rgb(229, 231, 235)');
  assert.equal(s.focusShadow, 'rgba(37, 99, 235, 0.2) 0px 0px 0px 3px', 'focused field ring');
  assert.equal(s.focusBorder, 'rgb(37, 99, 235)');
  assert.equal(s.leftGroupMargin, '25px');
  assert.equal(s.rightGroupMargin, '50px', 'the last div of a row keeps 50px below');
  assert.equal(s.inputHeight, 44);
  assert.ok(s.checkWidth < 20, `checkbox keeps its native size (got ${s.checkWidth}px)`);
  assert.equal(s.badgeBg, 'rgb(219, 234, 254)');
  assert.equal(s.badgeTransform, 'capitalize');
  assert.equal(s.overlayZ, '2000');
  assert.equal(s.overlayPosition, 'fixed');
  await app.close();
});

test('the five Inter weights and Caveat load from the staged files', async () => {
  const app = await openApp();
  const loaded = await app.page.evaluate(async () => {
    const out = {};
    for (const w of [400, 500, 600, 700, 800]) {
      const faces = await document.fonts.load(`${w} 16px Inter`, 'Ação');
      out[`Inter ${w}`] = faces.length > 0 && faces.every((f) => f.status === 'loaded');
    }
    const caveat = await document.fonts.load('600 20px Caveat', 'Assinatura');
    out.Caveat = caveat.length > 0 && caveat.every((f) => f.status === 'loaded');
    return out;
  });
  assert.deepEqual(loaded, {
    'Inter 400': true, 'Inter 500': true, 'Inter 600': true, 'Inter 700': true, 'Inter 800': true, Caveat: true,
  });
  await app.close();
});

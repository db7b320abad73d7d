'use strict';
// Probes of drawn texts, run in the page: by page.evaluate in Chromium (tests/page) and as the
// source of a driver script in the real host (tests/e2e), so both engines are measured alike.
// Each returns readable lines, one per fault; none when all is well.

// Fields, buttons and labels of the box `rootSelector` that cut their texts: a placeholder or
// value wider than its field's text box, any option of a select wider than the select's text
// box (the box less its padding, where a drawn arrow sits), a date field narrower than its
// whole date, a button or label whose text runs past its own box or past a box around it that
// clips.
function fieldTextFaults(rootSelector) {
  const root = document.querySelector(rootSelector);
  const probe = document.createElement('span');
  probe.style.cssText = 'position:absolute;left:0;top:0;visibility:hidden;white-space:pre';
  document.body.appendChild(probe);
  const textWidth = (el, text) => {
    const cs = getComputedStyle(el);
    for (const p of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontStretch', 'fontVariant', 'letterSpacing', 'wordSpacing', 'textTransform']) {
      probe.style[p] = cs[p];
    }
    probe.textContent = text;
    return probe.getBoundingClientRect().width;
  };
  const textBox = (el) => {
    const cs = getComputedStyle(el);
    return el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
  };
  // the width a date field takes when nothing constrains it, which holds its whole date
  const wholeDate = (el) => {
    const style = el.getAttribute('style');
    el.style.cssText += ';position:absolute;width:auto;min-width:0;max-width:none;flex:none';
    const width = el.getBoundingClientRect().width;
    if (style === null) el.removeAttribute('style'); else el.setAttribute('style', style);
    return width;
  };
  const name = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${!el.id && typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : ''}`;
  const shown = (el) => el.getClientRects().length && getComputedStyle(el).visibility !== 'hidden';
  const faults = [];
  for (const el of root.querySelectorAll('input, select')) {
    if (!shown(el) || ['hidden', 'checkbox', 'radio', 'file', 'color'].includes(el.type)) continue;
    if (el.type === 'date') {
      const [has, needs] = [el.getBoundingClientRect().width, wholeDate(el)];
      if (needs > has + 0.5) faults.push(`${name(el)} is ${Math.round(has)}px wide, its date needs ${Math.round(needs)}px`);
      continue;
    }
    const texts = el.tagName === 'SELECT' ? [...el.options].map((o) => o.text) : [el.placeholder, el.value];
    const has = textBox(el);
    for (const text of texts.filter(Boolean)) {
      const needs = textWidth(el, text);
      if (needs > has + 0.5) faults.push(`${name(el)} shows ${Math.round(has)}px of "${text}", which needs ${Math.round(needs)}px`);
    }
  }
  for (const el of root.querySelectorAll('button, label')) {
    if (!shown(el) || getComputedStyle(el).display === 'inline') continue;
    const text = el.textContent.trim().replace(/\s+/g, ' ');
    if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) {
      faults.push(`${name(el)} "${text}" runs past its own box`);
      continue;
    }
    const r = el.getBoundingClientRect();
    for (let box = el.parentElement; box && box !== root.parentElement; box = box.parentElement) {
      if (getComputedStyle(box).overflowX === 'visible') continue;
      const left = box.getBoundingClientRect().left + box.clientLeft;
      if (r.left < left - 0.5 || r.right > left + box.clientWidth + 0.5) {
        faults.push(`${name(el)} "${text}" runs past ${name(box)}`);
        break;
      }
    }
  }
  probe.remove();
  return faults;
}

// A picker's list of clients (`listSelector`, inside an overlay box) that hides part of a name
// or a document, or makes the list, the box or a section of it scroll sideways.
function pickerFaults(listSelector) {
  const list = document.querySelector(listSelector);
  const name = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${!el.id && typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : ''}`;
  const faults = [];
  const box = list.closest('.modal-content');
  for (const el of [box, ...box.querySelectorAll('*')]) {
    if (getComputedStyle(el).overflowX === 'visible' || !el.clientWidth) continue;
    if (el.scrollWidth > el.clientWidth) faults.push(`${name(el)} scrolls sideways by ${el.scrollWidth - el.clientWidth}px`);
  }
  const left = list.getBoundingClientRect().left + list.clientLeft;
  const right = left + list.clientWidth;
  for (const text of list.querySelectorAll('.recipient-list-item strong, .recipient-list-item small')) {
    const range = document.createRange();
    range.selectNodeContents(text);
    const out = [...range.getClientRects()].filter((r) => r.width && (r.left < left - 0.5 || r.right > right + 0.5));
    if (out.length) faults.push(`"${text.textContent}" runs ${Math.round(Math.max(...out.map((r) => r.right)) - right)}px past the list`);
  }
  return faults;
}

module.exports = { fieldTextFaults, pickerFaults };

'use strict';
// The staged font files: TrueType, the right cut and version, and the letters the interface needs.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { PAGE_DIR } = require('./server');

const INTER = [
  ['Inter-Regular.ttf', 400],
  ['Inter-Medium.ttf', 500],
  ['Inter-SemiBold.ttf', 600],
  ['Inter-Bold.ttf', 700],
  ['Inter-ExtraBold.ttf', 800],
];
const CAVEAT = 'Caveat-VariableFont_wght.ttf';
const PT_BR_LETTERS = 'áàâãéêíóôõúüçÁÀÂÃÉÊÍÓÔÕÚÜÇªº€R$←→';

function readFonts() {
  const files = [...INTER.map(([f]) => f), CAVEAT].map((f) => path.join(PAGE_DIR, 'fonts', f));
  const json = execFileSync('/usr/bin/python3', [path.join(__dirname, '..', 'tools', 'font-info.py'), ...files], {
    maxBuffer: 64 * 1024 * 1024,
  });
  const info = JSON.parse(json);
  return (name) => info[path.join(PAGE_DIR, 'fonts', name)];
}

const font = readFonts();

test('Inter faces are static TrueType 4.001 with their own weight and the pt-BR letters', () => {
  for (const [file, weight] of INTER) {
    const f = font(file);
    assert.equal(f.signature, '00010000', `${file} TrueType signature`);
    assert.ok(f.hasGlyf, `${file} has TrueType outlines`);
    assert.match(f.version, /^Version 4\.001/, file);
    assert.equal(f.weightClass, weight, `${file} usWeightClass`);
    assert.deepEqual(f.axes, [], `${file} has no variation axes`);
    assert.ok([f.family, f.typoFamily].includes('Inter'), `${file} family name`);
    const cps = new Set(f.codepoints);
    const missing = [...PT_BR_LETTERS].filter((ch) => !cps.has(ch.codePointAt(0)));
    assert.deepEqual(missing, [], `${file} covers the pt-BR letters and arrows`);
  }
});

test('Caveat is a TrueType variable font 2.000 with a 400-700 weight axis', () => {
  const f = font(CAVEAT);
  assert.equal(f.signature, '00010000');
  assert.match(f.version, /^Version 2\.000/);
  assert.equal(f.family, 'Caveat');
  assert.deepEqual(f.axes, [['wght', 400, 700]]);
  const cps = new Set(f.codepoints);
  for (const ch of 'Assinatura çã') assert.ok(cps.has(ch.codePointAt(0)), `Caveat covers ${ch}`);
});

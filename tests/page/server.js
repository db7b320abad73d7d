'use strict';
// Serves the staged page folder the way the host's asset server does: same path
// fallbacks, same policy header (read from the manifest the asset generator writes).
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const PAGE_DIR = process.env.ZARO_PAGE_DIR || path.join(ROOT, 'build', 'page');
const MANIFEST = process.env.ZARO_ASSET_MANIFEST || path.join(ROOT, 'build', 'asset-manifest.json');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

// Empty same-origin page for seeding the database before the application starts.
const BLANK = '<!DOCTYPE html><html lang="pt-BR"><head><meta charset="UTF-8"><title>seed</title></head><body></body></html>';

function loadManifest() {
  if (!fs.existsSync(MANIFEST)) {
    throw new Error(`asset manifest not found at ${MANIFEST}: build the project first (cmake --build build)`);
  }
  return JSON.parse(fs.readFileSync(MANIFEST, 'utf8'));
}

function decodePath(p) {
  try { return decodeURIComponent(p); } catch { return p; }
}

function resolveAsset(urlPath) {
  let p = urlPath;
  if (p.endsWith('/')) p = p.slice(0, -1);
  p = decodePath(p);
  const name = p === '' ? 'index.html' : p.slice(1);
  for (const candidate of [name, name + '.html', name + '/index.html', 'index.html']) {
    const file = path.join(PAGE_DIR, candidate);
    if (!file.startsWith(PAGE_DIR + path.sep)) continue;
    if (fs.existsSync(file) && fs.statSync(file).isFile()) return { key: '/' + candidate, file };
  }
  return null;
}

function startServer() {
  const manifest = loadManifest();
  const policy = manifest.policies['/index.html'];
  if (!policy) throw new Error('asset manifest has no policy for /index.html');
  const server = http.createServer((req, res) => {
    const urlPath = new URL(req.url, 'http://x').pathname;
    if (urlPath === '/__test/blank.html') {
      res.writeHead(200, { 'Content-Type': TYPES['.html'], 'Content-Security-Policy': policy });
      res.end(BLANK);
      return;
    }
    const asset = resolveAsset(urlPath);
    if (!asset) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('asset not found: ' + urlPath);
      return;
    }
    const ext = path.extname(asset.key);
    const headers = { 'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (ext === '.html') headers['Content-Security-Policy'] = manifest.policies[asset.key] || policy;
    res.writeHead(200, headers);
    fs.createReadStream(asset.file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ server, baseURL: `http://127.0.0.1:${port}`, manifest });
    });
  });
}

module.exports = { startServer, PAGE_DIR, MANIFEST };

'use strict';
// probe.js tells this service apart from anything else that answers on its port.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { startService } = require('../support/harness');

const PROBE = path.join(__dirname, '..', 'probe.js');

function probe(url) {
  return new Promise((resolve) => {
    execFile(process.execPath, [PROBE, url], { timeout: 10000 }, (err, stdout) =>
      resolve({ code: err ? err.code : 0, stdout }));
  });
}

async function listen(handler) {
  const server = http.createServer(handler);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, url: `http://127.0.0.1:${server.address().port}` };
}

const json = (status, body) => (req, res) => {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
};

test('another server on the port is not taken for the service', async (t) => {
  const others = [
    ['a web server answering 404', (req, res) => {
      res.writeHead(404, { 'Content-Type': 'text/html' });
      res.end('<h1>Not Found</h1>');
    }],
    ['a JSON service with an error text of its own', json(404, { hata: 'Bulunamadı' })],
    ['a JSON service answering 200 with something else', json(200, { status: 'ok', version: 3 })],
  ];
  for (const [name, handler] of others) {
    const { server, url } = await listen(handler);
    t.after(() => server.close());
    const r = await probe(url);
    assert.equal(r.code, 3, name);
    assert.match(r.stdout, /^HTTP (404|200), not/, name);
  }
});

test('the service is recognised with and without a release on offer', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavri-probe-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const versionFile = path.join(dir, 'version.json');
  fs.writeFileSync(versionFile, JSON.stringify({ version: '2.0.0', downloadUrl: 'http://127.0.0.1:1/a.zip' }));
  for (const options of [{}, { versionFile }]) {
    const svc = await startService(options);
    t.after(() => svc.close());
    assert.deepEqual(await probe(svc.url), { code: 0, stdout: '' }, JSON.stringify(options));
  }
});

test('nothing listening is told apart from something else answering', async () => {
  const { server, url } = await listen(() => {});
  await new Promise((r) => server.close(r));
  assert.equal((await probe(url)).code, 1);
});

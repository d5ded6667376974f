'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const { startService, api, createUser } = require('../support/harness');

describe('request handling', () => {
  let svc;
  let user;
  before(async () => {
    svc = await startService();
    user = await createUser(svc, 'istekci');
  });
  after(() => svc.close());

  test('bodies that are not a JSON object are answered 400 with a hata', async () => {
    const cases = [
      ['{"name": ', 'Geçersiz JSON'],
      ['<html></html>', 'Geçersiz JSON'],
      ['[1, 2]', 'Geçersiz istek'],
      ['"metin"', 'Geçersiz istek'],
      ['null', 'Geçersiz istek'],
      ['42', 'Geçersiz istek'],
    ];
    for (const [rawBody, hata] of cases) {
      for (const [p, token] of [['/servers', user.token], ['/login', null], ['/admin/whitelist/add', null]]) {
        const r = await api(svc, 'POST', p, { rawBody, token });
        assert.equal(r.status, 400, `${p} ${rawBody}`);
        assert.equal(r.body.hata, hata);
      }
    }
  });

  test('a body that is not declared as JSON is refused', async () => {
    for (const type of ['text/plain', 'application/x-www-form-urlencoded', undefined]) {
      const headers = type ? { 'Content-Type': type } : {};
      const res = await fetch(`${svc.url}/login`, { method: 'POST', headers, body: '{"username":"istekci","password":"x"}' });
      assert.equal(res.status, 415, String(type));
      assert.equal((await res.json()).hata, 'İstek gövdesi JSON olmalı (Content-Type: application/json)');
    }
    const res = await fetch(`${svc.url}/servers`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json; charset=utf-8', Authorization: `Bearer ${user.token}` },
      body: JSON.stringify({ name: 'Türkçe ğüşiöç' }),
    });
    assert.equal(res.status, 200);
  });

  test('an oversized body is refused with 413 and the service keeps serving', async () => {
    const big = JSON.stringify({ name: 'x'.repeat(64 * 1024) });
    const r = await api(svc, 'POST', '/servers', { rawBody: big, token: user.token });
    assert.equal(r.status, 413);
    assert.equal(r.body.hata, 'İstek çok büyük');
    assert.equal((await api(svc, 'GET', '/servers', { token: user.token })).status, 200);
  });

  test('an oversized body sent in chunks without a length is cut off', async () => {
    const reply = await new Promise((resolve, reject) => {
      const sock = net.connect(svc.port, '127.0.0.1');
      let data = '';
      sock.on('data', (d) => (data += d));
      sock.on('close', () => resolve(data));
      sock.on('error', () => resolve(data));
      sock.write('POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n');
      const chunk = 'a'.repeat(4096);
      let sent = 0;
      const pump = () => {
        if (sent > 64 || sock.destroyed) return sock.end();
        sent++;
        sock.write(`${chunk.length.toString(16)}\r\n${chunk}\r\n`, () => setImmediate(pump));
      };
      pump();
      setTimeout(() => reject(new Error('no reply')), 5000).unref();
    });
    assert.match(reply, /^HTTP\/1\.1 413/);
  });

  test('unknown paths and methods', async () => {
    const cases = [
      ['GET', '/yok', 404, 'Bulunamadı'],
      ['GET', '/', 404, 'Bulunamadı'],
      ['PUT', '/servers', 405, 'Bu yöntem desteklenmiyor'],
      ['GET', '/login', 405, 'Bu yöntem desteklenmiyor'],
      ['GET', '/friends/request', 405, 'Bu yöntem desteklenmiyor'],
    ];
    for (const [method, p, status, hata] of cases) {
      const r = await api(svc, method, p, { token: user.token });
      assert.equal(r.status, status, `${method} ${p}`);
      assert.equal(r.body.hata, hata);
    }
  });

  test('malformed path segments are refused without harm', async () => {
    for (const p of ['/channels/%E0%A4%A/messages', '/servers/%ZZ/leave']) {
      const post = p.startsWith('/servers');
      const r = await api(svc, post ? 'POST' : 'GET', p, { token: user.token, body: post ? {} : undefined });
      assert.equal(r.status, 400, p);
      assert.equal(typeof r.body.hata, 'string');
    }
    assert.equal((await api(svc, 'GET', '/servers', { token: user.token })).status, 200);
  });
});

describe('settings', () => {
  let svc;
  let user;
  before(async () => {
    svc = await startService();
    user = await createUser(svc, 'ayarci');
  });
  after(() => svc.close());

  test('a user without saved settings gets the defaults', async () => {
    const r = await api(svc, 'GET', '/settings', { token: user.token });
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { micLabel: null, speakerLabel: null, pttKeyCode: null, pttEnabled: false, notifications: true });
  });

  test('a saved record comes back as given and stays per user', async () => {
    const other = await createUser(svc, 'digeri');
    const rec = { micLabel: 'Mikrofon (USB Ses Aygıtı)', speakerLabel: 'Hoparlör', pttKeyCode: 192, pttEnabled: true, notifications: false };
    const saved = await api(svc, 'POST', '/settings', { token: user.token, body: rec });
    assert.equal(saved.status, 200);
    assert.equal(saved.body.mesaj, 'Ayarlar kaydedildi');
    assert.deepEqual((await api(svc, 'GET', '/settings', { token: user.token })).body, rec);
    assert.equal((await api(svc, 'GET', '/settings', { token: other.token })).body.micLabel, null);

    const cleared = { micLabel: null, speakerLabel: null, pttKeyCode: null, pttEnabled: false, notifications: true };
    await api(svc, 'POST', '/settings', { token: user.token, body: cleared });
    assert.deepEqual((await api(svc, 'GET', '/settings', { token: user.token })).body, cleared);
  });

  test('wrong types are refused and change nothing', async () => {
    const good = { micLabel: 'A', speakerLabel: 'B', pttKeyCode: 65, pttEnabled: true, notifications: true };
    await api(svc, 'POST', '/settings', { token: user.token, body: good });
    const bad = [
      ['micLabel', 5], ['micLabel', { a: 1 }], ['micLabel', 'x'.repeat(300)],
      ['speakerLabel', true],
      ['pttKeyCode', 65.7], ['pttKeyCode', '65'], ['pttKeyCode', -1], ['pttKeyCode', 256],
      ['pttEnabled', 'true'], ['pttEnabled', 1],
      ['notifications', 'false'],
    ];
    for (const [key, value] of bad) {
      const r = await api(svc, 'POST', '/settings', { token: user.token, body: { ...good, [key]: value } });
      assert.equal(r.status, 400, `${key}=${JSON.stringify(value)}`);
      assert.equal(r.body.hata, `Geçersiz ayar: ${key}`);
    }
    assert.deepEqual((await api(svc, 'GET', '/settings', { token: user.token })).body, good);
  });
});

describe('version', () => {
  let dir;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavri-version-'));
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  test('without a version file the reply is 404 with a hata', async () => {
    const svc = await startService();
    try {
      const r = await api(svc, 'GET', '/version');
      assert.equal(r.status, 404);
      assert.equal(r.body.hata, 'Sürüm bilgisi yok');
    } finally {
      await svc.close();
    }
  });

  test('the configured record is offered, and follows changes of the file', async () => {
    const file = path.join(dir, 'version.json');
    const rec = { version: '1.4.0', downloadUrl: 'http://127.0.0.1:9/tavri.zip', releaseNotes: 'Yenilikler' };
    fs.writeFileSync(file, JSON.stringify(rec));
    const svc = await startService({ versionFile: file });
    try {
      let r = await api(svc, 'GET', '/version');
      assert.equal(r.status, 200);
      assert.deepEqual(r.body, rec);
      fs.writeFileSync(file, JSON.stringify({ ...rec, version: '1.5.0' }));
      r = await api(svc, 'GET', '/version');
      assert.equal(r.body.version, '1.5.0');
      fs.writeFileSync(file, '{ bozuk');
      r = await api(svc, 'GET', '/version');
      assert.equal(r.status, 404);
    } finally {
      await svc.close();
    }
  });

  test('a release archive named in the file is served at the offered URL, and only that file', async () => {
    const archive = path.join(dir, 'tavrichat-1.6.0.zip');
    const bytes = Buffer.from('PK\u0003\u0004 örnek arşiv içeriği');
    fs.writeFileSync(archive, bytes);
    fs.writeFileSync(path.join(dir, 'secret.txt'), 'gizli');
    const file = path.join(dir, 'version-archive.json');
    fs.writeFileSync(file, JSON.stringify({ version: '1.6.0', archive: 'tavrichat-1.6.0.zip' }));
    const svc = await startService({ versionFile: file });
    try {
      const r = await api(svc, 'GET', '/version');
      assert.equal(r.body.downloadUrl, `${svc.url}/download/tavrichat-1.6.0.zip`);
      assert.equal(r.body.releaseNotes, '');
      const res = await fetch(r.body.downloadUrl);
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('content-length'), String(bytes.length));
      assert.deepEqual(Buffer.from(await res.arrayBuffer()), bytes);
      for (const p of ['/download/secret.txt', '/download/..%2Fsecret.txt', '/download/version-archive.json']) {
        assert.equal((await api(svc, 'GET', p)).status, 404, p);
      }
    } finally {
      await svc.close();
    }
  });
});

'use strict';
// The service as the client's integration tests start it: a child process
// that prints its address and is set up through the admin endpoints.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

const SERVER = path.join(__dirname, '..', 'server.js');

/**
 * Starts server.js; resolves { child, url, lines, stderr(), closed } once the address line is
 * out. `closed` resolves when the process has ended and all of its output has been read.
 */
function spawnService(args, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [SERVER, ...args], {
      env: { PATH: process.env.PATH, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const lines = [];
    let stderr = '';
    const closed = new Promise((r) => child.on('close', r));
    child.stderr.on('data', (d) => (stderr += d));
    const rl = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`no address line; stderr: ${stderr}`));
    }, 10000);
    rl.on('line', (line) => {
      lines.push(line);
      const m = /^listening (http:\/\/127\.0\.0\.1:(\d+))$/.exec(line);
      if (m && lines.length === 1) {
        clearTimeout(timer);
        resolve({ child, url: m[1], lines, rl, stderr: () => stderr, closed });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`exited with ${code} before listening; stderr: ${stderr}`));
    });
  });
}

function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    child.once('exit', (code, signal) => resolve(code ?? signal));
    child.kill('SIGTERM');
  });
}

async function post(url, body) {
  const res = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
}

describe('command line', () => {
  test('prints its address, takes the admin key from the environment, and users can be set up', async () => {
    const key = 'cli-admin-key-0123456789';
    const svc = await spawnService(['--host', '127.0.0.1', '--port', '0', '--db', ':memory:'],
      { TAVRI_ADMIN_KEY: key, TAVRI_ADMINS: 'yonetici, baska' });
    try {
      assert.equal((await post(`${svc.url}/admin/whitelist/add`, { adminKey: key, username: 'yonetici' })).status, 200);
      assert.equal((await post(`${svc.url}/register`, { username: 'yonetici', password: 'sifre-123456' })).status, 200);
      const login = await post(`${svc.url}/login`, { username: 'yonetici', password: 'sifre-123456' });
      assert.equal(login.status, 200);
      assert.equal(login.body.isAdmin, true);
      assert.equal((await post(`${svc.url}/admin/whitelist/add`, { adminKey: 'wrong', username: 'x1' })).status, 403);
      assert.ok(!svc.stderr().includes(key), 'the admin key is never logged');
      assert.ok(!svc.stderr().includes(login.body.token));
    } finally {
      assert.equal(await stop(svc.child), 0);
    }
  });

  test('without TAVRI_ADMIN_KEY the admin endpoints are closed', async () => {
    const svc = await spawnService(['--port', '0', '--db', ':memory:']);
    try {
      const r = await post(`${svc.url}/admin/whitelist/add`, { adminKey: '', username: 'biri' });
      assert.equal(r.status, 403);
      assert.equal(r.body.hata, 'Yönetici anahtarı bu sunucuda tanımlı değil');
    } finally {
      await stop(svc.child);
    }
  });

  test('--demo seeds users whose printed passwords log in and see content', async () => {
    const svc = await spawnService(['--port', '0', '--db', ':memory:', '--demo']);
    try {
      // The demo lines follow the address line; wait for both.
      const demoLine = /^demo: kullanıcı (\S+), şifre (\S+)$/;
      const demoLines = () => svc.lines.map((l) => demoLine.exec(l)).filter(Boolean);
      await new Promise((resolve) => {
        const check = () => {
          if (demoLines().length < 2) return;
          svc.rl.off('line', check);
          resolve();
        };
        svc.rl.on('line', check);
        check();
      });
      const creds = demoLines();
      assert.deepEqual(creds.map((m) => m[1]), ['ali', 'veli']);
      const login = await post(`${svc.url}/login`, { username: creds[0][1], password: creds[0][2] });
      assert.equal(login.status, 200);
      const auth = { Authorization: `Bearer ${login.body.token}` };
      const servers = await (await fetch(`${svc.url}/servers`, { headers: auth })).json();
      assert.equal(servers.length, 1);
      assert.ok(servers[0].channels.length > 0 && servers[0].voiceChannels.length > 0);
      const msgs = await (await fetch(`${svc.url}/channels/ch:${servers[0].channels[0].id}/messages`, { headers: auth })).json();
      assert.ok(msgs.length > 0);
      const friends = await (await fetch(`${svc.url}/friends`, { headers: auth })).json();
      assert.deepEqual(friends.friends.map((f) => f.username), ['veli']);
      const dm = await (await fetch(`${svc.url}/channels/dm:ali%7Cveli/messages`, { headers: auth })).json();
      assert.ok(dm.length > 0);
    } finally {
      await stop(svc.child);
    }
  });

  test('--demo-file: the demo passwords and the admin key are made once, owner-only, and sign in on every start', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavri-demo-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const db = path.join(dir, 'service.sqlite');
    const file = path.join(dir, 'demo.json');
    // A database seeded by an earlier run without the file, whose passwords were shown once.
    await stop((await spawnService(['--port', '0', '--db', db, '--demo'])).child);

    let kept = null;
    const starts = [
      { name: 'first start, over that database', before: () => assert.ok(!fs.existsSync(file)) },
      { name: 'second start', before: () => {} },
      { name: 'the file made readable by others', before: () => fs.chmodSync(file, 0o644) },
      { name: 'the database removed', before: () => ['', '-wal', '-shm'].forEach((x) => fs.rmSync(db + x, { force: true })) },
    ];
    for (const { name, before } of starts) {
      before();
      const svc = await spawnService(['--port', '0', '--db', db, '--demo-file', file], { TAVRI_ADMINS: 'ali' });
      try {
        assert.equal(fs.statSync(file).mode & 0o777, 0o600, name);
        const text = fs.readFileSync(file, 'utf8');
        kept ??= text;
        assert.equal(text, kept, `${name}: the file is kept as it was made`);
        const { adminKey, users } = JSON.parse(text);
        assert.deepEqual(Object.keys(users), ['ali', 'veli']);
        for (const [user, password] of Object.entries(users)) {
          const login = await post(`${svc.url}/login`, { username: user, password });
          assert.equal(login.status, 200, `${name}: ${user} signs in with the password in the file`);
          assert.equal(login.body.isAdmin, user === 'ali', `${name}: ${user} isAdmin`);
        }
        const list = await fetch(`${svc.url}/admin/whitelist?adminKey=${encodeURIComponent(adminKey)}`);
        assert.equal(list.status, 200, `${name}: the file's admin key opens the admin endpoints`);
        assert.equal((await stop(svc.child)), 0);
        await svc.closed;
        const output = `${svc.lines.join('\n')}\n${svc.stderr()}`;
        for (const secret of [adminKey, ...Object.values(users)]) {
          assert.ok(!output.includes(secret), `${name}: a secret of the file is in the output`);
        }
        assert.ok(svc.lines.includes(`demo: kullanıcı adları, şifreleri ve yönetici anahtarı ${file} dosyasında`), name);
      } finally {
        await stop(svc.child);
      }
    }
  });

  test('bad arguments stop it with a usage line', async () => {
    for (const args of [['--port', 'abc', '--db', ':memory:'], ['--port', '0'], ['--bogus']]) {
      const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
      let err = '';
      child.stderr.on('data', (d) => (err += d));
      const code = await new Promise((r) => child.on('exit', r));
      assert.equal(code, 2, args.join(' '));
      assert.match(err, /usage: node server\.js/);
    }
  });
});

#!/usr/bin/env node
'use strict';
// Login-flood benchmark: many wrong logins at once from several loopback
// addresses, then one real user's login from an address that made no wrong
// attempt; prints that login's latency over several runs next to its goal and
// exits non-zero when the median misses it.
//
//   node bench/loginflood.js [--runs 5] [--addresses 16] [--per-address 40]
//
// Each run seeds a temporary database with one user (production scrypt cost),
// starts its own service on a free port of 127.0.0.1, times one calm login,
// sends the flood from 127.0.0.2, 127.0.0.3, ... (all loopback on Linux), then
// times the real user's login from 127.0.0.1 while the flood is still being
// answered, and stops the service.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { performance } = require('node:perf_hooks');
const { openStore } = require('../src/store');
const auth = require('../src/auth');

const GOAL_MS = 1000;
const LIMIT_MS = 300_000;
const USER = 'gercek';
const PASSWORD = 'gercek-sifre-42';

function options() {
  const o = { runs: 5, addresses: 16, 'per-address': 40 };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    const value = Number(argv[i + 1]);
    if (!(name in o) || !Number.isInteger(value) || value < 1) {
      console.error('usage: node bench/loginflood.js [--runs N] [--addresses N] [--per-address N]');
      process.exit(2);
    }
    o[name] = value;
  }
  o.addresses = Math.min(o.addresses, 250);
  return o;
}

async function seed(file) {
  const store = openStore(file);
  const hash = await auth.hashPassword(PASSWORD);
  store.insertUser(USER, USER, hash);
  store.close();
}

function startService(db) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--host', '127.0.0.1', '--port', '0', '--db', db], {
      env: { PATH: process.env.PATH },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^listening http:\/\/127\.0\.0\.1:(\d+)$/.exec(line);
      if (m) resolve({ child, port: Number(m[1]) });
    });
    child.on('exit', (code) => reject(new Error(`service exited with ${code}`)));
  });
}

function stopService(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve();
      return;
    }
    child.once('exit', resolve);
    child.kill('SIGKILL');
  });
}

/**
 * One POST /login from `from` on its own connection. `sent` resolves once the
 * request is written; `answer` resolves to the status (0 when the connection
 * failed, as it does for the flood's leftovers when the service stops).
 */
function login(port, from, username, password) {
  const body = JSON.stringify({ username, password });
  let sent;
  const written = new Promise((r) => (sent = r));
  const answer = new Promise((resolve) => {
    const req = http.request({
      host: '127.0.0.1', port, localAddress: from, method: 'POST', path: '/login', agent: false,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
      res.on('error', () => resolve(0));
    });
    req.on('error', () => {
      sent();
      resolve(0);
    });
    req.on('finish', sent);
    req.end(body);
  });
  return { sent: written, answer };
}

async function timedLogin(port, from) {
  const t0 = performance.now();
  const status = await login(port, from, USER, PASSWORD).answer;
  return { status, ms: performance.now() - t0 };
}

async function run(o) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavri-bench-'));
  const db = path.join(dir, 'bench.db');
  await seed(db);
  const { child, port } = await startService(db);
  try {
    const calm = await timedLogin(port, '127.0.0.1');
    const flood = [];
    for (let k = 0; k < o['per-address']; k++) {
      for (let a = 0; a < o.addresses; a++) {
        flood.push(login(port, `127.0.0.${a + 2}`, `isim${a}x${k}`, 'tahmin-123456'));
      }
    }
    const answered = { n: 0 };
    const statuses = {};
    for (const f of flood) f.answer.then((s) => {
      answered.n += 1;
      statuses[s] = (statuses[s] ?? 0) + 1;
    });
    await Promise.all(flood.map((f) => f.sent));
    // Let the service read the flood before the real user comes.
    await new Promise((r) => setTimeout(r, 200));
    const before = answered.n;
    const during = await timedLogin(port, '127.0.0.1');
    return { calm, during, answeredBefore: before, answeredAfter: answered.n, total: flood.length, statuses: { ...statuses } };
  } finally {
    await stopService(child);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

async function main() {
  const o = options();
  const guard = setTimeout(() => {
    console.error(`stopped: over ${LIMIT_MS / 1000} s`);
    process.exit(1);
  }, LIMIT_MS);
  guard.unref();
  const flood = o.addresses * o['per-address'];
  console.log(`flood: ${flood} wrong logins at once from ${o.addresses} addresses (127.0.0.2-${o.addresses + 1}); real user from 127.0.0.1`);
  const during = [];
  const calm = [];
  let valid = true;
  for (let i = 0; i < o.runs; i++) {
    const r = await run(o);
    calm.push(r.calm.ms);
    during.push(r.during.ms);
    const codes = Object.entries(r.statuses).map(([s, n]) => `${s}x${n}`).join(' ') || 'none';
    console.log(`run ${i + 1}: calm ${r.calm.ms.toFixed(0)} ms; during flood ${r.during.ms.toFixed(0)} ms (status ${r.during.status}); ` +
      `flood answered ${r.answeredAfter} of ${r.total} by then (${codes})`);
    // A login that failed, or a flood that was over before the real user came, measured nothing.
    if (r.calm.status !== 200 || r.during.status !== 200 || r.answeredBefore >= r.total) valid = false;
  }
  const spread = (xs) => `min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}`;
  const m = median(during);
  console.log(`calm login, no flood: median ${median(calm).toFixed(0)} ms (${spread(calm)}) over ${o.runs} runs`);
  console.log(`real user's login during the flood: median ${m.toFixed(0)} ms (${spread(during)}) over ${o.runs} runs; ` +
    `goal <= ${GOAL_MS} ms: ${m <= GOAL_MS ? 'met' : 'MISSED'}`);
  if (!valid) console.log('invalid: a login was refused, or the flood was over before the real user logged in');
  process.exitCode = valid && m <= GOAL_MS ? 0 : 1;
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

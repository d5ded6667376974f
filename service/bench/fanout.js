#!/usr/bin/env node
'use strict';
// Fan-out benchmark: many connected clients in one text channel, a few of them
// sending at a steady pace; prints delivered messages per second and the
// delivery latency (send to receive, both ends in this process).
//
//   node bench/fanout.js [--clients 200] [--senders 20] [--messages 50] [--rate 15]
//
// --messages is per sender, --rate is messages per second per sender (the
// service allows a sustained 20 per user). Seeds a temporary database with the
// users, their sessions and one server (registering 200 users through scrypt
// would take most of a minute), starts its own service on a free loopback port
// on that database, and removes both at the end.

const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { performance } = require('node:perf_hooks');
const { io: ioClient } = require('socket.io-client');
const { openStore } = require('../src/store');
const auth = require('../src/auth');

const LIMIT_MS = 120_000;

function options() {
  const o = { clients: 200, senders: 20, messages: 50, rate: 15 };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    const value = Number(argv[i + 1]);
    if (!(name in o) || !Number.isInteger(value) || value < 1) {
      console.error('usage: node bench/fanout.js [--clients N] [--senders N] [--messages N] [--rate N]');
      process.exit(2);
    }
    o[name] = value;
  }
  o.clients = Math.min(o.clients, 1000);
  o.senders = Math.min(o.senders, o.clients);
  return o;
}

/** Users named bench0000.., all friends of the first, all members of its server with one text channel. */
async function seed(file, count) {
  const store = openStore(file);
  const hash = await auth.hashPassword(crypto.randomBytes(12).toString('hex'));
  const users = [];
  let channelId;
  store.transaction(() => {
    for (let i = 0; i < count; i++) {
      const username = `bench${String(i).padStart(4, '0')}`;
      const id = store.insertUser(username, username, hash);
      const token = auth.newToken();
      store.addToken(auth.tokenHash(token), id, 3600 * 1000);
      users.push({ id, username, token });
    }
    const serverId = store.insertServer('bench', users[0].id);
    channelId = store.insertChannel(serverId, 'genel');
    for (const u of users.slice(1)) {
      store.addFriendship(users[0].id, u.id);
      store.addMember(serverId, u.id);
    }
  });
  store.close();
  return { users, channelId };
}

function startService(db) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--host', '127.0.0.1', '--port', '0', '--db', db], {
      env: { PATH: process.env.PATH },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^listening (\S+)$/.exec(line);
      if (m) resolve({ child, url: m[1] });
    });
    child.on('exit', (code) => reject(new Error(`service exited with ${code}`)));
  });
}

/** Runs fn over items with at most `width` in flight. */
async function pool(items, width, fn) {
  let next = 0;
  const workers = Array.from({ length: width }, async () => {
    while (next < items.length) {
      const i = next++;
      await fn(items[i], i);
    }
  });
  await Promise.all(workers);
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function main() {
  const o = options();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavri-bench-'));
  const db = path.join(dir, 'bench.db');
  const t0 = performance.now();
  const { users, channelId } = await seed(db, o.clients);
  const setupMs = performance.now() - t0;
  const { child, url } = await startService(db);
  const guard = setTimeout(() => {
    console.error(`stopped: over ${LIMIT_MS / 1000} s`);
    child.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
    process.exit(1);
  }, LIMIT_MS);
  const sockets = [];
  try {
    const channel = `ch:${channelId}`;
    const total = o.senders * o.messages;
    const expected = total * o.clients;
    const sentAt = new Float64Array(total);
    const latencies = new Float64Array(expected);
    let received = 0;
    let lastAt = 0;
    let done;
    const allIn = new Promise((r) => (done = r));

    await pool(users, 20, (u) => new Promise((resolve, reject) => {
      const s = ioClient(url, { transports: ['websocket'], auth: { token: u.token }, reconnection: false, forceNew: true });
      s.on('new_message', (m) => {
        if (m.channel !== channel) return;
        const seq = Number(m.message.slice(2));
        const t = performance.now();
        latencies[received++] = t - sentAt[seq];
        lastAt = t;
        if (received === expected) done();
      });
      s.once('connect', resolve);
      s.once('connect_error', reject);
      sockets.push(s);
    }));
    await new Promise((r) => setTimeout(r, 500));

    console.log(`setup: ${o.clients} users seeded in ${(setupMs / 1000).toFixed(1)} s; ${sockets.length} clients connected`);
    const start = performance.now();
    const interval = 1000 / o.rate;
    for (let s = 0; s < o.senders; s++) {
      const sock = sockets[s];
      let k = 0;
      const tick = () => {
        const seq = s * o.messages + k;
        sentAt[seq] = performance.now();
        sock.emit('send_message', { channel, message: `b:${seq}` });
        if (++k < o.messages) setTimeout(tick, interval);
      };
      setTimeout(tick, (interval * s) / o.senders);
    }
    let waitTimer;
    const waitLimit = new Promise((r) => (waitTimer = setTimeout(r, Math.max(20_000, (o.messages / o.rate) * 4000))));
    await Promise.race([allIn, waitLimit]);
    clearTimeout(waitTimer);

    const elapsed = ((lastAt || performance.now()) - start) / 1000;
    const lat = Array.from(latencies.subarray(0, received)).sort((a, b) => a - b);
    console.log(`sent: ${total} messages from ${o.senders} senders at ${o.rate}/s each into one channel of ${o.clients} members`);
    console.log(`delivered: ${received} of ${expected} in ${elapsed.toFixed(2)} s = ${Math.round(received / elapsed)} msgs/s`);
    console.log(`latency ms: p50 ${percentile(lat, 50).toFixed(2)}  p99 ${percentile(lat, 99).toFixed(2)}  max ${(lat.at(-1) ?? NaN).toFixed(2)}`);
    if (received < expected) process.exitCode = 1;
  } finally {
    clearTimeout(guard);
    for (const s of sockets) s.close();
    await new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill('SIGTERM');
    });
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

'use strict';
// Test scaffolding: an in-process service, a REST caller, users and
// Socket.IO clients that record every event they receive.

const http = require('node:http');
const { io: ioClient } = require('socket.io-client');
const { start } = require('../src/app');

const ADMIN_KEY = 'test-admin-key-7f3a9c';
// Cheap scrypt parameters keep the suite fast; production uses the defaults.
const TEST_COST = { N: 1024, r: 8, p: 1 };
const PASSWORD = 'gizli-sifre-1';

async function startService(options = {}) {
  const logs = [];
  const svc = await start({
    port: 0,
    db: ':memory:',
    adminKey: ADMIN_KEY,
    scryptCost: TEST_COST,
    log: (line) => logs.push(line),
    ...options,
  });
  svc.logs = logs;
  svc.clients = [];
  const close = svc.close;
  svc.close = async () => {
    for (const c of svc.clients) c.close();
    await close();
  };
  return svc;
}

/** One REST call. Returns { status, body } with body parsed when it is JSON. */
async function api(svc, method, path, { body, token, rawBody, headers = {} } = {}) {
  const h = { ...headers };
  if (token) h.Authorization = `Bearer ${token}`;
  let payload;
  if (rawBody !== undefined) payload = rawBody;
  else if (body !== undefined) payload = JSON.stringify(body);
  if (payload !== undefined) h['Content-Type'] = 'application/json';
  const res = await fetch(svc.url + path, { method, headers: h, body: payload });
  const text = await res.text();
  let parsed = text;
  try {
    parsed = JSON.parse(text);
  } catch {
    /* not JSON: keep the text */
  }
  return { status: res.status, body: parsed };
}

/**
 * One REST call from the local address `from` (any of 127.0.0.0/8 on Linux),
 * on a connection of its own. Returns { status, body } like `api`.
 */
function apiFrom(svc, from, method, path, { body, headers = {} } = {}) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  const h = { ...headers };
  if (payload !== undefined) {
    h['Content-Type'] = 'application/json';
    h['Content-Length'] = Buffer.byteLength(payload);
  }
  const { hostname, port } = new URL(svc.url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: hostname, port, localAddress: from, method, path, headers: h, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed = text;
        try {
          parsed = JSON.parse(text);
        } catch {
          /* not JSON: keep the text */
        }
        resolve({ status: res.statusCode, body: parsed });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(payload);
  });
}

async function createUser(svc, username, password = PASSWORD) {
  const add = await api(svc, 'POST', '/admin/whitelist/add', { body: { adminKey: ADMIN_KEY, username } });
  if (add.status !== 200) throw new Error(`whitelist ${username}: ${JSON.stringify(add.body)}`);
  const reg = await api(svc, 'POST', '/register', { body: { username, password } });
  if (reg.status !== 200) throw new Error(`register ${username}: ${JSON.stringify(reg.body)}`);
  const login = await api(svc, 'POST', '/login', { body: { username, password } });
  if (login.status !== 200) throw new Error(`login ${username}: ${JSON.stringify(login.body)}`);
  return { username: login.body.username, token: login.body.token };
}

async function makeFriends(svc, a, b) {
  const r1 = await api(svc, 'POST', '/friends/request', { token: a.token, body: { username: b.username } });
  const r2 = await api(svc, 'POST', '/friends/accept', { token: b.token, body: { username: a.username } });
  if (r1.status !== 200 || r2.status !== 200) throw new Error('friendship failed');
}

/** A connected client that keeps every received event until a test takes it. */
class Client {
  constructor(socket) {
    this.socket = socket;
    this.events = [];
    this.waiters = [];
    socket.onAny((event, payload) => {
      this.events.push({ event, payload });
      this.waiters = this.waiters.filter((w) => !w.check());
    });
  }

  emit(event, payload) {
    this.socket.emit(event, payload);
  }

  /** The first unconsumed event of that name (and matching `pred`), waiting up to `ms`. */
  take(event, pred = () => true, ms = 3000) {
    return new Promise((resolve, reject) => {
      const waiter = {
        check: () => {
          const i = this.events.findIndex((e) => e.event === event && pred(e.payload));
          if (i < 0) return false;
          const [found] = this.events.splice(i, 1);
          clearTimeout(waiter.timer);
          resolve(found.payload);
          return true;
        },
      };
      if (waiter.check()) return;
      waiter.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`no "${event}" within ${ms} ms; have: ${JSON.stringify(this.events.map((e) => e.event))}`));
      }, ms);
      this.waiters.push(waiter);
    });
  }

  /** Unconsumed events of a name received so far. */
  pending(event) {
    return this.events.filter((e) => e.event === event).map((e) => e.payload);
  }

  /** Drops everything received so far. */
  clear() {
    this.events = [];
  }

  close() {
    this.socket.close();
  }
}

/** Connects with the given auth; resolves a Client or rejects with the CONNECT_ERROR. */
function connect(svc, auth) {
  return new Promise((resolve, reject) => {
    const socket = ioClient(svc.url, {
      transports: ['websocket'],
      auth: typeof auth === 'string' ? { token: auth } : auth,
      reconnection: false,
      forceNew: true,
      timeout: 5000,
    });
    // Wrap before the connection completes so that no early event is missed.
    const client = new Client(socket);
    svc.clients.push(client);
    socket.once('connect', () => resolve(client));
    socket.once('connect_error', (err) => {
      socket.close();
      reject(err);
    });
  });
}

/**
 * Round trip through the service for `client`: events emitted by the service to
 * this client before the answer to this probe have arrived once it resolves.
 */
async function sync(client) {
  client.emit('join_voice', { voiceChannel: 'vc:0' });
  await client.take('request_refused', (p) => p.event === 'join_voice' && p.voiceChannel === 'vc:0');
}

module.exports = { ADMIN_KEY, PASSWORD, startService, api, apiFrom, createUser, makeFriends, connect, sync };

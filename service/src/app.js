'use strict';
// Puts the pieces together: store, REST handler, Socket.IO server.

const http = require('node:http');
const { Server } = require('socket.io');
const { openStore } = require('./store');
const { buildRouter } = require('./api');
const { createHandler } = require('./http');
const { Realtime } = require('./realtime');
const { seedDemo } = require('./demo');
const { DEFAULT_COST, FailureLimiter, dummyHash } = require('./auth');
const { PasswordQueue } = require('./passwordqueue');
const { isUsername, usernameKey } = require('./validate');

const SOCKET_MAX_BYTES = 128 * 1024;
const RECOVERY_MS = 2 * 60 * 1000;

function parseAdmins(admins) {
  const list = Array.isArray(admins) ? admins : String(admins ?? '').split(',');
  return new Set(list.map((s) => String(s).trim()).filter(isUsername).map(usernameKey));
}

function formatUrl(host, port) {
  return host.includes(':') ? `http://[${host}]:${port}` : `http://${host}:${port}`;
}

/**
 * Starts the service. Options: host, port (0 = any free port), db (file path
 * or ":memory:"), demo, demoPasswords (the demo users' passwords, name to password; random
 * without it), adminKey, admins (array or comma-separated text), versionFile, log (function
 * for error lines), scryptCost (tests only), pingIntervalMs and pingTimeoutMs (the realtime
 * heartbeat; tests shorten it), recoveryMs (how long a dropped realtime connection's session
 * and missed events are kept for its return).
 * Resolves to { host, port, url, demo, store, passwordQueue, close() }.
 */
async function start(options = {}) {
  const host = options.host ?? '127.0.0.1';
  const port = options.port ?? 3000;
  const store = openStore(options.db ?? ':memory:');
  const log = options.log ?? ((line) => process.stderr.write(`${line}\n`));

  const app = {
    store,
    log,
    adminKey: typeof options.adminKey === 'string' && options.adminKey.length > 0 ? options.adminKey : null,
    admins: parseAdmins(options.admins),
    versionFile: options.versionFile || null,
    scryptCost: options.scryptCost ?? DEFAULT_COST,
    // Failed logins per address and name, per name from any address, and
    // password checks per address whatever the name (each one costs a full
    // scrypt run).
    loginLimiter: new FailureLimiter({ limit: 10, windowMs: 10 * 60 * 1000 }),
    nameLimiter: new FailureLimiter({ limit: 20, windowMs: 10 * 60 * 1000 }),
    addressLimiter: new FailureLimiter({ limit: 50, windowMs: 10 * 60 * 1000 }),
    passwordQueue: null,
    adminLimiter: new FailureLimiter({ limit: 20, windowMs: 10 * 60 * 1000 }),
    realtime: null,
    baseUrl: () => formatUrl(host, server.address().port),
  };

  // An address's recent failures push its queued checks back behind everyone else's.
  app.passwordQueue = new PasswordQueue({
    concurrency: options.passwordConcurrency,
    maxWaiting: options.passwordQueueLimit,
    burden: (address) => app.addressLimiter.recent(address).length,
  });

  // Made now rather than by the first login for an unknown name, which would
  // hold its slot in the queue for two hashes.
  await dummyHash(app.scryptCost);

  let demo = null;
  if (options.demo) demo = await seedDemo(store, app.scryptCost, options.demoPasswords ?? null);

  const server = http.createServer({ maxHeaderSize: 16 * 1024 }, createHandler(app, buildRouter()));
  server.headersTimeout = 10_000;
  server.requestTimeout = 30_000;
  server.keepAliveTimeout = 5_000;

  const io = new Server(server, {
    transports: ['websocket'],
    serveClient: false,
    maxHttpBufferSize: SOCKET_MAX_BYTES,
    connectTimeout: 10_000,
    pingInterval: options.pingIntervalMs ?? 25_000,
    pingTimeout: options.pingTimeoutMs ?? 20_000,
    // A client back after a short outage gets the events it missed. Its token is checked
    // again all the same: it may have expired, or its account gone, meanwhile.
    connectionStateRecovery: {
      maxDisconnectionDuration: options.recoveryMs ?? RECOVERY_MS,
      skipMiddlewares: false,
    },
  });
  app.realtime = new Realtime(io, app);

  const purge = setInterval(() => store.purgeExpiredTokens(), 3600 * 1000);
  purge.unref();

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const actualPort = server.address().port;

  let closing = null;
  function close() {
    if (!closing) {
      closing = new Promise((resolve) => {
        clearInterval(purge);
        app.realtime.close();
        io.close(() => {
          store.close();
          resolve();
        });
        server.closeAllConnections();
      });
    }
    return closing;
  }

  return { host, port: actualPort, url: formatUrl(host, actualPort), demo, store, passwordQueue: app.passwordQueue, close };
}

module.exports = { start };

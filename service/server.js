#!/usr/bin/env node
'use strict';
// Tavri Chat reference service.
//   node server.js --host 127.0.0.1 --port 3000 --db PATH [--demo | --demo-file FILE]
// --demo-file keeps the demo users' passwords and an admin key in FILE (owner-only), made on
// the first start and used on every later one.
// Environment: TAVRI_ADMIN_KEY (admin key; admin endpoints are closed without it; with
// --demo-file, the file's key unless this is set),
// TAVRI_ADMINS (comma-separated usernames that log in as administrators),
// TAVRI_VERSION_FILE (JSON file with the offered release),
// TAVRI_PING_INTERVAL_MS and TAVRI_PING_TIMEOUT_MS (the realtime heartbeat, 25000 and 20000).

const { start } = require('./src/app');
const { openDemoFile } = require('./src/demofile');

const USAGE = 'usage: node server.js --host HOST --port PORT --db PATH [--demo | --demo-file FILE]';

function parseArgs(argv) {
  const opts = { host: '127.0.0.1', port: 3000, db: null, demo: false, demoFile: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--host') opts.host = value();
    else if (arg === '--port') {
      const text = value();
      if (!/^[0-9]{1,5}$/.test(text) || Number(text) > 65535) throw new Error(`bad port: ${text}`);
      opts.port = Number(text);
    } else if (arg === '--db') opts.db = value();
    else if (arg === '--demo') opts.demo = true;
    else if (arg === '--demo-file') {
      opts.demoFile = value();
      opts.demo = true;
    }
    else if (arg === '--help' || arg === '-h') {
      process.stdout.write(`${USAGE}\n`);
      process.exit(0);
    } else throw new Error(`unknown argument: ${arg}`);
  }
  if (!opts.db) throw new Error('--db is required (a file path, or :memory:)');
  return opts;
}

/** A whole number of milliseconds from the environment; undefined when unset or not one. */
function positiveMs(text) {
  if (!text || !/^[0-9]{1,9}$/.test(text) || Number(text) === 0) return undefined;
  return Number(text);
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  const envKey = process.env.TAVRI_ADMIN_KEY || null;
  if (envKey && envKey.length < 12) {
    process.stderr.write('warning: TAVRI_ADMIN_KEY is short; use a long random key outside tests\n');
  }
  const demoFile = opts.demoFile ? openDemoFile(opts.demoFile) : null;
  if (demoFile && demoFile.fixed) {
    process.stderr.write(`warning: ${opts.demoFile} was readable by others; it is owner-only now\n`);
  }
  const service = await start({
    ...opts,
    demoPasswords: demoFile ? demoFile.users : null,
    adminKey: envKey || (demoFile && demoFile.adminKey),
    admins: process.env.TAVRI_ADMINS || '',
    versionFile: process.env.TAVRI_VERSION_FILE || null,
    pingIntervalMs: positiveMs(process.env.TAVRI_PING_INTERVAL_MS),
    pingTimeoutMs: positiveMs(process.env.TAVRI_PING_TIMEOUT_MS),
  });
  process.stdout.write(`listening ${service.url}\n`);
  if (demoFile) {
    // The secrets stay in the file: this output may well end up in a log.
    process.stdout.write(`demo: kullanıcı adları, şifreleri ve yönetici anahtarı ${opts.demoFile} dosyasında\n`);
  } else if (opts.demo) {
    if (service.demo) {
      for (const [name, password] of Object.entries(service.demo)) {
        process.stdout.write(`demo: kullanıcı ${name}, şifre ${password}\n`);
      }
    } else {
      process.stdout.write('demo: veriler zaten var; ali ve veli önceki şifreleriyle giriş yapabilir\n');
    }
  }
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    service.close().then(() => process.exit(0));
    setTimeout(() => process.exit(0), 3000).unref();
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err) => {
  process.stderr.write(`failed to start: ${err && err.message ? err.message : err}\n`);
  process.exit(1);
});

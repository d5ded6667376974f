#!/usr/bin/env node
'use strict';
// Does this reference service answer at an address?
//   node probe.js URL
// Asks URL/version, which this service answers with its version record (status 200) or, when
// no release is offered, with status 404 and its own "no version" error. Exit status: 0 when
// that is the reply; 1 when nothing answers there (connection refused, unknown host); 3 when
// something else answers, with what it answered on standard output.

const T = require('./src/texts');
const { isPlainObject } = require('./src/validate');

const TIME_LIMIT_MS = 2000;
const NOTHING_THERE = new Set(['ECONNREFUSED', 'ENOTFOUND', 'EAI_AGAIN', 'EHOSTUNREACH', 'ENETUNREACH', 'EADDRNOTAVAIL']);

/** Why a reply to GET /version is not this service's, or null when it is. */
function notOurs(status, text) {
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    return `HTTP ${status}, not JSON`;
  }
  if (status === 200 && isPlainObject(body) &&
      ['version', 'downloadUrl', 'releaseNotes'].every((k) => typeof body[k] === 'string')) return null;
  if (status === 404 && isPlainObject(body) && body.hata === T.noVersion) return null;
  return `HTTP ${status}, not a version record`;
}

async function main() {
  const base = process.argv[2] ?? '';
  let url;
  try {
    url = new URL('version', base.endsWith('/') ? base : `${base}/`);
  } catch {
    process.stderr.write('usage: node probe.js URL\n');
    return 2;
  }
  let status;
  let text;
  try {
    const res = await fetch(url, { redirect: 'manual', signal: AbortSignal.timeout(TIME_LIMIT_MS) });
    status = res.status;
    text = await res.text();
  } catch (err) {
    const code = err && err.cause && err.cause.code;
    if (NOTHING_THERE.has(code)) return 1;
    process.stdout.write(`${err && err.name === 'TimeoutError' ? 'no reply within 2 s' : code || String(err)}\n`);
    return 3;
  }
  const why = notOurs(status, text);
  if (why === null) return 0;
  process.stdout.write(`${why}\n`);
  return 3;
}

main().then((code) => process.exit(code));

'use strict';
// The demo file of a local run: the demo users' passwords and the admin key, made once and
// kept beside the database so that every later run signs in with the same ones. It holds
// secrets in the clear, so it is owner-only (0600) and its contents are never logged.

const crypto = require('node:crypto');
const fs = require('node:fs');
const { DEMO_USERS, newPassword } = require('./demo');
const { isPassword, isPlainObject } = require('./validate');

const OWNER_ONLY = 0o600;
const MAX_BYTES = 16 * 1024;

function parse(file, text) {
  let rec;
  try {
    rec = JSON.parse(text);
  } catch {
    rec = null;
  }
  const users = isPlainObject(rec) && isPlainObject(rec.users) ? rec.users : null;
  if (!users || typeof rec.adminKey !== 'string' || rec.adminKey.length < 12 ||
      !DEMO_USERS.every((name) => isPassword(users[name]))) {
    // Its contents are secrets: they are not repeated here.
    throw new Error(`${file} is not a demo file of this service; remove it and a new one is made`);
  }
  return { adminKey: rec.adminKey, users: Object.fromEntries(DEMO_USERS.map((name) => [name, users[name]])) };
}

function read(file) {
  const fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile() || stat.size > MAX_BYTES) throw new Error(`${file} is not a demo file of this service`);
    let fixed = false;
    if ((stat.mode & 0o077) !== 0) {
      fs.fchmodSync(fd, OWNER_ONLY);
      fixed = true;
    }
    return { ...parse(file, fs.readFileSync(fd, 'utf8')), fixed };
  } finally {
    fs.closeSync(fd);
  }
}

/**
 * The demo file at `file`, made when there is none. Resolves to { adminKey, users (name to
 * password), created, fixed }: `created` when this call made it, `fixed` when it was readable
 * by others and is owner-only now.
 */
function openDemoFile(file) {
  try {
    return { ...read(file), created: false };
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
  }
  const rec = {
    adminKey: crypto.randomBytes(24).toString('base64url'),
    users: Object.fromEntries(DEMO_USERS.map((name) => [name, newPassword()])),
  };
  // Written whole under a name of its own, owner-only from the start, then linked into place:
  // a run that starts at the same moment finds either no file or a complete one, and keeps
  // whichever came first.
  const temp = `${file}.${process.pid}.${crypto.randomBytes(4).toString('hex')}`;
  const fd = fs.openSync(temp, 'wx', OWNER_ONLY);
  try {
    fs.writeSync(fd, `${JSON.stringify(rec, null, 2)}\n`);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  try {
    fs.linkSync(temp, file);
  } catch (err) {
    if (err.code !== 'EEXIST') throw err;
    return { ...read(file), created: false };
  } finally {
    fs.unlinkSync(temp);
  }
  return { ...rec, created: true, fixed: false };
}

module.exports = { openDemoFile };

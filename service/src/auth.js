'use strict';
// Password hashing, bearer tokens, the admin key and a small failure limiter.

const crypto = require('node:crypto');

// scrypt cost: N = 2^15, r = 8, p = 1 (32 MiB, roughly 0.1 s). The parameters
// are stored with each hash, so they can be raised later without a migration.
const DEFAULT_COST = { N: 1 << 15, r: 8, p: 1 };
const KEY_LEN = 32;
const SALT_LEN = 16;
const TOKEN_BYTES = 32;
const TOKEN_TTL_MS = 30 * 24 * 3600 * 1000;

function scryptAsync(password, salt, { N, r, p }) {
  return new Promise((resolve, reject) => {
    crypto.scrypt(password, salt, KEY_LEN, { N, r, p, maxmem: 256 * N * r }, (err, key) =>
      err ? reject(err) : resolve(key));
  });
}

async function hashPassword(password, cost = DEFAULT_COST) {
  const salt = crypto.randomBytes(SALT_LEN);
  const key = await scryptAsync(password, salt, cost);
  return `scrypt$${cost.N}$${cost.r}$${cost.p}$${salt.toString('base64')}$${key.toString('base64')}`;
}

async function verifyPassword(password, stored) {
  const parts = typeof stored === 'string' ? stored.split('$') : [];
  if (parts.length !== 6 || parts[0] !== 'scrypt') return false;
  const [N, r, p] = parts.slice(1, 4).map(Number);
  const salt = Buffer.from(parts[4], 'base64');
  const expected = Buffer.from(parts[5], 'base64');
  const key = await scryptAsync(password, salt, { N, r, p });
  return key.length === expected.length && crypto.timingSafeEqual(key, expected);
}

// A hash of a random password, checked against when the username is unknown so
// that a failed login takes the same time whether or not the account exists.
const dummyHashes = new Map();
async function dummyHash(cost) {
  const k = `${cost.N}/${cost.r}/${cost.p}`;
  if (!dummyHashes.has(k)) dummyHashes.set(k, hashPassword(crypto.randomBytes(16).toString('hex'), cost));
  return dummyHashes.get(k);
}

function newToken() {
  return crypto.randomBytes(TOKEN_BYTES).toString('base64url');
}

function tokenHash(token) {
  return crypto.createHash('sha256').update(token, 'utf8').digest('hex');
}

/** Reads "Bearer <token>" from an Authorization header value. */
function bearerToken(header) {
  if (typeof header !== 'string') return null;
  const m = /^Bearer ([A-Za-z0-9_-]{20,200})$/.exec(header.trim());
  return m ? m[1] : null;
}

/** Constant-time comparison of a presented admin key with the configured one. */
function adminKeyMatches(presented, configured) {
  if (typeof presented !== 'string' || typeof configured !== 'string' || configured.length === 0) return false;
  const a = crypto.createHash('sha256').update(presented, 'utf8').digest();
  const b = crypto.createHash('sha256').update(configured, 'utf8').digest();
  return crypto.timingSafeEqual(a, b);
}

/**
 * Counts failures per key in a sliding window; `blocked` is true once `limit`
 * failures fell within `windowMs`. Checks still running (between `begin` and
 * `end`) count as failures, so that requests sent all at once cannot all get
 * past `blocked` before the first of them has failed. Bounded in size.
 */
class FailureLimiter {
  constructor({ limit, windowMs, maxKeys = 10000 }) {
    this.limit = limit;
    this.windowMs = windowMs;
    this.maxKeys = maxKeys;
    this.entries = new Map();
    this.running = new Map();
  }

  begin(key) {
    this.running.set(key, (this.running.get(key) ?? 0) + 1);
  }

  end(key) {
    const n = (this.running.get(key) ?? 1) - 1;
    if (n > 0) this.running.set(key, n);
    else this.running.delete(key);
  }

  recent(key, t = Date.now()) {
    const list = this.entries.get(key);
    if (!list) return [];
    const fresh = list.filter((x) => t - x < this.windowMs);
    if (fresh.length === 0) this.entries.delete(key);
    else this.entries.set(key, fresh);
    return fresh;
  }

  blocked(key) {
    return this.recent(key).length + (this.running.get(key) ?? 0) >= this.limit;
  }

  /** No failure within the window and nothing running for `key`. */
  clean(key) {
    return this.recent(key).length === 0 && !this.running.has(key);
  }

  fail(key) {
    const t = Date.now();
    const list = this.recent(key, t);
    if (list.length === 0 && this.entries.size >= this.maxKeys) {
      // Drop the oldest key rather than grow without bound.
      this.entries.delete(this.entries.keys().next().value);
    }
    list.push(t);
    this.entries.set(key, list);
  }

  reset(key) {
    this.entries.delete(key);
  }
}

module.exports = {
  DEFAULT_COST,
  TOKEN_TTL_MS,
  hashPassword,
  verifyPassword,
  dummyHash,
  newToken,
  tokenHash,
  bearerToken,
  adminKeyMatches,
  FailureLimiter,
};

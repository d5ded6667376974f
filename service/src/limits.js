'use strict';
// Request limits: the address a limit is kept for, the limits on password
// hashing, and token buckets for the realtime events.

const T = require('./texts');
const { fail } = require('./http');
const { QueueFullError } = require('./passwordqueue');

/**
 * The key under which limits are kept for a client address. An IPv4 address
 * (also when IPv4-mapped) stands for itself; an IPv6 host usually holds a whole
 * /64, so IPv6 addresses are grouped by their first 64 bits.
 */
function addressKey(address) {
  if (typeof address !== 'string' || address === '') return '?';
  const mapped = /^::ffff:(\d{1,3}(?:\.\d{1,3}){3})$/i.exec(address);
  if (mapped) return mapped[1];
  if (!address.includes(':')) return address;
  const bare = address.split('%')[0];
  const groups = (part) => (part ? part.split(':').flatMap((g) => (g.includes('.') ? ['0', '0'] : [g])) : []);
  const halves = bare.split('::');
  const head = groups(halves[0]);
  const tail = halves.length > 1 ? groups(halves[1]) : [];
  const full = halves.length > 1 ? [...head, ...Array(Math.max(0, 8 - head.length - tail.length)).fill('0'), ...tail] : head;
  const prefix = full.slice(0, 4).map((g) => (parseInt(g, 16) || 0).toString(16));
  return `${prefix.join(':')}::/64`;
}

function clientAddress(req) {
  return addressKey(req.socket.remoteAddress);
}

/**
 * Runs a password hash or check (`fn`) in the address's turn of the password
 * queue, under the per-address limit and the given further `limits`, each a
 * [limiter, key, enforced] (enforced unless false): 429 when over an enforced
 * one, or when the queue refuses it. The work counts against every limit while
 * it waits and runs; `fn` answers whether it succeeded.
 */
async function limitedPasswordWork(app, address, limits, fn) {
  const all = [[app.addressLimiter, address], ...limits];
  if (all.some(([limiter, key, enforced]) => enforced !== false && limiter.blocked(key))) fail(429, T.tooMany);
  for (const [limiter, key] of all) limiter.begin(key);
  try {
    return await app.passwordQueue.run(address, fn);
  } catch (err) {
    if (err instanceof QueueFullError) fail(429, T.tooMany);
    throw err;
  } finally {
    for (const [limiter, key] of all) limiter.end(key);
  }
}

/**
 * Token buckets per key: a burst of `burst`, then `perSecond` on average.
 * A bucket lives on across reconnections until it has filled up again; then
 * it holds nothing worth keeping and `sweep` drops it.
 */
class RateLimiter {
  constructor({ burst, perSecond }) {
    this.burst = burst;
    this.perSecond = perSecond;
    this.buckets = new Map();
  }

  level(bucket, t) {
    return Math.min(this.burst, bucket.tokens + ((t - bucket.at) / 1000) * this.perSecond);
  }

  /** Takes one token for `key`; false when there is none left. */
  take(key) {
    const t = Date.now();
    const b = this.buckets.get(key);
    const tokens = b ? this.level(b, t) : this.burst;
    const ok = tokens >= 1;
    this.buckets.set(key, { tokens: ok ? tokens - 1 : tokens, at: t });
    return ok;
  }

  sweep() {
    const t = Date.now();
    for (const [key, b] of this.buckets) if (this.level(b, t) >= this.burst) this.buckets.delete(key);
  }
}

module.exports = { addressKey, clientAddress, limitedPasswordWork, RateLimiter };

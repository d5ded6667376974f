'use strict';
// Runs the password hashes and checks (scrypt, about 0.1 s each on the thread
// pool) a few at a time, queued per client address. The next one to start is
// the one from the least busy address, so that a flood from a few addresses
// waits behind itself while a login from anywhere else starts at the next
// free slot. How many wait in all is bounded too; once full, the busiest
// address gives up its newest one.

const { EventEmitter } = require('node:events');
const os = require('node:os');

class QueueFullError extends Error {
  constructor() {
    super('password queue full');
  }
}

/**
 * Password work at once: one thread of libuv's pool stays free for the file
 * and lookup work that shares it, and more than one hash per core only makes
 * each of them slower.
 */
function defaultConcurrency() {
  const pool = Number.parseInt(process.env.UV_THREADPOOL_SIZE ?? '', 10) || 4;
  return Math.max(1, Math.min(os.availableParallelism(), pool - 1));
}

/**
 * `burden(key)`: extra weight of an address, e.g. its recent failures; the
 * jobs it has waiting and running are counted here. Events (for watching it
 * work): "queued", "started" and "shed", each with the address key.
 */
class PasswordQueue extends EventEmitter {
  constructor({ concurrency = defaultConcurrency(), maxWaiting = 256, burden = () => 0 } = {}) {
    super();
    this.concurrency = concurrency;
    this.maxWaiting = maxWaiting;
    this.burden = burden;
    this.waiting = new Map(); // key -> jobs in arrival order
    this.running = new Map(); // key -> count
    this.waitingCount = 0;
    this.runningCount = 0;
    this.seq = 0;
  }

  /** Runs `fn` (returning a promise) in its turn; rejects with QueueFullError when refused. */
  run(key, fn) {
    return new Promise((resolve, reject) => {
      const job = { key, fn, resolve, reject, seq: this.seq++ };
      if (this.waitingCount >= this.maxWaiting && !this.shedFor(key)) {
        reject(new QueueFullError());
        return;
      }
      const list = this.waiting.get(key);
      if (list) list.push(job);
      else this.waiting.set(key, [job]);
      this.waitingCount += 1;
      this.emit('queued', key);
      this.pump();
    });
  }

  load(key) {
    return this.burden(key) + (this.waiting.get(key)?.length ?? 0) + (this.running.get(key) ?? 0);
  }

  /**
   * Makes room for one job of `key` by refusing the newest job of the busiest
   * address, unless that is `key` itself or no busier than it would become.
   */
  shedFor(key) {
    const mine = this.load(key) + 1;
    let worst = null;
    let worstLoad = -1;
    for (const [k, list] of this.waiting) {
      const l = this.load(k);
      if (l > worstLoad || (l === worstLoad && list.at(-1).seq > this.waiting.get(worst).at(-1).seq)) {
        worst = k;
        worstLoad = l;
      }
    }
    if (worst === null || worst === key || worstLoad <= mine) return false;
    const job = this.take(worst, true);
    this.emit('shed', worst);
    job.reject(new QueueFullError());
    return true;
  }

  take(key, newest) {
    const list = this.waiting.get(key);
    const job = newest ? list.pop() : list.shift();
    if (list.length === 0) this.waiting.delete(key);
    this.waitingCount -= 1;
    return job;
  }

  /** The address whose turn is next: least load, then the longest waiting. */
  next() {
    let best = null;
    let bestLoad = Infinity;
    for (const [k, list] of this.waiting) {
      const l = this.load(k);
      if (l < bestLoad || (l === bestLoad && list[0].seq < this.waiting.get(best)[0].seq)) {
        best = k;
        bestLoad = l;
      }
    }
    return best;
  }

  pump() {
    while (this.runningCount < this.concurrency && this.waitingCount > 0) {
      const job = this.take(this.next(), false);
      this.runningCount += 1;
      this.running.set(job.key, (this.running.get(job.key) ?? 0) + 1);
      this.emit('started', job.key);
      (async () => job.fn())().then(job.resolve, job.reject).finally(() => {
        this.runningCount -= 1;
        const n = this.running.get(job.key) - 1;
        if (n > 0) this.running.set(job.key, n);
        else this.running.delete(job.key);
        this.pump();
      });
    }
  }
}

module.exports = { PasswordQueue, QueueFullError, defaultConcurrency };

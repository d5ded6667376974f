'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { PASSWORD, startService, apiFrom, createUser } = require('../support/harness');

const TOO_MANY = 'Çok fazla deneme yapıldı, biraz sonra tekrar dene';
const BAD_LOGIN = 'Kullanıcı adı veya şifre hatalı';
// A wait whose event never comes fails the test instead of hanging the run.
const GUARD = { timeout: 60_000 };

/** Counts the queue's `event`s whose address matches `pred`, from now on. */
function watch(queue, event, pred = () => true) {
  const seen = [];
  const waiters = [];
  queue.on(event, (key) => {
    if (!pred(key)) return;
    seen.push(key);
    for (const w of waiters.splice(0)) {
      if (seen.length >= w.n) w.resolve();
      else waiters.push(w);
    }
  });
  return {
    seen,
    until: (n) => new Promise((resolve) => (seen.length >= n ? resolve() : waiters.push({ n, resolve }))),
  };
}

/** Occupies every slot of the queue until `release()`, so that whatever comes next waits. */
function holdSlots(queue) {
  let release;
  const gate = new Promise((r) => (release = r));
  const held = Array.from({ length: queue.concurrency }, () => queue.run('held', () => gate));
  assert.equal(queue.runningCount, queue.concurrency);
  return async () => {
    release();
    await Promise.all(held);
  };
}

const login = (svc, from, username, password) => apiFrom(svc, from, 'POST', '/login', { body: { username, password } });

describe('password checks under a login flood', () => {
  test('logins from quiet addresses start before every queued check of the flood', GUARD, async () => {
    const svc = await startService({ passwordConcurrency: 2 });
    try {
      await createUser(svc, 'gercek');
      const q = svc.passwordQueue;
      // One earlier typo from this address: it still goes before the flood, but after an address without any.
      assert.equal((await login(svc, '127.0.0.21', 'gercek', 'yazim-hatasi')).status, 401);

      const release = holdSlots(q);
      const floodQueued = watch(q, 'queued', (k) => /^127\.0\.0\.([2-9]|1[0-7])$/.test(k));
      const flood = [];
      for (let k = 0; k < 10; k++) {
        for (let a = 2; a <= 17; a++) flood.push(login(svc, `127.0.0.${a}`, `isim${a}x${k}`, 'tahmin-123456'));
      }
      await floodQueued.until(flood.length);

      const typoQueued = watch(q, 'queued', (k) => k === '127.0.0.21');
      const typo = login(svc, '127.0.0.21', 'gercek', PASSWORD);
      await typoQueued.until(1);
      const quietQueued = watch(q, 'queued', (k) => k === '127.0.0.20');
      const quiet = login(svc, '127.0.0.20', 'gercek', PASSWORD);
      await quietQueued.until(1);
      assert.equal(q.waitingCount, flood.length + 2);

      const starts = watch(q, 'started');
      await release();
      assert.equal((await quiet).status, 200);
      assert.equal((await typo).status, 200);
      assert.deepEqual(starts.seen.slice(0, 2), ['127.0.0.20', '127.0.0.21']);

      const statuses = (await Promise.all(flood)).map((r) => r.status);
      assert.deepEqual(statuses, flood.map(() => 401));
    } finally {
      await svc.close();
    }
  });

  test('the queue is bounded in all: the busiest address gives way, a quiet one still gets in', GUARD, async () => {
    const svc = await startService({ passwordConcurrency: 1, passwordQueueLimit: 8 });
    try {
      await createUser(svc, 'gercek');
      const q = svc.passwordQueue;
      const over = [];
      q.on('started', () => q.runningCount > 1 && over.push(`running ${q.runningCount}`));
      q.on('queued', () => q.waitingCount > 8 && over.push(`waiting ${q.waitingCount}`));
      const release = holdSlots(q);

      const busyQueued = watch(q, 'queued', (k) => k === '127.0.0.2');
      const busy = Array.from({ length: 8 }, (_, i) => login(svc, '127.0.0.2', `isim${i}`, 'tahmin-123456'));
      await busyQueued.until(8);

      // Full: a newcomer from another address takes the place of the busy address's newest check.
      const shed = watch(q, 'shed');
      const other = login(svc, '127.0.0.3', 'baskaisim', 'tahmin-123456');
      await shed.until(1);
      // The busy address itself is refused outright.
      const more = await login(svc, '127.0.0.2', 'isim8', 'tahmin-123456');
      assert.deepEqual([more.status, more.body.hata], [429, TOO_MANY]);
      const quiet = login(svc, '127.0.0.4', 'gercek', PASSWORD);
      await shed.until(2);
      assert.deepEqual(shed.seen, ['127.0.0.2', '127.0.0.2']);
      assert.equal(q.waitingCount, 8);

      await release();
      assert.equal((await quiet).status, 200);
      assert.equal((await other).status, 401);
      const answers = await Promise.all(busy);
      assert.deepEqual(answers.map((r) => r.status), [401, 401, 401, 401, 401, 401, 429, 429]);
      for (const r of answers) assert.equal(r.body.hata, r.status === 429 ? TOO_MANY : BAD_LOGIN);
      assert.deepEqual(over, []);
    } finally {
      await svc.close();
    }
  });
});

describe('one name guessed from many addresses', () => {
  test('the name is closed to the guessing addresses, never to one that made no wrong attempt', GUARD, async () => {
    const svc = await startService();
    try {
      await createUser(svc, 'hedef');
      await createUser(svc, 'komsu');
      // 20 failures in all, two per address: each address stays far below its own limits.
      for (let a = 2; a <= 11; a++) {
        for (let k = 0; k < 2; k++) {
          const r = await login(svc, `127.0.0.${a}`, 'hedef', `tahmin-${a}-${k}`);
          assert.equal(r.status, 401, `127.0.0.${a}`);
        }
      }
      const cases = [
        ['a guessing address, right password', '127.0.0.2', 'HEDEF', PASSWORD, 429],
        ['a guessing address, wrong password', '127.0.0.3', 'hedef', 'tahmin-x', 429],
        ['a guessing address, another name', '127.0.0.4', 'komsu', PASSWORD, 200],
        ['a quiet address, right password', '127.0.0.30', 'hedef', PASSWORD, 200],
        ['a quiet address, wrong password: heard once', '127.0.0.31', 'hedef', 'tahmin-y', 401],
        ['that address afterwards', '127.0.0.31', 'hedef', PASSWORD, 429],
        ['a quiet address again, right password', '127.0.0.32', ' hedef ', PASSWORD, 200],
      ];
      for (const [what, from, username, password, status] of cases) {
        const r = await login(svc, from, username, password);
        assert.equal(r.status, status, what);
        if (status === 429) assert.equal(r.body.hata, TOO_MANY, what);
        if (status === 200) assert.equal(r.body.username, username.trim().toLowerCase(), what);
      }
    } finally {
      await svc.close();
    }
  });

  test('the limits follow the connection, not a forwarding header', GUARD, async () => {
    const svc = await startService();
    try {
      const claimed = '127.0.0.41';
      const cases = [
        ['X-Forwarded-For', claimed, '127.0.0.42'],
        ['X-Real-IP', claimed, '127.0.0.43'],
        ['Forwarded', `for=${claimed}`, '127.0.0.44'],
      ];
      for (const [header, value, from] of cases) {
        const username = `deneme-${from.split('.')[3]}`;
        for (let k = 0; k < 10; k++) {
          const r = await apiFrom(svc, from, 'POST', '/login', { body: { username, password: `tahmin-${k}` }, headers: { [header]: value } });
          assert.equal(r.status, 401, header);
        }
        assert.equal((await login(svc, from, username, 'tahmin-son')).status, 429, header);
        // The ten failures named the claimed address; none came from it, so it is still heard.
        assert.equal((await login(svc, claimed, username, 'tahmin-son')).status, 401, header);
      }
    } finally {
      await svc.close();
    }
  });
});

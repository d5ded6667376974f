'use strict';
// Server, text channel and voice channel ids are never handed out twice: a client that still
// holds "ch:2" or "vc:2" after that channel was deleted must not find itself in a new one.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const { startService, api, createUser, makeFriends, connect } = require('../support/harness');

/** Each kind of id: how to make one (inside the server `home` where it lives) and how to delete it. */
const KINDS = [
  {
    kind: 'server',
    make: (svc, u) => api(svc, 'POST', '/servers', { token: u.token, body: { name: 'Geçici' } }),
    remove: (svc, u, home, id) => api(svc, 'DELETE', `/servers/${id}`, { token: u.token }),
  },
  {
    kind: 'text channel',
    make: (svc, u, home) => api(svc, 'POST', `/servers/${home}/channels`, { token: u.token, body: { name: 'gecici' } }),
    remove: (svc, u, home, id) => api(svc, 'DELETE', `/servers/${home}/channels/${id}`, { token: u.token }),
  },
  {
    kind: 'voice channel',
    make: (svc, u, home) =>
      api(svc, 'POST', `/servers/${home}/voice-channels`, { token: u.token, body: { name: 'Geçici', maxUsers: 3 } }),
    remove: (svc, u, home, id) => api(svc, 'DELETE', `/servers/${home}/voice-channels/${id}`, { token: u.token }),
  },
];

async function made(reply) {
  const r = await reply;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  assert.ok(Number.isInteger(r.body.id), JSON.stringify(r.body));
  return r.body.id;
}

async function removed(reply) {
  const r = await reply;
  assert.equal(r.status, 200, JSON.stringify(r.body));
}

/** Deletes the newest one of a kind and makes another: the new id follows every id given before. */
async function deleteNewestAndMake(svc, user, home, k, newest) {
  await removed(k.remove(svc, user, home, newest));
  const next = await made(k.make(svc, user, home));
  assert.ok(next > newest, `${k.kind}: new id ${next} after ${newest} was deleted`);
  return next;
}

test('a deleted id is never given to the next new server, text channel or voice channel', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const user = await createUser(svc, 'kurucu');
  const home = await made(api(svc, 'POST', '/servers', { token: user.token, body: { name: 'Ev' } }));
  for (const k of KINDS) {
    await t.test(k.kind, async () => {
      await made(k.make(svc, user, home));
      const newest = await made(k.make(svc, user, home));
      await deleteNewestAndMake(svc, user, home, k, newest);
    });
  }
});

/**
 * Rewrites the database file into the layout of earlier versions, where these ids were plain
 * rowids (the next id was one past the highest id present), keeping every row and index.
 * Message ids already only grew there.
 */
function toOlderLayout(file) {
  const db = new Database(file);
  db.pragma('foreign_keys = OFF');
  db.transaction(() => {
    for (const table of ['servers', 'text_channels', 'voice_channels']) {
      const { sql } = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?").get(table);
      const indexes = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL")
        .all(table).map((r) => r.sql);
      db.exec(sql.replace(/\s+AUTOINCREMENT/i, '').replace(/(CREATE TABLE (?:IF NOT EXISTS )?)"?\w+"?/, '$1older'));
      db.exec(`INSERT INTO older SELECT * FROM ${table}; DROP TABLE ${table}; ALTER TABLE older RENAME TO ${table};`);
      for (const index of indexes) db.exec(index);
    }
    db.exec("DELETE FROM sqlite_sequence WHERE name IN ('servers', 'text_channels', 'voice_channels')");
  })();
  db.close();
}

test('an older database keeps its servers, channels and messages, and then never reuses an id either', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavri-ids-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'tavri.db');

  let svc = await startService({ db: file });
  t.after(() => svc.close());
  const owner = await createUser(svc, 'kurucu');
  const friend = await createUser(svc, 'arkadas');
  await makeFriends(svc, owner, friend);
  const home = await made(api(svc, 'POST', '/servers', { token: owner.token, body: { name: 'Ev' } }));
  await removed(api(svc, 'POST', `/servers/${home}/invite`, { token: owner.token, body: { username: 'arkadas' } }));
  const genel = await made(api(svc, 'POST', `/servers/${home}/channels`, { token: owner.token, body: { name: 'genel' } }));
  const newest = {};
  for (const k of KINDS) {
    await made(k.make(svc, owner, home));
    newest[k.kind] = await made(k.make(svc, owner, home));
  }
  const rt = await connect(svc, friend.token);
  rt.emit('send_message', { channel: `ch:${genel}`, message: 'merhaba' });
  await rt.take('new_message', (p) => p.message === 'merhaba');
  rt.close();
  // What each of the two users sees, and the channel's history.
  const seen = async () => ({
    owner: (await api(svc, 'GET', '/servers', { token: owner.token })).body,
    friend: (await api(svc, 'GET', '/servers', { token: friend.token })).body,
    history: (await api(svc, 'GET', `/channels/ch:${genel}/messages`, { token: friend.token })).body,
  });
  const before = await seen();
  assert.equal(before.history.length, 1);
  await svc.close();

  toOlderLayout(file);

  svc = await startService({ db: file });
  assert.deepEqual(await seen(), before, 'converting the database lost or changed nothing');
  for (const k of KINDS) {
    await t.test(k.kind, async () => {
      newest[k.kind] = await deleteNewestAndMake(svc, owner, home, k, newest[k.kind]);
    });
  }
  await svc.close();

  // Opened once more: the ids given out since the conversion are not given again either.
  svc = await startService({ db: file });
  for (const k of KINDS) {
    await t.test(`${k.kind}, opened again`, () => deleteNewestAndMake(svc, owner, home, k, newest[k.kind]));
  }
});

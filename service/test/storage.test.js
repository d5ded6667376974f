'use strict';
// A database file written by an earlier version opens and keeps working.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const { startService, api, createUser, connect } = require('../support/harness');

// The messages table as earlier versions created it: ids were plain rowids.
const OLD_MESSAGES = `CREATE TABLE messages_old (
  id INTEGER PRIMARY KEY,
  channel_key TEXT NOT NULL,
  text_channel_id INTEGER REFERENCES text_channels(id) ON DELETE CASCADE,
  dm_a INTEGER REFERENCES users(id) ON DELETE CASCADE,
  dm_b INTEGER REFERENCES users(id) ON DELETE CASCADE,
  author_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL
)`;

test('messages of an older database keep their ids, and later ids never repeat', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavri-db-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'tavri.db');

  let svc = await startService({ db: file });
  const user = await createUser(svc, 'eski');
  const sid = (await api(svc, 'POST', '/servers', { token: user.token, body: { name: 'Eski' } })).body.id;
  const cid = (await api(svc, 'POST', `/servers/${sid}/channels`, { token: user.token, body: { name: 'genel' } })).body.id;
  const key = `ch:${cid}`;
  const send = async (text) => {
    const rt = await connect(svc, user.token);
    rt.emit('send_message', { channel: key, message: text });
    const { id } = await rt.take('new_message', (p) => p.message === text);
    rt.close();
    return id;
  };
  const history = async () => (await api(svc, 'GET', `/channels/${key}/messages`, { token: user.token })).body;
  for (const text of ['bir', 'iki', 'üç']) await send(text);
  const kept = (await history()).map((m) => [m.id, m.message]);
  await svc.close();

  const old = new Database(file);
  old.exec(`${OLD_MESSAGES}; INSERT INTO messages_old SELECT * FROM messages; DROP TABLE messages;
    ALTER TABLE messages_old RENAME TO messages; DELETE FROM sqlite_sequence;`);
  old.close();

  svc = await startService({ db: file });
  assert.deepEqual((await history()).map((m) => [m.id, m.message]), kept);
  const next = await send('dört');
  assert.ok(next > Math.max(...kept.map(([id]) => id)), `id ${next}`);
  assert.equal((await api(svc, 'POST', `/servers/${sid}/channels/${cid}/clear`, { token: user.token, body: {} })).status, 200);
  await svc.close();

  // Opened again, with every message gone: the next id still follows the last one.
  svc = await startService({ db: file });
  try {
    const after = await send('beş');
    assert.ok(after > next, `id ${after} after ${next}`);
  } finally {
    await svc.close();
  }
});

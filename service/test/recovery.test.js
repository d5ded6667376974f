'use strict';
// A realtime connection that drops for a moment comes back into its session: the events sent
// to it meanwhile are replayed, its presence is told again, and its token is checked anew.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { ADMIN_KEY, startService, api, createUser, makeFriends, connect, sync } = require('../support/harness');

/** Drops the client's transport, as a lost network would, and waits until it is down. */
function dropTransport(client) {
  const down = new Promise((resolve) => client.socket.once('disconnect', resolve));
  client.socket.io.engine.close();
  return down;
}

/** Connects the same client again; resolves once connected, rejects on a refusal. */
function comeBack(client) {
  return new Promise((resolve, reject) => {
    client.socket.once('connect', resolve);
    client.socket.once('connect_error', reject);
    client.socket.connect();
  });
}

describe('connection-state recovery', () => {
  let svc;
  let ali;
  let veli;
  before(async () => {
    svc = await startService();
    ali = await createUser(svc, 'ali');
    veli = await createUser(svc, 'veli');
    await makeFriends(svc, ali, veli);
  });
  after(() => svc.close());

  test('a dropped connection gets what it missed, and its friends see it online again', async () => {
    const veliRt = await connect(svc, veli.token);
    const aliRt = await connect(svc, ali.token);
    await veliRt.take('online_users', (names) => names.includes('ali'));
    const firstId = aliRt.socket.id;

    await dropTransport(aliRt);
    await veliRt.take('online_users', (names) => !names.includes('ali'));
    veliRt.emit('send_message', { channel: 'dm:ali|veli', message: 'yokken yazdım' });
    await veliRt.take('new_message');

    aliRt.clear();
    await comeBack(aliRt);
    assert.equal(aliRt.socket.recovered, true);
    assert.equal(aliRt.socket.id, firstId);
    const missed = await aliRt.take('new_message');
    assert.equal(missed.message, 'yokken yazdım');
    assert.deepEqual(await aliRt.take('online_users'), ['ali', 'veli']);
    await veliRt.take('online_users', (names) => names.includes('ali'));

    // The recovered connection works as before: it sends, and it is sent to.
    aliRt.emit('send_message', { channel: 'dm:ali|veli', message: 'döndüm' });
    assert.equal((await veliRt.take('new_message')).message, 'döndüm');
    assert.equal((await aliRt.take('new_message')).message, 'döndüm');
    aliRt.close();
    veliRt.close();
  });

  test('a session is not recovered for an account deleted meanwhile', async () => {
    const gone = await createUser(svc, 'gidecek');
    const rt = await connect(svc, gone.token);
    await rt.take('online_users');
    await dropTransport(rt);
    await api(svc, 'POST', '/admin/user/delete', { body: { adminKey: ADMIN_KEY, username: 'gidecek' } });
    await assert.rejects(comeBack(rt), { message: 'Oturum geçersiz, lütfen tekrar giriş yap' });
    rt.close();
  });

  test('a client that never got an event starts a new session', async () => {
    const rt = await connect(svc, ali.token);
    await sync(rt);
    const auth = { token: ali.token, pid: 'not-a-session', offset: 'nothing' };
    const other = await connect(svc, auth);
    assert.equal(other.socket.recovered, false);
    await other.take('online_users');
    other.close();
    rt.close();
  });
});

'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startService, api, createUser, makeFriends, connect, sync } = require('../support/harness');

const friendsOf = async (svc, u) => (await api(svc, 'GET', '/friends', { token: u.token })).body;
const act = (svc, u, action, username) => api(svc, 'POST', `/friends/${action}`, { token: u.token, body: { username } });

describe('friends', () => {
  let svc;
  before(async () => {
    svc = await startService();
  });
  after(() => svc.close());

  test('request, accept and remove, with a notice to both users each time', async () => {
    const ali = await createUser(svc, 'ali');
    const veli = await createUser(svc, 'Veli');
    const aliRt = await connect(svc, ali.token);
    const veliRt = await connect(svc, veli.token);

    let r = await act(svc, ali, 'request', 'veli');
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Arkadaşlık isteği gönderildi');
    await aliRt.take('friend_list_updated');
    await veliRt.take('friend_list_updated');
    assert.deepEqual(await friendsOf(svc, ali), { friends: [], incoming: [], outgoing: [{ username: 'Veli' }] });
    assert.deepEqual(await friendsOf(svc, veli), { friends: [], incoming: [{ username: 'ali' }], outgoing: [] });

    r = await act(svc, veli, 'accept', 'ALI');
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Arkadaşlık isteği kabul edildi');
    await aliRt.take('friend_list_updated');
    await veliRt.take('friend_list_updated');
    assert.deepEqual(await friendsOf(svc, ali), { friends: [{ username: 'Veli', online: true }], incoming: [], outgoing: [] });
    assert.deepEqual(await friendsOf(svc, veli), { friends: [{ username: 'ali', online: true }], incoming: [], outgoing: [] });

    r = await act(svc, ali, 'remove', 'veli');
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Arkadaşlıktan çıkarıldı');
    await aliRt.take('friend_list_updated');
    await veliRt.take('friend_list_updated');
    assert.deepEqual((await friendsOf(svc, veli)).friends, []);
  });

  test('asking someone who already asked you makes you friends', async () => {
    const a = await createUser(svc, 'karsi1');
    const b = await createUser(svc, 'karsi2');
    await act(svc, a, 'request', 'karsi2');
    const r = await act(svc, b, 'request', 'karsi1');
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Arkadaşlık isteği kabul edildi');
    const fa = await friendsOf(svc, a);
    assert.deepEqual(fa.friends.map((f) => f.username), ['karsi2']);
    assert.deepEqual([fa.incoming, fa.outgoing], [[], []]);
  });

  test('remove rejects an incoming request but does not withdraw an outgoing one', async () => {
    const a = await createUser(svc, 'isteyen');
    const b = await createUser(svc, 'istenen');
    await act(svc, a, 'request', 'istenen');
    let r = await act(svc, a, 'remove', 'istenen');
    assert.equal(r.status, 404);
    assert.equal(r.body.hata, 'Bu kullanıcı arkadaşın değil ve senden bir istek beklemiyor');
    assert.deepEqual((await friendsOf(svc, a)).outgoing, [{ username: 'istenen' }]);

    r = await act(svc, b, 'remove', 'isteyen');
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Arkadaşlık isteği reddedildi');
    assert.deepEqual(await friendsOf(svc, a), { friends: [], incoming: [], outgoing: [] });
    assert.deepEqual(await friendsOf(svc, b), { friends: [], incoming: [], outgoing: [] });
  });

  test('refusals', async () => {
    const a = await createUser(svc, 'reddeden');
    const b = await createUser(svc, 'arkadas');
    const c = await createUser(svc, 'bekleyen');
    await makeFriends(svc, a, b);
    await act(svc, a, 'request', 'bekleyen');
    const cases = [
      ['request', 'reddeden', 400, 'Kendine arkadaşlık isteği gönderemezsin'],
      ['request', 'REDDEDEN', 400, 'Kendine arkadaşlık isteği gönderemezsin'],
      ['request', 'hayalet', 404, 'Kullanıcı bulunamadı'],
      ['request', 'arkadas', 409, 'Zaten arkadaşsınız'],
      ['request', 'bekleyen', 409, 'Arkadaşlık isteği zaten gönderildi'],
      ['accept', 'bekleyen', 404, 'Bu kullanıcıdan bekleyen bir arkadaşlık isteği yok'],
      ['accept', 'hayalet', 404, 'Kullanıcı bulunamadı'],
      ['remove', 'hayalet', 404, 'Kullanıcı bulunamadı'],
      ['request', 'a b', 400, /^Kullanıcı adı/],
      ['request', 42, 400, /^Kullanıcı adı/],
      ['block', 'arkadas', 404, 'Bilinmeyen işlem'],
    ];
    for (const [action, username, status, hata] of cases) {
      const r = await act(svc, a, action, username);
      assert.equal(r.status, status, `${action} ${username}`);
      if (hata instanceof RegExp) assert.match(r.body.hata, hata);
      else assert.equal(r.body.hata, hata);
    }
    assert.equal((await friendsOf(svc, c)).incoming.length, 1);
  });
});

describe('presence', () => {
  let svc;
  before(async () => {
    svc = await startService();
  });
  after(() => svc.close());

  test('a user with two connections stays online until both are gone', async () => {
    const ali = await createUser(svc, 'ali');
    const veli = await createUser(svc, 'veli');
    await makeFriends(svc, ali, veli);

    const watcher = await connect(svc, veli.token);
    assert.deepEqual(await watcher.take('online_users'), ['veli']);

    const first = await connect(svc, ali.token);
    assert.deepEqual(await first.take('online_users'), ['ali', 'veli']);
    assert.deepEqual(await watcher.take('online_users'), ['ali', 'veli']);

    const second = await connect(svc, ali.token);
    assert.deepEqual(await second.take('online_users'), ['ali', 'veli']);
    await sync(watcher);
    assert.deepEqual(watcher.pending('online_users'), [], 'a second connection changes nothing');

    first.close();
    await sync(second);
    await sync(watcher);
    assert.deepEqual(watcher.pending('online_users'), [], 'still online through the second connection');
    assert.equal((await api(svc, 'GET', '/friends', { token: veli.token })).body.friends[0].online, true);

    second.close();
    assert.deepEqual(await watcher.take('online_users'), ['veli']);
    assert.equal((await api(svc, 'GET', '/friends', { token: veli.token })).body.friends[0].online, false);
  });

  test('presence is told to friends only, and a new friendship refreshes it', async () => {
    const x = await createUser(svc, 'xuser');
    const y = await createUser(svc, 'yuser');
    const xr = await connect(svc, x.token);
    assert.deepEqual(await xr.take('online_users'), ['xuser']);
    const yr = await connect(svc, y.token);
    assert.deepEqual(await yr.take('online_users'), ['yuser']);
    await sync(xr);
    assert.deepEqual(xr.pending('online_users'), [], 'a stranger coming online is not announced');

    await makeFriends(svc, x, y);
    assert.deepEqual(await xr.take('online_users', (l) => l.length === 2), ['xuser', 'yuser']);
    assert.deepEqual(await yr.take('online_users', (l) => l.length === 2), ['xuser', 'yuser']);
  });
});

'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { newToken, tokenHash } = require('../src/auth');
const { ADMIN_KEY, startService, api, createUser, makeFriends, connect, sync } = require('../support/harness');

const offer = { type: 'offer', sdp: 'v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n' };

describe('voice', () => {
  let svc;
  let u; // users by name
  let rt; // clients by name
  let sid;
  let small; // "vc:<id>" of a channel for two
  let big; // "vc:<id>" of a channel for five

  before(async () => {
    svc = await startService();
    u = {};
    rt = {};
    for (const name of ['ali', 'veli', 'ayse', 'deniz']) u[name] = await createUser(svc, name);
    for (const name of ['veli', 'ayse', 'deniz']) await makeFriends(svc, u.ali, u[name]);
    sid = (await api(svc, 'POST', '/servers', { token: u.ali.token, body: { name: 'Ses' } })).body.id;
    for (const name of ['veli', 'ayse']) {
      await api(svc, 'POST', `/servers/${sid}/invite`, { token: u.ali.token, body: { username: name } });
    }
    const vc = async (name, maxUsers) => (await api(svc, 'POST', `/servers/${sid}/voice-channels`,
      { token: u.ali.token, body: { name, maxUsers } })).body.id;
    small = `vc:${await vc('ikili', 2)}`;
    big = `vc:${await vc('Sohbet', 5)}`;
    for (const name of Object.keys(u)) rt[name] = await connect(svc, u[name].token);
  });
  after(() => svc.close());

  /** The next voice_channel_update for `key` seen by each named client. */
  async function updates(names, key) {
    const out = {};
    for (const n of names) out[n] = (await rt[n].take('voice_channel_update', (p) => p.voiceChannel === key)).users;
    return out;
  }

  async function quiet(names, event) {
    for (const n of names) {
      await sync(rt[n]);
      assert.deepEqual(rt[n].pending(event), [], `${n} got ${event}`);
    }
  }

  test('on connect a member is told the occupancy of every voice channel of its servers', async () => {
    for (const n of ['ali', 'veli', 'ayse']) {
      assert.deepEqual((await updates([n], small))[n], []);
      assert.deepEqual((await updates([n], big))[n], []);
    }
    await quiet(['deniz'], 'voice_channel_update');
  });

  test('join, relay and leave', async () => {
    rt.ali.emit('join_voice', { voiceChannel: big });
    assert.deepEqual(await rt.ali.take('voice_existing_users'), { users: [] });
    assert.deepEqual(await updates(['ali', 'veli', 'ayse'], big), { ali: ['ali'], veli: ['ali'], ayse: ['ali'] });

    rt.veli.emit('join_voice', { voiceChannel: big });
    assert.deepEqual(await rt.veli.take('voice_existing_users'), { users: ['ali'] });
    assert.deepEqual(await updates(['ali', 'veli', 'ayse'], big),
      { ali: ['ali', 'veli'], veli: ['ali', 'veli'], ayse: ['ali', 'veli'] });
    await quiet(['deniz'], 'voice_channel_update');

    // The joiner offers; "fromUsername" comes from the session, never from the payload.
    rt.veli.emit('webrtc_signal', { targetUsername: 'ali', fromUsername: 'ayse', signal: { ...offer, extra: 'x' } });
    assert.deepEqual(await rt.ali.take('webrtc_signal'), { fromUsername: 'veli', signal: offer });

    const answer = { type: 'answer', sdp: 'v=0\r\n' };
    rt.ali.emit('webrtc_signal', { targetUsername: 'VELI', signal: answer });
    assert.deepEqual(await rt.veli.take('webrtc_signal'), { fromUsername: 'ali', signal: answer });

    const candidate = { type: 'ice-candidate', candidate: { candidate: 'candidate:1 1 UDP 1 127.0.0.1 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 } };
    rt.ali.emit('webrtc_signal', { targetUsername: 'veli', signal: candidate });
    assert.deepEqual((await rt.veli.take('webrtc_signal')).signal, candidate);
    const bare = { type: 'ice-candidate', candidate: { candidate: 'candidate:2' } };
    rt.ali.emit('webrtc_signal', { targetUsername: 'veli', signal: bare });
    assert.deepEqual((await rt.veli.take('webrtc_signal')).signal,
      { type: 'ice-candidate', candidate: { candidate: 'candidate:2', sdpMid: null, sdpMLineIndex: null } });

    rt.veli.emit('leave_voice', {});
    assert.deepEqual(await rt.ali.take('voice_user_left'), { username: 'veli' });
    assert.deepEqual(await updates(['ali', 'veli', 'ayse'], big), { ali: ['ali'], veli: ['ali'], ayse: ['ali'] });
    await quiet(['veli', 'ayse'], 'voice_user_left');

    rt.ali.emit('leave_voice', {});
    assert.deepEqual((await updates(['veli'], big)).veli, []);
  });

  test('signals are relayed only between two users in the same voice channel', async () => {
    rt.ali.emit('join_voice', { voiceChannel: big });
    rt.veli.emit('join_voice', { voiceChannel: big });
    rt.ayse.emit('join_voice', { voiceChannel: small });
    await rt.veli.take('voice_existing_users');
    await rt.ayse.take('voice_existing_users');

    const dropped = [
      ['ayse', 'ali', offer], // sender in another channel
      ['deniz', 'ali', offer], // sender in no channel
      ['ali', 'ayse', offer], // target in another channel
      ['ali', 'deniz', offer], // target in no channel
      ['ali', 'hayalet', offer], // no such user
      ['ali', 'ali', offer], // oneself
      ['veli', 'ali', { type: 'bye' }],
      ['veli', 'ali', { type: 'offer' }],
      ['veli', 'ali', { type: 'offer', sdp: 'x'.repeat(70 * 1024) }],
      ['veli', 'ali', { type: 'ice-candidate', candidate: 'candidate:1' }],
      ['veli', 'ali', { type: 'ice-candidate', candidate: { candidate: 'c', sdpMLineIndex: 'zero' } }],
      ['veli', 'ali', 'offer'],
    ];
    for (const [from, to, signal] of dropped) rt[from].emit('webrtc_signal', { targetUsername: to, signal });
    for (const bad of [null, 'x', { signal: offer }, { targetUsername: 5, signal: offer }]) rt.veli.emit('webrtc_signal', bad);

    // A good signal sent after the others is the first to arrive.
    rt.veli.emit('webrtc_signal', { targetUsername: 'ali', signal: offer });
    assert.deepEqual(await rt.ali.take('webrtc_signal'), { fromUsername: 'veli', signal: offer });
    assert.deepEqual(rt.ali.pending('webrtc_signal'), []);
    await quiet(['ayse', 'deniz', 'veli'], 'webrtc_signal');

    for (const n of ['ali', 'veli', 'ayse']) rt[n].emit('leave_voice', {});
    await sync(rt.ali);
    for (const n of Object.keys(rt)) rt[n].clear();
  });

  test('join refusals: not a member, full channel, unknown channel, bad payload', async () => {
    const cases = [
      ['deniz', { voiceChannel: big }, 'Bu kanala erişimin yok'],
      ['ali', { voiceChannel: 'vc:999999' }, 'Sesli kanal bulunamadı'],
      ['ali', { voiceChannel: 'ch:1' }, 'Geçersiz kanal'],
      ['ali', { voiceChannel: 7 }, 'Geçersiz kanal'],
      ['ali', null, 'Geçersiz kanal'],
    ];
    for (const [who, payload, hata] of cases) {
      rt[who].emit('join_voice', payload);
      const r = await rt[who].take('request_refused', (p) => p.event === 'join_voice');
      assert.equal(r.hata, hata, `${who} ${JSON.stringify(payload)}`);
    }
    await quiet(['ali', 'deniz'], 'voice_existing_users');

    rt.ali.emit('join_voice', { voiceChannel: small });
    rt.veli.emit('join_voice', { voiceChannel: small });
    await rt.veli.take('voice_existing_users');
    // A refused switch to a full channel leaves the user in the channel it was in.
    rt.ayse.emit('join_voice', { voiceChannel: big });
    await rt.ayse.take('voice_existing_users');
    rt.ayse.emit('join_voice', { voiceChannel: small });
    const r = await rt.ayse.take('request_refused', (p) => p.event === 'join_voice');
    assert.equal(r.hata, 'Sesli kanal dolu');
    await sync(rt.ayse);
    const seen = rt.ayse.pending('voice_channel_update');
    assert.deepEqual(seen.filter((p) => p.voiceChannel === small).at(-1).users, ['ali', 'veli']);
    assert.deepEqual(seen.filter((p) => p.voiceChannel === big).at(-1).users, ['ayse']);

    for (const n of ['ali', 'veli', 'ayse']) rt[n].emit('leave_voice', {});
    await sync(rt.ali);
    await sync(rt.veli);
    await sync(rt.ayse);
    for (const n of Object.keys(rt)) rt[n].clear();
  });

  test('joining another channel leaves the first one', async () => {
    rt.ali.emit('join_voice', { voiceChannel: big });
    rt.veli.emit('join_voice', { voiceChannel: big });
    await rt.veli.take('voice_existing_users');
    rt.ali.emit('join_voice', { voiceChannel: small });
    assert.deepEqual(await rt.veli.take('voice_user_left'), { username: 'ali' });
    assert.deepEqual(await rt.ali.take('voice_existing_users', (p) => p.users.length === 0), { users: [] });
    await sync(rt.ayse);
    const seen = rt.ayse.pending('voice_channel_update');
    assert.deepEqual(seen.filter((p) => p.voiceChannel === big).at(-1).users, ['veli']);
    assert.deepEqual(seen.filter((p) => p.voiceChannel === small).at(-1).users, ['ali']);

    // Joining the channel one is already in changes nothing.
    rt.ali.clear();
    rt.ali.emit('join_voice', { voiceChannel: small });
    await quiet(['ali'], 'voice_existing_users');

    for (const n of ['ali', 'veli']) rt[n].emit('leave_voice', {});
    await sync(rt.ali);
    await sync(rt.veli);
    for (const n of Object.keys(rt)) rt[n].clear();
  });

  test('a dropped connection leaves voice; a second connection of the same user does not', async () => {
    const aliAgain = await connect(svc, u.ali.token);
    const veliTmp = await connect(svc, u.veli.token);
    rt.ali.emit('join_voice', { voiceChannel: big });
    await rt.ali.take('voice_existing_users');
    veliTmp.emit('join_voice', { voiceChannel: big });
    assert.deepEqual(await veliTmp.take('voice_existing_users'), { users: ['ali'] });

    // Signals reach only the connection that joined.
    veliTmp.emit('webrtc_signal', { targetUsername: 'ali', signal: offer });
    await rt.ali.take('webrtc_signal');
    await quiet(['ali'], 'webrtc_signal');
    await sync(aliAgain);
    assert.deepEqual(aliAgain.pending('webrtc_signal'), []);
    // The other connection of a user in voice cannot signal or leave for it.
    aliAgain.emit('webrtc_signal', { targetUsername: 'veli', signal: offer });
    aliAgain.emit('leave_voice', {});
    aliAgain.close();
    await sync(veliTmp);
    assert.deepEqual(veliTmp.pending('webrtc_signal'), []);
    assert.deepEqual(veliTmp.pending('voice_user_left'), []);

    veliTmp.close();
    assert.deepEqual(await rt.ali.take('voice_user_left'), { username: 'veli' });
    assert.deepEqual((await rt.ayse.take('voice_channel_update', (p) => p.voiceChannel === big && p.users.length === 1)).users, ['ali']);

    rt.ali.emit('leave_voice', {});
    await sync(rt.ali);
    for (const n of Object.keys(rt)) rt[n].clear();
  });

  test('leaving the server or losing the channel ends voice there', async () => {
    rt.ali.emit('join_voice', { voiceChannel: big });
    rt.ayse.emit('join_voice', { voiceChannel: big });
    await rt.ayse.take('voice_existing_users');
    await api(svc, 'POST', `/servers/${sid}/leave`, { token: u.ayse.token, body: {} });
    assert.deepEqual(await rt.ali.take('voice_user_left'), { username: 'ayse' });
    assert.deepEqual((await rt.veli.take('voice_channel_update', (p) => p.voiceChannel === big && p.users.length === 1)).users, ['ali']);

    rt.veli.emit('join_voice', { voiceChannel: big });
    await rt.veli.take('voice_existing_users');
    const id = big.slice(3);
    await api(svc, 'DELETE', `/servers/${sid}/voice-channels/${id}`, { token: u.ali.token });
    for (const n of ['ali', 'veli']) {
      assert.deepEqual((await rt[n].take('voice_channel_update', (p) => p.voiceChannel === big && p.users.length === 0)).users, []);
      await rt[n].take('server_list_updated');
    }
    // The channel is gone: signalling between its former members stops.
    rt.veli.emit('webrtc_signal', { targetUsername: 'ali', signal: offer });
    await quiet(['ali'], 'webrtc_signal');
  });
});

describe('voice limits', () => {
  let svc;
  const rt = {};
  let channels;
  before(async () => {
    svc = await startService();
    const u = {};
    for (const name of ['ali', 'veli', 'ayse']) u[name] = await createUser(svc, name);
    for (const name of ['veli', 'ayse']) await makeFriends(svc, u.ali, u[name]);
    const sid = (await api(svc, 'POST', '/servers', { token: u.ali.token, body: { name: 'Ses' } })).body.id;
    for (const name of ['veli', 'ayse']) {
      await api(svc, 'POST', `/servers/${sid}/invite`, { token: u.ali.token, body: { username: name } });
    }
    channels = [];
    for (const name of ['bir', 'iki']) {
      const r = await api(svc, 'POST', `/servers/${sid}/voice-channels`, { token: u.ali.token, body: { name, maxUsers: 16 } });
      channels.push(`vc:${r.body.id}`);
    }
    for (const name of Object.keys(u)) rt[name] = await connect(svc, u[name].token);
  });
  after(() => svc.close());

  test('a burst of signals as in setting up a full call is relayed whole; a flood is cut down', async () => {
    rt.veli.emit('join_voice', { voiceChannel: channels[0] });
    await rt.veli.take('voice_existing_users');
    rt.ayse.emit('join_voice', { voiceChannel: channels[0] });
    await rt.ayse.take('voice_existing_users');
    const signal = { type: 'ice-candidate', candidate: { candidate: 'candidate:1 1 UDP 1 127.0.0.1 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 } };
    // 16 peers with 40 signals each, then a flood.
    for (const [sent, whole] of [[16 * 40, true], [3000, false]]) {
      for (let i = 0; i < sent; i++) rt.veli.emit('webrtc_signal', { targetUsername: 'ayse', signal });
      await sync(rt.veli);
      await sync(rt.ayse);
      const relayed = rt.ayse.pending('webrtc_signal').length;
      if (whole) assert.equal(relayed, sent);
      else assert.ok(relayed > 0 && relayed < sent, `${relayed} of ${sent} relayed`);
      rt.ayse.clear();
    }
  });

  test('switching voice channels over and over is refused after a while', async () => {
    const tries = 30;
    for (let i = 0; i < tries; i++) rt.ali.emit('join_voice', { voiceChannel: channels[i % 2] });
    await sync(rt.ali);
    const joined = rt.ali.pending('voice_existing_users').length;
    assert.ok(joined > 5 && joined < tries, `${joined} joins of ${tries}`);
    const refused = rt.ali.pending('request_refused').filter((p) => p.event === 'join_voice');
    assert.ok(refused.length > 0);
    for (const r of refused) {
      assert.equal(r.hata, 'Çok fazla deneme yapıldı, biraz sonra tekrar dene');
      assert.ok(channels.includes(r.voiceChannel));
    }
  });
});

describe('realtime connection', () => {
  let svc;
  let user;
  before(async () => {
    svc = await startService();
    user = await createUser(svc, 'baglanan');
  });
  after(() => svc.close());

  test('a missing or unknown token is refused with a CONNECT_ERROR', async () => {
    const bad = [undefined, {}, { token: '' }, { token: 'x'.repeat(43) }, { token: 12345 }, { token: `${user.token}x` },
      { token: `Bearer ${user.token}` }, { token: [user.token] }];
    for (const auth of bad) {
      await assert.rejects(connect(svc, auth), (err) => {
        assert.equal(err.message, 'Oturum geçersiz, lütfen tekrar giriş yap');
        return true;
      }, JSON.stringify(auth));
    }
    const ok = await connect(svc, user.token);
    assert.deepEqual(await ok.take('online_users'), ['baglanan']);
  });

  test('a connection ends when its token expires', async () => {
    const id = svc.store.userByKey('baglanan').id;
    const token = newToken();
    svc.store.addToken(tokenHash(token), id, 1500);
    const short = await connect(svc, token);
    const lasting = await connect(svc, user.token);
    const reason = await new Promise((resolve, reject) => {
      short.socket.once('disconnect', resolve);
      setTimeout(() => reject(new Error('still connected after the token expired')), 10_000).unref();
    });
    assert.equal(reason, 'io server disconnect');
    await assert.rejects(connect(svc, token), { message: 'Oturum geçersiz, lütfen tekrar giriş yap' });
    await sync(lasting);
  });

  test('a deleted account loses its live connection', async () => {
    const gone = await createUser(svc, 'gidecek');
    const c = await connect(svc, gone.token);
    const closed = new Promise((resolve) => c.socket.once('disconnect', resolve));
    await api(svc, 'POST', '/admin/user/delete', { body: { adminKey: ADMIN_KEY, username: 'gidecek' } });
    await closed;
    await assert.rejects(connect(svc, gone.token));
  });
});

'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startService, api, createUser, makeFriends, connect, sync } = require('../support/harness');

const history = (svc, u, key) => api(svc, 'GET', `/channels/${encodeURIComponent(key)}/messages`, { token: u.token });

describe('messages', () => {
  let svc;
  let ali;
  let veli;
  let ayse;
  let aliRt;
  let veliRt;
  let ayseRt;
  before(async () => {
    svc = await startService();
    ali = await createUser(svc, 'Ali');
    veli = await createUser(svc, 'veli');
    ayse = await createUser(svc, 'ayse');
    await makeFriends(svc, ali, veli);
    aliRt = await connect(svc, ali.token);
    veliRt = await connect(svc, veli.token);
    ayseRt = await connect(svc, ayse.token);
  });
  after(() => svc.close());

  test('a direct message reaches both sides, the sender included, and is kept', async () => {
    const before = Date.now();
    aliRt.emit('send_message', { channel: 'dm:ali|veli', message: '  Merhaba veli, nasılsın? 👋  ' });
    const toVeli = await veliRt.take('new_message');
    const toAli = await aliRt.take('new_message');
    assert.deepEqual(toAli, toVeli);
    assert.equal(toVeli.channel, 'dm:ali|veli');
    assert.equal(toVeli.username, 'Ali');
    assert.equal(toVeli.message, 'Merhaba veli, nasılsın? 👋');
    assert.match(toVeli.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    const t = Date.parse(toVeli.timestamp);
    assert.ok(t >= before - 1000 && t <= Date.now() + 1000);

    veliRt.emit('send_message', { channel: 'dm:ali|veli', message: 'İyiyim, sağ ol.' });
    await aliRt.take('new_message');
    await veliRt.take('new_message');

    for (const u of [ali, veli]) {
      const r = await history(svc, u, 'dm:ali|veli');
      assert.equal(r.status, 200);
      assert.deepEqual(r.body.map((m) => [m.username, m.message]), [
        ['Ali', 'Merhaba veli, nasılsın? 👋'],
        ['veli', 'İyiyim, sağ ol.'],
      ]);
    }
    await sync(ayseRt);
    assert.deepEqual(ayseRt.pending('new_message'), [], 'a third user sees nothing');
  });

  test('the direct-message path takes the key with | percent-encoded', async () => {
    const r = await api(svc, 'GET', '/channels/dm:ali%7Cveli/messages', { token: veli.token });
    assert.equal(r.status, 200);
    assert.ok(r.body.length >= 2);
  });

  test('channel messages go to every member of the server and to no one else', async () => {
    const sid = (await api(svc, 'POST', '/servers', { token: ali.token, body: { name: 'Oda' } })).body.id;
    await api(svc, 'POST', `/servers/${sid}/invite`, { token: ali.token, body: { username: 'veli' } });
    const cid = (await api(svc, 'POST', `/servers/${sid}/channels`, { token: ali.token, body: { name: 'genel' } })).body.id;
    const key = `ch:${cid}`;

    veliRt.emit('send_message', { channel: key, message: 'kanala selam' });
    for (const c of [aliRt, veliRt]) {
      const m = await c.take('new_message', (p) => p.channel === key);
      assert.equal(m.message, 'kanala selam');
      assert.equal(m.username, 'veli');
    }
    await sync(ayseRt);
    assert.deepEqual(ayseRt.pending('new_message'), []);

    let r = await history(svc, ayse, key);
    assert.equal(r.status, 403);
    assert.equal(r.body.hata, 'Bu kanala erişimin yok');

    // Clearing one user's messages, then the whole channel.
    aliRt.emit('send_message', { channel: key, message: 'sahibin mesajı' });
    await aliRt.take('new_message', (p) => p.channel === key);
    r = await api(svc, 'POST', `/servers/${sid}/channels/${cid}/clear-user`, { token: ali.token, body: { username: 'VELI' } });
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'veli kullanıcısının mesajları silindi');
    assert.deepEqual((await history(svc, veli, key)).body.map((m) => m.message), ['sahibin mesajı']);
    r = await api(svc, 'POST', `/servers/${sid}/channels/${cid}/clear`, { token: ali.token, body: {} });
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Kanal temizlendi');
    assert.deepEqual((await history(svc, veli, key)).body, []);

    // A member who leaves loses access.
    await api(svc, 'POST', `/servers/${sid}/leave`, { token: veli.token, body: {} });
    assert.equal((await history(svc, veli, key)).status, 403);
  });

  test('history is oldest first and holds the latest 500', async () => {
    const a = await createUser(svc, 'cokyazan');
    const b = await createUser(svc, 'okuyan');
    const ua = svc.store.userByKey('cokyazan');
    const ub = svc.store.userByKey('okuyan');
    for (let i = 0; i < 505; i++) {
      svc.store.insertMessage('dm:cokyazan|okuyan', { dmA: ua.id, dmB: ub.id }, ua, `mesaj ${i}`);
    }
    const r = await history(svc, b, 'dm:cokyazan|okuyan');
    assert.equal(r.body.length, 500);
    assert.equal(r.body[0].message, 'mesaj 5');
    assert.equal(r.body[499].message, 'mesaj 504');
    assert.equal((await history(svc, a, 'dm:cokyazan|okuyan')).body.length, 500);
  });

  test('history refusals', async () => {
    const cases = [
      ['dm:ali|veli', ayse, 403, 'Bu kanala erişimin yok'],
      ['dm:veli|ali', ali, 400, 'Geçersiz kanal'],
      ['dm:Ali|veli', ali, 400, 'Geçersiz kanal'],
      ['dm:ali|ali', ali, 400, 'Geçersiz kanal'],
      ['dm:ali|hayalet', ali, 404, 'Kullanıcı bulunamadı'],
      ['dm:ali', ali, 400, 'Geçersiz kanal'],
      ['dm:a|b|c', ali, 400, 'Geçersiz kanal'],
      ['ch:999999', ali, 404, 'Kanal bulunamadı'],
      ['ch:abc', ali, 400, 'Geçersiz kanal'],
      ['ch:', ali, 400, 'Geçersiz kanal'],
      ['vc:1', ali, 400, 'Geçersiz kanal'],
      ['genel', ali, 400, 'Geçersiz kanal'],
    ];
    for (const [key, who, status, hata] of cases) {
      const r = await history(svc, who, key);
      assert.equal(r.status, status, key);
      assert.equal(r.body.hata, hata, key);
    }
  });

  test('send_message refusals deliver nothing and are answered with request_refused', async () => {
    await createUser(svc, 'tanimsiz');
    const cases = [
      [{ channel: 'dm:ali|veli', message: '   ' }, 'Mesaj boş olamaz ve en fazla 4000 karakter olabilir'],
      [{ channel: 'dm:ali|veli', message: 'x'.repeat(4001) }, 'Mesaj boş olamaz ve en fazla 4000 karakter olabilir'],
      [{ channel: 'dm:ali|veli', message: 42 }, 'Mesaj boş olamaz ve en fazla 4000 karakter olabilir'],
      [{ channel: 'dm:ali|veli' }, 'Mesaj boş olamaz ve en fazla 4000 karakter olabilir'],
      [{ channel: 'dm:ayse|veli', message: 'sızma' }, 'Bu kanala erişimin yok'],
      [{ channel: 'dm:ali|tanimsiz', message: 'yabancıya' }, 'Yalnızca arkadaşlarına mesaj gönderebilirsin'],
      [{ channel: 'ch:999999', message: 'yok' }, 'Kanal bulunamadı'],
      [{ channel: 'vc:1', message: 'sese' }, 'Geçersiz kanal'],
      [{ channel: ['dm:ali|veli'], message: 'dizi' }, 'Geçersiz kanal'],
    ];
    for (const [payload, hata] of cases) {
      aliRt.emit('send_message', payload);
      const refused = await aliRt.take('request_refused', (p) => p.event === 'send_message');
      assert.equal(refused.hata, hata, JSON.stringify(payload).slice(0, 80));
    }
    // Payloads that are not objects at all.
    for (const payload of [null, 'metin', 7, []]) {
      aliRt.emit('send_message', payload);
      await aliRt.take('request_refused', (p) => p.event === 'send_message');
    }
    assert.deepEqual(aliRt.pending('new_message'), [], 'no refused message was delivered');
    aliRt.clear();
    veliRt.clear();
    aliRt.emit('send_message', { channel: 'dm:ali|veli', message: 'x'.repeat(4000) });
    const ok = await veliRt.take('new_message');
    assert.equal(ok.message.length, 4000);
    await aliRt.take('new_message');
    assert.deepEqual(aliRt.pending('new_message'), [], 'only the last message was delivered');
    assert.deepEqual(veliRt.pending('new_message'), []);
  });

  test('a flood of messages from one user is cut down', async () => {
    const sender = await createUser(svc, 'seli');
    const sink = await createUser(svc, 'havuz');
    await makeFriends(svc, sender, sink);
    const rt = await connect(svc, sender.token);
    for (let i = 0; i < 80; i++) rt.emit('send_message', { channel: 'dm:havuz|seli', message: `m${i}` });
    await rt.take('request_refused', (p) => p.event === 'send_message' && p.hata === 'Çok fazla deneme yapıldı, biraz sonra tekrar dene');
    await sync(rt);
    const delivered = rt.pending('new_message').length;
    assert.ok(delivered >= 50 && delivered < 80, `delivered ${delivered}`);
  });
});

describe('message ids', () => {
  let svc;
  before(async () => {
    svc = await startService();
  });
  after(() => svc.close());

  test('ids never come back after the newest messages are cleared', async () => {
    const owner = await createUser(svc, 'sahip');
    const rt = await connect(svc, owner.token);
    const sid = (await api(svc, 'POST', '/servers', { token: owner.token, body: { name: 'Temiz' } })).body.id;
    const cid = (await api(svc, 'POST', `/servers/${sid}/channels`, { token: owner.token, body: { name: 'genel' } })).body.id;
    const send = async (text) => {
      rt.emit('send_message', { channel: `ch:${cid}`, message: text });
      return (await rt.take('new_message', (p) => p.message === text)).id;
    };
    let highest = await send('ilk');
    for (const [action, body] of [['clear-user', { username: 'sahip' }], ['clear', {}]]) {
      highest = Math.max(highest, await send(`${action} öncesi`));
      const r = await api(svc, 'POST', `/servers/${sid}/channels/${cid}/${action}`, { token: owner.token, body });
      assert.equal(r.status, 200, action);
      const id = await send(`${action} sonrası`);
      assert.ok(id > highest, `${action}: id ${id} after ${highest}`);
      highest = id;
    }
  });
});

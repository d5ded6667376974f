'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startService, api, createUser, makeFriends, connect, sync } = require('../support/harness');

const servers = async (svc, u) => (await api(svc, 'GET', '/servers', { token: u.token })).body;

describe('servers and channels', () => {
  let svc;
  let owner;
  let member;
  let outsider;
  let ownerRt;
  let memberRt;
  let outsiderRt;
  before(async () => {
    svc = await startService();
    owner = await createUser(svc, 'sahip');
    member = await createUser(svc, 'uye');
    outsider = await createUser(svc, 'yabanci');
    await makeFriends(svc, owner, member);
    await makeFriends(svc, member, outsider);
    ownerRt = await connect(svc, owner.token);
    memberRt = await connect(svc, member.token);
    outsiderRt = await connect(svc, outsider.token);
  });
  after(() => svc.close());

  /** Asserts which clients got one server_list_updated since the last check. */
  async function noticed(expected) {
    const all = { owner: ownerRt, member: memberRt, outsider: outsiderRt };
    for (const c of Object.values(all)) await sync(c);
    for (const [name, c] of Object.entries(all)) {
      const got = c.pending('server_list_updated').length;
      assert.equal(got > 0, expected.includes(name), `${name} server_list_updated`);
      c.clear();
    }
  }

  test('the full life of a server, with the notices each user receives', async () => {
    let r = await api(svc, 'POST', '/servers', { token: owner.token, body: { name: '  Kahve Evi  ' } });
    assert.equal(r.status, 200);
    const sid = r.body.id;
    await noticed(['owner']);
    assert.deepEqual(await servers(svc, owner), [
      { id: sid, name: 'Kahve Evi', ownerUsername: 'sahip', channels: [], voiceChannels: [] },
    ]);

    r = await api(svc, 'POST', `/servers/${sid}/invite`, { token: owner.token, body: { username: 'UYE' } });
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'uye davet edildi');
    await noticed(['owner', 'member']);

    r = await api(svc, 'POST', `/servers/${sid}/channels`, { token: owner.token, body: { name: 'genel' } });
    assert.equal(r.status, 200);
    const cid = r.body.id;
    r = await api(svc, 'POST', `/servers/${sid}/voice-channels`, { token: owner.token, body: { name: 'Sohbet', maxUsers: 5 } });
    assert.equal(r.status, 200);
    const vid = r.body.id;
    await noticed(['owner', 'member']);
    assert.deepEqual(await servers(svc, member), [{
      id: sid, name: 'Kahve Evi', ownerUsername: 'sahip',
      channels: [{ id: cid, name: 'genel' }],
      voiceChannels: [{ id: vid, name: 'Sohbet', maxUsers: 5 }],
    }]);

    // A member invites a friend of their own.
    r = await api(svc, 'POST', `/servers/${sid}/invite`, { token: member.token, body: { username: 'yabanci' } });
    assert.equal(r.status, 200);
    await noticed(['owner', 'member', 'outsider']);

    r = await api(svc, 'POST', `/servers/${sid}/leave`, { token: outsider.token, body: {} });
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Sunucudan ayrıldın');
    await noticed(['owner', 'member', 'outsider']);
    assert.deepEqual(await servers(svc, outsider), []);

    r = await api(svc, 'DELETE', `/servers/${sid}/channels/${cid}`, { token: owner.token });
    assert.equal(r.status, 200);
    r = await api(svc, 'DELETE', `/servers/${sid}/voice-channels/${vid}`, { token: owner.token });
    assert.equal(r.status, 200);
    await noticed(['owner', 'member']);
    assert.deepEqual((await servers(svc, member))[0].channels, []);
    assert.deepEqual((await servers(svc, member))[0].voiceChannels, []);

    r = await api(svc, 'DELETE', `/servers/${sid}`, { token: owner.token });
    assert.equal(r.status, 200);
    await noticed(['owner', 'member']);
    assert.deepEqual(await servers(svc, member), []);
  });

  test('rights and refusals', async () => {
    const sid = (await api(svc, 'POST', '/servers', { token: owner.token, body: { name: 'Kale' } })).body.id;
    await api(svc, 'POST', `/servers/${sid}/invite`, { token: owner.token, body: { username: 'uye' } });
    const cid = (await api(svc, 'POST', `/servers/${sid}/channels`, { token: owner.token, body: { name: 'genel' } })).body.id;
    const vid = (await api(svc, 'POST', `/servers/${sid}/voice-channels`, { token: owner.token, body: { name: 'ses', maxUsers: 3 } })).body.id;
    const otherSid = (await api(svc, 'POST', '/servers', { token: outsider.token, body: { name: 'Başka' } })).body.id;
    const otherCid = (await api(svc, 'POST', `/servers/${otherSid}/channels`, { token: outsider.token, body: { name: 'o' } })).body.id;
    const otherVid = (await api(svc, 'POST', `/servers/${otherSid}/voice-channels`, { token: outsider.token, body: { name: 'o', maxUsers: 2 } })).body.id;

    const OWNER_ONLY = 'Bu işlemi yalnızca sunucu sahibi yapabilir';
    const NO_SERVER = 'Sunucu bulunamadı';
    const cases = [
      // who, method, path, body, status, hata
      [member, 'DELETE', `/servers/${sid}`, undefined, 403, OWNER_ONLY],
      [member, 'POST', `/servers/${sid}/channels`, { name: 'x' }, 403, OWNER_ONLY],
      [member, 'DELETE', `/servers/${sid}/channels/${cid}`, undefined, 403, OWNER_ONLY],
      [member, 'POST', `/servers/${sid}/channels/${cid}/clear`, {}, 403, OWNER_ONLY],
      [member, 'POST', `/servers/${sid}/channels/${cid}/clear-user`, { username: 'sahip' }, 403, OWNER_ONLY],
      [member, 'POST', `/servers/${sid}/voice-channels`, { name: 'x', maxUsers: 2 }, 403, OWNER_ONLY],
      [member, 'DELETE', `/servers/${sid}/voice-channels/${vid}`, undefined, 403, OWNER_ONLY],
      [outsider, 'DELETE', `/servers/${sid}`, undefined, 404, NO_SERVER],
      [outsider, 'POST', `/servers/${sid}/leave`, {}, 404, NO_SERVER],
      [outsider, 'POST', `/servers/${sid}/invite`, { username: 'yabanci' }, 404, NO_SERVER],
      [outsider, 'POST', `/servers/${sid}/channels`, { name: 'x' }, 404, NO_SERVER],
      [owner, 'POST', `/servers/${sid}/leave`, {}, 400, 'Sunucu sahibi sunucudan ayrılamaz; sunucuyu silebilirsin'],
      [owner, 'DELETE', '/servers/999999', undefined, 404, NO_SERVER],
      [owner, 'DELETE', '/servers/abc', undefined, 404, NO_SERVER],
      [owner, 'DELETE', '/servers/-1', undefined, 404, NO_SERVER],
      [owner, 'DELETE', '/servers/1e3', undefined, 404, NO_SERVER],
      [owner, 'POST', '/servers', { name: '' }, 400, 'Sunucu adı 1-50 karakter olmalı'],
      [owner, 'POST', '/servers', { name: '   ' }, 400, 'Sunucu adı 1-50 karakter olmalı'],
      [owner, 'POST', '/servers', { name: 'x'.repeat(51) }, 400, 'Sunucu adı 1-50 karakter olmalı'],
      [owner, 'POST', '/servers', { name: 12 }, 400, 'Sunucu adı 1-50 karakter olmalı'],
      [owner, 'POST', '/servers', {}, 400, 'Sunucu adı 1-50 karakter olmalı'],
      [owner, 'POST', `/servers/${sid}/channels`, { name: 'a\nb' }, 400, 'Kanal adı 1-50 karakter olmalı'],
      [owner, 'POST', `/servers/${sid}/invite`, { username: 'uye' }, 409, 'uye zaten bu sunucuda'],
      [owner, 'POST', `/servers/${sid}/invite`, { username: 'yabanci' }, 403, 'Yalnızca arkadaşlarını davet edebilirsin'],
      [owner, 'POST', `/servers/${sid}/invite`, { username: 'hayalet' }, 404, 'Kullanıcı bulunamadı'],
      [owner, 'DELETE', `/servers/${sid}/channels/${otherCid}`, undefined, 404, 'Kanal bulunamadı'],
      [owner, 'POST', `/servers/${sid}/channels/${otherCid}/clear`, {}, 404, 'Kanal bulunamadı'],
      [owner, 'DELETE', `/servers/${sid}/voice-channels/${otherVid}`, undefined, 404, 'Sesli kanal bulunamadı'],
      [owner, 'POST', `/servers/${sid}/channels/${cid}/clear-user`, { username: 'hayalet' }, 404, 'Kullanıcı bulunamadı'],
      [owner, 'POST', `/servers/${sid}/channels/${cid}/clear-user`, {}, 400, /^Kullanıcı adı/],
    ];
    for (const maxUsers of [0, -1, 100, 2.5, '5', null, undefined]) {
      cases.push([owner, 'POST', `/servers/${sid}/voice-channels`, { name: 'v', maxUsers }, 400,
        'Kişi sınırı 1 ile 99 arasında bir tam sayı olmalı']);
    }
    for (const [who, method, p, body, status, hata] of cases) {
      const r = await api(svc, method, p, { token: who.token, body });
      const label = `${who.username} ${method} ${p} ${JSON.stringify(body)}`;
      assert.equal(r.status, status, label);
      if (hata instanceof RegExp) assert.match(r.body.hata, hata, label);
      else assert.equal(r.body.hata, hata, label);
    }
    // Nothing above changed the server.
    const [kale] = (await servers(svc, owner)).filter((s) => s.id === sid);
    assert.deepEqual(kale.channels, [{ id: cid, name: 'genel' }]);
    assert.deepEqual(kale.voiceChannels, [{ id: vid, name: 'ses', maxUsers: 3 }]);
  });
});

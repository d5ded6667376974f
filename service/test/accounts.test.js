'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { ADMIN_KEY, PASSWORD, startService, api, createUser } = require('../support/harness');

describe('whitelist, registration and login', () => {
  let svc;
  before(async () => {
    svc = await startService({ admins: 'Boss' });
  });
  after(() => svc.close());

  test('an invited name registers once, then logs in with the stored spelling', async () => {
    let r = await api(svc, 'POST', '/admin/whitelist/add', { body: { adminKey: ADMIN_KEY, username: 'Ayse' } });
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Ayse davet listesine eklendi');

    r = await api(svc, 'GET', `/admin/whitelist?adminKey=${encodeURIComponent(ADMIN_KEY)}`);
    assert.deepEqual(r.body.find((e) => e.username === 'Ayse'), { username: 'Ayse', used: false });

    r = await api(svc, 'POST', '/register', { body: { username: 'ayse', password: PASSWORD } });
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'Hesap oluşturuldu');

    r = await api(svc, 'GET', `/admin/whitelist?adminKey=${encodeURIComponent(ADMIN_KEY)}`);
    assert.deepEqual(r.body.find((e) => e.username === 'Ayse'), { username: 'Ayse', used: true });

    r = await api(svc, 'POST', '/register', { body: { username: 'AYSE', password: PASSWORD } });
    assert.equal(r.status, 409);
    assert.equal(r.body.hata, 'Bu kullanıcı adı zaten kullanılıyor');

    r = await api(svc, 'POST', '/login', { body: { username: 'aYSe', password: PASSWORD } });
    assert.equal(r.status, 200);
    assert.equal(r.body.username, 'Ayse');
    assert.equal(r.body.isAdmin, false);
    assert.match(r.body.token, /^[A-Za-z0-9_-]{43,}$/);
  });

  test('each login gets its own token, and both work', async () => {
    await createUser(svc, 'tokenci');
    const a = await api(svc, 'POST', '/login', { body: { username: 'tokenci', password: PASSWORD } });
    const b = await api(svc, 'POST', '/login', { body: { username: 'tokenci', password: PASSWORD } });
    assert.notEqual(a.body.token, b.body.token);
    for (const t of [a.body.token, b.body.token]) {
      assert.equal((await api(svc, 'GET', '/settings', { token: t })).status, 200);
    }
  });

  test('names listed as administrators log in with isAdmin true', async () => {
    const boss = await createUser(svc, 'boss');
    const r = await api(svc, 'POST', '/login', { body: { username: 'boss', password: PASSWORD } });
    assert.equal(r.body.isAdmin, true);
    assert.equal(boss.username, 'boss');
  });

  test('registration refusals', async () => {
    await api(svc, 'POST', '/admin/whitelist/add', { body: { adminKey: ADMIN_KEY, username: 'kayitli' } });
    const cases = [
      [{ username: 'davetsiz', password: PASSWORD }, 403, 'Bu kullanıcı adı davet listesinde yok'],
      [{ username: 'kayitli', password: '12345' }, 400, 'Şifre 6-128 karakter olmalı'],
      [{ username: 'kayitli', password: 'x'.repeat(129) }, 400, 'Şifre 6-128 karakter olmalı'],
      [{ username: 'kayitli', password: 123456 }, 400, 'Şifre 6-128 karakter olmalı'],
      [{ username: 'k', password: PASSWORD }, 400, /^Kullanıcı adı 2-32/],
      [{ username: 'ka yitli', password: PASSWORD }, 400, /^Kullanıcı adı 2-32/],
      [{ username: 'çağrı', password: PASSWORD }, 400, /^Kullanıcı adı 2-32/],
      [{ username: 'a|b', password: PASSWORD }, 400, /^Kullanıcı adı 2-32/],
      [{ username: ['kayitli'], password: PASSWORD }, 400, /^Kullanıcı adı 2-32/],
      [{ password: PASSWORD }, 400, /^Kullanıcı adı 2-32/],
    ];
    for (const [body, status, hata] of cases) {
      const r = await api(svc, 'POST', '/register', { body });
      assert.equal(r.status, status, JSON.stringify(body));
      if (hata instanceof RegExp) assert.match(r.body.hata, hata);
      else assert.equal(r.body.hata, hata);
    }
  });

  test('login refusals give one text whether or not the name exists', async () => {
    await createUser(svc, 'girisci');
    const cases = [
      { username: 'girisci', password: 'yanlis-sifre' },
      { username: 'yokboyle', password: PASSWORD },
      { username: 'girisci', password: '' },
    ];
    for (const body of cases) {
      const r = await api(svc, 'POST', '/login', { body });
      assert.equal(r.status, 401, JSON.stringify(body));
      assert.equal(r.body.hata, 'Kullanıcı adı veya şifre hatalı');
    }
    const r = await api(svc, 'POST', '/login', { body: { username: 'girisci', password: 42 } });
    assert.equal(r.status, 400);
    assert.equal(typeof r.body.hata, 'string');
  });

  test('repeated wrong passwords for one name are slowed down', async () => {
    await createUser(svc, 'hedef');
    for (let i = 0; i < 10; i++) {
      const r = await api(svc, 'POST', '/login', { body: { username: 'hedef', password: `tahmin-${i}` } });
      assert.equal(r.status, 401);
    }
    const blocked = await api(svc, 'POST', '/login', { body: { username: 'hedef', password: PASSWORD } });
    assert.equal(blocked.status, 429);
    assert.equal(blocked.body.hata, 'Çok fazla deneme yapıldı, biraz sonra tekrar dene');
  });

  test('passwords are salted scrypt hashes and tokens are stored hashed', async () => {
    await createUser(svc, 'tuzlu1', 'ayni-sifre');
    const { token } = await createUser(svc, 'tuzlu2', 'ayni-sifre');
    const rows = svc.store.db
      .prepare("SELECT password_hash AS h FROM users WHERE username_key IN ('tuzlu1', 'tuzlu2')")
      .all();
    assert.equal(rows.length, 2);
    for (const { h } of rows) {
      assert.match(h, /^scrypt\$/);
      assert.ok(!h.includes('ayni-sifre'));
    }
    assert.notEqual(rows[0].h, rows[1].h);
    const stored = svc.store.db.prepare('SELECT token_hash FROM tokens').all().map((r) => r.token_hash);
    assert.ok(stored.length > 0);
    assert.ok(!stored.includes(token));
  });

  test('requests without a valid bearer token are refused', async () => {
    const { token } = await createUser(svc, 'yetkili');
    const headers = [
      {},
      { Authorization: 'Bearer ' },
      { Authorization: `Bearer ${'A'.repeat(43)}` },
      { Authorization: token },
      { Authorization: `Basic ${token}` },
      { Authorization: `Bearer ${token}x` },
    ];
    const paths = [['GET', '/settings'], ['GET', '/friends'], ['GET', '/servers'], ['POST', '/servers'],
      ['GET', '/channels/ch:1/messages'], ['POST', '/friends/request'], ['DELETE', '/servers/1']];
    for (const h of headers) {
      for (const [method, path] of paths) {
        const r = await api(svc, method, path, { headers: h, body: method === 'POST' ? { name: 'x' } : undefined });
        assert.equal(r.status, 401, `${method} ${path} ${JSON.stringify(h)}`);
        assert.equal(r.body.hata, 'Oturum geçersiz, lütfen tekrar giriş yap');
      }
    }
  });
});

describe('password checks from one address', () => {
  let svc;
  before(async () => {
    svc = await startService();
  });
  after(() => svc.close());

  test('trying a different name each time is cut off too, even when all tries come at once', async () => {
    await createUser(svc, 'gercek');
    const tries = Array.from({ length: 80 }, (_, i) =>
      api(svc, 'POST', '/login', { body: { username: `isim${i}`, password: 'tahmin-123' } }));
    const statuses = (await Promise.all(tries)).map((r) => r.status);
    const checked = statuses.filter((s) => s === 401).length;
    assert.ok(checked > 10 && checked < 80, `${checked} checked`);
    assert.deepEqual(statuses.filter((s) => s !== 401 && s !== 429), []);

    for (const body of [{ username: 'yeniisim', password: 'tahmin-123' }, { username: 'gercek', password: PASSWORD }]) {
      const r = await api(svc, 'POST', '/login', { body });
      assert.equal(r.status, 429, body.username);
      assert.equal(r.body.hata, 'Çok fazla deneme yapıldı, biraz sonra tekrar dene');
    }
  });
});

describe('admin endpoints', () => {
  let svc;
  before(async () => {
    svc = await startService();
  });
  after(() => svc.close());

  test('a wrong or missing key is refused on every admin endpoint', async () => {
    for (const key of [undefined, '', 'yanlis', `${ADMIN_KEY} `, ADMIN_KEY.toUpperCase()]) {
      const q = key === undefined ? '' : `?adminKey=${encodeURIComponent(key)}`;
      const list = await api(svc, 'GET', `/admin/whitelist${q}`);
      assert.equal(list.status, 403);
      assert.equal(list.body.hata, 'Yönetici anahtarı geçersiz');
      for (const path of ['/admin/whitelist/add', '/admin/user/delete']) {
        const r = await api(svc, 'POST', path, { body: { adminKey: key, username: 'biri' } });
        assert.equal(r.status, 403, `${path} ${key}`);
        assert.equal(r.body.hata, 'Yönetici anahtarı geçersiz');
      }
    }
    const r = await api(svc, 'GET', `/admin/whitelist?adminKey=${encodeURIComponent(ADMIN_KEY)}`);
    assert.deepEqual(r.body, []);
  });

  test('a key with &, # and + works when encoded as a query value', async () => {
    const odd = 'a&b#c+d e%';
    const other = await startService({ adminKey: odd });
    try {
      const r = await api(other, 'GET', `/admin/whitelist?adminKey=${encodeURIComponent(odd)}`);
      assert.equal(r.status, 200);
    } finally {
      await other.close();
    }
  });

  test('whitelist add refusals', async () => {
    await createUser(svc, 'mevcut');
    const cases = [
      ['Mevcut', 409, 'mevcut zaten davet listesinde'],
      ['x', 400, /^Kullanıcı adı/],
      ['', 400, /^Kullanıcı adı/],
    ];
    await api(svc, 'POST', '/admin/whitelist/add', { body: { adminKey: ADMIN_KEY, username: 'bekleyen' } });
    cases.push(['BEKLEYEN', 409, 'bekleyen zaten davet listesinde']);
    for (const [username, status, hata] of cases) {
      const r = await api(svc, 'POST', '/admin/whitelist/add', { body: { adminKey: ADMIN_KEY, username } });
      assert.equal(r.status, status, username);
      if (hata instanceof RegExp) assert.match(r.body.hata, hata);
      else assert.equal(r.body.hata, hata);
    }
  });

  test('deleting a user removes the account, its sessions and its invitation', async () => {
    const u = await createUser(svc, 'silinecek');
    let r = await api(svc, 'POST', '/admin/user/delete', { body: { adminKey: ADMIN_KEY, username: 'SILINECEK' } });
    assert.equal(r.status, 200);
    assert.equal(r.body.mesaj, 'silinecek silindi');
    assert.equal((await api(svc, 'GET', '/settings', { token: u.token })).status, 401);
    r = await api(svc, 'POST', '/login', { body: { username: 'silinecek', password: PASSWORD } });
    assert.equal(r.status, 401);
    r = await api(svc, 'POST', '/register', { body: { username: 'silinecek', password: PASSWORD } });
    assert.equal(r.status, 403);

    // An invitation that was never used can be withdrawn the same way.
    await api(svc, 'POST', '/admin/whitelist/add', { body: { adminKey: ADMIN_KEY, username: 'davetli' } });
    r = await api(svc, 'POST', '/admin/user/delete', { body: { adminKey: ADMIN_KEY, username: 'davetli' } });
    assert.equal(r.status, 200);
    r = await api(svc, 'POST', '/admin/user/delete', { body: { adminKey: ADMIN_KEY, username: 'davetli' } });
    assert.equal(r.status, 404);
    assert.equal(r.body.hata, 'davetli bulunamadı');
  });
});

describe('without an admin key', () => {
  test('admin endpoints are closed with a hata', async () => {
    const svc = await startService({ adminKey: null });
    try {
      for (const key of ['', 'anything', 'null', 'undefined']) {
        const r = await api(svc, 'GET', `/admin/whitelist?adminKey=${key}`);
        assert.equal(r.status, 403);
        assert.equal(r.body.hata, 'Yönetici anahtarı bu sunucuda tanımlı değil');
        const add = await api(svc, 'POST', '/admin/whitelist/add', { body: { adminKey: key, username: 'biri' } });
        assert.equal(add.status, 403);
        assert.equal(add.body.hata, 'Yönetici anahtarı bu sunucuda tanımlı değil');
      }
    } finally {
      await svc.close();
    }
  });
});

'use strict';
// Demo content for a fresh database: two friends, a server with text and
// voice channels and a few messages, so that the client shows something at once.

const crypto = require('node:crypto');
const auth = require('./auth');
const { dmKey } = require('./validate');

const DEMO_USERS = ['ali', 'veli'];

/**
 * Seeds the demo into a database without its users and answers their passwords; answers null
 * when they are there already. `given` (name to password, as kept in a demo file) sets the
 * passwords instead of random ones, and brings those of users already there in line with it,
 * so that the file always holds the passwords that sign in.
 */
async function seedDemo(store, cost, given = null) {
  if (DEMO_USERS.some((name) => store.userByKey(name))) {
    if (given) await keepPasswords(store, given, cost);
    return null;
  }
  const passwords = {};
  const hashes = {};
  for (const name of DEMO_USERS) {
    passwords[name] = given ? given[name] : newPassword();
    hashes[name] = await auth.hashPassword(passwords[name], cost);
  }
  store.transaction(() => {
    const ids = {};
    for (const name of DEMO_USERS) {
      if (!store.whitelistGet(name)) store.whitelistAdd(name, name);
      ids[name] = store.insertUser(name, name, hashes[name]);
    }
    const ali = { id: ids.ali, username: 'ali' };
    const veli = { id: ids.veli, username: 'veli' };
    store.addFriendship(ali.id, veli.id);

    const serverId = store.insertServer('Tavri Kahvesi', ali.id);
    store.addMember(serverId, veli.id);
    const genel = store.insertChannel(serverId, 'genel');
    store.insertChannel(serverId, 'oyun');
    store.insertVoiceChannel(serverId, 'Sohbet', 5);
    store.insertVoiceChannel(serverId, 'Oyun odası', 4);

    const ch = { textChannelId: genel };
    store.insertMessage(`ch:${genel}`, ch, ali, 'Herkese merhaba! Tavri Kahvesi açıldı.');
    store.insertMessage(`ch:${genel}`, ch, veli, 'Selam ali, akşam sesli kanalda oyun var mı?');
    store.insertMessage(`ch:${genel}`, ch, ali, 'Olur, saat dokuzda Sohbet kanalında buluşalım.');
    const dm = dmKey('ali', 'veli');
    const target = { dmA: ali.id, dmB: veli.id };
    store.insertMessage(dm, target, veli, 'Kulaklığını bulabildin mi?');
    store.insertMessage(dm, target, ali, 'Buldum, bu akşam hazırım.');
  });
  return passwords;
}

function newPassword() {
  return crypto.randomBytes(9).toString('base64url');
}

async function keepPasswords(store, given, cost) {
  for (const name of DEMO_USERS) {
    const user = store.userAuthByKey(name);
    if (user && !(await auth.verifyPassword(given[name], user.hash))) {
      store.setPasswordHash(user.id, await auth.hashPassword(given[name], cost));
    }
  }
}

module.exports = { seedDemo, newPassword, DEMO_USERS };

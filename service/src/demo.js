'use strict';
// Demo content for a fresh database: two friends, a server with text and
// voice channels and a few messages, so that the client shows something at once.

const crypto = require('node:crypto');
const auth = require('./auth');
const { dmKey } = require('./validate');

const DEMO_USERS = ['ali', 'veli'];

async function seedDemo(store, cost) {
  if (DEMO_USERS.some((name) => store.userByKey(name))) return null;
  const passwords = {};
  const hashes = {};
  for (const name of DEMO_USERS) {
    passwords[name] = crypto.randomBytes(6).toString('base64url');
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

module.exports = { seedDemo, DEMO_USERS };

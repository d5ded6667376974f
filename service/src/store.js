'use strict';
// SQLite storage. Every statement is prepared once and bound with parameters.

const Database = require('better-sqlite3');

// Server, text channel, voice channel and message ids are never handed out twice, not even
// after the newest rows were deleted: clients name channels by id ("ch:2", "vc:2") and tell
// messages apart by id. Hence AUTOINCREMENT on these tables, whose definitions are kept here
// so that a database written before can be rebuilt in this form (upgradeIdTables).
const ID_TABLES = [
  {
    name: 'servers',
    columns: 'id, name, owner_id, created_at',
    create: (name) => `CREATE TABLE IF NOT EXISTS ${name} (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL
);`,
  },
  {
    name: 'text_channels',
    columns: 'id, server_id, name, created_at',
    create: (name) => `CREATE TABLE IF NOT EXISTS ${name} (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL
);`,
  },
  {
    name: 'voice_channels',
    columns: 'id, server_id, name, max_users, created_at',
    create: (name) => `CREATE TABLE IF NOT EXISTS ${name} (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  max_users INTEGER NOT NULL,
  created_at TEXT NOT NULL
);`,
  },
  {
    name: 'messages',
    columns: 'id, channel_key, text_channel_id, dm_a, dm_b, author_id, body, created_at',
    create: (name) => `CREATE TABLE IF NOT EXISTS ${name} (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel_key TEXT NOT NULL,
  text_channel_id INTEGER REFERENCES text_channels(id) ON DELETE CASCADE,
  dm_a INTEGER REFERENCES users(id) ON DELETE CASCADE,
  dm_b INTEGER REFERENCES users(id) ON DELETE CASCADE,
  author_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL
);`,
  },
];
const idTable = (name) => ID_TABLES.find((t) => t.name === name).create(name);

const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id, created_at);
CREATE TABLE IF NOT EXISTS whitelist (
  username_key TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS friend_requests (
  from_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (from_id, to_id)
);
CREATE INDEX IF NOT EXISTS friend_requests_to ON friend_requests(to_id);
CREATE TABLE IF NOT EXISTS friendships (
  user_a INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  user_b INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (user_a, user_b),
  CHECK (user_a < user_b)
);
CREATE INDEX IF NOT EXISTS friendships_b ON friendships(user_b);
${idTable('servers')}
CREATE INDEX IF NOT EXISTS servers_owner ON servers(owner_id);
CREATE TABLE IF NOT EXISTS server_members (
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  joined_at TEXT NOT NULL,
  PRIMARY KEY (server_id, user_id)
);
CREATE INDEX IF NOT EXISTS server_members_user ON server_members(user_id);
${idTable('text_channels')}
CREATE INDEX IF NOT EXISTS text_channels_server ON text_channels(server_id);
${idTable('voice_channels')}
CREATE INDEX IF NOT EXISTS voice_channels_server ON voice_channels(server_id);
${idTable('messages')}
CREATE INDEX IF NOT EXISTS messages_channel ON messages(channel_key, id);
CREATE INDEX IF NOT EXISTS messages_text_channel ON messages(text_channel_id);
CREATE INDEX IF NOT EXISTS messages_author ON messages(author_id);
CREATE INDEX IF NOT EXISTS messages_dm_a ON messages(dm_a);
CREATE INDEX IF NOT EXISTS messages_dm_b ON messages(dm_b);
CREATE TABLE IF NOT EXISTS settings (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  mic_label TEXT,
  speaker_label TEXT,
  ptt_key_code INTEGER,
  ptt_enabled INTEGER NOT NULL,
  notifications INTEGER NOT NULL,
  updated_at TEXT NOT NULL
);
`;

const MESSAGE_HISTORY = 500;
const TOKENS_PER_USER = 20;

function now() {
  return new Date().toISOString();
}

/**
 * Databases written before these ids were AUTOINCREMENT: rebuild each such table in that
 * form, keeping every row and id, and start its id sequence after the highest id present.
 * (Ids of rows already deleted from such a database were never recorded; those could be
 * reused before this, too.) Foreign keys are off meanwhile: dropping the old servers table
 * with them on would delete every channel, member and message along with it. The indexes
 * go with the old tables and are made again by SCHEMA.
 */
function upgradeIdTables(db) {
  const tableSql = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
  const old = ID_TABLES.filter((t) => {
    const row = tableSql.get(t.name);
    return row && !/\bAUTOINCREMENT\b/i.test(row.sql);
  });
  if (old.length === 0) return;
  db.pragma('foreign_keys = OFF');
  try {
    db.transaction(() => {
      for (const t of old) {
        const temp = `${t.name}_migrating`;
        db.exec(`DROP TABLE IF EXISTS ${temp}`);
        db.exec(t.create(temp));
        db.exec(`INSERT INTO ${temp} (${t.columns}) SELECT ${t.columns} FROM ${t.name}`);
        db.exec(`DROP TABLE ${t.name}`);
        db.exec(`ALTER TABLE ${temp} RENAME TO ${t.name}`);
        const { top } = db.prepare(`SELECT COALESCE(MAX(id), 0) AS top FROM ${t.name}`).get();
        db.prepare('DELETE FROM sqlite_sequence WHERE name IN (?, ?)').run(t.name, temp);
        db.prepare('INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)').run(t.name, top);
      }
      const broken = db.pragma('foreign_key_check');
      if (broken.length > 0) throw new Error(`database conversion: ${broken.length} rows lost their references`);
    })();
  } finally {
    db.pragma('foreign_keys = ON');
  }
}

function openStore(path) {
  const db = new Database(path);
  if (path !== ':memory:') db.pragma('journal_mode = WAL');
  db.pragma('busy_timeout = 5000');
  upgradeIdTables(db);
  db.pragma('foreign_keys = ON');
  db.exec(SCHEMA);

  const q = (sql) => db.prepare(sql);
  const s = {
    userById: q('SELECT id, username, username_key AS key FROM users WHERE id = ?'),
    userByKey: q('SELECT id, username, username_key AS key FROM users WHERE username_key = ?'),
    userAuthByKey: q('SELECT id, username, username_key AS key, password_hash AS hash FROM users WHERE username_key = ?'),
    countUsers: q('SELECT COUNT(*) AS n FROM users'),
    insertUser: q('INSERT INTO users (username, username_key, password_hash, created_at) VALUES (?, ?, ?, ?)'),
    deleteUser: q('DELETE FROM users WHERE id = ?'),
    setPasswordHash: q('UPDATE users SET password_hash = ? WHERE id = ?'),

    insertToken: q('INSERT INTO tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)'),
    trimTokens: q(`DELETE FROM tokens WHERE user_id = ? AND token_hash NOT IN
      (SELECT token_hash FROM tokens WHERE user_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ${TOKENS_PER_USER})`),
    userByToken: q(`SELECT u.id, u.username, u.username_key AS key, t.expires_at AS expiresAt FROM tokens t JOIN users u ON u.id = t.user_id
      WHERE t.token_hash = ? AND t.expires_at > ?`),
    purgeTokens: q('DELETE FROM tokens WHERE expires_at <= ?'),

    whitelistAll: q(`SELECT w.username, EXISTS (SELECT 1 FROM users u WHERE u.username_key = w.username_key) AS used
      FROM whitelist w ORDER BY w.created_at, w.rowid`),
    whitelistGet: q('SELECT username, username_key AS key FROM whitelist WHERE username_key = ?'),
    whitelistAdd: q('INSERT INTO whitelist (username_key, username, created_at) VALUES (?, ?, ?)'),
    whitelistRemove: q('DELETE FROM whitelist WHERE username_key = ?'),

    friendsOf: q(`SELECT u.id, u.username FROM friendships f JOIN users u
      ON u.id = CASE WHEN f.user_a = ? THEN f.user_b ELSE f.user_a END
      WHERE f.user_a = ? OR f.user_b = ? ORDER BY u.username_key`),
    areFriends: q('SELECT 1 FROM friendships WHERE user_a = ? AND user_b = ?'),
    addFriendship: q('INSERT OR IGNORE INTO friendships (user_a, user_b, created_at) VALUES (?, ?, ?)'),
    removeFriendship: q('DELETE FROM friendships WHERE user_a = ? AND user_b = ?'),
    incoming: q(`SELECT u.id, u.username FROM friend_requests r JOIN users u ON u.id = r.from_id
      WHERE r.to_id = ? ORDER BY r.created_at, r.rowid`),
    outgoing: q(`SELECT u.id, u.username FROM friend_requests r JOIN users u ON u.id = r.to_id
      WHERE r.from_id = ? ORDER BY r.created_at, r.rowid`),
    countOutgoing: q('SELECT COUNT(*) AS n FROM friend_requests WHERE from_id = ?'),
    hasRequest: q('SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?'),
    addRequest: q('INSERT INTO friend_requests (from_id, to_id, created_at) VALUES (?, ?, ?)'),
    removeRequest: q('DELETE FROM friend_requests WHERE from_id = ? AND to_id = ?'),

    serversOf: q(`SELECT s.id, s.name, o.username AS ownerUsername, s.owner_id AS ownerId FROM server_members m
      JOIN servers s ON s.id = m.server_id JOIN users o ON o.id = s.owner_id
      WHERE m.user_id = ? ORDER BY s.id`),
    serverById: q('SELECT id, name, owner_id AS ownerId FROM servers WHERE id = ?'),
    countOwned: q('SELECT COUNT(*) AS n FROM servers WHERE owner_id = ?'),
    insertServer: q('INSERT INTO servers (name, owner_id, created_at) VALUES (?, ?, ?)'),
    deleteServer: q('DELETE FROM servers WHERE id = ?'),
    isMember: q('SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?'),
    addMember: q('INSERT OR IGNORE INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)'),
    removeMember: q('DELETE FROM server_members WHERE server_id = ? AND user_id = ?'),
    memberIds: q('SELECT user_id AS id FROM server_members WHERE server_id = ?'),
    serverIdsOf: q('SELECT server_id AS id FROM server_members WHERE user_id = ?'),

    channelsOf: q('SELECT id, name FROM text_channels WHERE server_id = ? ORDER BY id'),
    channelById: q('SELECT id, server_id AS serverId, name FROM text_channels WHERE id = ?'),
    countChannels: q('SELECT COUNT(*) AS n FROM text_channels WHERE server_id = ?'),
    insertChannel: q('INSERT INTO text_channels (server_id, name, created_at) VALUES (?, ?, ?)'),
    deleteChannel: q('DELETE FROM text_channels WHERE id = ?'),

    voiceChannelsOf: q('SELECT id, name, max_users AS maxUsers FROM voice_channels WHERE server_id = ? ORDER BY id'),
    voiceChannelById: q('SELECT id, server_id AS serverId, name, max_users AS maxUsers FROM voice_channels WHERE id = ?'),
    countVoiceChannels: q('SELECT COUNT(*) AS n FROM voice_channels WHERE server_id = ?'),
    insertVoiceChannel: q('INSERT INTO voice_channels (server_id, name, max_users, created_at) VALUES (?, ?, ?, ?)'),
    deleteVoiceChannel: q('DELETE FROM voice_channels WHERE id = ?'),

    insertMessage: q(`INSERT INTO messages (channel_key, text_channel_id, dm_a, dm_b, author_id, body, created_at)
      VALUES (?, ?, ?, ?, ?, ?, ?)`),
    latestMessages: q(`SELECT m.id, m.channel_key AS channel, u.username, m.body AS message, m.created_at AS timestamp
      FROM messages m JOIN users u ON u.id = m.author_id
      WHERE m.channel_key = ? ORDER BY m.id DESC LIMIT ${MESSAGE_HISTORY}`),
    clearChannel: q('DELETE FROM messages WHERE channel_key = ?'),
    clearUserInChannel: q('DELETE FROM messages WHERE channel_key = ? AND author_id = ?'),

    getSettings: q(`SELECT mic_label AS micLabel, speaker_label AS speakerLabel, ptt_key_code AS pttKeyCode,
      ptt_enabled AS pttEnabled, notifications FROM settings WHERE user_id = ?`),
    putSettings: q(`INSERT INTO settings (user_id, mic_label, speaker_label, ptt_key_code, ptt_enabled, notifications, updated_at)
      VALUES (@userId, @micLabel, @speakerLabel, @pttKeyCode, @pttEnabled, @notifications, @updatedAt)
      ON CONFLICT (user_id) DO UPDATE SET mic_label = excluded.mic_label, speaker_label = excluded.speaker_label,
        ptt_key_code = excluded.ptt_key_code, ptt_enabled = excluded.ptt_enabled,
        notifications = excluded.notifications, updated_at = excluded.updated_at`),
  };

  const pair = (x, y) => (x < y ? [x, y] : [y, x]);

  const store = {
    db,
    close: () => db.close(),
    transaction: (fn) => db.transaction(fn)(),

    // users and sessions
    userById: (id) => s.userById.get(id),
    userByKey: (key) => s.userByKey.get(key),
    userAuthByKey: (key) => s.userAuthByKey.get(key),
    countUsers: () => s.countUsers.get().n,
    insertUser(username, key, hash) {
      return Number(s.insertUser.run(username, key, hash, now()).lastInsertRowid);
    },
    deleteUser: (id) => s.deleteUser.run(id),
    setPasswordHash: (id, hash) => s.setPasswordHash.run(hash, id),
    addToken(tokenHash, userId, ttlMs) {
      const t = Date.now();
      s.insertToken.run(tokenHash, userId, t, t + ttlMs);
      s.trimTokens.run(userId, userId);
    },
    userByToken: (tokenHash) => s.userByToken.get(tokenHash, Date.now()),
    purgeExpiredTokens: () => s.purgeTokens.run(Date.now()),

    // whitelist
    whitelist: () => s.whitelistAll.all().map((r) => ({ username: r.username, used: r.used === 1 })),
    whitelistGet: (key) => s.whitelistGet.get(key),
    whitelistAdd: (username, key) => s.whitelistAdd.run(key, username, now()),
    whitelistRemove: (key) => s.whitelistRemove.run(key).changes,

    // friends
    friendsOf: (id) => s.friendsOf.all(id, id, id),
    areFriends: (x, y) => !!s.areFriends.get(...pair(x, y)),
    addFriendship: (x, y) => s.addFriendship.run(...pair(x, y), now()),
    removeFriendship: (x, y) => s.removeFriendship.run(...pair(x, y)).changes,
    incoming: (id) => s.incoming.all(id),
    outgoing: (id) => s.outgoing.all(id),
    countOutgoing: (id) => s.countOutgoing.get(id).n,
    hasRequest: (from, to) => !!s.hasRequest.get(from, to),
    addRequest: (from, to) => s.addRequest.run(from, to, now()),
    removeRequest: (from, to) => s.removeRequest.run(from, to).changes,

    // servers
    serversOf(userId) {
      return s.serversOf.all(userId).map((srv) => ({
        id: srv.id,
        name: srv.name,
        ownerUsername: srv.ownerUsername,
        channels: s.channelsOf.all(srv.id),
        voiceChannels: s.voiceChannelsOf.all(srv.id),
      }));
    },
    serverById: (id) => s.serverById.get(id),
    countOwned: (userId) => s.countOwned.get(userId).n,
    insertServer(name, ownerId) {
      const id = Number(s.insertServer.run(name, ownerId, now()).lastInsertRowid);
      s.addMember.run(id, ownerId, now());
      return id;
    },
    deleteServer: (id) => s.deleteServer.run(id),
    isMember: (serverId, userId) => !!s.isMember.get(serverId, userId),
    addMember: (serverId, userId) => s.addMember.run(serverId, userId, now()),
    removeMember: (serverId, userId) => s.removeMember.run(serverId, userId),
    memberIds: (serverId) => s.memberIds.all(serverId).map((r) => r.id),
    serverIdsOf: (userId) => s.serverIdsOf.all(userId).map((r) => r.id),

    channelById: (id) => s.channelById.get(id),
    countChannels: (serverId) => s.countChannels.get(serverId).n,
    insertChannel: (serverId, name) => Number(s.insertChannel.run(serverId, name, now()).lastInsertRowid),
    deleteChannel: (id) => s.deleteChannel.run(id),
    voiceChannelsOf: (serverId) => s.voiceChannelsOf.all(serverId),
    voiceChannelById: (id) => s.voiceChannelById.get(id),
    countVoiceChannels: (serverId) => s.countVoiceChannels.get(serverId).n,
    insertVoiceChannel: (serverId, name, maxUsers) =>
      Number(s.insertVoiceChannel.run(serverId, name, maxUsers, now()).lastInsertRowid),
    deleteVoiceChannel: (id) => s.deleteVoiceChannel.run(id),

    // messages
    /** target: { textChannelId } or { dmA, dmB } (user ids). Returns the stored record. */
    insertMessage(channelKey, target, author, body) {
      const createdAt = now();
      const info = s.insertMessage.run(
        channelKey, target.textChannelId ?? null, target.dmA ?? null, target.dmB ?? null, author.id, body, createdAt);
      return { id: Number(info.lastInsertRowid), channel: channelKey, username: author.username, message: body, timestamp: createdAt };
    },
    latestMessages: (channelKey) => s.latestMessages.all(channelKey).reverse(),
    clearChannel: (channelKey) => s.clearChannel.run(channelKey).changes,
    clearUserInChannel: (channelKey, userId) => s.clearUserInChannel.run(channelKey, userId).changes,

    // settings
    getSettings(userId) {
      const r = s.getSettings.get(userId);
      if (!r) return { micLabel: null, speakerLabel: null, pttKeyCode: null, pttEnabled: false, notifications: true };
      return {
        micLabel: r.micLabel,
        speakerLabel: r.speakerLabel,
        pttKeyCode: r.pttKeyCode,
        pttEnabled: r.pttEnabled === 1,
        notifications: r.notifications === 1,
      };
    },
    putSettings(userId, rec) {
      s.putSettings.run({
        userId,
        micLabel: rec.micLabel,
        speakerLabel: rec.speakerLabel,
        pttKeyCode: rec.pttKeyCode,
        pttEnabled: rec.pttEnabled ? 1 : 0,
        notifications: rec.notifications ? 1 : 0,
        updatedAt: now(),
      });
    },
  };
  return store;
}

module.exports = { openStore, MESSAGE_HISTORY };

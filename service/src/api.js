'use strict';
// The REST endpoints. Every handler checks its input, the caller's token (where
// one is needed) and the caller's rights before touching the store.

const fs = require('node:fs');
const path = require('node:path');
const T = require('./texts');
const { Router, fail, bodyUsername, sendJson } = require('./http');
const { isPassword, isPlainObject, isUsername, usernameKey, cleanName, parseId, CONTROL_RE } = require('./validate');
const auth = require('./auth');
const { resolveConversation } = require('./access');
const { clientAddress, limitedPasswordWork } = require('./limits');

const MAX_OWNED_SERVERS = 50;
const MAX_CHANNELS = 50;
const MAX_PENDING_REQUESTS = 200;
const MAX_LABEL_CHARS = 256;
const MAX_VERSION_FILE_BYTES = 64 * 1024;

// ---------------------------------------------------------------- accounts

async function register({ app, req, body }) {
  const [, key] = bodyUsername(body);
  if (!isPassword(body.password)) fail(400, T.badPassword);
  const invite = app.store.whitelistGet(key);
  if (!invite) fail(403, T.notInvited);
  if (app.store.userByKey(key)) fail(409, T.usernameTaken);
  let hash;
  await limitedPasswordWork(app, clientAddress(req), [], async () => {
    hash = await auth.hashPassword(body.password, app.scryptCost);
    return true;
  });
  // Check again after the slow hash: two registrations may have raced.
  app.store.transaction(() => {
    if (app.store.userByKey(key)) fail(409, T.usernameTaken);
    app.store.insertUser(invite.username, key, hash);
  });
  return { mesaj: T.registered };
}

async function login({ app, req, body }) {
  if (typeof body.username !== 'string' || typeof body.password !== 'string') fail(400, T.badBody);
  const name = body.username.trim();
  const key = usernameKey(name);
  const address = clientAddress(req);
  const pairKey = `${address}|${key}`;
  const limits = [[app.loginLimiter, pairKey]];
  // Many addresses guessing at one name are cut off by the name's own limit,
  // but an address that made no wrong attempt and has nothing under way is
  // still heard: no one can lock a user out by guessing at their name.
  const nameKey = isUsername(name) ? key : null;
  if (nameKey) limits.push([app.nameLimiter, nameKey, !app.addressLimiter.clean(address)]);
  const row = key.length <= 64 ? app.store.userAuthByKey(key) : undefined;
  const ok = await limitedPasswordWork(app, address, limits, async () => {
    if (row && isPassword(body.password)) return auth.verifyPassword(body.password, row.hash);
    // Spend the same time as a real check, so that timing does not tell which names exist.
    await auth.verifyPassword('-', await auth.dummyHash(app.scryptCost));
    return false;
  });
  if (!ok) {
    app.loginLimiter.fail(pairKey);
    if (nameKey) app.nameLimiter.fail(nameKey);
    app.addressLimiter.fail(address);
    fail(401, T.badLogin);
  }
  app.loginLimiter.reset(pairKey);
  const token = auth.newToken();
  app.store.addToken(auth.tokenHash(token), row.id, auth.TOKEN_TTL_MS);
  return { token, username: row.username, isAdmin: app.admins.has(row.key) };
}

// ---------------------------------------------------------------- settings

function getSettings({ app, user }) {
  return app.store.getSettings(user.id);
}

function postSettings({ app, user, body }) {
  const label = (k) => {
    const v = body[k] ?? null;
    if (v !== null && (typeof v !== 'string' || v.length > MAX_LABEL_CHARS || CONTROL_RE.test(v))) fail(400, T.badSetting(k));
    return v;
  };
  const flag = (k, dflt) => {
    const v = body[k] ?? dflt;
    if (typeof v !== 'boolean') fail(400, T.badSetting(k));
    return v;
  };
  const keyCode = body.pttKeyCode ?? null;
  if (keyCode !== null && !(Number.isInteger(keyCode) && keyCode >= 0 && keyCode <= 255)) fail(400, T.badSetting('pttKeyCode'));
  const rec = {
    micLabel: label('micLabel'),
    speakerLabel: label('speakerLabel'),
    pttKeyCode: keyCode,
    pttEnabled: flag('pttEnabled', false),
    notifications: flag('notifications', true),
  };
  app.store.putSettings(user.id, rec);
  return { mesaj: T.settingsSaved };
}

// ---------------------------------------------------------------- friends

function getFriends({ app, user }) {
  const online = (id) => app.realtime.isOnline(id);
  return {
    friends: app.store.friendsOf(user.id).map((f) => ({ username: f.username, online: online(f.id) })),
    incoming: app.store.incoming(user.id).map((r) => ({ username: r.username })),
    outgoing: app.store.outgoing(user.id).map((r) => ({ username: r.username })),
  };
}

function friendAction({ app, user, params, body }) {
  const { action } = params;
  if (!['request', 'accept', 'remove'].includes(action)) fail(404, T.unknownAction);
  const [, key] = bodyUsername(body);
  const { store } = app;
  const other = store.userByKey(key);
  if (!other) fail(404, T.userNotFound);
  if (other.id === user.id) fail(400, T.selfRequest);

  let mesaj;
  let friendshipChanged = false;
  store.transaction(() => {
    if (action === 'request') {
      if (store.areFriends(user.id, other.id)) fail(409, T.alreadyFriends);
      if (store.hasRequest(other.id, user.id)) {
        // They asked first: asking back means yes.
        store.removeRequest(other.id, user.id);
        store.addFriendship(user.id, other.id);
        friendshipChanged = true;
        mesaj = T.requestAccepted;
        return;
      }
      if (store.hasRequest(user.id, other.id)) fail(409, T.alreadyRequested);
      if (store.countOutgoing(user.id) >= MAX_PENDING_REQUESTS) fail(429, T.tooManyRequests);
      store.addRequest(user.id, other.id);
      mesaj = T.requestSent;
    } else if (action === 'accept') {
      if (!store.hasRequest(other.id, user.id)) fail(404, T.noPendingRequest);
      store.removeRequest(other.id, user.id);
      store.addFriendship(user.id, other.id);
      friendshipChanged = true;
      mesaj = T.requestAccepted;
    } else if (store.removeFriendship(user.id, other.id)) {
      friendshipChanged = true;
      mesaj = T.friendRemoved;
    } else if (store.removeRequest(other.id, user.id)) {
      mesaj = T.requestRejected;
    } else {
      fail(404, T.notFriendNorRequest);
    }
  });
  app.realtime.friendListChanged([user.id, other.id]);
  if (friendshipChanged) app.realtime.pushPresence([user.id, other.id]);
  return { mesaj };
}

// ---------------------------------------------------------------- servers

/** The server named by the path, for one of its members; others learn nothing of it. */
function memberServer(app, user, idText) {
  const id = parseId(idText);
  const server = id && app.store.serverById(id);
  if (!server || !app.store.isMember(server.id, user.id)) fail(404, T.serverNotFound);
  return server;
}

function ownedServer(app, user, idText) {
  const server = memberServer(app, user, idText);
  if (server.ownerId !== user.id) fail(403, T.ownerOnly);
  return server;
}

function listServers({ app, user }) {
  return app.store.serversOf(user.id);
}

function createServer({ app, user, body }) {
  const name = cleanName(body.name);
  if (!name) fail(400, T.badServerName);
  if (app.store.countOwned(user.id) >= MAX_OWNED_SERVERS) fail(429, T.tooManyServers);
  const id = app.store.insertServer(name, user.id);
  app.realtime.serverListChanged([user.id]);
  return { mesaj: T.serverCreated, id };
}

function deleteServer({ app, user, params }) {
  const server = ownedServer(app, user, params.server);
  const members = app.store.memberIds(server.id);
  const voiceIds = app.store.voiceChannelsOf(server.id).map((v) => v.id);
  app.store.deleteServer(server.id);
  app.realtime.voiceChannelsGone(voiceIds, members);
  app.realtime.serverListChanged(members);
  return { mesaj: T.serverDeleted };
}

function leaveServer({ app, user, params }) {
  const server = memberServer(app, user, params.server);
  if (server.ownerId === user.id) fail(400, T.ownerCannotLeave);
  app.realtime.leaveServerVoice(user.id, server.id);
  app.store.removeMember(server.id, user.id);
  app.realtime.serverListChanged([user.id, ...app.store.memberIds(server.id)]);
  return { mesaj: T.serverLeft };
}

function invite({ app, user, params, body }) {
  const server = memberServer(app, user, params.server);
  const [, key] = bodyUsername(body);
  const other = app.store.userByKey(key);
  if (!other) fail(404, T.userNotFound);
  if (app.store.isMember(server.id, other.id)) fail(409, T.alreadyMember(other.username));
  if (!app.store.areFriends(user.id, other.id)) fail(403, T.friendsOnlyInvite);
  app.store.addMember(server.id, other.id);
  const members = app.store.memberIds(server.id);
  app.realtime.serverListChanged(members);
  app.realtime.sendVoiceOccupancy(other.id, server.id);
  return { mesaj: T.invited(other.username) };
}

function addChannel({ app, user, params, body }) {
  const server = ownedServer(app, user, params.server);
  const name = cleanName(body.name);
  if (!name) fail(400, T.badChannelName);
  if (app.store.countChannels(server.id) >= MAX_CHANNELS) fail(429, T.tooManyChannels);
  const id = app.store.insertChannel(server.id, name);
  app.realtime.serverListChanged(app.store.memberIds(server.id));
  return { mesaj: T.channelAdded, id };
}

function serverChannel(app, server, idText) {
  const id = parseId(idText);
  const channel = id && app.store.channelById(id);
  if (!channel || channel.serverId !== server.id) fail(404, T.channelNotFound);
  return channel;
}

function deleteChannel({ app, user, params }) {
  const server = ownedServer(app, user, params.server);
  const channel = serverChannel(app, server, params.channel);
  app.store.deleteChannel(channel.id);
  app.realtime.serverListChanged(app.store.memberIds(server.id));
  return { mesaj: T.channelDeleted };
}

function clearChannel({ app, user, params }) {
  const server = ownedServer(app, user, params.server);
  const channel = serverChannel(app, server, params.channel);
  app.store.clearChannel(`ch:${channel.id}`);
  return { mesaj: T.channelCleared };
}

function clearUserMessages({ app, user, params, body }) {
  const server = ownedServer(app, user, params.server);
  const channel = serverChannel(app, server, params.channel);
  const [, key] = bodyUsername(body);
  const author = app.store.userByKey(key);
  if (!author) fail(404, T.userNotFound);
  app.store.clearUserInChannel(`ch:${channel.id}`, author.id);
  return { mesaj: T.userMessagesCleared(author.username) };
}

function addVoiceChannel({ app, user, params, body }) {
  const server = ownedServer(app, user, params.server);
  const name = cleanName(body.name);
  if (!name) fail(400, T.badChannelName);
  const maxUsers = body.maxUsers;
  if (!Number.isInteger(maxUsers) || maxUsers < 1 || maxUsers > 99) fail(400, T.badMaxUsers);
  if (app.store.countVoiceChannels(server.id) >= MAX_CHANNELS) fail(429, T.tooManyChannels);
  const id = app.store.insertVoiceChannel(server.id, name, maxUsers);
  const members = app.store.memberIds(server.id);
  app.realtime.serverListChanged(members);
  return { mesaj: T.voiceChannelAdded, id };
}

function deleteVoiceChannel({ app, user, params }) {
  const server = ownedServer(app, user, params.server);
  const id = parseId(params.voice);
  const vc = id && app.store.voiceChannelById(id);
  if (!vc || vc.serverId !== server.id) fail(404, T.voiceChannelNotFound);
  const members = app.store.memberIds(server.id);
  app.store.deleteVoiceChannel(vc.id);
  app.realtime.voiceChannelsGone([vc.id], members);
  app.realtime.serverListChanged(members);
  return { mesaj: T.voiceChannelDeleted };
}

// ---------------------------------------------------------------- messages

function messages({ app, user, params }) {
  const conv = resolveConversation(app.store, user, params.key);
  return app.store.latestMessages(conv.key);
}

// ---------------------------------------------------------------- version

/** The version record, read from its file on each request so that a new release needs no restart. */
function readVersionFile(file) {
  let raw;
  try {
    const stat = fs.statSync(file);
    if (!stat.isFile() || stat.size > MAX_VERSION_FILE_BYTES) return null;
    raw = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
  if (!isPlainObject(raw) || typeof raw.version !== 'string' || raw.version.trim() === '') return null;
  const text = (v) => (typeof v === 'string' ? v : undefined);
  const archive = text(raw.archive) ? path.resolve(path.dirname(file), raw.archive) : null;
  return { version: raw.version, downloadUrl: text(raw.downloadUrl), releaseNotes: text(raw.releaseNotes) ?? '', archive };
}

function baseUrl(app, req) {
  const host = req.headers.host;
  if (typeof host === 'string' && /^[A-Za-z0-9.\-]+(:[0-9]{1,5})?$|^\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?$/.test(host)) return `http://${host}`;
  return app.baseUrl();
}

function version({ app, req }) {
  const rec = app.versionFile && readVersionFile(app.versionFile);
  if (!rec) fail(404, T.noVersion);
  let { downloadUrl } = rec;
  if (!downloadUrl && rec.archive) {
    downloadUrl = `${baseUrl(app, req)}/download/${encodeURIComponent(path.basename(rec.archive))}`;
  }
  return { version: rec.version, downloadUrl: downloadUrl ?? '', releaseNotes: rec.releaseNotes };
}

/** Serves exactly the archive named in the version file, nothing else. */
function download({ app, res, params }) {
  const rec = app.versionFile && readVersionFile(app.versionFile);
  if (!rec || !rec.archive || params.file !== path.basename(rec.archive)) fail(404, T.notFound);
  let stat;
  try {
    stat = fs.statSync(rec.archive);
  } catch {
    fail(404, T.notFound);
  }
  if (!stat.isFile()) fail(404, T.notFound);
  res.writeHead(200, {
    'Content-Type': 'application/zip',
    'Content-Length': stat.size,
    'Content-Disposition': `attachment; filename="${path.basename(rec.archive).replace(/[^A-Za-z0-9._-]/g, '_')}"`,
    'X-Content-Type-Options': 'nosniff',
  });
  const stream = fs.createReadStream(rec.archive);
  stream.on('error', () => res.destroy());
  stream.pipe(res);
  return undefined;
}

// ---------------------------------------------------------------- admin

function checkAdminKey(app, req, presented) {
  if (!app.adminKey) fail(403, T.adminDisabled);
  const ip = clientAddress(req);
  if (app.adminLimiter.blocked(ip)) fail(429, T.tooMany);
  if (!auth.adminKeyMatches(presented, app.adminKey)) {
    app.adminLimiter.fail(ip);
    fail(403, T.adminKeyWrong);
  }
}

function getWhitelist({ app, req, query }) {
  checkAdminKey(app, req, query.get('adminKey'));
  return app.store.whitelist();
}

function whitelistAdd({ app, req, body }) {
  checkAdminKey(app, req, body.adminKey);
  const [name, key] = bodyUsername(body);
  const existing = app.store.whitelistGet(key);
  if (existing) fail(409, T.alreadyWhitelisted(existing.username));
  const user = app.store.userByKey(key);
  if (user) fail(409, T.alreadyRegistered(user.username));
  app.store.whitelistAdd(name, key);
  return { mesaj: T.whitelisted(name) };
}

function deleteUser({ app, req, body }) {
  checkAdminKey(app, req, body.adminKey);
  const [name, key] = bodyUsername(body);
  const { store } = app;
  const invite = store.whitelistGet(key);
  const user = store.userByKey(key);
  if (!invite && !user) fail(404, T.nameNotFound(name));
  const shown = user ? user.username : invite.username;
  if (!user) {
    store.whitelistRemove(key);
    return { mesaj: T.userDeleted(shown) };
  }
  // Everyone who will see a list change once the account is gone.
  const friendIds = store.friendsOf(user.id).map((f) => f.id);
  const requestIds = [...store.incoming(user.id), ...store.outgoing(user.id)].map((r) => r.id);
  const serverIds = store.serverIdsOf(user.id);
  const memberIds = new Set();
  const goneVoice = [];
  for (const sid of serverIds) {
    const server = store.serverById(sid);
    store.memberIds(sid).forEach((id) => id !== user.id && memberIds.add(id));
    if (server.ownerId === user.id) goneVoice.push(...store.voiceChannelsOf(sid).map((v) => v.id));
  }
  app.realtime.leaveVoice(user.id);
  store.transaction(() => {
    store.deleteUser(user.id);
    store.whitelistRemove(key);
  });
  app.realtime.voiceChannelsGone(goneVoice, [...memberIds]);
  app.realtime.disconnectUser(user.id);
  app.realtime.pushPresence(friendIds);
  app.realtime.friendListChanged([...friendIds, ...requestIds]);
  app.realtime.serverListChanged([...memberIds]);
  return { mesaj: T.userDeleted(shown) };
}

// ---------------------------------------------------------------- routes

function buildRouter() {
  const authed = { auth: true };
  return new Router()
    .add('POST', '/register', register)
    .add('POST', '/login', login)
    .add('GET', '/settings', getSettings, authed)
    .add('POST', '/settings', postSettings, authed)
    .add('GET', '/friends', getFriends, authed)
    .add('POST', '/friends/:action', friendAction, authed)
    .add('GET', '/servers', listServers, authed)
    .add('POST', '/servers', createServer, authed)
    .add('DELETE', '/servers/:server', deleteServer, authed)
    .add('POST', '/servers/:server/leave', leaveServer, authed)
    .add('POST', '/servers/:server/invite', invite, authed)
    .add('POST', '/servers/:server/channels', addChannel, authed)
    .add('DELETE', '/servers/:server/channels/:channel', deleteChannel, authed)
    .add('POST', '/servers/:server/channels/:channel/clear', clearChannel, authed)
    .add('POST', '/servers/:server/channels/:channel/clear-user', clearUserMessages, authed)
    .add('POST', '/servers/:server/voice-channels', addVoiceChannel, authed)
    .add('DELETE', '/servers/:server/voice-channels/:voice', deleteVoiceChannel, authed)
    .add('GET', '/channels/:key/messages', messages, authed)
    .add('GET', '/version', version)
    .add('GET', '/download/:file', download)
    .add('GET', '/admin/whitelist', getWhitelist)
    .add('POST', '/admin/whitelist/add', whitelistAdd)
    .add('POST', '/admin/user/delete', deleteUser);
}

module.exports = { buildRouter, sendJson };

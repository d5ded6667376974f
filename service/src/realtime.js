'use strict';
// The Socket.IO side: token check on CONNECT, presence, chat delivery, voice
// channel membership and signalling relay, and the list-change notices that the
// REST handlers ask for.

const T = require('./texts');
const { ApiError } = require('./http');
const { bearerToken, tokenHash } = require('./auth');
const { resolveConversation } = require('./access');
const { RateLimiter } = require('./limits');
const { isPlainObject, cleanMessage, parseChannelKey, usernameKey } = require('./validate');

const MAX_SDP_CHARS = 64 * 1024;
const MAX_CANDIDATE_CHARS = 2048;
const LIMITS = {
  // Chat sending per user: a burst of 50, then 20 messages a second.
  send_message: { burst: 50, perSecond: 20 },
  // Joining voice is rare: ten quick switches, then one every two seconds.
  join_voice: { burst: 10, perSecond: 0.5 },
  // Setting up a call sends a few dozen signals per peer while ICE candidates
  // are gathered; with a full channel of peers that is some hundreds at once.
  webrtc_signal: { burst: 2000, perSecond: 200 },
};
const SWEEP_MS = 60 * 1000;
// setTimeout takes at most this many milliseconds; longer waits are re-armed.
const MAX_TIMER_MS = 2 ** 31 - 1;

const userRoom = (id) => `u:${id}`;

/** Rebuilds a signal from its known fields only; null when it is not one of the three forms. */
function cleanSignal(signal) {
  if (!isPlainObject(signal)) return null;
  if (signal.type === 'offer' || signal.type === 'answer') {
    if (typeof signal.sdp !== 'string' || signal.sdp.length > MAX_SDP_CHARS) return null;
    return { type: signal.type, sdp: signal.sdp };
  }
  if (signal.type === 'ice-candidate') {
    const c = signal.candidate;
    if (!isPlainObject(c) || typeof c.candidate !== 'string' || c.candidate.length > MAX_CANDIDATE_CHARS) return null;
    const mid = c.sdpMid ?? null;
    const index = c.sdpMLineIndex ?? null;
    if (mid !== null && (typeof mid !== 'string' || mid.length > 256)) return null;
    if (index !== null && !(Number.isInteger(index) && index >= 0 && index <= 1024)) return null;
    return { type: 'ice-candidate', candidate: { candidate: c.candidate, sdpMid: mid, sdpMLineIndex: index } };
  }
  return null;
}

class Realtime {
  constructor(io, app) {
    this.io = io;
    this.app = app;
    this.store = app.store;
    /** user id -> Set of connected sockets */
    this.sockets = new Map();
    /** voice channel id -> { serverId, members: Map user id -> { socket, username } } (join order) */
    this.voice = new Map();
    /** user id -> voice channel id */
    this.userVoice = new Map();
    /** event name -> per-user rate limit */
    this.limits = {};
    for (const [event, limit] of Object.entries(LIMITS)) this.limits[event] = new RateLimiter(limit);
    this.sweeper = setInterval(() => Object.values(this.limits).forEach((l) => l.sweep()), SWEEP_MS);
    this.sweeper.unref();

    io.use((socket, next) => this.authenticate(socket, next));
    io.on('connection', (socket) => this.onConnection(socket));
  }

  authenticate(socket, next) {
    const auth = socket.handshake.auth;
    const token = isPlainObject(auth) && typeof auth.token === 'string' ? bearerToken(`Bearer ${auth.token}`) : null;
    const user = token && this.store.userByToken(tokenHash(token));
    if (!user) {
      next(new Error(T.unauthorized));
      return;
    }
    socket.data.user = { id: user.id, username: user.username, key: user.key };
    socket.data.expiresAt = user.expiresAt;
    next();
  }

  /** Ends a connection whose token has expired; true when it did. */
  endIfExpired(socket) {
    if (Date.now() < socket.data.expiresAt) return false;
    socket.disconnect(true);
    return true;
  }

  /** Ends the connection when its token expires. */
  armExpiry(socket) {
    if (this.endIfExpired(socket)) return;
    const wait = Math.min(socket.data.expiresAt - Date.now(), MAX_TIMER_MS);
    socket.data.expiryTimer = setTimeout(() => this.armExpiry(socket), Math.max(wait, 1));
    socket.data.expiryTimer.unref();
  }

  // ------------------------------------------------------------ helpers

  isOnline(userId) {
    return this.sockets.has(userId);
  }

  emitToUsers(userIds, event, payload) {
    const rooms = [...new Set(userIds)].filter((id) => this.sockets.has(id)).map(userRoom);
    if (rooms.length > 0) this.io.to(rooms).emit(event, payload);
  }

  safe(socket, name, fn) {
    socket.on(name, (...args) => {
      if (name !== 'disconnect' && this.endIfExpired(socket)) return;
      try {
        fn(...args);
      } catch (err) {
        this.app.log(`realtime ${name} failed: ${err && err.stack ? err.stack : err}`);
      }
    });
  }

  refuse(socket, event, hata, extra = {}) {
    socket.emit('request_refused', { event, hata, ...extra });
  }

  // ------------------------------------------------------------ connection

  onConnection(socket) {
    const { user } = socket.data;
    if (this.endIfExpired(socket)) return;
    socket.join(userRoom(user.id));
    let set = this.sockets.get(user.id);
    const cameOnline = !set;
    if (!set) {
      set = new Set();
      this.sockets.set(user.id, set);
    }
    set.add(socket);

    this.safe(socket, 'send_message', (p) => this.onSendMessage(socket, p));
    this.safe(socket, 'join_voice', (p) => this.onJoinVoice(socket, p));
    this.safe(socket, 'leave_voice', () => this.onLeaveVoice(socket));
    this.safe(socket, 'webrtc_signal', (p) => this.onSignal(socket, p));
    this.safe(socket, 'disconnect', () => this.onDisconnect(socket));
    this.armExpiry(socket);

    socket.emit('online_users', this.onlineListFor(user.id));
    if (cameOnline) this.pushPresence(this.store.friendsOf(user.id).map((f) => f.id));
    for (const serverId of this.store.serverIdsOf(user.id)) this.sendVoiceOccupancy(user.id, serverId, socket);
  }

  onDisconnect(socket) {
    const { user } = socket.data;
    clearTimeout(socket.data.expiryTimer);
    const entry = this.voiceEntryOf(user.id);
    if (entry && entry.members.get(user.id).socket === socket) this.leaveVoice(user.id);
    const set = this.sockets.get(user.id);
    if (!set || !set.delete(socket)) return;
    if (set.size === 0) {
      this.sockets.delete(user.id);
      this.pushPresence(this.store.friendsOf(user.id).map((f) => f.id));
    }
  }

  /** Ends every connection of a user (the account is gone). */
  disconnectUser(userId) {
    const set = this.sockets.get(userId);
    if (!set) return;
    for (const socket of [...set]) socket.disconnect(true);
    this.sockets.delete(userId);
  }

  // ------------------------------------------------------------ presence

  /** The online names a user is told about: itself and its online friends. */
  onlineListFor(userId) {
    const names = [];
    const self = this.store.userById(userId);
    if (self && this.sockets.has(userId)) names.push(self.username);
    for (const f of this.store.friendsOf(userId)) if (this.sockets.has(f.id)) names.push(f.username);
    return names.sort();
  }

  pushPresence(userIds) {
    for (const id of new Set(userIds)) {
      if (this.sockets.has(id)) this.io.to(userRoom(id)).emit('online_users', this.onlineListFor(id));
    }
  }

  friendListChanged(userIds) {
    this.emitToUsers(userIds, 'friend_list_updated', {});
  }

  serverListChanged(userIds) {
    this.emitToUsers(userIds, 'server_list_updated', {});
  }

  // ------------------------------------------------------------ chat

  onSendMessage(socket, payload) {
    const { user } = socket.data;
    const channel = isPlainObject(payload) ? payload.channel : undefined;
    const text = isPlainObject(payload) ? cleanMessage(payload.message) : null;
    if (text === null) {
      this.refuse(socket, 'send_message', T.badMessage, { channel: typeof channel === 'string' ? channel : null });
      return;
    }
    let conv;
    try {
      conv = resolveConversation(this.store, user, channel, { forSend: true });
    } catch (err) {
      if (!(err instanceof ApiError)) throw err;
      this.refuse(socket, 'send_message', err.hata, { channel: typeof channel === 'string' ? channel : null });
      return;
    }
    if (!this.limits.send_message.take(user.id)) {
      this.refuse(socket, 'send_message', T.tooMany, { channel: conv.key });
      return;
    }
    const record = this.store.insertMessage(conv.key, conv.target, user, text);
    this.emitToUsers(conv.participants, 'new_message', record);
  }

  // ------------------------------------------------------------ voice

  voiceEntryOf(userId) {
    const vcId = this.userVoice.get(userId);
    return vcId === undefined ? null : this.voice.get(vcId);
  }

  occupants(vcId) {
    const entry = this.voice.get(vcId);
    return entry ? [...entry.members.values()].map((m) => m.username) : [];
  }

  announceVoice(vcId, serverId) {
    this.emitToUsers(this.store.memberIds(serverId), 'voice_channel_update', {
      voiceChannel: `vc:${vcId}`,
      users: this.occupants(vcId),
    });
  }

  /** Tells one user (or one of its sockets) who is in each voice channel of a server. */
  sendVoiceOccupancy(userId, serverId, socket = null) {
    const target = socket ?? (this.sockets.has(userId) ? this.io.to(userRoom(userId)) : null);
    if (!target) return;
    for (const vc of this.store.voiceChannelsOf(serverId)) {
      target.emit('voice_channel_update', { voiceChannel: `vc:${vc.id}`, users: this.occupants(vc.id) });
    }
  }

  onJoinVoice(socket, payload) {
    const { user } = socket.data;
    const key = isPlainObject(payload) ? payload.voiceChannel : undefined;
    const parsed = parseChannelKey(key);
    const refuse = (hata) => this.refuse(socket, 'join_voice', hata, { voiceChannel: typeof key === 'string' ? key : null });
    if (!parsed || parsed.kind !== 'vc') return refuse(T.badChannelKey);
    const vc = this.store.voiceChannelById(parsed.id);
    if (!vc) return refuse(T.voiceChannelNotFound);
    if (!this.store.isMember(vc.serverId, user.id)) return refuse(T.noChannelAccess);

    const current = this.voiceEntryOf(user.id);
    if (current && this.userVoice.get(user.id) === vc.id && current.members.get(user.id).socket === socket) return undefined;
    if (!this.limits.join_voice.take(user.id)) return refuse(T.tooMany);
    // A full channel is refused before the user leaves the one it is in, so a refused join
    // leaves it where it was. Its own place (another connection of the user) does not count.
    const occupied = this.voice.get(vc.id)?.members;
    const taken = occupied ? occupied.size - (occupied.has(user.id) ? 1 : 0) : 0;
    if (taken >= vc.maxUsers) return refuse(T.voiceFull);
    if (current) this.leaveVoice(user.id);

    let entry = this.voice.get(vc.id);
    if (!entry) {
      entry = { serverId: vc.serverId, members: new Map() };
      this.voice.set(vc.id, entry);
    }
    const existing = [...entry.members.values()].map((m) => m.username);
    entry.members.set(user.id, { socket, username: user.username });
    this.userVoice.set(user.id, vc.id);
    socket.emit('voice_existing_users', { users: existing });
    this.announceVoice(vc.id, vc.serverId);
    return undefined;
  }

  onLeaveVoice(socket) {
    const { user } = socket.data;
    const entry = this.voiceEntryOf(user.id);
    if (entry && entry.members.get(user.id).socket === socket) this.leaveVoice(user.id);
  }

  /** Takes a user out of its voice channel and tells the others. */
  leaveVoice(userId) {
    const vcId = this.userVoice.get(userId);
    if (vcId === undefined) return;
    this.userVoice.delete(userId);
    const entry = this.voice.get(vcId);
    if (!entry) return;
    const me = entry.members.get(userId);
    entry.members.delete(userId);
    for (const m of entry.members.values()) m.socket.emit('voice_user_left', { username: me.username });
    if (entry.members.size === 0) this.voice.delete(vcId);
    this.announceVoice(vcId, entry.serverId);
  }

  leaveServerVoice(userId, serverId) {
    const entry = this.voiceEntryOf(userId);
    if (entry && entry.serverId === serverId) this.leaveVoice(userId);
  }

  /** Voice channels that no longer exist: empty them and tell the given users. */
  voiceChannelsGone(vcIds, notifyUserIds) {
    for (const vcId of vcIds) {
      const entry = this.voice.get(vcId);
      if (entry) for (const id of entry.members.keys()) this.userVoice.delete(id);
      this.voice.delete(vcId);
      this.emitToUsers(notifyUserIds, 'voice_channel_update', { voiceChannel: `vc:${vcId}`, users: [] });
    }
  }

  onSignal(socket, payload) {
    const { user } = socket.data;
    if (!isPlainObject(payload) || typeof payload.targetUsername !== 'string') return;
    const entry = this.voiceEntryOf(user.id);
    // Only the connection that joined voice may signal, and only to someone in the same channel.
    if (!entry || entry.members.get(user.id).socket !== socket) return;
    const target = this.store.userByKey(usernameKey(payload.targetUsername.slice(0, 64)));
    if (!target || target.id === user.id) return;
    const member = entry.members.get(target.id);
    if (!member) return;
    const signal = cleanSignal(payload.signal);
    if (!signal || !this.limits.webrtc_signal.take(user.id)) return;
    member.socket.emit('webrtc_signal', { fromUsername: user.username, signal });
  }

  close() {
    clearInterval(this.sweeper);
    this.sockets.clear();
    this.voice.clear();
    this.userVoice.clear();
  }
}

module.exports = { Realtime, cleanSignal };

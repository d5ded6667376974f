'use strict';
// Who may read and write a conversation named by a channel key.

const T = require('./texts');
const { ApiError } = require('./http');
const { parseChannelKey } = require('./validate');

/**
 * Resolves a channel key for `user`. Returns { key, target, participants }:
 * target tells the store where the message belongs, participants are the user
 * ids that receive live messages. Throws ApiError when the user has no access.
 * Sending to a direct conversation also needs the two to be friends.
 */
function resolveConversation(store, user, key, { forSend = false } = {}) {
  const parsed = parseChannelKey(key);
  if (!parsed || parsed.kind === 'vc') throw new ApiError(400, T.badChannelKey);
  if (parsed.kind === 'ch') {
    const channel = store.channelById(parsed.id);
    if (!channel) throw new ApiError(404, T.channelNotFound);
    if (!store.isMember(channel.serverId, user.id)) throw new ApiError(403, T.noChannelAccess);
    return {
      key: `ch:${channel.id}`,
      target: { textChannelId: channel.id },
      participants: store.memberIds(channel.serverId),
    };
  }
  if (user.key !== parsed.a && user.key !== parsed.b) throw new ApiError(403, T.noChannelAccess);
  const other = store.userByKey(user.key === parsed.a ? parsed.b : parsed.a);
  if (!other) throw new ApiError(404, T.userNotFound);
  if (forSend && !store.areFriends(user.id, other.id)) throw new ApiError(403, T.dmFriendsOnly);
  const [dmA, dmB] = user.key === parsed.a ? [user.id, other.id] : [other.id, user.id];
  return { key, target: { dmA, dmB }, participants: [user.id, other.id] };
}

module.exports = { resolveConversation };

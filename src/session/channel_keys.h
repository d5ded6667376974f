#pragma once

#include <QJsonValue>
#include <QString>

// Channel keys: the text that names a conversation in the workspace's state, in the REST
// paths and in the realtime events. "ch:" followed by a text channel's id, "vc:" followed by
// a voice channel's id, "dm:" followed by the two usernames of a direct conversation. This is
// the one place that builds and reads them.

enum class ChannelKind { None, Text, Voice, Direct };

// The key of a text channel ("ch:" + id) or voice channel ("vc:" + id) from the id's text
// form, taken as it is.
QString textChannelKey(const QString &id);
QString voiceChannelKey(const QString &id);
// The same from a record's "id" as the service sends it, a number or a text (read by asId);
// none without an id.
QString textChannelKey(const QJsonValue &id);
QString voiceChannelKey(const QJsonValue &id);

// The channel key of the direct conversation of two users: both names lower-cased with the
// language-neutral mapping, sorted by UTF-16 code units, joined by "|" after "dm:".
QString dmChannelName(const QString &a, const QString &b);

// What a key names, told by its prefix; None for none, the empty text or any other text.
ChannelKind channelKind(const QString &key);
// The channel id a text or voice channel's key carries; none for any other key.
QString channelIdOf(const QString &key);

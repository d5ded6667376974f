#pragma once

#include "session/records.h"

#include <QJsonValue>
#include <QString>

// The channel key of the direct conversation of two users: both names lower-cased with the
// language-neutral mapping, sorted by UTF-16 code units, joined by "|" after "dm:".
QString dmChannelName(const QString &a, const QString &b);

// The key of a text channel ("ch:" + id) or voice channel ("vc:" + id); none without an id.
QString textChannelKey(const QJsonValue &id);
QString voiceChannelKey(const QJsonValue &id);

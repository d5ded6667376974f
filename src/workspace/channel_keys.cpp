/*
 * Builds the prefixed keys that tell direct conversations, text channels and voice channels apart.
 */
#include "workspace/channel_keys.h"

QString dmChannelName(const QString &a, const QString &b) {
    // QString::toLower applies the Unicode default mapping, never a locale's.
    QString first = a.toLower();
    QString second = b.toLower();
    // Sorting gives both users the same key: "Bob" with "alice" and "alice" with "Bob" both make
    // "dm:alice|bob".
    if (second < first)
        std::swap(first, second);
    return QStringLiteral("dm:") + first + QLatin1Char('|') + second;
}

QString textChannelKey(const QJsonValue &id) {
    const QString text = asId(id);
    return text.isNull() ? QString() : QStringLiteral("ch:") + text;
}

QString voiceChannelKey(const QJsonValue &id) {
    const QString text = asId(id);
    return text.isNull() ? QString() : QStringLiteral("vc:") + text;
}

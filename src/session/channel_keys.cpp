/*
 * Builds keys by putting a fixed prefix before an id or a pair of names, and reads them back by
 * that prefix alone; what follows it is not checked.
 */
#include "session/channel_keys.h"

#include "session/records.h"

namespace {
// All three are of one length.
constexpr QStringView textPrefix = u"ch:";
constexpr QStringView voicePrefix = u"vc:";
constexpr QStringView directPrefix = u"dm:";
} // namespace

QString textChannelKey(const QString &id) {
    return textPrefix.toString() + id;
}

QString voiceChannelKey(const QString &id) {
    return voicePrefix.toString() + id;
}

QString textChannelKey(const QJsonValue &id) {
    // A null text from asId means no id. Passing it on would give a bare "ch:", which channelKind
    // reports as Text.
    const QString text = asId(id);
    return text.isNull() ? QString() : textChannelKey(text);
}

QString voiceChannelKey(const QJsonValue &id) {
    const QString text = asId(id);
    return text.isNull() ? QString() : voiceChannelKey(text);
}

QString dmChannelName(const QString &a, const QString &b) {
    // QString::toLower applies the Unicode default mapping, never a locale's.
    QString first = a.toLower();
    QString second = b.toLower();
    // Sorting makes the key independent of argument order: ("Zed", "amy") and ("amy", "Zed") both
    // give "dm:amy|zed".
    if (second < first)
        std::swap(first, second);
    return directPrefix.toString() + first + u'|' + second;
}

ChannelKind channelKind(const QString &key) {
    if (key.startsWith(textPrefix))
        return ChannelKind::Text;
    if (key.startsWith(voicePrefix))
        return ChannelKind::Voice;
    if (key.startsWith(directPrefix))
        return ChannelKind::Direct;
    return ChannelKind::None;
}

QString channelIdOf(const QString &key) {
    const ChannelKind kind = channelKind(key);
    if (kind != ChannelKind::Text && kind != ChannelKind::Voice)
        return {};
    // The text prefix's length also fits voice keys: "vc:12" gives "12".
    return key.mid(textPrefix.size());
}

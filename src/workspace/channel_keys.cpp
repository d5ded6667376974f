#include "workspace/channel_keys.h"

#include <cmath>

QString asId(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        double whole = 0;
        if (std::modf(d, &whole) == 0.0 && std::fabs(d) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    return {};
}

QString dmChannelName(const QString &a, const QString &b) {
    // QString::toLower applies the Unicode default mapping, never a locale's.
    QString first = a.toLower();
    QString second = b.toLower();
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

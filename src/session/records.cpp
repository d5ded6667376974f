/*
 * Turns JSON values into text: asId accepts only strings and numbers, while jsonText also spells
 * out flags.
 */
#include "session/records.h"

#include <cmath>

QString asId(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        double whole = 0;
        // Below 2^53 a whole double is exact and fits qint64, so 42.0 gives "42"; 1.5 falls
        // through to the general form.
        if (std::modf(d, &whole) == 0.0 && std::fabs(d) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(d));
        // 17 significant digits let the text be read back as the same double.
        return QString::number(d, 'g', 17);
    }
    return {};
}

QString jsonText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

#include "ui/visual_pieces.h"

#include <QGuiApplication>
#include <QScreen>

#include "session/records.h"

#include <QDateTime>
#include <QRegularExpression>
#include <limits>

namespace {
// One row for each index avatarColorIndex can return, so the row count and its modulus must change
// together.
constexpr QRgb palette[6][2] = {
    {0xFFC4A0FF, 0xFF7C4DFF}, {0xFFF0A6C8, 0xFFC4569B}, {0xFF8FD6FF, 0xFF3A82D6},
    {0xFFFFD495, 0xFFE08A2E}, {0xFF9DF5C4, 0xFF3DAE7C}, {0xFFFFAFA0, 0xFFD9584A},
};
} // namespace

// A hash over the UTF-16 units, kept to 31 bits, so a name gets the same colours every time. "ab"
// gives 97, then 97 * 31 + 98 = 3105, and 3105 % 6 = 3. An empty name gives 0.
int avatarColorIndex(const QString &name) {
    quint32 h = 0;
    for (const QChar c : name)
        h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    return static_cast<int>(h % 6u);
}

std::array<QColor, 2> avatarColors(const QString &name) {
    const int i = avatarColorIndex(name);
    return {QColor::fromRgba(palette[i][0]), QColor::fromRgba(palette[i][1])};
}

QString nameInitial(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // QString::toUpper applies the default Unicode mapping, never a locale's.
    return name.left(1).toUpper();
}

QString localTimeOfDay(const QString &iso) {
    // Extended and basic forms: date, optional time (hour, minutes, seconds, fraction),
    // optional zone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
        R"((Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto m = pattern.match(iso.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Parts that were not captured read as 0, so a date alone counts as midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return {};
    const QTime time(hour, minute, second);
    const QString zone = m.captured(8);
    QDateTime local;
    // A time without a zone is taken as local already and is not shifted.
    if (zone.isEmpty()) {
        local = QDateTime(date, time, Qt::LocalTime);
    } else {
        int offset = 0;
        if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
            const QString digits = zone.mid(1).remove(QLatin1Char(':'));
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
            if (hours > 23 || minutes > 59)
                return {};
            // Seconds east of UTC: "+05:30" gives (5 * 60 + 30) * 60 = 19800, and a minus sign
            // negates it.
            offset = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        }
        local = QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    if (!local.isValid())
        return {};
    return local.time().toString(QStringLiteral("HH:mm"));
}

QString messageTime(const QJsonObject &record) {
    QJsonValue value = record.value(QLatin1String("timestamp"));
    // Only an absent or null timestamp falls back to created_at; an empty text does not.
    if (value.isUndefined() || value.isNull())
        value = record.value(QLatin1String("created_at"));
    const QString text = jsonText(value);
    return text.isNull() ? QString() : localTimeOfDay(text);
}

// Gives 5 for text that is not a whole number, such as "", "abc" or "4.5", and for one too long
// for 64 bits. "+7" gives 7, and "3000000000" is clamped to 2147483647.
int parseVoiceLimit(const QString &text) {
    static const QRegularExpression integer(QStringLiteral(R"(^[+-]?\d+$)"));
    const QString t = text.trimmed();
    if (!integer.match(t).hasMatch())
        return 5;
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok);
    if (!ok)
        return 5;
    // Passed on as read; only what an int cannot hold is clamped.
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

QVariantList Visuals::avatarColors(const QString &name) const {
    // The :: is needed because the method of the same name hides the free function.
    const auto pair = ::avatarColors(name);
    return {pair[0], pair[1]};
}

// A point is 1/72 inch, so 16 pixels at 96 dpi give 12 points. Without a screen or a positive dpi,
// 96 is used, which also avoids dividing by zero.
qreal Visuals::points(qreal pixels) const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

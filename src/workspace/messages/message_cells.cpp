#include "workspace/messages/message_cells.h"

#include "session/records.h"
#include "ui/visual_pieces.h"

#include <QDateTime>
#include <cstdio>
#include <cstring>

namespace MessageCells {
namespace {
void putVarint(std::string &out, quint64 v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

quint64 getVarint(const char *&p) {
    quint64 v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (b < 0x80)
            return v;
    }
}

// The fields of a time text "YYYY-MM-DDTHH:MM:SS", with ".mmm" and "Z" each optional: the
// forms the service writes. Packed in 52 bits; a value beyond a field's bits is not packed.
struct Stamp {
    int year, month, day, hour, minute, second, millis;
    bool hasMillis, zulu;
};
constexpr int timeBytes = 7;

int digits(std::string_view s, size_t at, size_t count) {
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool readStamp(std::string_view s, Stamp *t) {
    const size_t n = s.size();
    if (n != 19 && n != 20 && n != 23 && n != 24)
        return false;
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return false;
    t->hasMillis = n >= 23;
    t->zulu = n == 20 || n == 24;
    if (t->hasMillis && s[19] != '.')
        return false;
    if (t->zulu && s[n - 1] != 'Z')
        return false;
    t->year = digits(s, 0, 4);
    t->month = digits(s, 5, 2);
    t->day = digits(s, 8, 2);
    t->hour = digits(s, 11, 2);
    t->minute = digits(s, 14, 2);
    t->second = digits(s, 17, 2);
    t->millis = t->hasMillis ? digits(s, 20, 3) : 0;
    return t->year >= 0 && t->month >= 0 && t->month < 16 && t->day >= 0 && t->day < 32 &&
           t->hour >= 0 && t->hour < 32 && t->minute >= 0 && t->minute < 64 && t->second >= 0 &&
           t->second < 64 && t->millis >= 0;
}

quint64 pack(const Stamp &t) {
    quint64 v = quint64(t.year);
    v = v << 4 | quint64(t.month);
    v = v << 5 | quint64(t.day);
    v = v << 5 | quint64(t.hour);
    v = v << 6 | quint64(t.minute);
    v = v << 6 | quint64(t.second);
    v = v << 10 | quint64(t.millis);
    v = v << 1 | quint64(t.hasMillis);
    return v << 1 | quint64(t.zulu);
}

Stamp unpack(const char *p) {
    quint64 v = 0;
    for (int i = timeBytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    Stamp t;
    t.zulu = v & 1;
    t.hasMillis = v >> 1 & 1;
    t.millis = int(v >> 2 & 0x3ff);
    t.second = int(v >> 12 & 0x3f);
    t.minute = int(v >> 18 & 0x3f);
    t.hour = int(v >> 24 & 0x1f);
    t.day = int(v >> 29 & 0x1f);
    t.month = int(v >> 34 & 0xf);
    t.year = int(v >> 38 & 0x3fff);
    return t;
}

QString stampText(const Stamp &t) {
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month,
                          t.day, t.hour, t.minute, t.second);
    if (t.hasMillis)
        n += std::snprintf(buffer + n, sizeof buffer - size_t(n), ".%03d", t.millis);
    if (t.zulu)
        buffer[n++] = 'Z';
    return QString::fromLatin1(buffer, n);
}
} // namespace

void putTag(std::string &out, Tag tag) {
    out.push_back(static_cast<char>(tag));
}

void putInteger(std::string &out, qint64 n) {
    putTag(out, Integer);
    putVarint(out, (quint64(n) << 1) ^ quint64(n >> 63));
}

void putDouble(std::string &out, double d) {
    putTag(out, Double);
    char bytes[sizeof d];
    std::memcpy(bytes, &d, sizeof d);
    out.append(bytes, sizeof d);
}

void putUtf8(std::string &out, std::string_view utf8, bool stamp) {
    Stamp t;
    if (stamp && readStamp(utf8, &t)) {
        putTag(out, Time);
        quint64 v = pack(t);
        for (int i = 0; i < timeBytes; ++i, v >>= 8)
            out.push_back(static_cast<char>(v & 0xff));
        return;
    }
    putTag(out, Utf8);
    putVarint(out, utf8.size());
    out.append(utf8);
}

void putUtf16(std::string &out, QStringView text) {
    putTag(out, Utf16);
    putVarint(out, quint64(text.size()));
    out.append(reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2);
}

void putNested(std::string &out, quint32 index) {
    putTag(out, Nested);
    putVarint(out, index);
}

void putValue(std::string &out, const QJsonValue &value, bool stamp, QList<QJsonValue> &nested) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return putTag(out, Absent);
    case QJsonValue::Null:
        return putTag(out, Null);
    case QJsonValue::Bool:
        return putTag(out, value.toBool() ? True : False);
    case QJsonValue::Double: {
        // Whole numbers (as the parser keeps them) stay exact; two different defaults tell a
        // whole number from one that is not.
        const qint64 n = value.toInteger(1);
        if (n == value.toInteger(2))
            return putInteger(out, n);
        return putDouble(out, value.toDouble());
    }
    case QJsonValue::String: {
        const QString s = value.toString();
        if (!s.isValidUtf16())
            return putUtf16(out, s);
        const QByteArray utf8 = s.toUtf8();
        return putUtf8(out, std::string_view(utf8.constData(), size_t(utf8.size())), stamp);
    }
    case QJsonValue::Array:
    case QJsonValue::Object:
        nested.append(value);
        return putNested(out, quint32(nested.size() - 1));
    }
}

const char *skip(const char *cell) {
    const char *p = cell + 1;
    switch (static_cast<unsigned char>(*cell)) {
    case Integer:
    case Nested:
        getVarint(p);
        return p;
    case Double:
        return p + sizeof(double);
    case Utf8: {
        const quint64 n = getVarint(p);
        return p + n;
    }
    case Utf16: {
        const quint64 n = getVarint(p);
        return p + 2 * n;
    }
    case Time:
        return p + timeBytes;
    default:
        return p;
    }
}

QJsonValue value(const char *cell, const QList<QJsonValue> &nested) {
    const char *p = cell + 1;
    switch (static_cast<unsigned char>(*cell)) {
    case Null:
        return QJsonValue(QJsonValue::Null);
    case False:
        return false;
    case True:
        return true;
    case Integer: {
        const quint64 z = getVarint(p);
        return qint64((z >> 1) ^ (~(z & 1) + 1));
    }
    case Double: {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
    case Utf8:
    case Utf16:
    case Time:
        return text(cell);
    case Nested:
        return nested.value(qsizetype(getVarint(p)));
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

QString text(const char *cell) {
    const char *p = cell + 1;
    switch (static_cast<unsigned char>(*cell)) {
    case Utf8: {
        const auto n = qsizetype(getVarint(p));
        return QString::fromUtf8(p, n);
    }
    case Utf16: {
        const auto n = qsizetype(getVarint(p));
        QString s(n, Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(n) * 2);
        return s;
    }
    case Time:
        return stampText(unpack(p));
    case Integer:
    case Double:
    case False:
    case True:
        return jsonText(value(cell, {}));
    default:
        return {};
    }
}

QString timeOfDay(const char *cell) {
    if (static_cast<unsigned char>(*cell) != Time) {
        const QString t = text(cell);
        return t.isNull() ? QString() : localTimeOfDay(t);
    }
    // As localTimeOfDay reads the text, without parsing it again.
    const Stamp t = unpack(cell + 1);
    const QDate date(t.year, t.month, t.day);
    if (!date.isValid() || t.hour > 23 || t.minute > 59 || t.second > 59)
        return {};
    const QTime time(t.hour, t.minute, t.second);
    const QDateTime local = t.zulu ? QDateTime(date, time, Qt::OffsetFromUTC, 0).toLocalTime()
                                   : QDateTime(date, time, Qt::LocalTime);
    if (!local.isValid())
        return {};
    return local.time().toString(QStringLiteral("HH:mm"));
}

} // namespace MessageCells

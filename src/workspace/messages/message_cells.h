#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// The fields of a held message record, each written as one cell: a tag byte and what the
// tag needs. A text is kept in UTF-8 and a time in the form the service writes
// ("2024-05-10T17:05:00.123Z") in seven bytes, so a record costs little more than its text.
// Every cell reads back as the JSON value it was made from.
namespace MessageCells {

enum Tag : unsigned char {
    Absent, // the record has no such field
    Null,
    False,
    True,
    Integer, // zigzag varint
    Double,  // eight bytes
    Utf8,    // varint byte count, then the bytes
    Utf16,   // varint unit count, then the units (a text with unpaired surrogates)
    Time,    // seven bytes: the packed fields of an ISO 8601 date-time text
    Nested,  // varint index of an object or array kept beside the cells
};

void putTag(std::string &out, Tag tag);
void putInteger(std::string &out, qint64 n);
void putDouble(std::string &out, double d);
// A text given in valid UTF-8. A time field (`stamp`) in the service's form is packed.
void putUtf8(std::string &out, std::string_view utf8, bool stamp);
void putUtf16(std::string &out, QStringView text);
void putNested(std::string &out, quint32 index);
// Any JSON value; objects and arrays are appended to `nested` and referred to.
void putValue(std::string &out, const QJsonValue &value, bool stamp, QList<QJsonValue> &nested);

// Reading a cell that starts at `cell`.
const char *skip(const char *cell);
QJsonValue value(const char *cell, const QList<QJsonValue> &nested);
// The text form the views show (a number in decimal, a flag as true/false); null for an
// absent or null field and for an object or array.
QString text(const char *cell);
// True for an absent or null field.
inline bool isMissing(const char *cell) {
    return static_cast<unsigned char>(*cell) <= Null;
}
// The local "HH:mm" of a time field, empty when it does not read as a date-time.
QString timeOfDay(const char *cell);

} // namespace MessageCells

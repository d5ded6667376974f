#pragma once

#include "session/records.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>

// The colour identity of a name: one of six gradient pairs, chosen by a 31-bit hash of the
// name's UTF-16 code units (case-sensitive, untrimmed). Pair 0 is the application's accent.
std::array<QColor, 2> avatarColors(const QString &name);
// Index of the pair avatarColors picks (0 to 5).
int avatarColorIndex(const QString &name);

// The first character (UTF-16 code unit) of a name upper-cased with the language-neutral
// mapping (i becomes I), or "?" for an empty name.
QString nameInitial(const QString &name);

// The local hour and minute ("HH:mm") of an ISO 8601 date-time. A value with "Z" or an offset
// is converted to local time; one without a zone is taken as local already. Anything that
// does not parse (no calendar date, out-of-range fields) gives the empty text.
QString localTimeOfDay(const QString &iso);
// The time of a message record: its "timestamp", else its "created_at", else nothing.
QString messageTime(const QJsonObject &record);

// Voice limit typed in the add-voice-channel dialog: a trimmed decimal integer with an
// optional sign, or 5 when the text is not one.
int parseVoiceLimit(const QString &text);

// The same helpers for the views, as the QML singleton `Visuals`.
class Visuals : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList avatarColors(const QString &name) const;
    Q_INVOKABLE QString initial(const QString &name) const { return nameInitial(name); }
    Q_INVOKABLE QString upper(const QString &text) const { return text.toUpper(); }
    // The point size that draws text `pixels` logical pixels high on this screen, for the
    // sizes between whole pixels (12.5, 13.5) that a pixel size cannot take.
    Q_INVOKABLE qreal points(qreal pixels) const;
};

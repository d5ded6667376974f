/*
 * Writes the record as text, piece by piece, because QJsonObject would sort the keys and lose the
 * required order.
 */
#include "settings/user_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {
QByteArray encoded(const QJsonValue &value) {
    // A one-element array is the simplest way to encode a single JSON value.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the array's brackets: "[null]" becomes "null", and a text keeps its quotes and
    // escapes.
    return text.mid(1, text.size() - 2);
}

// Only a null text becomes null; an empty but non-null one is written as "".
QJsonValue textOrNull(const QString &text) {
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}
} // namespace

QByteArray UserSettings::recordJson() const {
    QByteArray json = "{";
    json += "\"micLabel\":" + encoded(textOrNull(selectedMicLabel));
    json += ",\"speakerLabel\":" + encoded(textOrNull(selectedSpeakerLabel));
    json += ",\"pttKeyCode\":" +
            encoded(pttKeyCode ? QJsonValue(*pttKeyCode) : QJsonValue(QJsonValue::Null));
    json += ",\"pttEnabled\":" + encoded(QJsonValue(pttEnabled));
    json += ",\"notifications\":" + encoded(QJsonValue(notificationsEnabled));
    json += "}";
    return json;
}

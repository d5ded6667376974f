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

QJsonValue textOrNull(const QString &text) {
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Stores the value; true when it differs from the one held. A null text ("none") differs
// from the empty one (a device without an id or a label).
bool assign(QString &field, const QString &value) {
    if (field == value && field.isNull() == value.isNull())
        return false;
    field = value;
    return true;
}

template <typename T> bool assign(T &field, const T &value) {
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

QByteArray UserSettings::recordJson() const {
    QByteArray json = "{";
    json += "\"micLabel\":" + encoded(textOrNull(_selectedMicLabel));
    json += ",\"speakerLabel\":" + encoded(textOrNull(_selectedSpeakerLabel));
    json += ",\"pttKeyCode\":" +
            encoded(_pttKeyCode ? QJsonValue(*_pttKeyCode) : QJsonValue(QJsonValue::Null));
    json += ",\"pttEnabled\":" + encoded(QJsonValue(_pttEnabled));
    json += ",\"notifications\":" + encoded(QJsonValue(_notificationsEnabled));
    json += "}";
    return json;
}

void UserSettings::written(bool anythingChanged, Write write) {
    if (anythingChanged)
        emit changed();
    if (write == Write::Edit)
        emit edited();
}

bool UserSettings::storeMic(const QString &deviceId, const QString &label) {
    const bool id = assign(_selectedMicId, deviceId);
    const bool text = assign(_selectedMicLabel, label);
    return id || text;
}

bool UserSettings::storeSpeaker(const QString &deviceId, const QString &label) {
    const bool id = assign(_selectedSpeakerId, deviceId);
    const bool text = assign(_selectedSpeakerLabel, label);
    return id || text;
}

void UserSettings::chooseMic(const QString &deviceId, const QString &label) {
    written(storeMic(deviceId, label), Write::Edit);
}

void UserSettings::chooseSpeaker(const QString &deviceId, const QString &label) {
    written(storeSpeaker(deviceId, label), Write::Edit);
}

void UserSettings::setNotificationsEnabled(bool enabled) {
    written(assign(_notificationsEnabled, enabled), Write::Edit);
}

bool UserSettings::setPttEnabled(bool enabled) {
    if (enabled && !_pttKeyCode)
        return false;
    written(assign(_pttEnabled, enabled), Write::Edit);
    return true;
}

void UserSettings::setPttKeyCode(int keyCode) {
    written(assign(_pttKeyCode, std::optional<int>(keyCode)), Write::Edit);
}

void UserSettings::clearPttKey() {
    const bool key = assign(_pttKeyCode, std::optional<int>());
    const bool mode = assign(_pttEnabled, false);
    written(key || mode, Write::Edit);
}

void UserSettings::keepPttKey() {
    written(false, Write::Edit);
}

void UserSettings::loadMic(const QString &deviceId, const QString &label) {
    written(storeMic(deviceId, label), Write::Load);
}

void UserSettings::loadSpeaker(const QString &deviceId, const QString &label) {
    written(storeSpeaker(deviceId, label), Write::Load);
}

void UserSettings::loadNotificationsEnabled(bool enabled) {
    written(assign(_notificationsEnabled, enabled), Write::Load);
}

void UserSettings::loadPttKeyCode(std::optional<int> keyCode) {
    written(assign(_pttKeyCode, keyCode), Write::Load);
}

void UserSettings::loadPttEnabled(bool enabled) {
    written(assign(_pttEnabled, enabled), Write::Load);
}
